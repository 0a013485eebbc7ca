// RemoteEditor, Program and history: the checks before writing, the image, what a
// confirmed write leaves behind, and the read-back that verifies it.

#include <algorithm>
#include <utility>

#include "device/key_layout.h"
#include "editor/remote_editor.h"
#include "editor/remote_editor_parts.h"
#include "userdata/history.h"
#include "userdata/learned_codes.h"
#include "waveform/image_builder.h"

namespace rct::editor {

using namespace parts;

// Decides whether the remote may be programmed and builds the image, but leaves the writing to the
// caller. After a successful write the caller passes the image to OnProgramWritten, which keeps it
// with the editor's state in written_ and saves the learned codes and the history.
// VerifyProgrammed later compares a read-back with written_ and does nothing before a first write.
// RestoreHistory goes the other way and loads a saved entry into remote_.
ProgramDecision RemoteEditor::Program() {
  ProgramDecision decision;
  if (device::CountCodedKeys(remote_) == 0) {
    decision.notices.push_back(Error(msg::kNoCodedKey));
    return decision;
  }
  // One such key stops the whole write, even if other keys are coded.
  if (device::HasUnidentifiedLearnedKeys(remote_)) {
    Notice n = Info(msg::kUnidentifiedLearnedKeys);
    n.caption = std::string(kInfoCaption);
    decision.notices.push_back(std::move(n));
    return decision;
  }
  const waveform::ImageBuildResult built =
      waveform::BuildProgrammingImage(remote_, context_.Library(), synthesiser_);
  if (!built.ok()) {
    decision.notices.push_back(ErrorText(built.message));
    return decision;
  }
  // Set before the size check, so a refusal for size still reports how large the image was. The
  // build leaves its bytes in remote_.image.
  decision.imageSize = remote_.image.size();
  if (remote_.image.size() > device::layout::kMaxSendableImage) {
    decision.notices.push_back(Info(msg::kImageTooLarge));
    return decision;
  }
  decision.write = true;
  decision.image = remote_.image;
  // Title and hint switch to programming only once all checks have passed.
  lines_ = {kTitleProgramming, kHintProgramming};
  return decision;
}

ActionResult RemoteEditor::OnProgramWritten(std::span<const std::uint8_t> image) {
  ActionResult result;
  // Stored before the files are saved, so the write can be verified even if saving fails. The
  // state is captured too, because later edits change remote_ and could no longer tell what was
  // written.
  written_ = Written{std::vector<std::uint8_t>(image.begin(), image.end()), Capture()};
  const userdata::WriteResult saved = userdata::SaveLearnedCodes(files_.learnedCodes, remote_);
  if (!saved.ok()) result.notices.push_back(ErrorText(saved.Message(files_.learnedCodes)));
  // Tried even if saving the learned codes failed; the two files do not depend on each other, and
  // each failure gives its own notice.
  const userdata::HistoryAddResult added = userdata::AddToHistory(files_.history, remote_);
  if (added.status == userdata::HistoryAdd::kWriteFailed) {
    Notice n = ErrorText(added.Message(files_.history));
    n.caption = std::string(userdata::kSaveHistoryErrorCaption);
    result.notices.push_back(std::move(n));
  }
  // The remote holds the image either way; done says that both files keep it too.
  result.done = saved.ok() && added.status != userdata::HistoryAdd::kWriteFailed;
  return result;
}

std::vector<HistoryMenuEntry> RemoteEditor::HistoryMenu() const {
  std::vector<HistoryMenuEntry> menu;
  for (const userdata::HistoryMenuItem& item : userdata::HistoryMenuItems(files_.history))
    menu.push_back({item.caption, item.tag, item.enabled});
  return menu;
}

ActionResult RemoteEditor::RestoreHistory(int entry, bool progressVisible, Answer replace) {
  EditScope scope(*this);
  ActionResult result;
  if (progressVisible || entry < 0) return result;
  bool learnedKeys = false;
  // Only slots in use count. One slot with learned keys is enough to need the question, since
  // loading an entry replaces the remote's contents.
  for (int i = 0; i < SlotsInUse(); ++i) learnedKeys = learnedKeys || SlotHoldsLearnedKeys(i);
  if (learnedKeys) {
    if (!replace) {
      return Asking(Question(std::string(text::kRestoreOverLearnedKey),
                             std::string(text::kRestoreOverLearned)));
    }
    if (!*replace) return result;
  }
  if (!userdata::LoadHistoryEntry(files_.history, entry, remote_)) return result;
  // Set after the load has succeeded. Edits of keys put it back to -1.
  remote_.historyPosition = entry;
  for (int i = 0; i < kShownSlots; ++i) {
    LabelsFromSlot(i, LabelColour::kGreen);
    // Slots beyond those in use are disabled, so the view follows the restored remote and not the
    // one before it.
    MutableView(i).enabled = i < SlotsInUse();
  }
  if (mode_ == EditorMode::kLearning) FillKeyGrid();
  result.done = true;
  return result;
}

// ---------------------------------------------------------------------------
// Verify

namespace {

// Where two states of the remote differ in what the remote holds of them
// (slot labels and codes of the keys): "SAT", "TV, key 5 (Power)"; empty
// when they do not.
std::string FirstDifference(const EditState& wrote, const EditState& read,
                            const std::vector<device::TNetKeyInfoItem>& templateKeys) {
  for (int i = 0; i < kShownSlots; ++i) {
    const auto u = static_cast<std::size_t>(i);
    const std::string slot(kDeviceNames[u]);
    const device::TSlotInfo& a = wrote.header.slots[u];
    const device::TSlotInfo& b = read.header.slots[u];
    // Labels are compared without surrounding blanks, so padding is not a difference. A label that
    // differs is reported before the slot's keys are looked at.
    if (TrimText(a.brand.View()) != TrimText(b.brand.View()) ||
        TrimText(a.model.View()) != TrimText(b.model.View())) {
      return slot;
    }
    const auto& ka = wrote.slotKeys[u];
    const auto& kb = read.slotKeys[u];
    // Runs to the longer list, with a missing key taken as not coded. A coded key present on one
    // side only is thus a difference, while keys coded on neither side are skipped.
    for (std::size_t k = 0; k < std::max(ka.size(), kb.size()); ++k) {
      const bool codedA = k < ka.size() && ka[k].IsCoded();
      const bool codedB = k < kb.size() && kb[k].IsCoded();
      if (!codedA && !codedB) continue;
      bool same = codedA && codedB && ka[k].protocolName == kb[k].protocolName &&
                  ka[k].paramCount == kb[k].paramCount;
      for (std::size_t p = 0; same && p < ka[k].paramCount && p < device::kMaxParams; ++p)
        same = ka[k].params[p] == kb[k].params[p];
      if (same) continue;
      const int listed = device::CountListedKeys(templateKeys);
      std::string name;
      if (listed > 0) {
        // The second half of the keys repeats the listed names with SHIFT. With 20 listed keys, k
        // = 24 gives entry 4 and the text "key 25 (SHIFT ...)". The check above keeps the
        // remainder from dividing by zero.
        const auto entry = static_cast<std::size_t>(static_cast<int>(k) % listed);
        if (entry < templateKeys.size())
          name = (static_cast<int>(k) >= listed ? "SHIFT " : "") + templateKeys[entry].name;
      }
      return slot + ", key " + std::to_string(k + 1) + (name.empty() ? "" : " (" + name + ")");
    }
  }
  return {};
}

}  // namespace

ActionResult RemoteEditor::VerifyProgrammed(std::span<const std::uint8_t> data,
                                            std::int32_t readDataOffset) {
  ActionResult result;
  if (!written_) return result;
  const auto read = device::SplitReadResult(data, readDataOffset);
  const auto wrote = device::SplitImage(written_->image);
  // The parts must match exactly, and both images must split. Incomplete key data counts as a
  // difference even if the bytes that were read agree.
  const bool same = read && wrote && read->keyDataComplete && read->header == wrote->header &&
                    read->name == wrote->name && read->protocolNumbers == wrote->protocolNumbers &&
                    read->keyData == wrote->keyData;
  Notice notice;
  if (same) {
    notice.textKey = std::string(text::kVerifiedKey);
    notice.text = std::string(text::kVerified);
    result.notices.push_back(std::move(notice));
    result.done = true;
    return result;
  }
  // Which slot: the read-back rebuilt as Identify does, then put aside again.
  const EditState now = Capture();
  // Rebuilding the read-back goes through the live editor, so its state, undo steps and mode are
  // saved first and put back below.
  const UndoHistory steps = undo_;
  const EditorMode mode = mode_;
  mode_ = EditorMode::kTools;
  (void)OnReadImage(data, readDataOffset);
  // Has to be captured before Restore, which overwrites the rebuilt state.
  const EditState readBack = Capture();
  Restore(now);
  mode_ = mode;
  // The rows are a display copy and are rebuilt from the restored keys.
  if (mode_ == EditorMode::kLearning) FillKeyGrid();
  // Put back after the calls that change the state, so the check leaves no trace in the undo
  // history.
  undo_ = steps;
  std::string where = FirstDifference(written_->state, readBack, remote_.templateKeys);
  // The comparison covers labels and coded keys only. If the bytes differ elsewhere, the notice
  // names the image as a whole.
  if (where.empty()) where = "the stored image";
  notice.kind = NoticeKind::kError;
  notice.textKey = std::string(text::kVerifyDiffersKey);
  notice.text = std::string(text::kVerifyDiffers);
  notice.argument = std::move(where);
  result.notices.push_back(std::move(notice));
  return result;
}

}  // namespace rct::editor
