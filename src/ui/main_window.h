#pragma once
// The main window TfrmCat: a client area of at least 766 × 636 with the title
// and hint lines, the remote picture, the four slots with Identify and
// Program, the catalogue panel, and in learning mode the key grid. Three
// layouts (tools, catalogue, learning) place the same components; the
// design's positions are those of the smallest window, and in a larger one
// the lists, the key grid and the signal view take the extra room. The window
// draws the controller's state and forwards the user's actions; transfers
// run in the progress window, which follows the main window when it moves.

#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QFrame;

namespace rct::editor {
struct RemoteInfo;
}

namespace rct::ui {

class CataloguePanel;
class HandOver;
class EditMenu;
class EditorController;
class HelpWindow;
class KeyTableModel;
class MainActions;
class ProgressWindow;
class SignalView;
class SlotStrip;
class UpdateOffer;
class Translator;
class VtSpButton;

class MainWindow : public QMainWindow {
  Q_OBJECT
  // The heading of the key grid's protocol column (set from the language files;
  // the other headings are messages 36 to 40).
  Q_PROPERTY(QString KeyProtocolHeading READ keyProtocolHeading WRITE setKeyProtocolHeading)

 public:
  static constexpr int kClientWidth = 766;
  static constexpr int kClientHeight = 636;
  // The progress window's top below the window's top: type filter top + 36.
  static constexpr int kProgressBelowTypeFilter = 36;

  MainWindow(EditorController& controller, Translator& translator, QWidget* parent = nullptr);
  ~MainWindow() override;

  EditorController& controller() { return controller_; }
  ProgressWindow* progressWindow() const { return progress_; }
  MainActions* actions() const { return actions_; }
  EditMenu* editMenu() const { return editMenu_; }
  // The key grid's pop-up menu (Move up, Move down, Delete and the key commands).
  QMenu* keyPopup() const { return keyPopup_; }
  // The line that says which key learning waits for.
  QLabel* learningTarget() const { return learnWait_; }
  CataloguePanel* cataloguePanel() const { return catalogue_; }
  SlotStrip* slotStrip() const { return slots_; }
  QWidget* clientArea() const { return client_; }
  QTableView* keyGrid() const { return keyGrid_; }
  QMenu* modelPopup() const { return modelPopup_; }
  SignalView* signalView() const { return signalView_; }
  // The guide's own window, while it is open (when the desktop could not open the guide).
  HelpWindow* helpWindow() const;
  QString keyProtocolHeading() const;
  void setKeyProtocolHeading(const QString& text);
  // The automatic update check starts when the window is first shown (on by default).
  void setAutoUpdate(bool on) { autoUpdate_ = on; }
  // When first shown the window reads the remote (on by default); off when it
  // takes over the remote another window was editing.
  void setReadBackOnShow(bool on) { readBackOnShow_ = on; }

  // As the menu items do.
  void switchMode(int mode);
  void identify();
  void programRemote();
  // Reads the remote back and compares it with what was programmed last.
  void verifyRemote();
  void showCatalogueSource(bool ownDatabase);
  // Opens the progress window (write or read direction) / stops and closes it.
  void openProgress(bool write);
  void stopProgress();
  // Everything that comes from the language (captions, headings, lines).
  void retranslate();

 Q_SIGNALS:
  // A data update installed new data files: the data set is to be loaded again.
  void dataUpdated();

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildClientArea();
  void connectActions();
  void setTabOrder();
  void refresh();
  void refreshKeyGrid();
  void placeProgress();
  void applyLayout();
  // Learned signals heard or not, as the editor's enabling decides (off
  // when the window goes).
  void applyListening(bool on);
  void showRemotePicture(bool remote);
  void stopProgressIfSlots();
  // The remote-information dialog for the current slot; nothing when cancelled.
  std::optional<editor::RemoteInfo> askRemoteInfo();
  void saveToIrFile();
  void openFromIrFile();
  // Opens an IR file with open filter `filter` (1-based) and remembers it.
  void openIrFile(const QString& file, int filter);
  void fillRecentFiles(QMenu* menu);
  void addToMyDatabase();
  void uploadSlot();
  void importIrFiles();
  void openConfiguration();
  void openAbout();
  void openHelp();
  void keyRowChanged();
  void refreshSignalView();
  void refreshLearningTarget();
  void openMessages();
  void openUpdate();

  EditorController& controller_;
  Translator& translator_;
  QWidget* client_ = nullptr;
  QLabel* titleLine_ = nullptr;
  QLabel* hintLine_ = nullptr;
  QLabel* remotePicture_ = nullptr;
  QLabel* transferPicture_ = nullptr;
  QFrame* divider_ = nullptr;
  QLabel* remoteName_ = nullptr;
  VtSpButton* identifyButton_ = nullptr;
  VtSpButton* programButton_ = nullptr;
  SlotStrip* slots_ = nullptr;
  CataloguePanel* catalogue_ = nullptr;
  QTableView* keyGrid_ = nullptr;
  KeyTableModel* keyModel_ = nullptr;
  QPushButton* moveUpButton_ = nullptr;
  QPushButton* moveDownButton_ = nullptr;
  QPushButton* deleteKeyButton_ = nullptr;
  QWidget* signalArea_ = nullptr;
  SignalView* signalView_ = nullptr;
  std::unique_ptr<UpdateOffer> updateOffer_;
  // Read by the update check's thread: the progress window is shown.
  std::shared_ptr<std::atomic<bool>> transferShown_ = std::make_shared<std::atomic<bool>>(false);
  bool autoUpdate_ = true;
  QMenu* modelPopup_ = nullptr;
  QPointer<HelpWindow> helpWindow_;
  MainActions* actions_ = nullptr;
  EditMenu* editMenu_ = nullptr;
  QMenu* keyPopup_ = nullptr;
  QLabel* learnWait_ = nullptr;
  bool verifying_ = false;  // the read under way checks the last write
  ProgressWindow* progress_ = nullptr;
  bool firstShow_ = true;
  bool closed_ = false;                 // closed or going: learned signals are no longer heard
  HandOver* learnedSignals_ = nullptr;  // child: learned signals' way to the GUI thread
  bool readBackOnShow_ = true;
  bool fillingKeys_ = false;
};

}  // namespace rct::ui
