#include "editor/remote_editor.h"

#include <algorithm>
#include <utility>

#include "app/byte_layout.h"
#include "catalogue/key_data.h"
#include "device/key_layout.h"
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

namespace {

constexpr std::size_t kRowNameChars = 24;
constexpr int kFileFormatError = 236;
constexpr std::string_view kInfoCaption = "Info";
constexpr std::string_view kProgressCaption = "Infomation";
constexpr std::string_view kLearnedBrand = "Learned";
constexpr std::string_view kLoadFileBrand = "LoadFile";
// Title and hint messages.
constexpr int kHintChooseSlot = 0;
constexpr int kHintReading = 1;
constexpr int kHintProgramming = 2;
constexpr int kTitleReading = 3;
constexpr int kTitleProgramming = 4;
constexpr int kHintCodeField = 51;
constexpr int kHintBrandList = 52;  // 52 to 56 in the order of PanelPart

Notice Info(int message, std::string argument = {}) {
  Notice n;
  n.kind = NoticeKind::kInformation;
  n.message = message;
  n.argument = std::move(argument);
  return n;
}

Notice Error(int message) {
  Notice n;
  n.kind = NoticeKind::kError;
  n.message = message;
  return n;
}

Notice ErrorText(std::string text) {
  Notice n;
  n.kind = NoticeKind::kError;
  n.text = std::move(text);
  return n;
}

Notice Question(int message, std::string argument = {}) {
  Notice n;
  n.kind = NoticeKind::kQuestion;
  n.message = message;
  n.argument = std::move(argument);
  n.captionMessage = msg::kQuestionCaption;
  return n;
}

Notice OverProgress(int message) {
  Notice n;
  n.kind = NoticeKind::kInformation;
  n.message = message;
  n.caption = std::string(kProgressCaption);
  n.overProgressWindow = true;
  return n;
}

// A question of the editor's own wording (see editor_types.h, namespace text).
Notice Question(std::string textKey, std::string englishText, std::string argument = {}) {
  Notice n;
  n.kind = NoticeKind::kQuestion;
  n.textKey = std::move(textKey);
  n.text = std::move(englishText);
  n.argument = std::move(argument);
  n.captionMessage = msg::kQuestionCaption;
  return n;
}

ActionResult Asking(Notice question) {
  ActionResult r;
  r.question = std::move(question);
  return r;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return UpperAscii(a) == UpperAscii(b);
}

bool HasIrExtension(const std::filesystem::path& file) {
  return EqualsNoCase(file.extension().string(), ".ir");
}

// The key-grid text of a key's code: protocol name and parameter values.
std::string ProtocolText(const device::TSrcKeyInfoItem& key) {
  if (!key.IsCoded()) return {};
  std::string text = key.protocolName.Str();
  for (std::size_t p = 0; p < key.paramCount && p < key.params.size(); ++p)
    text += " " + std::to_string(key.params[p]);
  return text;
}

}  // namespace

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
  for (int s = 0; s < static_cast<int>(device::kMaxSlots); ++s)
    remote_.header.slots[static_cast<std::size_t>(s)].keyCount = 0;
}

void RemoteEditor::SetMode(EditorMode mode) {
  if (mode_ == EditorMode::kLearning) StorePendingKeyName();
  mode_ = mode;
  if (mode_ == EditorMode::kLearning) FillKeyGrid();
}

void RemoteEditor::SelectSlot(int slot) {
  if (slot < 0 || slot >= kShownSlots || slot == currentSlot_) return;
  currentSlot_ = slot;
  signalViewRow_ = 0;
  relearnRow_ = 0;
  if (mode_ == EditorMode::kLearning) FillKeyGrid();
}

void RemoteEditor::SlotButtonClicked(int slot) {
  if (!SlotExists(slot)) return;
  StorePendingKeyName();
  SelectSlot(slot);
  lines_ = {kDeviceNameTitle, kHintChooseSlot};
  if (mode_ == EditorMode::kLearning) FillKeyGrid();
}

void RemoteEditor::CodeFieldEntered(int slot) {
  if (!SlotExists(slot)) return;
  SelectSlot(slot);
  lines_ = {kDeviceNameTitle, kHintCodeField};
}

void RemoteEditor::PanelEntered(PanelPart part) {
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
  return "?";
}

const SlotView& RemoteEditor::View(int slot) const {
  const int s = std::clamp(slot, 0, kShownSlots - 1);
  SlotView& view = views_[static_cast<std::size_t>(s)];
  const device::TSlotInfo& info = remote_.header.slots[static_cast<std::size_t>(s)];
  view.deviceName = std::string(kDeviceNames[static_cast<std::size_t>(s)]);
  view.deviceType = info.deviceType.Str();
  view.source = static_cast<SlotSource>(std::min<int>(static_cast<int>(info.origin), 3));
  view.codedKeys = 0;
  view.learnedKeys = 0;
  if (SlotExists(s)) {
    view.codedKeys = device::CountCodedKeysOfSlot(remote_, s);
    for (const device::TSrcKeyInfoItem& key : remote_.slotKeys[static_cast<std::size_t>(s)])
      view.learnedKeys += key.IsLearned() ? 1 : 0;
  }
  return view;
}

// ---------------------------------------------------------------------------
// Filling slots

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

// ---------------------------------------------------------------------------
// Identify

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
  keyRows_.clear();
}

void RemoteEditor::NamesFromSlot(int slot) {
  const device::TSlotInfo& info = SlotInfo(slot);
  SlotView& view = MutableView(slot);
  view.brandLabel = info.brand.Str();
  view.modelLabel = info.model.Str();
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

void RemoteEditor::RestoreOlderLayout(const device::OlderReadHeader& older, ActionResult&) {
  const auto& source = older.sources;
  for (int i = 0; i < kShownSlots; ++i) {
    const auto u = static_cast<std::size_t>(i);
    const std::uint32_t value = older.models[u];
    if (source[u] == 0) {
      FillFromModel(static_cast<int>(value), i);
    } else if (source[u] == 1) {
      FillFromMyDatabase(static_cast<int>(value & 0xFFFF), i);
    }
  }
  auto unfilled = [&](int i) {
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

void RemoteEditor::RestoreCurrentLayout(const device::ReadResult& read, ActionResult& result) {
  const device::ImageHeader& header = read.header;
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
    if (!filled && header.codedKeys[u] != 0) SlotInfo(i).origin = device::SlotOrigin::kIrTextFile;
  }
  // The description text: brand CR model CR per slot.
  std::vector<std::string> parts(1);
  for (const char c : read.image.name) {
    if (c == 13) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  for (int i = 0; i < kShownSlots; ++i) {
    const auto brandPart = static_cast<std::size_t>(2 * i);
    if (brandPart < parts.size()) SlotInfo(i).brand = parts[brandPart];
    if (brandPart + 1 < parts.size()) SlotInfo(i).model = parts[brandPart + 1];
  }
  bool keysRead = false;
  bool allKeysRead = true;
  if (read.keyDataRead) {
    const device::ImageParts& split = read.image;
    if (!split.keyDataComplete || !split.keyDataCheckHolds) {
      result.notices.push_back(OverProgress(msg::kDamagedRead));
    } else {
      keysRead = true;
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
    for (int i = 0; i < kShownSlots && learned; ++i) {
      const auto u = static_cast<std::size_t>(i);
      if (SlotInfo(i).origin == device::SlotOrigin::kCatalogue) continue;
      const auto restored = userdata::RestoreLearnedDetails(
          *learned, remote_, i, header.codedKeys[u], context_.Library());
      if (restored != userdata::LearnedDetails::kRestored) restoredAll = false;
    }
    // Keys the reader could not rebuild count as lost only when learned.dat
    // did not bring them back either.
    if (!allKeysRead && !(learned && restoredAll && HasNoUnreadKeys(header)))
      result.notices.push_back(OverProgress(msg::kKeysNotRestored));
  }
  for (int i = 0; i < kShownSlots; ++i) LabelsFromSlot(i, LabelColour::kGreen);
}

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
  remote_.header.slotCount =
      static_cast<std::uint8_t>(std::min<int>(header.slotCount, kShownSlots));
  remote_.slotKeys = slotKeys;
  remote_.templateKeys = templateKeys;
  remote_.historyPosition = -1;
  for (int i = 0; i < kShownSlots; ++i) {
    LabelsFromSlot(i, LabelColour::kGreen);
    MutableView(i).enabled = i < SlotsInUse();
  }
  keyRows_.clear();
}

// ---------------------------------------------------------------------------
// Program and history

ProgramDecision RemoteEditor::Program() {
  ProgramDecision decision;
  if (device::CountCodedKeys(remote_) == 0) {
    decision.notices.push_back(Error(msg::kNoCodedKey));
    return decision;
  }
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
  decision.imageSize = remote_.image.size();
  if (remote_.image.size() > device::layout::kMaxSendableImage) {
    decision.notices.push_back(Info(msg::kImageTooLarge));
    return decision;
  }
  decision.write = true;
  decision.image = remote_.image;
  lines_ = {kTitleProgramming, kHintProgramming};
  return decision;
}

ActionResult RemoteEditor::OnProgramWritten(std::span<const std::uint8_t> image) {
  ActionResult result;
  written_ = Written{std::vector<std::uint8_t>(image.begin(), image.end()), Capture()};
  const userdata::WriteResult saved = userdata::SaveLearnedCodes(files_.learnedCodes, remote_);
  if (!saved.ok()) result.notices.push_back(ErrorText(saved.Message(files_.learnedCodes)));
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
  for (int i = 0; i < SlotsInUse(); ++i) learnedKeys = learnedKeys || SlotHoldsLearnedKeys(i);
  if (learnedKeys) {
    if (!replace) {
      return Asking(Question(std::string(text::kRestoreOverLearnedKey),
                             std::string(text::kRestoreOverLearned)));
    }
    if (!*replace) return result;
  }
  if (!userdata::LoadHistoryEntry(files_.history, entry, remote_)) return result;
  remote_.historyPosition = entry;
  for (int i = 0; i < kShownSlots; ++i) {
    LabelsFromSlot(i, LabelColour::kGreen);
    MutableView(i).enabled = i < SlotsInUse();
  }
  if (mode_ == EditorMode::kLearning) FillKeyGrid();
  result.done = true;
  return result;
}

// ---------------------------------------------------------------------------
// Key grid, learning and key edits

int RemoteEditor::KeyCount() const {
  if (!SlotExists(currentSlot_)) return 0;
  return static_cast<int>(remote_.slotKeys[static_cast<std::size_t>(currentSlot_)].size());
}

bool RemoteEditor::KeyExists(int k) const {
  return k >= 0 && k < KeyCount();
}

void RemoteEditor::FillKeyGrid() {
  keyRows_.clear();
  const auto& entries = remote_.templateKeys;
  const int listed = device::CountListedKeys(entries);
  for (int r = 1; r <= 2 * listed; ++r) {
    KeyRow row;
    row.number = r;
    if (r <= listed) {
      row.keyName = entries[static_cast<std::size_t>(r - 1)].name;
    } else {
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
    selectedRow_ = std::clamp(selectedRow_, 1, static_cast<int>(keyRows_.size()));
  }
}

void RemoteEditor::SelectRow(int row) {
  if (keyRows_.empty()) FillKeyGrid();
  const int chosen = row >= 1 && row <= static_cast<int>(keyRows_.size()) ? row : 0;
  if (chosen != selectedRow_) {
    signalViewRow_ = 0;
    if (chosen != relearnRow_) relearnRow_ = 0;
  }
  selectedRow_ = chosen;
}

std::string RemoteEditor::KeyLabel(int row) const {
  const int k = row - 1;
  std::string label = std::to_string(row);
  if (k >= 0 && static_cast<std::size_t>(k) < keyRows_.size()) {
    const KeyRow& shown = keyRows_[static_cast<std::size_t>(k)];
    label += " (" + (shown.customName.empty() ? shown.keyName : shown.customName) + ")";
  }
  return label;
}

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

bool RemoteEditor::RelearnSelected() {
  if (!Target().waiting || !KeyRowUsable(selectedRow_ - 1)) return false;
  relearnRow_ = selectedRow_;
  return true;
}

ActionResult RemoteEditor::OnLearnedSignal(std::span<const std::int32_t> durations,
                                           std::int32_t carrierHz, Answer replaceKey) {
  EditScope scope(*this);
  ActionResult result;
  if (selectedRow_ < 1 || !SlotExists(currentSlot_)) return result;
  if (keyRows_.empty()) FillKeyGrid();
  const int slot = currentSlot_;
  const int k = selectedRow_ - 1;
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
  relearnRow_ = 0;
  signalViewRow_ = selectedRow_;

  waveform::LearnRequest request;
  request.durations = durations;
  request.carrier = static_cast<std::uint32_t>(carrierHz);
  request.keyProtocolIndex =
      KeyExists(k) ? Keys(slot)[static_cast<std::size_t>(k)].protocolIndex : -1;
  request.lastChosenProtocol = lastChosenProtocol_;
  const waveform::LearnResult learned = waveform::RunLearningCascade(identifier_, request);
  if (learned.status == waveform::LearnStatus::kError) {
    result.notices.push_back(Error(msg::kIdentifyError));
    return result;
  }

  device::TSlotInfo& info = SlotInfo(slot);
  if (Keys(slot).empty()) {
    device::RecreateSlotKeys(remote_, slot);
    info.modelIndex = device::kNoModelIndex;
    info.codeIndex = device::kNoCodeIndex;
  }
  if (info.origin != device::SlotOrigin::kLearned) {
    info.origin = device::SlotOrigin::kLearned;
    info.brand = kUnknownBrand;
    info.deviceType = "";
    info.label = "";
    info.model = "";
    info.modelIndex = device::kNoModelIndex;
    info.codeIndex = device::kNoCodeIndex;
  }
  if (!KeyExists(k)) return result;
  device::TSrcKeyInfoItem& key = Keys(slot)[static_cast<std::size_t>(k)];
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
      for (const std::int32_t d : *lists[i]) key.timingListsUs[i].push_back(d / 10);
      total += lists[i]->size();
    }
    key.learnedTimingCount = static_cast<std::uint16_t>(total);
    key.carrierHz = carrierHz;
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
    lastChosenProtocol_ = learned.lastChosenProtocol;
    AssignIdentifiedProtocol(chosen->protocolIndex, chosen->parameters);
  }
  return result;
}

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
  if (k + 2 <= static_cast<int>(keyRows_.size())) selectedRow_ = k + 2;
  NamesFromSlot(slot);
  return true;
}

bool RemoteEditor::CanMoveUp(bool progressVisible) const {
  const int r = selectedRow_;
  return SlotExists(currentSlot_) && mode_ != EditorMode::kCatalogue && r >= 2 &&
         KeyExists(r - 1) && !progressVisible;
}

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

void RemoteEditor::MakeOwnAfterEdit() {
  remote_.historyPosition = -1;
  device::TSlotInfo& info = SlotInfo(currentSlot_);
  if (info.origin == device::SlotOrigin::kCatalogue) info.origin = device::SlotOrigin::kLearned;
}

namespace {

void SwapRowStates(std::vector<KeyRow>& rows, std::size_t a, std::size_t b) {
  if (a >= rows.size() || b >= rows.size()) return;
  std::swap(rows[a].customName, rows[b].customName);
  std::swap(rows[a].state, rows[b].state);
  std::swap(rows[a].result, rows[b].result);
  std::swap(rows[a].protocol, rows[b].protocol);
}

}  // namespace

bool RemoteEditor::MoveUp() {
  EditScope scope(*this);
  if (!CanMoveUp()) return false;
  const int k = selectedRow_ - 1;
  auto& keys = Keys(currentSlot_);
  std::swap(keys[static_cast<std::size_t>(k - 1)], keys[static_cast<std::size_t>(k)]);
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
  if (key.IsLearned()) {
    if (!confirmed) {
      return Asking(Question(std::string(text::kDeleteLearnedKeyKey),
                             std::string(text::kDeleteLearnedKey), KeyLabel(selectedRow_)));
    }
    if (!*confirmed) return result;
  }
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

bool RemoteEditor::EndKeyNameEdit(int row) {
  if (!pendingKeyName_) return false;
  const std::string text = std::move(*pendingKeyName_);
  pendingKeyName_.reset();
  return SetCustomKeyName(row, text);
}

void RemoteEditor::StorePendingKeyName() {
  if (pendingKeyName_) EndKeyNameEdit(selectedRow_);
}

// ---------------------------------------------------------------------------
// Files and the own database

void RemoteEditor::ApplyRemoteInfo(const RemoteInfo& info) {
  EditScope scope(*this);
  if (!SlotExists(currentSlot_)) return;
  device::TSlotInfo& slot = SlotInfo(currentSlot_);
  slot.deviceType = info.deviceType;
  slot.brand = info.brand;
  slot.model = info.model;
  NamesFromSlot(currentSlot_);
}

bool RemoteEditor::BeginSlotExport(const std::optional<RemoteInfo>& info, ActionResult& result) {
  if (!SlotExists(currentSlot_)) return false;
  if (device::CountCodedKeysOfSlot(remote_, currentSlot_) == 0) {
    result.notices.push_back(Info(msg::kNothingToSave));
    return false;
  }
  if (!info) return false;
  ApplyRemoteInfo(*info);
  return true;
}

ActionResult RemoteEditor::SaveToIrFile(const std::filesystem::path& file,
                                        const std::optional<RemoteInfo>& info) {
  ActionResult result;
  if (!BeginSlotExport(info, result)) return result;
  const int s = currentSlot_;
  userdata::WriteResult written;
  if (HasIrExtension(file)) {
    written = userdata::SaveIrSignalSlot(file, remote_, s, context_.Library()).write;
  } else {
    written = userdata::SaveIrText(file, userdata::WriteIrText(remote_, s, context_.Library()));
  }
  if (!written.ok()) {
    result.notices.push_back(ErrorText(written.Message(file)));
    return result;
  }
  result.done = true;
  return result;
}

ActionResult RemoteEditor::OpenFromIrFile(const std::filesystem::path& file,
                                          userdata::IrFileFilter filter, Answer replaceLearned) {
  EditScope scope(*this);
  ActionResult result;
  const int s = currentSlot_;
  if (!SlotExists(s)) return result;
  if (SlotHoldsLearnedKeys(s)) {
    if (!replaceLearned) return Asking(Question(msg::kReplaceLearnedCodes));
    if (!*replaceLearned) return result;
  }
  const int read = userdata::OpenIrFile(file, filter, remote_, s, identifier_);
  if (read == userdata::kIrTextLoaded) {
    NamesFromSlot(s);
    MutableView(s).codeColour = LabelColour::kGreen;
    FillKeyGrid();
    result.done = true;
  } else if (read == kFileFormatError) {
    result.notices.push_back(Error(msg::kBadIrFile));
  } else {
    result.notices.push_back(ErrorText(userdata::IrFileErrorText(read, file)));
  }
  return result;
}

ActionResult RemoteEditor::CheckUpload() const {
  ActionResult result;
  const int s = currentSlot_;
  if (!SlotExists(s)) return result;
  if (device::CountCodedOrLearnedKeysOfSlot(remote_, s) == 0) {
    result.notices.push_back(Info(msg::kNothingToSave));
  } else if (remote_.header.slots[static_cast<std::size_t>(s)].origin !=
             device::SlotOrigin::kLearned) {
    result.notices.push_back(Info(msg::kNotOwnCodes));
  } else {
    result.done = true;
  }
  return result;
}

std::string RemoteEditor::UploadText() const {
  if (!SlotExists(currentSlot_)) return {};
  return userdata::WriteIrText(remote_, currentSlot_, context_.Library());
}

ActionResult RemoteEditor::AddToMyDatabase(const std::optional<RemoteInfo>& info,
                                           Answer overwrite) {
  ActionResult result;
  if (!BeginSlotExport(info, result)) return result;
  const int s = currentSlot_;
  userdata::TMyDatabase db = userdata::LoadMyDatabase(files_.myDatabase);
  if (db.result != userdata::kMyDbLoaded) {
    result.notices.push_back(ErrorText(files_.myDatabase.string() + ": " + db.problem));
    return result;
  }
  const int existing = userdata::FindEntryForSlot(remote_, s, db.entries);
  if (existing >= 0) {
    if (!overwrite) return Asking(Question(msg::kOverwriteEntry, SlotInfo(s).model.Str()));
    if (!*overwrite) return result;
  }
  const userdata::MyDbResult saved =
      userdata::SaveSlotToMyDatabase(files_.myDatabase, db, remote_, s, existing);
  if (!saved.ok()) {
    result.notices.push_back(ErrorText(saved.Message(files_.myDatabase)));
    return result;
  }
  result.notices.push_back(Info(msg::kSavedWithId, saved.id));
  result.done = true;
  RebuildOwnDatabaseViewIfShown();
  return result;
}

ActionResult RemoteEditor::DeleteRemote(int modelIndex, Answer confirmed) {
  ActionResult result;
  const catalogue::TMDFYFile& tables = context_.Catalogue();
  if (!browser_.OwnDatabaseView() || modelIndex < 0 ||
      static_cast<std::size_t>(modelIndex) >= tables.models.size()) {
    return result;
  }
  if (!confirmed) return Asking(Question(msg::kDeleteRemote));
  if (!*confirmed) return result;
  userdata::TMyDatabase db = userdata::LoadMyDatabase(files_.myDatabase);
  const int entry = userdata::FindEntryById(
      db, std::to_string(tables.models[static_cast<std::size_t>(modelIndex)].CodeNumber()));
  if (entry < 0) {
    result.notices.push_back(Info(msg::kNotFound));
    return result;
  }
  const userdata::MyDbResult deleted = userdata::DeleteEntry(files_.myDatabase, db, entry);
  if (!deleted.ok()) {
    result.notices.push_back(ErrorText(deleted.Message(files_.myDatabase)));
    return result;
  }
  result.done = true;
  RebuildOwnDatabaseViewIfShown();
  return result;
}

void RemoteEditor::RebuildOwnDatabaseViewIfShown() {
  if (browser_.OwnDatabaseView()) browser_.ShowOwnDatabase(files_.myDatabase);
}

// ---------------------------------------------------------------------------
// Undo and redo

RemoteEditor::EditScope::EditScope(RemoteEditor& editor) : editor_(editor) {
  if (editor_.editDepth_++ == 0) editor_.editBefore_ = editor_.Capture();
}

RemoteEditor::EditScope::~EditScope() {
  if (--editor_.editDepth_ != 0 || !editor_.editBefore_) return;
  EditState before = std::move(*editor_.editBefore_);
  editor_.editBefore_.reset();
  // A remote without slots (before the first read) is no state to go back to.
  if (before.header.slotCount == 0 || before.SameRemote(editor_.Capture())) return;
  editor_.undo_.Recorded(std::move(before));
}

EditState RemoteEditor::Capture() const {
  EditState state;
  state.header = remote_.header;
  state.slotKeys = remote_.slotKeys;
  state.historyPosition = remote_.historyPosition;
  state.views = views_;
  state.currentSlot = currentSlot_;
  state.selectedRow = selectedRow_;
  return state;
}

void RemoteEditor::Restore(EditState state) {
  remote_.header = std::move(state.header);
  remote_.slotKeys = std::move(state.slotKeys);
  remote_.historyPosition = state.historyPosition;
  if (state.views) {
    views_ = *state.views;
  } else {
    for (int i = 0; i < kShownSlots; ++i) {
      LabelsFromSlot(i, LabelColour::kGreen);
      MutableView(i).enabled = i < SlotsInUse();
    }
  }
  currentSlot_ = std::clamp(state.currentSlot, 0, kShownSlots - 1);
  pendingKeyName_.reset();
  signalViewRow_ = 0;
  relearnRow_ = 0;
  keyRows_.clear();
  selectedRow_ = state.selectedRow;
  if (mode_ == EditorMode::kLearning) FillKeyGrid();
}

bool RemoteEditor::Undo() {
  auto back = undo_.Undo(Capture());
  if (!back) return false;
  Restore(std::move(*back));
  return true;
}

bool RemoteEditor::Redo() {
  auto forward = undo_.Redo(Capture());
  if (!forward) return false;
  Restore(std::move(*forward));
  return true;
}

// ---------------------------------------------------------------------------
// Copy, paste and codes entered by hand

bool RemoteEditor::CopyKey() {
  const int k = selectedRow_ - 1;
  if (!SlotExists(currentSlot_) || !KeyExists(k)) return false;
  const device::TSrcKeyInfoItem& key = Keys(currentSlot_)[static_cast<std::size_t>(k)];
  if (!key.IsCoded() && !key.IsLearned()) return false;
  copiedKey_ = key;
  return true;
}

bool RemoteEditor::KeyRowUsable(int k) const {
  // A slot without keys yet gets them with its first key (as learning does).
  return KeyExists(k) || (SlotExists(currentSlot_) && KeyCount() == 0 && k >= 0 &&
                          static_cast<std::size_t>(k) < keyRows_.size());
}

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
  if (key.IsLearned() && !(key == *copiedKey_)) {
    if (!replaceLearned) {
      return Asking(Question(std::string(text::kPasteOverKeyKey), std::string(text::kPasteOverKey),
                             KeyLabel(selectedRow_)));
    }
    if (!*replaceLearned) return result;
  }
  const std::uint8_t keyNumber = key.keyNumber;
  key = *copiedKey_;
  key.keyNumber = keyNumber;
  MakeOwnAfterEdit();
  FillKeyGrid();
  result.done = true;
  return result;
}

ActionResult RemoteEditor::SetKeyCode(std::string_view protocolName,
                                      const std::vector<std::int64_t>& values,
                                      Answer replaceLearned) {
  EditScope scope(*this);
  ActionResult result;
  const int k = selectedRow_ - 1;
  if (!SlotExists(currentSlot_) || mode_ == EditorMode::kCatalogue || !KeyRowUsable(k))
    return result;
  protocol::TMyClientGsList& library = context_.Library();
  const int index = protocol::FindProtocol(library, UpperAscii(TrimText(protocolName)));
  if (index < 0) {
    result.notices.push_back(
        ErrorText("The protocol library has no protocol " + std::string(protocolName) + "."));
    return result;
  }
  const auto ranges = waveform::ParameterRanges(library[static_cast<std::size_t>(index)].tree);
  if (!ranges || values.size() > ranges->size()) {
    result.notices.push_back(ErrorText(std::string(protocolName) + " takes " +
                                       std::to_string(ranges ? ranges->size() : 0) + " values."));
    return result;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const waveform::ParameterRange& range = (*ranges)[i];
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
    if (TrimText(a.brand.View()) != TrimText(b.brand.View()) ||
        TrimText(a.model.View()) != TrimText(b.model.View())) {
      return slot;
    }
    const auto& ka = wrote.slotKeys[u];
    const auto& kb = read.slotKeys[u];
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
  const UndoHistory steps = undo_;
  const EditorMode mode = mode_;
  mode_ = EditorMode::kTools;
  (void)OnReadImage(data, readDataOffset);
  const EditState readBack = Capture();
  Restore(now);
  mode_ = mode;
  if (mode_ == EditorMode::kLearning) FillKeyGrid();
  undo_ = steps;
  std::string where = FirstDifference(written_->state, readBack, remote_.templateKeys);
  if (where.empty()) where = "the stored image";
  notice.kind = NoticeKind::kError;
  notice.textKey = std::string(text::kVerifyDiffersKey);
  notice.text = std::string(text::kVerifyDiffers);
  notice.argument = std::move(where);
  result.notices.push_back(std::move(notice));
  return result;
}

}  // namespace rct::editor
