// RemoteEditor: construction and the window state (mode, slot, title lines,
// slot views). The other sections are in remote_editor_*.cpp.

#include "editor/remote_editor.h"

#include <algorithm>
#include <utility>

#include "app/byte_layout.h"
#include "catalogue/key_data.h"
#include "device/key_layout.h"
#include "editor/remote_editor_parts.h"
#include "protocol/library.h"
#include "protocol/tree.h"
#include "userdata/history.h"
#include "userdata/ir_slot.h"
#include "userdata/learned_codes.h"
#include "userdata/my_database.h"
#include "userdata/slot_codes.h"
#include "waveform/image_builder.h"
#include "waveform/image_reader.h"
#include "waveform/learning.h"
#include "waveform/parsed_protocol.h"

namespace rct::editor {

using namespace parts;

// Reports the first missing field only, in the order type, brand, model. A field that is empty
// after trimming counts as missing.
std::optional<Notice> CheckRemoteInfo(const RemoteInfo& info) {
  int missing = -1;
  if (TrimText(info.deviceType).empty()) {
    missing = msg::kNoDeviceType;
  } else if (TrimText(info.brand).empty()) {
    missing = msg::kNoBrand;
  } else if (TrimText(info.model).empty()) {
    missing = msg::kNoModel;
  }
  if (missing < 0) return std::nullopt;
  Notice n = Info(missing);
  n.captionMessage = msg::kRemoteInfoCaption;
  return n;
}

RemoteEditor::RemoteEditor(context::AppContext& context)
    : context_(context), browser_(context), identifier_(context.Library()) {
  const app::AppPaths& paths = context.Paths();
  files_.learnedCodes = paths.Resolve(userdata::kLearnedCodesFile);
  files_.history = paths.Resolve(userdata::kHistoryFile);
  files_.myDatabase = paths.Resolve(userdata::kMyDatabaseFile);
  // The ignored characters of the model search come from the settings.
  if (const std::string ignored = context.Settings().Ignore(); !ignored.empty()) {
    context.SetIgnoredCharacters(ignored);
  }
  templateLoaded_ =
      device::LoadKeyLayout(remote_, paths.Resolve("data")) == device::KeyLayoutLoad::kLoaded;
  // No slots until the remote has been read.
  remote_.header.slotCount = 0;
  // The loop runs over kMaxSlots because slotCount is already 0 here and could not bound it.
  for (int s = 0; s < static_cast<int>(device::kMaxSlots); ++s)
    remote_.header.slots[static_cast<std::size_t>(s)].keyCount = 0;
}

// The order matters: a name still being typed is stored while the old mode and its selected row
// are in force, and the grid is filled only once the new mode is set.
void RemoteEditor::SetMode(EditorMode mode) {
  if (mode_ == EditorMode::kLearning) StorePendingKeyName();
  mode_ = mode;
  if (mode_ == EditorMode::kLearning) FillKeyGrid();
}

void RemoteEditor::SelectSlot(int slot) {
  // Choosing the current slot again returns early, so its signal-view and re-learn rows survive.
  // Both are row numbers within one slot and mean nothing in another, which is why a real change
  // resets them.
  if (slot < 0 || slot >= kShownSlots || slot == currentSlot_) return;
  currentSlot_ = slot;
  signalViewRow_ = 0;
  relearnRow_ = 0;
  if (mode_ == EditorMode::kLearning) FillKeyGrid();
}

void RemoteEditor::SlotButtonClicked(int slot) {
  if (!SlotExists(slot)) return;
  // Must come before SelectSlot: the pending name belongs to the selected row of the slot being
  // left.
  StorePendingKeyName();
  SelectSlot(slot);
  lines_ = {kDeviceNameTitle, kHintChooseSlot};
  // SelectSlot does not refill the grid when the slot is already current, yet the name just stored
  // has to appear in it.
  if (mode_ == EditorMode::kLearning) FillKeyGrid();
}

void RemoteEditor::CodeFieldEntered(int slot) {
  if (!SlotExists(slot)) return;
  SelectSlot(slot);
  lines_ = {kDeviceNameTitle, kHintCodeField};
}

void RemoteEditor::PanelEntered(PanelPart part) {
  // Relies on the hint messages following each other in the order of PanelPart: a part with value
  // 2 shows message kHintBrandList + 2.
  lines_.hintMessage = kHintBrandList + static_cast<int>(part);
}

void RemoteEditor::ResetLines(std::optional<bool> transferWriting) {
  if (!transferWriting) {
    lines_ = {kDeviceNameTitle, kHintChooseSlot};
  } else if (*transferWriting) {
    lines_ = {kTitleProgramming, kHintProgramming};
  } else {
    lines_ = {kTitleReading, kHintReading};
  }
}

void RemoteEditor::BeginIdentify() {
  lines_ = {kTitleReading, kHintReading};
}

std::string_view SlotSourceName(SlotSource source) {
  switch (source) {
    case SlotSource::kCatalogue:
      return "catalogue";
    case SlotSource::kMyDatabase:
      return "own database";
    case SlotSource::kLearned:
      return "learned codes";
    case SlotSource::kIrTextFile:
      return "IR file";
  }
  // Reached only by a value outside the enumeration, for example one cast from a number.
  return "?";
}

// Const for callers, but it refreshes the mutable entry in views_ and returns a reference to it,
// so a later call for the same slot changes what an earlier reference shows. A slot out of range
// is clamped: -1 gives slot 0.
const SlotView& RemoteEditor::View(int slot) const {
  const int s = std::clamp(slot, 0, kShownSlots - 1);
  SlotView& view = views_[static_cast<std::size_t>(s)];
  const device::TSlotInfo& info = remote_.header.slots[static_cast<std::size_t>(s)];
  view.deviceName = std::string(kDeviceNames[static_cast<std::size_t>(s)]);
  view.deviceType = info.deviceType.Str();
  // The cast needs SlotOrigin and SlotSource to be numbered alike; an origin above 3 is shown as
  // source 3.
  view.source = static_cast<SlotSource>(std::min<int>(static_cast<int>(info.origin), 3));
  view.codedKeys = 0;
  view.learnedKeys = 0;
  // A slot beyond the slot count reports zero keys, whatever its record still holds.
  if (SlotExists(s)) {
    view.codedKeys = device::CountCodedKeysOfSlot(remote_, s);
    for (const device::TSrcKeyInfoItem& key : remote_.slotKeys[static_cast<std::size_t>(s)])
      view.learnedKeys += key.IsLearned() ? 1 : 0;
  }
  return view;
}

}  // namespace rct::editor
