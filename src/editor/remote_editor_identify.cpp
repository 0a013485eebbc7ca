// RemoteEditor, Identify: the bytes read from the remote rebuild the slots.

#include <algorithm>

#include "catalogue/key_data.h"
#include "device/key_layout.h"
#include "editor/remote_editor.h"
#include "editor/remote_editor_parts.h"
#include "userdata/learned_codes.h"
#include "waveform/image_reader.h"

namespace rct::editor {

using namespace parts;

// The count is set first because SlotsInUse, which bounds the loop and enables the views, depends
// on it. A count outside the range is clamped: -1 gives 0. Only slots within the new count are
// emptied, but all shown views are reset.
void RemoteEditor::ResetSlots(int slotCount) {
  remote_.header.slotCount = static_cast<std::uint8_t>(std::clamp(slotCount, 0, kShownSlots));
  for (int i = 0; i < remote_.SlotsInUse(); ++i) {
    EmptySlot(i);
    SlotInfo(i).origin = device::SlotOrigin::kCatalogue;
    SlotInfo(i).keyCount = 0;
  }
  remote_.historyPosition = -1;
  for (int i = 0; i < kShownSlots; ++i) {
    views_[static_cast<std::size_t>(i)] = SlotView{};
    views_[static_cast<std::size_t>(i)].enabled = i < SlotsInUse();
  }
  currentSlot_ = 0;
  // The rows described the old slots. The grid stays empty until FillKeyGrid runs, which
  // OnReadImage does in learning mode.
  keyRows_.clear();
}

void RemoteEditor::NamesFromSlot(int slot) {
  const device::TSlotInfo& info = SlotInfo(slot);
  SlotView& view = MutableView(slot);
  view.brandLabel = info.brand.Str();
  view.modelLabel = info.model.Str();
  // This is the difference from LabelsFromSlot, which puts the slot's label text into the code
  // field and sets its colour.
  view.codeText.clear();
}

void RemoteEditor::LabelsFromSlot(int slot, LabelColour colour) {
  const device::TSlotInfo& info = SlotInfo(slot);
  SlotView& view = MutableView(slot);
  view.brandLabel = info.brand.Str();
  view.modelLabel = info.model.Str();
  view.codeText = info.label.Str();
  view.codeColour = colour;
}

// Clears all shown slots before parsing, so a partial restore never mixes with the previous
// remote. The result is done from the start: damage and lost keys are reported as notices and do
// not turn the read into a failure.
ActionResult RemoteEditor::OnReadImage(std::span<const std::uint8_t> data,
                                       std::int32_t readDataOffset) {
  EditScope scope(*this);
  ActionResult result;
  ResetSlots(kShownSlots);
  result.done = true;
  // A result without a header that checks leaves the slots empty.
  const device::ReadResult read = device::ParseReadResult(data, readDataOffset);
  if (read.layout == device::ReadLayout::kOlder) {
    RestoreOlderLayout(read.older, result);
  } else if (read.layout == device::ReadLayout::kCurrent) {
    RestoreCurrentLayout(read, result);
  }
  if (mode_ == EditorMode::kLearning) FillKeyGrid();
  lines_ = {kDeviceNameTitle, kHintChooseSlot};
  return result;
}

// Fills the slots in three passes, each taking only what the earlier ones left: by the recorded
// source, then by code index, then from the learned-codes file. The results of the fill calls are
// not used; `unfilled` looks at the slot itself.
void RemoteEditor::RestoreOlderLayout(const device::OlderReadHeader& older, ActionResult&) {
  const auto& source = older.sources;
  for (int i = 0; i < kShownSlots; ++i) {
    const auto u = static_cast<std::size_t>(i);
    const std::uint32_t value = older.models[u];
    if (source[u] == 0) {
      FillFromModel(static_cast<int>(value), i);
    } else if (source[u] == 1) {
      // Only the low 16 bits are the entry index: a value of 0x00020005 selects entry 5.
      FillFromMyDatabase(static_cast<int>(value & 0xFFFF), i);
    }
  }
  auto unfilled = [&](int i) {
    // One index that is set is enough to count as filled; both must still hold their "none" value
    // for a later pass to try the slot.
    return SlotInfo(i).modelIndex == device::kNoModelIndex &&
           SlotInfo(i).codeIndex == device::kNoCodeIndex;
  };
  for (int i = 0; i < kShownSlots; ++i) {
    if (unfilled(i)) FillFromCodeIndex(older.codeIndexes[static_cast<std::size_t>(i)], i);
  }
  const bool haveLearned = std::filesystem::exists(files_.learnedCodes);
  for (int i = 0; i < kShownSlots; ++i) {
    if (!unfilled(i) || !haveLearned) continue;
    if (!userdata::RestoreSlotFromLearnedCodes(files_.learnedCodes, remote_, i,
                                               &context_.Library()))
      continue;
    const std::string_view brand =
        source[static_cast<std::size_t>(i)] == 3 ? kLoadFileBrand : kLearnedBrand;
    device::TSlotInfo& info = SlotInfo(i);
    // Slot and view are overwritten together so that they agree; of the texts only the brand
    // remains, telling a loaded file (source 3) from learned codes.
    info.brand = brand;
    info.model = "";
    info.deviceType = "";
    info.label = "";
    SlotView& view = MutableView(i);
    view.brandLabel = std::string(brand);
    view.modelLabel.clear();
    view.codeText.clear();
  }
}

// Works in a fixed order: catalogue fills, brand and model texts, key data, details from
// learned.dat, and labels last. The texts come after the fills so that what the remote stores
// replaces the catalogue's names.
void RemoteEditor::RestoreCurrentLayout(const device::ReadResult& read, ActionResult& result) {
  const device::ImageHeader& header = read.header;
  // Checked before anything is restored, so such a header leaves the slots as ResetSlots made
  // them.
  if (header.slotCount > kShownSlots) {
    result.notices.push_back(OverProgress(msg::kDamagedRead));
    return;
  }
  for (int i = 0; i < kShownSlots; ++i) {
    const auto u = static_cast<std::size_t>(i);
    bool filled = false;
    const std::uint16_t code = header.codeNumbers[u];
    if (header.origins[u] == 0 && code != device::layout::kNoCodeNumber) {
      const int index = catalogue::CodeTextIndex(context_.CodeList(), std::to_string(code));
      filled = index >= 0 && FillFromCodeIndex(index, i);
    }
    // Catches both a slot of another origin and a catalogue code that could not be filled. The
    // changed origin matters below, where slots of catalogue origin are left out of the
    // learned.dat step. A slot without coded keys keeps the catalogue origin from ResetSlots.
    if (!filled && header.codedKeys[u] != 0) SlotInfo(i).origin = device::SlotOrigin::kIrTextFile;
  }
  // The description text: brand CR model CR per slot.
  std::vector<std::string> parts(1);
  for (const char c : read.image.name) {
    // The list starts with one empty part, so back() is valid for the first character. "A", CR,
    // "B", CR, "C" gives three parts: brand A and model B for slot 0, brand C for slot 1.
    if (c == 13) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  for (int i = 0; i < kShownSlots; ++i) {
    const auto brandPart = static_cast<std::size_t>(2 * i);
    // Slot i owns parts 2i and 2i + 1, so slot 2 reads parts 4 and 5. When the text ends early,
    // the remaining fields keep what the fill gave them.
    if (brandPart < parts.size()) SlotInfo(i).brand = parts[brandPart];
    if (brandPart + 1 < parts.size()) SlotInfo(i).model = parts[brandPart + 1];
  }
  bool keysRead = false;
  bool allKeysRead = true;
  if (read.keyDataRead) {
    const device::ImageParts& split = read.image;
    // With incomplete key data or a failed check no key is decoded; the brands and models set
    // above stay.
    if (!split.keyDataComplete || !split.keyDataCheckHolds) {
      result.notices.push_back(OverProgress(msg::kDamagedRead));
    } else {
      keysRead = true;
      // False is not reported at once, because learned.dat may still supply the missing keys.
      allKeysRead = waveform::ReadDeviceImage(split.protocolNumbers, split.keyData, split.header,
                                              remote_, identifier_);
    }
  }
  // The image keeps codes only: the user's own slots get their key names and
  // learned signals back from learned.dat when it holds what the remote holds.
  if (keysRead) {
    const auto learned = std::filesystem::exists(files_.learnedCodes)
                             ? userdata::ReadLearnedCodes(files_.learnedCodes)
                             : std::nullopt;
    bool restoredAll = true;
    // Without learned data the loop does not run and restoredAll stays true, so the test after it
    // has to check `learned` as well.
    for (int i = 0; i < kShownSlots && learned; ++i) {
      const auto u = static_cast<std::size_t>(i);
      if (SlotInfo(i).origin == device::SlotOrigin::kCatalogue) continue;
      const auto restored = userdata::RestoreLearnedDetails(
          *learned, remote_, i, header.codedKeys[u], context_.Library());
      // A single slot that is not restored is enough to let the lost-keys notice through when the
      // reader also missed keys.
      if (restored != userdata::LearnedDetails::kRestored) restoredAll = false;
    }
    // Keys the reader could not rebuild count as lost only when learned.dat
    // did not bring them back either.
    if (!allKeysRead && !(learned && restoredAll && HasNoUnreadKeys(header)))
      result.notices.push_back(OverProgress(msg::kKeysNotRestored));
  }
  // Runs last so that the views pick up the final slot fields, including those of slots that were
  // not filled.
  for (int i = 0; i < kShownSlots; ++i) LabelsFromSlot(i, LabelColour::kGreen);
}

// Only meaningful after the learned.dat step, since it counts the keys the record holds by then.
// With 30 coded keys in the header, a slot holding 28 gives false; one holding 31 passes.
bool RemoteEditor::HasNoUnreadKeys(const device::ImageHeader& header) const {
  for (int i = 0; i < kShownSlots; ++i) {
    const int coded = device::CountCodedKeysOfSlot(remote_, i);
    if (coded < header.codedKeys[static_cast<std::size_t>(i)]) return false;
  }
  return true;
}

void RemoteEditor::AdoptRemote(
    const device::TRemoteHeader& header,
    const std::array<device::TSrcKeyInfoItems, device::kMaxSlots>& slotKeys) {
  const std::vector<device::TNetKeyInfoItem> templateKeys = remote_.templateKeys;
  remote_.header = header;
  // Capped because the given header may count more slots than the window shows; the enabled flags
  // below follow the capped count.
  remote_.header.slotCount =
      static_cast<std::uint8_t>(std::min<int>(header.slotCount, kShownSlots));
  remote_.slotKeys = slotKeys;
  remote_.templateKeys = templateKeys;
  remote_.historyPosition = -1;
  for (int i = 0; i < kShownSlots; ++i) {
    LabelsFromSlot(i, LabelColour::kGreen);
    MutableView(i).enabled = i < SlotsInUse();
  }
  // Rows built from the previous remote are dropped; they come back with the next FillKeyGrid.
  keyRows_.clear();
}

}  // namespace rct::editor
