// RemoteEditor, Key grid, learning and key edits, copy and paste, codes entered by hand.

#include <algorithm>
#include <utility>

#include "device/key_layout.h"
#include "editor/remote_editor.h"
#include "editor/remote_editor_parts.h"
#include "protocol/library.h"
#include "protocol/tree.h"
#include "userdata/slot_codes.h"
#include "waveform/learning.h"
#include "waveform/parsed_protocol.h"

namespace rct::editor {

using namespace parts;

// Fills the key grid of the current slot and changes single keys in it: learning a signal, moving,
// deleting, naming, copying, pasting and entering a code by hand. A grid row r, counted from 1,
// stands for the key at index r - 1 of remote_.slotKeys, and the key methods find their key
// through currentSlot_ and selectedRow_. keyRows_ is a display copy, so a change to a key must be
// followed by a matching change to its row or by FillKeyGrid. Methods that may have to ask return
// the question without changing the key and expect to be called again with the answer.
int RemoteEditor::KeyCount() const {
  if (!SlotExists(currentSlot_)) return 0;
  return static_cast<int>(remote_.slotKeys[static_cast<std::size_t>(currentSlot_)].size());
}

bool RemoteEditor::KeyExists(int k) const {
  return k >= 0 && k < KeyCount();
}

// Rebuilds the rows from the template names and the keys of the current slot. The rows start out
// fresh, so the result texts of earlier learning are lost. Callers that want to keep them change
// single rows instead.
void RemoteEditor::FillKeyGrid() {
  keyRows_.clear();
  const auto& entries = remote_.templateKeys;
  const int listed = device::CountListedKeys(entries);
  // The listed keys come twice, first plain and then shifted. With 20 listed keys there are 40
  // rows, and row 21 is "SHIFT " plus the name of the first entry.
  for (int r = 1; r <= 2 * listed; ++r) {
    KeyRow row;
    row.number = r;
    if (r <= listed) {
      row.keyName = entries[static_cast<std::size_t>(r - 1)].name;
    } else {
      // The limit covers the prefix too: of the 24 characters, "SHIFT " takes 6 and leaves 18 for
      // the key's name.
      row.keyName = ("SHIFT " + entries[static_cast<std::size_t>(r - listed - 1)].name)
                        .substr(0, kRowNameChars);
    }
    if (KeyExists(r - 1)) {
      const device::TSrcKeyInfoItem& key =
          remote_.slotKeys[static_cast<std::size_t>(currentSlot_)][static_cast<std::size_t>(r - 1)];
      row.customName = key.keyName.Str();
      // A protocol index of 0 counts as coded elsewhere but is not shown as such here.
      row.protocol = ProtocolText(key);
      if (key.protocolIndex > 0) {
        row.state = std::string(kCodedText);
      } else if (key.learnedTimingCount != 0) {
        row.state = std::string(kLearnedText);
      }
    }
    keyRows_.push_back(std::move(row));
  }
  if (keyRows_.empty()) {
    selectedRow_ = 0;
  } else {
    // A selection of 0 becomes row 1 here, and one past the end becomes the last row, so a filled
    // grid leaves this method with a row selected.
    selectedRow_ = std::clamp(selectedRow_, 1, static_cast<int>(keyRows_.size()));
  }
}

void RemoteEditor::SelectRow(int row) {
  if (keyRows_.empty()) FillKeyGrid();
  // A row outside the grid means no selection and is stored as 0, which the methods for the
  // selected key turn into index -1 and refuse.
  const int chosen = row >= 1 && row <= static_cast<int>(keyRows_.size()) ? row : 0;
  if (chosen != selectedRow_) {
    signalViewRow_ = 0;
    // Permission to relearn belongs to one row. Moving to another row drops it, so a signal
    // arriving there has to ask before it replaces a key.
    if (chosen != relearnRow_) relearnRow_ = 0;
  }
  selectedRow_ = chosen;
}

// Gives "5 (Power)" for row 5, with the custom name preferred over the template name. A row
// outside the grid gives the bare number.
std::string RemoteEditor::KeyLabel(int row) const {
  const int k = row - 1;
  std::string label = std::to_string(row);
  if (k >= 0 && static_cast<std::size_t>(k) < keyRows_.size()) {
    const KeyRow& shown = keyRows_[static_cast<std::size_t>(k)];
    label += " (" + (shown.customName.empty() ? shown.keyName : shown.customName) + ")";
  }
  return label;
}

// Tells where the next signal would go. Outside learning mode, or without a slot and a row of the
// grid, the target keeps its defaults and waiting is not set.
RemoteEditor::LearningTarget RemoteEditor::Target() const {
  LearningTarget target;
  if (mode_ != EditorMode::kLearning || !SlotExists(currentSlot_) || selectedRow_ < 1 ||
      static_cast<std::size_t>(selectedRow_) > keyRows_.size()) {
    return target;
  }
  target.waiting = true;
  target.row = selectedRow_;
  const KeyRow& shown = keyRows_[static_cast<std::size_t>(selectedRow_ - 1)];
  target.keyName = shown.customName.empty() ? shown.keyName : shown.customName;
  target.relearn = relearnRow_ == selectedRow_;
  return target;
}

// Lets the next signal replace the selected key without a question. OnLearnedSignal uses the
// permission up.
bool RemoteEditor::RelearnSelected() {
  if (!Target().waiting || !KeyRowUsable(selectedRow_ - 1)) return false;
  relearnRow_ = selectedRow_;
  return true;
}

// Puts a received signal on the selected key. The raw timings are stored first if they fit, then
// the identified protocol, if there is one, is added by AssignIdentifiedProtocol. A key can
// therefore end up with both.
ActionResult RemoteEditor::OnLearnedSignal(std::span<const std::int32_t> durations,
                                           std::int32_t carrierHz, Answer replaceKey) {
  EditScope scope(*this);
  ActionResult result;
  if (selectedRow_ < 1 || !SlotExists(currentSlot_)) return result;
  if (keyRows_.empty()) FillKeyGrid();
  const int slot = currentSlot_;
  const int k = selectedRow_ - 1;
  // The question comes before anything is stored and before relearnRow_ is cleared, so the same
  // signal can be passed in again with the answer. A refusal leaves the key as it was.
  if (KeyExists(k) && relearnRow_ != selectedRow_) {
    const device::TSrcKeyInfoItem& held = Keys(slot)[static_cast<std::size_t>(k)];
    if (held.IsCoded() || held.IsLearned()) {
      if (!replaceKey) {
        return Asking(Question(std::string(text::kReplaceKeyKey), std::string(text::kReplaceKey),
                               KeyLabel(selectedRow_)));
      }
      if (!*replaceKey) return result;
    }
  }
  // Cleared before identification, so the permission covers one signal even when identifying it
  // fails.
  relearnRow_ = 0;
  signalViewRow_ = selectedRow_;

  waveform::LearnRequest request;
  request.durations = durations;
  request.carrier = static_cast<std::uint32_t>(carrierHz);
  // -1 tells the cascade that the row has no key yet, as in a slot whose keys are created further
  // down.
  request.keyProtocolIndex =
      KeyExists(k) ? Keys(slot)[static_cast<std::size_t>(k)].protocolIndex : -1;
  request.lastChosenProtocol = lastChosenProtocol_;
  const waveform::LearnResult learned = waveform::RunLearningCascade(identifier_, request);
  // Returning here leaves the slot and its key as they were, since changes to the remote start
  // below.
  if (learned.status == waveform::LearnStatus::kError) {
    result.notices.push_back(Error(msg::kIdentifyError));
    return result;
  }

  device::TSlotInfo& info = SlotInfo(slot);
  // A slot without keys gets its whole set at once. The catalogue indices are dropped because the
  // new keys do not come from a catalogue entry.
  if (Keys(slot).empty()) {
    device::RecreateSlotKeys(remote_, slot);
    info.modelIndex = device::kNoModelIndex;
    info.codeIndex = device::kNoCodeIndex;
  }
  // The old brand, model and label described the former contents, so they go once the slot first
  // takes a learned signal. Later signals find the origin already set and leave the labels alone.
  if (info.origin != device::SlotOrigin::kLearned) {
    info.origin = device::SlotOrigin::kLearned;
    info.brand = kUnknownBrand;
    info.deviceType = "";
    info.label = "";
    info.model = "";
    info.modelIndex = device::kNoModelIndex;
    info.codeIndex = device::kNoCodeIndex;
  }
  // Checked again because the keys may have been created just now, and the selected row may still
  // lie beyond them.
  if (!KeyExists(k)) return result;
  device::TSrcKeyInfoItem& key = Keys(slot)[static_cast<std::size_t>(k)];
  // -1 says that the remote no longer matches an entry of the history. RestoreHistory sets the
  // position.
  remote_.historyPosition = -1;
  // Timings of an earlier signal never stay beside the code of this one.
  for (auto& list : key.timingListsUs) list.clear();
  key.learnedTimingCount = 0;
  if (learned.splitFits) {
    const std::array<const protocol::UserStrArray*, 3> lists = {
        &learned.split.once, &learned.split.repeat, &learned.split.tail};
    std::size_t total = 0;
    for (std::size_t i = 0; i < lists.size(); ++i) {
      key.timingListsUs[i].clear();
      // Durations are stored as tenths by integer division, so 9000 becomes 900 and 564 becomes
      // 56. The carrier below is kept unscaled.
      for (const std::int32_t d : *lists[i]) key.timingListsUs[i].push_back(d / 10);
      total += lists[i]->size();
    }
    // The count is the sum over the three lists. For lists of 68, 4 and 0 durations it is 72.
    key.learnedTimingCount = static_cast<std::uint16_t>(total);
    key.carrierHz = carrierHz;
    // Without a candidate the key lives by its timings alone, so an earlier protocol is removed
    // from both the key and its row. With candidates, the row is left to AssignIdentifiedProtocol.
    if (learned.candidates.empty()) {
      KeyRow& row = keyRows_[static_cast<std::size_t>(k)];
      row.result = std::string(kSuccessText);
      row.state = std::string(kLearnedText);
      key.protocolIndex = device::kNoProtocol;
      row.protocol.clear();
    }
  }
  result.done = true;
  if (const protocol::TMyParamsList* chosen = learned.Chosen()) {
    // Remembered for the next signal, whose request passes it to the cascade again.
    lastChosenProtocol_ = learned.lastChosenProtocol;
    // Comes last because it moves selectedRow_ on to the next row.
    AssignIdentifiedProtocol(chosen->protocolIndex, chosen->parameters);
  }
  return result;
}

// Writes an identified protocol and its values to the selected key, leaving any learned timings in
// place. An unknown index or a tree without readable parameters returns false before the key is
// touched.
bool RemoteEditor::AssignIdentifiedProtocol(std::int32_t protocolIndex,
                                            const protocol::TTrueParaArray& values) {
  EditScope scope(*this);
  const int k = selectedRow_ - 1;
  const protocol::TMyClientGsList& library = context_.Library();
  if (!KeyExists(k) || protocolIndex < 0 ||
      static_cast<std::size_t>(protocolIndex) >= library.size())
    return false;
  const protocol::TMyTeeView& tree = library[static_cast<std::size_t>(protocolIndex)].tree;
  const auto params = protocol::GetTrueParams(tree, true);
  if (!params) return false;
  const int slot = currentSlot_;
  device::TSrcKeyInfoItem& key = Keys(slot)[static_cast<std::size_t>(k)];
  key.protocolIndex = protocolIndex;
  key.protocolName = tree.Protocol().name.View();
  key.displayName = tree.Protocol().title.View();
  key.params.fill(0);
  key.paramDigits.fill(0);
  std::size_t j = 0;
  // values and params run in parallel, but toggle parameters are not stored, so j falls behind i.
  // If the second of three is a toggle, values 5, 1, 12 are stored as 5, 12 with a count of 2.
  // Digits must use the same j, or they would describe the wrong value.
  for (std::size_t i = 0; i < values.size() && i < params->size() && j < device::kMaxParams; ++i) {
    if ((*params)[i].isToggle != 0) continue;
    key.params[j] = values[i].value;
    key.paramDigits[j] = (*params)[i].digits;
    ++j;
  }
  key.paramCount = static_cast<std::uint8_t>(j);
  remote_.historyPosition = -1;
  if (static_cast<std::size_t>(k) < keyRows_.size()) {
    keyRows_[static_cast<std::size_t>(k)].result = std::string(kSuccessText);
    keyRows_[static_cast<std::size_t>(k)].state = std::string(kCodedText);
    keyRows_[static_cast<std::size_t>(k)].protocol = ProtocolText(key);
  }
  // k + 2 is the next row counted from 1, so several keys can be learned in sequence. Of 40 rows,
  // row 3 moves on to 4, while row 40 stays.
  if (k + 2 <= static_cast<int>(keyRows_.size())) selectedRow_ = k + 2;
  NamesFromSlot(slot);
  return true;
}

// Needs a key on the selected row and one above it. Keys are contiguous from index 0, so r >= 2 is
// enough for the neighbour.
bool RemoteEditor::CanMoveUp(bool progressVisible) const {
  const int r = selectedRow_;
  return SlotExists(currentSlot_) && mode_ != EditorMode::kCatalogue && r >= 2 &&
         KeyExists(r - 1) && !progressVisible;
}

// The last key has nothing below to swap with. In a slot without keys the bound is -1, which no
// row meets.
bool RemoteEditor::CanMoveDown(bool progressVisible) const {
  const int r = selectedRow_;
  return SlotExists(currentSlot_) && mode_ != EditorMode::kCatalogue && r >= 1 &&
         r - 1 < KeyCount() - 1 && !progressVisible;
}

bool RemoteEditor::CanDeleteKey(bool progressVisible) const {
  const int r = selectedRow_;
  if (!SlotExists(currentSlot_) || mode_ == EditorMode::kCatalogue || r < 1 || !KeyExists(r - 1) ||
      progressVisible) {
    return false;
  }
  const device::TSrcKeyInfoItem& key =
      remote_.slotKeys[static_cast<std::size_t>(currentSlot_)][static_cast<std::size_t>(r - 1)];
  return key.IsCoded() || key.IsLearned();
}

// Called after edits of single keys. A catalogue slot counts as learned from then on because its
// keys no longer match the catalogue, but unlike in OnLearnedSignal its brand and model stay.
void RemoteEditor::MakeOwnAfterEdit() {
  remote_.historyPosition = -1;
  device::TSlotInfo& info = SlotInfo(currentSlot_);
  if (info.origin == device::SlotOrigin::kCatalogue) info.origin = device::SlotOrigin::kLearned;
}

namespace {

// The row number and template name stay behind, since they belong to the position and not to the
// key.
void SwapRowStates(std::vector<KeyRow>& rows, std::size_t a, std::size_t b) {
  if (a >= rows.size() || b >= rows.size()) return;
  std::swap(rows[a].customName, rows[b].customName);
  std::swap(rows[a].state, rows[b].state);
  std::swap(rows[a].result, rows[b].result);
  std::swap(rows[a].protocol, rows[b].protocol);
}

}  // namespace

// Swaps the key with the one above and lets the selection follow it. The rows are swapped too, not
// rebuilt, which keeps their result texts.
bool RemoteEditor::MoveUp() {
  EditScope scope(*this);
  if (!CanMoveUp()) return false;
  const int k = selectedRow_ - 1;
  auto& keys = Keys(currentSlot_);
  std::swap(keys[static_cast<std::size_t>(k - 1)], keys[static_cast<std::size_t>(k)]);
  // The swap carried the key numbers along, but a number belongs to the position. Both are derived
  // again from the template, or each key would answer for the other's button.
  keys[static_cast<std::size_t>(k - 1)].keyNumber =
      static_cast<std::uint8_t>(device::KeyNumber(remote_.templateKeys, k - 1));
  keys[static_cast<std::size_t>(k)].keyNumber =
      static_cast<std::uint8_t>(device::KeyNumber(remote_.templateKeys, k));
  SwapRowStates(keyRows_, static_cast<std::size_t>(k - 1), static_cast<std::size_t>(k));
  selectedRow_ -= 1;
  MakeOwnAfterEdit();
  return true;
}

bool RemoteEditor::MoveDown() {
  EditScope scope(*this);
  if (!CanMoveDown()) return false;
  const int k = selectedRow_ - 1;
  auto& keys = Keys(currentSlot_);
  std::swap(keys[static_cast<std::size_t>(k)], keys[static_cast<std::size_t>(k + 1)]);
  keys[static_cast<std::size_t>(k)].keyNumber =
      static_cast<std::uint8_t>(device::KeyNumber(remote_.templateKeys, k));
  keys[static_cast<std::size_t>(k + 1)].keyNumber =
      static_cast<std::uint8_t>(device::KeyNumber(remote_.templateKeys, k + 1));
  SwapRowStates(keyRows_, static_cast<std::size_t>(k), static_cast<std::size_t>(k + 1));
  selectedRow_ += 1;
  MakeOwnAfterEdit();
  return true;
}

ActionResult RemoteEditor::DeleteKey(Answer confirmed) {
  EditScope scope(*this);
  ActionResult result;
  if (!CanDeleteKey()) return result;
  const int k = selectedRow_ - 1;
  device::TSrcKeyInfoItem& key = Keys(currentSlot_)[static_cast<std::size_t>(k)];
  // A key with a learned signal needs a confirmation, while one that has just a code is deleted at
  // once.
  if (key.IsLearned()) {
    if (!confirmed) {
      return Asking(Question(std::string(text::kDeleteLearnedKeyKey),
                             std::string(text::kDeleteLearnedKey), KeyLabel(selectedRow_)));
    }
    if (!*confirmed) return result;
  }
  // The key stays in the list so that the keys after it keep their positions, and its custom name
  // is kept.
  key.protocolIndex = device::kNoProtocol;
  key.learnedTimingCount = 0;
  if (static_cast<std::size_t>(k) < keyRows_.size()) {
    keyRows_[static_cast<std::size_t>(k)].state.clear();
    keyRows_[static_cast<std::size_t>(k)].result.clear();
    keyRows_[static_cast<std::size_t>(k)].protocol.clear();
  }
  MakeOwnAfterEdit();
  result.done = true;
  return result;
}

bool RemoteEditor::SetCustomKeyName(int row, std::string_view name) {
  EditScope scope(*this);
  const int k = row - 1;
  if (!KeyExists(k)) return false;
  device::TSrcKeyInfoItem& key = Keys(currentSlot_)[static_cast<std::size_t>(k)];
  key.keyName = name;
  if (static_cast<std::size_t>(k) < keyRows_.size())
    keyRows_[static_cast<std::size_t>(k)].customName = key.keyName.Str();
  return true;
}

// Takes the pending text out before storing it, so the edit is over even if the row has no key and
// the name is refused.
bool RemoteEditor::EndKeyNameEdit(int row) {
  if (!pendingKeyName_) return false;
  const std::string text = std::move(*pendingKeyName_);
  pendingKeyName_.reset();
  return SetCustomKeyName(row, text);
}

// The name goes to the row selected at this moment, so this has to run before the selection moves.
void RemoteEditor::StorePendingKeyName() {
  if (pendingKeyName_) EndKeyNameEdit(selectedRow_);
}

// ---------------------------------------------------------------------------
// Copy, paste and codes entered by hand

bool RemoteEditor::CopyKey() {
  const int k = selectedRow_ - 1;
  if (!SlotExists(currentSlot_) || !KeyExists(k)) return false;
  const device::TSrcKeyInfoItem& key = Keys(currentSlot_)[static_cast<std::size_t>(k)];
  if (!key.IsCoded() && !key.IsLearned()) return false;
  // A full copy, independent of the slot, so it can be pasted elsewhere and later edits of the
  // source do not reach it. A refused copy leaves the previous one in place.
  copiedKey_ = key;
  return true;
}

bool RemoteEditor::KeyRowUsable(int k) const {
  // A slot without keys yet gets them with its first key (as learning does).
  return KeyExists(k) || (SlotExists(currentSlot_) && KeyCount() == 0 && k >= 0 &&
                          static_cast<std::size_t>(k) < keyRows_.size());
}

// Does nothing if the slot has keys. Take references to a key after this call, because before it
// there may be none to refer to.
void RemoteEditor::EnsureSlotKeys() {
  if (!Keys(currentSlot_).empty()) return;
  device::RecreateSlotKeys(remote_, currentSlot_);
  SlotInfo(currentSlot_).modelIndex = device::kNoModelIndex;
  SlotInfo(currentSlot_).codeIndex = device::kNoCodeIndex;
}

bool RemoteEditor::CanPasteKey(bool progressVisible) const {
  return copiedKey_.has_value() && SlotExists(currentSlot_) && mode_ != EditorMode::kCatalogue &&
         KeyRowUsable(selectedRow_ - 1) && !progressVisible;
}

ActionResult RemoteEditor::PasteKey(Answer replaceLearned) {
  EditScope scope(*this);
  ActionResult result;
  if (!CanPasteKey()) return result;
  const int k = selectedRow_ - 1;
  EnsureSlotKeys();
  device::TSrcKeyInfoItem& key = Keys(currentSlot_)[static_cast<std::size_t>(k)];
  // Pasting a key over its equal loses nothing, so it needs no question. A key without a learned
  // signal is also replaced without one.
  if (key.IsLearned() && !(key == *copiedKey_)) {
    if (!replaceLearned) {
      return Asking(Question(std::string(text::kPasteOverKeyKey), std::string(text::kPasteOverKey),
                             KeyLabel(selectedRow_)));
    }
    if (!*replaceLearned) return result;
  }
  // The copy brings the number of its old position, so the target's own number is saved and put
  // back.
  const std::uint8_t keyNumber = key.keyNumber;
  key = *copiedKey_;
  key.keyNumber = keyNumber;
  MakeOwnAfterEdit();
  FillKeyGrid();
  result.done = true;
  return result;
}

// Puts a protocol and its values, entered by hand, on the selected key. The input is checked in
// full before keys are created or changed, so a mistake costs nothing but a notice.
ActionResult RemoteEditor::SetKeyCode(std::string_view protocolName,
                                      const std::vector<std::int64_t>& values,
                                      Answer replaceLearned) {
  EditScope scope(*this);
  ActionResult result;
  const int k = selectedRow_ - 1;
  if (!SlotExists(currentSlot_) || mode_ == EditorMode::kCatalogue || !KeyRowUsable(k))
    return result;
  protocol::TMyClientGsList& library = context_.Library();
  // The lookup ignores surrounding blanks and letter case, while the notices repeat the name as it
  // was entered.
  const int index = protocol::FindProtocol(library, UpperAscii(TrimText(protocolName)));
  if (index < 0) {
    result.notices.push_back(
        ErrorText("The protocol library has no protocol " + std::string(protocolName) + "."));
    return result;
  }
  const auto ranges = waveform::ParameterRanges(library[static_cast<std::size_t>(index)].tree);
  // Fewer values than parameters pass this check, more do not. A protocol whose ranges cannot be
  // read is reported as taking 0 values.
  if (!ranges || values.size() > ranges->size()) {
    result.notices.push_back(ErrorText(std::string(protocolName) + " takes " +
                                       std::to_string(ranges ? ranges->size() : 0) + " values."));
    return result;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const waveform::ParameterRange& range = (*ranges)[i];
    // Both limits are inclusive: with a largest value of 255, 255 passes and 256 gives "takes 0 to
    // 255".
    if (values[i] < 0 || values[i] > range.largest) {
      result.notices.push_back(
          ErrorText(range.name + " takes 0 to " + std::to_string(range.largest) + "."));
      return result;
    }
  }
  EnsureSlotKeys();
  device::TSrcKeyInfoItem& key = Keys(currentSlot_)[static_cast<std::size_t>(k)];
  if (key.IsLearned()) {
    if (!replaceLearned) {
      return Asking(Question(std::string(text::kPasteOverKeyKey), std::string(text::kPasteOverKey),
                             KeyLabel(selectedRow_)));
    }
    if (!*replaceLearned) return result;
  }
  // Works on a copy, so the key stays whole if the code cannot be set.
  device::TSrcKeyInfoItem coded = key;
  if (!userdata::SetKeyCode(coded, library, index, values)) {
    result.notices.push_back(ErrorText(std::string(protocolName) + " cannot be put on a key."));
    return result;
  }
  // The learned signal was of another code.
  for (auto& list : coded.timingListsUs) list.clear();
  coded.learnedTimingCount = 0;
  coded.carrierHz = 0;
  key = std::move(coded);
  MakeOwnAfterEdit();
  FillKeyGrid();
  result.done = true;
  return result;
}

}  // namespace rct::editor
