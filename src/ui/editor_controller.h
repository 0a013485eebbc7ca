#pragma once
// The one object between the windows and the remote editor. Each user action
// is a slot here; it calls the editor, runs the question/answer loop of the
// editor's result through the notices, and says what changed. Widgets read
// what to draw from the editor's views (slot views, rows, title lines) and
// never decide anything themselves.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/editor_api.h"

namespace rct::ui {

class Notices;

class EditorController : public QObject {
  Q_OBJECT
 public:
  EditorController(context::AppContext& context, Notices& notices, QObject* parent = nullptr);
  ~EditorController() override;

  context::AppContext& Context() { return context_; }
  editor::RemoteEditor& Editor() { return *editor_; }
  const editor::RemoteEditor& Editor() const { return *editor_; }
  editor::CatalogueBrowser& Browser() { return editor_->Browser(); }
  Notices& notices() { return notices_; }

  // ----- the remote -------------------------------------------------------
  // Opens the remote the settings choose (see OpenRemoteDevice).
  void openDevice(editor::RemoteDeviceOptions options = {});
  editor::RemoteLink* link() { return device_.link.get(); }
  bool simulated() const { return device_.simulated; }
  // A key press can be simulated: the simulated remote answers.
  bool canSimulateKeyPress() const { return device_.simulatedRemote != nullptr; }
  bool fellBack() const { return device_.fellBack; }
  // Empty, or how to fix a remote that may not be opened.
  QString permissionFix();

  // ----- state the editor does not keep ------------------------------------
  void setProgressVisible(bool visible) { progressVisible_ = visible; }
  bool progressVisible() const { return progressVisible_; }
  editor::EnabledActions enabledActions() const;
  bool autoSearch() const { return autoSearch_; }
  void setAutoSearch(bool on) { autoSearch_ = on; }

  // Title and hint lines as texts.
  QString titleText() const;
  QString hintText() const;
  QString deviceName(int slot) const;

  // The model-grid row's model index, or -1.
  int modelIndexOfRow(int row) const;

 public Q_SLOTS:
  // ----- catalogue panel ---------------------------------------------------
  void fillTypeFilter();
  // The type filter's checked items (by name); the others are unchecked.
  void setCheckedTypes(const QStringList& checked);
  void setBrandFilter(const QString& text);
  void selectBrand(int position);
  void setModelSearch(const QString& text);
  void search();
  void reset();
  void selectModelRow(int row);
  // Configuration › "Sys Database" (false) / "My Database" (true).
  void showCatalogueSource(bool ownDatabase);

  // ----- slots ----------------------------------------------------------------
  void slotButtonClicked(int slot);
  void codeFieldEntered(int slot);
  void codeFieldChanged(int slot, const QString& text);
  // A model-grid row chosen for `slot` (double-click: the current slot).
  void chooseModelRow(int slot, int row);
  void panelEntered(rct::editor::PanelPart part);
  void setMode(rct::editor::EditorMode mode);

  // ----- Identify, Program, history ----------------------------------------
  void beginIdentify();
  void readImage(const QByteArray& bytes, int readDataOffset);
  // True when the image is to be written (the progress window takes over).
  bool program();
  // The image of the last Program that may go ahead (empty when none).
  QByteArray programImage() const;
  // The remote confirmed the write of programImage().
  void programWritten();
  // The progress window closed: the lines of the transfer are no longer true.
  void transferClosed();
  void restoreHistory(int entry);

  // ----- key grid and learning -----------------------------------------------
  void selectKeyRow(int row);
  void learnedSignal(const std::vector<std::int32_t>& durationsTenthsUs, int carrierHz);
  void moveKeyUp();
  void moveKeyDown();
  void deleteKey();
  void copyKey();
  void pasteKey();
  // The selected key takes the next learned signal without asking.
  void relearnKey();
  // A code entered by hand on the selected key.
  bool setKeyCode(const QString& protocolName, const std::vector<std::int64_t>& values);
  // The simulated remote learns a key press: "random" or "PID0001 4 8". False
  // (with a box saying why) when it cannot.
  bool simulateKeyPress(const QString& press);

  // Goes on with the remote another controller was editing (header, keys and
  // history position) without reading the remote: a data update loads the
  // data files again, and what the user had not yet programmed stays.
  void adoptRemote(const device::TRemoteHeader& header,
                   const std::array<device::TSrcKeyInfoItems, device::kMaxSlots>& slotKeys,
                   int historyPosition);

  // ----- undo, redo, verify --------------------------------------------------
  void undo();
  void redo();
  // The bytes of a read made to check the last write.
  bool verifyProgrammed(const QByteArray& bytes, int readDataOffset);
  void editKeyName(const QString& text);
  void endKeyNameEdit(int row);
  void setCustomKeyName(int row, const QString& name);

  // ----- files and the own database -----------------------------------------
  bool saveToIrFile(const QString& file, const std::optional<editor::RemoteInfo>& info);
  bool openFromIrFile(const QString& file, int filter);
  bool checkUpload();
  // Sends the current slot's codes to the update server (after checkUpload
  // and the remote information); message 24 when the server took them.
  bool upload(const editor::RemoteInfo& info);
  bool addToMyDatabase(const std::optional<editor::RemoteInfo>& info);
  bool deleteRemoteOfRow(int row);

 Q_SIGNALS:
  // Slots, title lines or the key grid changed.
  void changed();
  void typeFilterFilled();
  void brandsChanged();
  void modelsChanged();
  void crossReferencesChanged();
  void historyChanged();
  void modeChanged(rct::editor::EditorMode mode);
  void keyRowsChanged();
  void catalogueSourceChanged(bool ownDatabase);

 private:
  // Calls `action` until it needs no answer, asking the user the editor's
  // questions; shows the notices of the final result. True when the action
  // took effect.
  bool run(const std::function<editor::ActionResult(editor::Answer)>& action);
  void modelsRefilled();

  context::AppContext& context_;
  Notices& notices_;
  std::unique_ptr<editor::RemoteEditor> editor_;
  std::unique_ptr<editor::ProgramRun> program_;  // the Program being written
  editor::RemoteDevice device_;
  bool progressVisible_ = false;
  bool autoSearch_ = false;
};

}  // namespace rct::ui
