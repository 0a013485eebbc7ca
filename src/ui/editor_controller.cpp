#include "ui/editor_controller.h"

#include <random>
#include <span>

#include "online/server_settings.h"
#include "online/upload.h"
#include "ui/notices.h"

namespace rct::ui {

namespace ed = rct::editor;

namespace {
constexpr int kMsgChooseSlotHint = 0;
constexpr int kMsgLearningHint = 72;
}  // namespace

EditorController::EditorController(context::AppContext& context, Notices& notices, QObject* parent)
    : QObject(parent),
      context_(context),
      notices_(notices),
      editor_(std::make_unique<ed::RemoteEditor>(context)),
      autoSearch_(context.Settings().AutoSearch()) {}

EditorController::~EditorController() = default;

void EditorController::openDevice(ed::RemoteDeviceOptions options) {
  device_ = ed::OpenRemoteDevice(context_, std::move(options));
}

QString EditorController::permissionFix() {
  if (!device_.link) return {};
  return QString::fromStdString(ed::PermissionFix(*device_.link));
}

ed::EnabledActions EditorController::enabledActions() const {
  ed::EnablingInputs inputs;
  inputs.progressVisible = progressVisible_;
  inputs.modelRowSelected = editor_->Browser().SelectedModelRow() >= 0 &&
                            editor_->Browser().SelectedModelRow() <
                                static_cast<int>(editor_->Browser().ModelRows().size());
  return ed::ComputeEnabledActions(*editor_, inputs);
}

QString EditorController::deviceName(int slot) const {
  if (slot < 0 || slot >= ed::kShownSlots) return {};
  return QString::fromLatin1(
      ed::kDeviceNames[static_cast<std::size_t>(slot)].data(),
      static_cast<int>(ed::kDeviceNames[static_cast<std::size_t>(slot)].size()));
}

QString EditorController::titleText() const {
  const ed::TitleLines& lines = editor_->Lines();
  if (lines.titleMessage == ed::kDeviceNameTitle) return deviceName(editor_->CurrentSlot());
  return notices_.message(lines.titleMessage);
}

QString EditorController::hintText() const {
  const int hint = editor_->Lines().hintMessage;
  // Learning mode has neither catalogue nor code fields: its own hint.
  if (hint == kMsgChooseSlotHint && editor_->Mode() == ed::EditorMode::kLearning)
    return notices_.message(kMsgLearningHint);
  return notices_.message(hint);
}

int EditorController::modelIndexOfRow(int row) const {
  const auto& rows = editor_->Browser().ModelRows();
  if (row < 0 || row >= static_cast<int>(rows.size())) return -1;
  return rows[static_cast<std::size_t>(row)].modelIndex;
}

bool EditorController::run(const std::function<ed::ActionResult(ed::Answer)>& action) {
  ed::ActionResult result = action(std::nullopt);
  // One question per action; an answer never asks again, but stay safe.
  for (int asked = 0; result.NeedsAnswer() && asked < 4; ++asked) {
    const bool yes = notices_.show(*result.question);
    result = action(yes);
  }
  notices_.showAll(result.notices);
  return result.done;
}

// ----- catalogue panel ------------------------------------------------------

void EditorController::modelsRefilled() {
  Q_EMIT modelsChanged();
  Q_EMIT crossReferencesChanged();
}

void EditorController::fillTypeFilter() {
  Browser().FillTypeFilter();
  Browser().FillModelGrid();
  Q_EMIT typeFilterFilled();
  Q_EMIT brandsChanged();
  modelsRefilled();
}

void EditorController::setCheckedTypes(const QStringList& checked) {
  for (const std::string& type : Browser().TypeFilterItems())
    Browser().SetTypeChecked(type, checked.contains(QString::fromStdString(type)));
  // The brand list follows the ticked types (a search lists its hits again);
  // the selected brand stays selected while it is listed.
  if (!Browser().ModelSearch().empty()) {
    Browser().Search();
  } else {
    const int brand = Browser().SelectedBrandIndex();
    const auto& rows = Browser().FillBrandList();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].brandIndex == brand) Browser().SelectBrandItem(static_cast<int>(i));
    }
    Browser().FillModelGrid();
  }
  Q_EMIT brandsChanged();
  modelsRefilled();
}

void EditorController::setBrandFilter(const QString& text) {
  Browser().SetBrandFilter(text.toStdString());
  Browser().FillBrandList();
  Q_EMIT brandsChanged();
}

void EditorController::selectBrand(int position) {
  Browser().SelectBrandItem(position);
  Browser().FillModelGrid();
  modelsRefilled();
}

void EditorController::setModelSearch(const QString& text) {
  Browser().SetModelSearch(text.toStdString());
  if (autoSearch_) search();
}

void EditorController::search() {
  Browser().Search();
  Q_EMIT brandsChanged();
  modelsRefilled();
}

void EditorController::reset() {
  Browser().Reset();
  Q_EMIT brandsChanged();
  modelsRefilled();
}

void EditorController::selectModelRow(int row) {
  Browser().SelectModelRow(row);
  if (editor_->Mode() == ed::EditorMode::kCatalogue) Q_EMIT crossReferencesChanged();
}

void EditorController::showCatalogueSource(bool ownDatabase) {
  if (ownDatabase) {
    Browser().ShowOwnDatabase(editor_->Files().myDatabase);
  } else {
    Browser().ShowSystemCatalogue();
  }
  Browser().SetModelSearch("");
  Browser().SetBrandFilter("");
  Q_EMIT catalogueSourceChanged(ownDatabase);
  fillTypeFilter();
}

// ----- slots ------------------------------------------------------------------

void EditorController::slotButtonClicked(int slot) {
  editor_->SlotButtonClicked(slot);
  Q_EMIT changed();
  if (editor_->Mode() == ed::EditorMode::kLearning) Q_EMIT keyRowsChanged();
}

void EditorController::codeFieldEntered(int slot) {
  editor_->CodeFieldEntered(slot);
  Q_EMIT changed();
}

void EditorController::codeFieldChanged(int slot, const QString& text) {
  const std::string typed = text.toStdString();
  run([&](ed::Answer answer) { return editor_->CodeFieldChanged(slot, typed, answer); });
  Q_EMIT changed();
  if (editor_->Mode() == ed::EditorMode::kLearning) Q_EMIT keyRowsChanged();
}

void EditorController::chooseModelRow(int slot, int row) {
  if (!Browser().BrandList().empty() && Browser().SelectedBrandIndex() < 0) return;
  const int modelIndex = modelIndexOfRow(row);
  if (modelIndex < 0) return;
  run([&](ed::Answer answer) { return editor_->ChooseModel(slot, modelIndex, answer); });
  Q_EMIT changed();
}

void EditorController::panelEntered(ed::PanelPart part) {
  const ed::TitleLines before = editor_->Lines();
  editor_->PanelEntered(part);
  if (!(editor_->Lines() == before)) Q_EMIT changed();
}

void EditorController::setMode(ed::EditorMode mode) {
  editor_->SetMode(mode);
  Q_EMIT modeChanged(mode);
  Q_EMIT keyRowsChanged();
  Q_EMIT changed();
}

// ----- Identify, Program, history ----------------------------------------------

void EditorController::beginIdentify() {
  editor_->BeginIdentify();
  Q_EMIT changed();
}

void EditorController::readImage(const QByteArray& bytes, int readDataOffset) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
  const ed::ActionResult result = editor_->OnReadImage(
      std::span<const std::uint8_t>(data, static_cast<std::size_t>(bytes.size())), readDataOffset);
  notices_.showAll(result.notices);
  Q_EMIT changed();
  Q_EMIT keyRowsChanged();
}

bool EditorController::program() {
  program_ = std::make_unique<ed::ProgramRun>(*editor_);
  notices_.showAll(program_->Decision().notices);
  if (!program_->Writes()) program_.reset();
  Q_EMIT changed();
  return program_ != nullptr;
}

QByteArray EditorController::programImage() const {
  if (!program_) return {};
  const std::span<const std::uint8_t> image = program_->Image();
  return QByteArray(reinterpret_cast<const char*>(image.data()),
                    static_cast<qsizetype>(image.size()));
}

void EditorController::programWritten() {
  if (!program_) return;
  notices_.showAll(program_->Confirmed().notices);
  program_.reset();
  Q_EMIT historyChanged();
  Q_EMIT changed();
}

void EditorController::transferClosed() {
  const ed::TitleLines before = editor_->Lines();
  editor_->ResetLines(std::nullopt);
  if (!(editor_->Lines() == before)) Q_EMIT changed();
}

void EditorController::restoreHistory(int entry) {
  if (!run([&](ed::Answer answer) {
        return editor_->RestoreHistory(entry, progressVisible_, answer);
      })) {
    return;
  }
  Q_EMIT changed();
  Q_EMIT keyRowsChanged();
}

// ----- key grid and learning ---------------------------------------------------

void EditorController::selectKeyRow(int row) {
  if (editor_->SelectedRow() == row) return;
  editor_->SelectRow(row);
  Q_EMIT changed();
}

void EditorController::learnedSignal(const std::vector<std::int32_t>& durationsTenthsUs,
                                     int carrierHz) {
  if (editor_->Mode() != ed::EditorMode::kLearning) return;
  run([&](ed::Answer answer) {
    return editor_->OnLearnedSignal(durationsTenthsUs, carrierHz, answer);
  });
  Q_EMIT keyRowsChanged();
  Q_EMIT changed();
}

void EditorController::moveKeyUp() {
  if (editor_->MoveUp()) Q_EMIT keyRowsChanged();
  Q_EMIT changed();
}

void EditorController::moveKeyDown() {
  if (editor_->MoveDown()) Q_EMIT keyRowsChanged();
  Q_EMIT changed();
}

void EditorController::deleteKey() {
  if (run([&](ed::Answer answer) { return editor_->DeleteKey(answer); })) Q_EMIT keyRowsChanged();
  Q_EMIT changed();
}

void EditorController::copyKey() {
  editor_->CopyKey();
  Q_EMIT changed();
}

void EditorController::pasteKey() {
  if (run([&](ed::Answer answer) { return editor_->PasteKey(answer); })) Q_EMIT keyRowsChanged();
  Q_EMIT changed();
}

void EditorController::relearnKey() {
  editor_->RelearnSelected();
  Q_EMIT changed();
}

bool EditorController::setKeyCode(const QString& protocolName,
                                  const std::vector<std::int64_t>& values) {
  const std::string name = protocolName.toStdString();
  const bool done =
      run([&](ed::Answer answer) { return editor_->SetKeyCode(name, values, answer); });
  if (done) Q_EMIT keyRowsChanged();
  Q_EMIT changed();
  return done;
}

bool EditorController::simulateKeyPress(const QString& press) {
  std::string why;
  const auto made = ed::ParseKeyPress(context_.Library(), press.toStdString(),
                                      static_cast<std::uint32_t>(std::random_device{}()), why);
  ed::Notice notice;
  notice.kind = ed::NoticeKind::kError;
  if (!made) {
    notice.text = why;
    notices_.show(notice);
    return false;
  }
  if (!ed::SimulateKeyPress(device_, made->signal)) {
    notice.kind = ed::NoticeKind::kInformation;
    notice.textKey = "SimulateNotWaitingText";
    notice.text =
        "The simulated remote is not waiting for a key press. Switch to learning mode and select "
        "a key first.";
    notices_.show(notice);
    return false;
  }
  return true;
}

void EditorController::adoptRemote(
    const device::TRemoteHeader& header,
    const std::array<device::TSrcKeyInfoItems, device::kMaxSlots>& slotKeys, int historyPosition) {
  editor_->AdoptRemote(header, slotKeys);
  editor_->Remote().historyPosition = historyPosition;
  Q_EMIT keyRowsChanged();
  Q_EMIT changed();
}

void EditorController::undo() {
  if (editor_->Undo()) Q_EMIT keyRowsChanged();
  Q_EMIT changed();
}

void EditorController::redo() {
  if (editor_->Redo()) Q_EMIT keyRowsChanged();
  Q_EMIT changed();
}

bool EditorController::verifyProgrammed(const QByteArray& bytes, int readDataOffset) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
  const ed::ActionResult result = editor_->VerifyProgrammed(
      std::span<const std::uint8_t>(data, static_cast<std::size_t>(bytes.size())), readDataOffset);
  for (ed::Notice notice : result.notices) {
    notice.overProgressWindow = true;
    notices_.show(notice);
  }
  return result.done;
}

void EditorController::editKeyName(const QString& text) {
  editor_->EditKeyName(text.toStdString());
}

void EditorController::endKeyNameEdit(int row) {
  if (editor_->EndKeyNameEdit(row)) Q_EMIT keyRowsChanged();
}

void EditorController::setCustomKeyName(int row, const QString& name) {
  if (editor_->SetCustomKeyName(row, name.toStdString())) Q_EMIT keyRowsChanged();
}

// ----- files and the own database ----------------------------------------------

bool EditorController::saveToIrFile(const QString& file,
                                    const std::optional<ed::RemoteInfo>& info) {
  const std::filesystem::path path(file.toStdString());
  const bool done = run([&](ed::Answer) { return editor_->SaveToIrFile(path, info); });
  Q_EMIT changed();
  return done;
}

bool EditorController::openFromIrFile(const QString& file, int filter) {
  const std::filesystem::path path(file.toStdString());
  const auto chosen = static_cast<userdata::IrFileFilter>(filter);
  const bool done =
      run([&](ed::Answer answer) { return editor_->OpenFromIrFile(path, chosen, answer); });
  Q_EMIT keyRowsChanged();
  Q_EMIT changed();
  return done;
}

bool EditorController::checkUpload() {
  return run([&](ed::Answer) { return editor_->CheckUpload(); });
}

bool EditorController::upload(const ed::RemoteInfo& info) {
  editor_->ApplyRemoteInfo(info);
  Q_EMIT changed();
  const std::string text = editor_->UploadText();
  if (text.empty()) return false;
  const online::ServerSettings server = online::ServerSettings::Read(context_.Settings());
  const online::UploadResult sent =
      online::UploadSlotCodes(context_.Paths(),
                              std::span<const std::uint8_t>(
                                  reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                              server.uploadUser, server.uploadPassword);
  ed::Notice notice;
  if (sent.accepted()) {
    notice.message = online::kMsgUploadAccepted;
  } else if (sent.status == online::UploadStatus::kError) {
    notice.kind = ed::NoticeKind::kError;
    notice.text = sent.error;
  } else {
    return false;
  }
  notices_.show(notice);
  return sent.accepted();
}

bool EditorController::addToMyDatabase(const std::optional<ed::RemoteInfo>& info) {
  const bool done = run([&](ed::Answer answer) { return editor_->AddToMyDatabase(info, answer); });
  if (done && Browser().OwnDatabaseView()) fillTypeFilter();
  Q_EMIT changed();
  return done;
}

bool EditorController::deleteRemoteOfRow(int row) {
  const int modelIndex = modelIndexOfRow(row);
  if (modelIndex < 0) return false;
  const bool done =
      run([&](ed::Answer answer) { return editor_->DeleteRemote(modelIndex, answer); });
  if (done) fillTypeFilter();
  Q_EMIT changed();
  return done;
}

}  // namespace rct::ui
