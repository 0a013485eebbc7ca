// RemoteEditor, Filling slots: from a catalogue model, a code number typed in, an own
// database entry or the test codes.

#include <algorithm>

#include "catalogue/key_data.h"
#include "device/key_layout.h"
#include "editor/remote_editor.h"
#include "editor/remote_editor_parts.h"
#include "protocol/library.h"
#include "userdata/my_database.h"
#include "userdata/slot_codes.h"
#include "waveform/image_builder.h"

namespace rct::editor {

using namespace parts;

int RemoteEditor::KeyIndexOfKeyNumber(int keyNumber) const {
  return device::KeyIndexOfKeyNumber(remote_.templateKeys, keyNumber);
}

bool RemoteEditor::KeysFromKeyData(int codeIndex, int slot) {
  const catalogue::TIRIntegerArr& codes = context_.CodeList();
  if (codeIndex < 0 || static_cast<std::size_t>(codeIndex) >= codes.size()) return false;
  catalogue::TVNTRmtorKeyDataItems records;
  if (context_.KeyData().LoadKeyRecords(codes[static_cast<std::size_t>(codeIndex)], records) !=
      catalogue::KeyRecordStatus::kLoaded) {
    return false;
  }
  if (!userdata::FillSlotFromKeyRecords(remote_, slot, records, context_.Library())) return false;
  SlotInfo(slot).origin = device::SlotOrigin::kCatalogue;
  remote_.historyPosition = -1;
  return true;
}

bool RemoteEditor::FillFromModel(int modelIndex, int slot) {
  EditScope scope(*this);
  if (slot < 0 || slot >= kShownSlots) return false;
  const catalogue::TMDFYFile& tables = context_.Catalogue();
  if (modelIndex < 0 || static_cast<std::size_t>(modelIndex) >= tables.models.size()) return false;
  const catalogue::ModelRec& model = tables.models[static_cast<std::size_t>(modelIndex)];
  const int codeIndex = catalogue::CodeNumberIndex(context_.CodeList(), model.CodeNumber());
  if (codeIndex < 0) return false;
  // The keys first: a code whose key data cannot be read leaves the slot as it was.
  if (!KeysFromKeyData(codeIndex, slot)) return false;
  const std::string code = std::to_string(model.CodeNumber());
  SlotView& view = MutableView(slot);
  view.brandLabel = catalogue::BrandName(tables, model.BrandIndex());
  view.modelLabel = std::string(model.Name());
  view.codeText = code;
  view.codeColour = LabelColour::kGreen;
  device::TSlotInfo& info = SlotInfo(slot);
  info.label = code;
  info.deviceType = catalogue::DeviceTypeName(tables, model.DeviceType());
  info.brand = view.brandLabel;
  info.model = model.Name();
  info.modelIndex = modelIndex;
  info.codeIndex = static_cast<std::uint16_t>(codeIndex);
  return true;
}

bool RemoteEditor::FillFromCodeIndex(int codeIndex, int slot) {
  EditScope scope(*this);
  if (slot < 0 || slot >= kShownSlots) return false;
  const catalogue::TIRIntegerArr& codes = context_.CodeList();
  if (codeIndex < 0 || static_cast<std::size_t>(codeIndex) >= codes.size()) return false;
  if (!KeysFromKeyData(codeIndex, slot)) return false;
  const std::string code = std::to_string(codes[static_cast<std::size_t>(codeIndex)]);
  SlotView& view = MutableView(slot);
  view.brandLabel = "Code " + code;
  view.modelLabel.clear();
  view.codeText = code;
  view.codeColour = LabelColour::kGreen;
  device::TSlotInfo& info = SlotInfo(slot);
  info.label = code;
  info.brand = "";
  info.model = "";
  info.deviceType = "";
  info.modelIndex = device::kNoModelIndex;
  info.codeIndex = static_cast<std::uint16_t>(codeIndex);
  return true;
}

bool RemoteEditor::FillFromMyDatabase(int entryIndex, int slot) {
  EditScope scope(*this);
  if (slot < 0 || slot >= kShownSlots) return false;
  const userdata::TMyDatabase db = userdata::LoadMyDatabase(files_.myDatabase);
  if (entryIndex < 0 || static_cast<std::size_t>(entryIndex) >= db.entries.size()) return false;
  if (!userdata::LoadEntryIntoSlot(db.entries, entryIndex, remote_, slot, context_.Library()))
    return false;
  const userdata::TFileMyData& entry = db.entries[static_cast<std::size_t>(entryIndex)];
  SlotView& view = MutableView(slot);
  view.brandLabel = entry.brand.Str();
  view.modelLabel = entry.model.Str();
  view.codeText = entry.id.Str();
  view.codeColour = LabelColour::kBlue;
  device::TSlotInfo& info = SlotInfo(slot);
  info.label = entry.id.View();
  info.brand = entry.brand.View();
  info.model = entry.model.View();
  info.deviceType = entry.deviceType.View();
  info.modelIndex = entryIndex;
  info.codeIndex = static_cast<std::uint16_t>(entryIndex);
  return true;
}

void RemoteEditor::EmptySlot(int slot) {
  device::TSlotInfo& info = SlotInfo(slot);
  info.label = "";
  info.brand = "";
  info.model = "";
  info.modelIndex = device::kNoModelIndex;
  info.codeIndex = device::kNoCodeIndex;
  Keys(slot).clear();
  remote_.historyPosition = -1;
}

bool RemoteEditor::SlotHoldsLearnedKeys(int slot) const {
  if (!SlotExists(slot)) return false;
  const auto s = static_cast<std::size_t>(slot);
  if (remote_.header.slots[s].origin == device::SlotOrigin::kLearned) return true;
  return std::any_of(remote_.slotKeys[s].begin(), remote_.slotKeys[s].end(),
                     [](const device::TSrcKeyInfoItem& key) { return key.IsLearned(); });
}

ActionResult RemoteEditor::CodeFieldChanged(int slot, std::string_view text,
                                            Answer replaceLearned) {
  EditScope scope(*this);
  ActionResult result;
  if (!SlotExists(slot)) return result;
  SelectSlot(slot);
  const std::string t = TrimText(text);
  if (EqualsNoCase(t, waveform::kTestLabel)) {
    const int testProtocol = protocol::FindProtocol(context_.Library(), device::kTestProtocolName);
    if (testProtocol < 0) {
      result.notices.push_back(ErrorText("The protocol library has no test code " +
                                         std::string(device::kTestProtocolName) + "."));
      return result;
    }
    bool learnedKeys = false;
    for (int i = 0; i < SlotsInUse(); ++i) learnedKeys = learnedKeys || SlotHoldsLearnedKeys(i);
    if (learnedKeys) {
      if (!replaceLearned) return Asking(Question(msg::kReplaceLearnedCodes));
      if (!*replaceLearned) {
        MutableView(slot).codeText.clear();
        return result;
      }
    }
    for (int i = 0; i < SlotsInUse(); ++i) {
      SlotView& view = MutableView(i);
      view.brandLabel = "Code " + t;
      view.modelLabel.clear();
      view.codeText = std::string(waveform::kTestLabel);
      view.codeColour = LabelColour::kGreen;
      device::FillTestSlot(remote_, i, waveform::kTestLabel, testProtocol);
    }
    result.done = true;
    return result;
  }
  int found = -1;
  if (!t.empty()) {
    found = browser_.OwnDatabaseView() ? userdata::FindEntryById(files_.myDatabase, t)
                                       : catalogue::CodeTextIndex(context_.CodeList(), t);
  }
  // Whatever was typed, learned keys are replaced (or the slot emptied) only
  // when the user says so.
  if (SlotHoldsLearnedKeys(slot)) {
    if (!replaceLearned) return Asking(Question(msg::kReplaceLearnedCodes));
    if (!*replaceLearned) {
      MutableView(slot).codeText.clear();
      return result;
    }
  }
  if (found >= 0) {
    result.done = browser_.OwnDatabaseView() ? FillFromMyDatabase(found, slot)
                                             : FillFromCodeIndex(found, slot);
    if (!result.done) found = -1;
  }
  if (found < 0) {
    SlotView& view = MutableView(slot);
    view.codeText = std::string(text);
    view.codeColour = LabelColour::kRed;
    view.brandLabel = t.empty() ? std::string() : std::string(kUnknownCodeBrand);
    view.modelLabel.clear();
    EmptySlot(slot);
    result.done = true;
  }
  if (mode_ == EditorMode::kLearning) FillKeyGrid();
  return result;
}

ActionResult RemoteEditor::ChooseModel(int slot, int modelIndex, Answer replaceLearned) {
  EditScope scope(*this);
  ActionResult result;
  if (mode_ != EditorMode::kTools || !SlotExists(slot) || modelIndex < 0) return result;
  const catalogue::TMDFYFile& tables = context_.Catalogue();
  if (static_cast<std::size_t>(modelIndex) >= tables.models.size()) return result;
  if (SlotHoldsLearnedKeys(slot)) {
    if (!replaceLearned) return Asking(Question(msg::kReplaceLearnedCodes));
    if (!*replaceLearned) return result;
  }
  SelectSlot(slot);
  if (browser_.OwnDatabaseView()) {
    const std::string id =
        std::to_string(tables.models[static_cast<std::size_t>(modelIndex)].CodeNumber());
    const int entry = userdata::FindEntryById(files_.myDatabase, id);
    result.done = entry >= 0 && FillFromMyDatabase(entry, slot);
  } else {
    result.done = FillFromModel(modelIndex, slot);
  }
  if (!result.done) result.notices.push_back(Info(msg::kNotFound));
  lines_ = {kDeviceNameTitle, kHintChooseSlot};
  return result;
}

}  // namespace rct::editor
