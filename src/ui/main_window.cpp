/*
 * Ties the editor's controller to the main window: it builds the widgets, links actions and
 * buttons to controller calls, and copies the controller's state back into the widgets whenever it
 * reports a change. User input goes down to the controller, whose signals come back to refresh and
 * refreshKeyGrid, so the widgets hold no editing state of their own. One client area serves three
 * modes; applyLayout shows, hides and places the widgets for the current one. Reads and writes of
 * the remote run in a progress window, and the flags for verifying, closing and grid filling
 * decide what its results and the grid's signals lead to. Listening for learned signals is
 * switched in applyListening alone, which has to be called again when a transfer, the mode or the
 * window's visibility changes.
 */
#include "ui/main_window.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QUrl>
#include <optional>

#include "ui/actions.h"
#include "ui/art/art.h"
#include "ui/catalogue/catalogue_panel.h"
#include "ui/catalogue/checked_combo_box.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/configure_dialog.h"
#include "ui/dialogs/help_window.h"
#include "ui/dialogs/import_dialog.h"
#include "ui/dialogs/please_wait.h"
#include "ui/dialogs/remote_info_dialog.h"
#include "ui/editor_api.h"
#include "ui/editor_controller.h"
#include "ui/files/file_choice.h"
#include "ui/hand_over.h"
#include "ui/keys/edit_menu.h"
#include "ui/keys/key_name_delegate.h"
#include "ui/keys/key_table_model.h"
#include "ui/learning/signal_view.h"
#include "ui/notices.h"
#include "ui/online/message_window.h"
#include "ui/online/update_offer.h"
#include "ui/online/update_window.h"
#include "ui/slots/slot_strip.h"
#include "ui/transfer/progress_window.h"
#include "ui/translation/form_translator.h"
#include "ui/widgets/vt_sp_button.h"

namespace rct::ui {

namespace ed = rct::editor;

namespace {

constexpr int kMsgToolsCaption = 7;  // 7, 8, 9 by mode
constexpr int kMsgPleaseWait = 15;
constexpr int kMsgHelpFile = 50;
constexpr int kMsgKeyHeading = 36;  // 36..40: the key grid's headings
// Top of the key grid in client coordinates. applyLayout derives the key buttons, the waiting text
// and the signal view from it, so moving it moves them together.
constexpr int kKeyGridTop = 200;
// The key grid shows this many whole rows; the signal view takes the rest
// of the window's height.
constexpr int kKeyGridRows = 9;
// In learning mode the slot, identify and program buttons move here, which leaves 32 pixels down
// to the key grid at 200.
constexpr int kLearningButtonTop = 168;

// The client area: the window's background picture under every component.
class ClientArea : public QWidget {
 public:
  // The paths are kept by reference, so the object passed in has to outlive this widget.
  ClientArea(const app::AppPaths& paths, QWidget* parent) : QWidget(parent), paths_(paths) {
    setObjectName(QStringLiteral("Image1"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The picture is loaded only when there is none yet or the widget's logical size has changed;
    // other repaints reuse the pixmap. Sizes are compared in device-independent units, because a
    // pixmap for a screen scaled by 2 has twice the widget's width and height in pixels.
    if (background_.isNull() || background_.deviceIndependentSize() != QSizeF(size())) {
      background_ = art::Load(paths_, art::Picture::kBackground, size(), devicePixelRatioF());
    }
    QPainter painter(this);
    painter.drawPixmap(rect(), background_);
  }

 private:
  const app::AppPaths& paths_;
  QPixmap background_;
};

// Works on a copy of the widget's palette and replaces just the text colour, so its other colours
// stay.
void SetColour(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  w->setPalette(p);
}

}  // namespace

// The order of the steps matters. The client area comes first, because the edit menu's actions go
// onto its key grid and connectActions links its buttons; the actions and the edit menu must exist
// before connectActions as well. The progress window is made later, which works because the
// connections that use it run only on user input. Filling, layout and the first refresh come last,
// when every widget they touch exists.
MainWindow::MainWindow(EditorController& controller, Translator& translator, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                              Qt::WindowCloseButtonHint),
      controller_(controller),
      translator_(translator) {
  setObjectName(QStringLiteral("frmCat"));
  setWindowIcon(art::AppIcon());
  buildClientArea();
  actions_ = new MainActions(controller, this);
  actions_->buildMenus(menuBar());
  menuBar()->setObjectName(QStringLiteral("MainMenu1"));
  editMenu_ = new EditMenu(controller, translator, this);
  // The edit menu goes in front of the second menu built so far; value(1) yields a null pointer
  // instead of failing if there are fewer than two.
  editMenu_->addTo(menuBar(), menuBar()->actions().value(1));
  connect(editMenu_, &EditMenu::verifyRequested, this, &MainWindow::verifyRemote);
  keyGrid_->addAction(editMenu_->copyKey);
  keyGrid_->addAction(editMenu_->pasteKey);
  connectActions();
  setTabOrder();

  progress_ = new ProgressWindow(controller, this);
  controller.notices().setOwner(this);
  controller.notices().setProgressWindow(progress_);
  connect(progress_, &ProgressWindow::readFinished, this,
          [this](const QByteArray& bytes, int readDataOffset) {
            // A finished read serves two purposes: after verifyRemote the bytes are compared with
            // what was programmed, otherwise they become the editor's contents. The flag is
            // cleared before the controller is called, so one verify request covers one read.
            if (verifying_) {
              verifying_ = false;
              controller_.verifyProgrammed(bytes, readDataOffset);
              return;
            }
            controller_.readImage(bytes, readDataOffset);
          });
  connect(progress_, &ProgressWindow::writeFinished, &controller,
          &EditorController::programWritten);
  connect(progress_, &ProgressWindow::visibilityChanged, this, [this](bool visible) {
    // The flag is reached through a pointer that the update offer also holds, so the offer can ask
    // whether a transfer is shown without using the window.
    transferShown_->store(visible);
    if (!visible) {
      showRemotePicture(true);
      // The transfer's title and hint lines go with its window.
      controller_.transferClosed();
    }
    actions_->applyEnabling();
    // Off before the transfer starts; on again after it, in learning mode.
    applyListening(controller_.enabledActions().listen);
  });

  connect(&controller, &EditorController::changed, this, &MainWindow::refresh);
  connect(&controller, &EditorController::keyRowsChanged, this, &MainWindow::refreshKeyGrid);
  // The controller can change the source by itself, so the menu's check mark follows its signal.
  // setChecked does not emit triggered, so this does not call showCatalogueSource again.
  connect(&controller, &EditorController::catalogueSourceChanged, this, [this](bool own) {
    (own ? actions_->myDatabase : actions_->sysDatabase)->setChecked(true);
  });

  translator_.attach(this, "frmCat");
  translator_.attach(progress_, "frmDownProc");
  // The lines depend on what is going on: with a transfer on screen its direction is passed,
  // otherwise no value. The reset comes before retranslate, whose refresh then shows the new
  // texts.
  connect(&translator_, &Translator::languageChanged, this, [this] {
    // A language change starts the title and hint lines afresh.
    controller_.Editor().ResetLines(
        progress_->isVisible() ? std::optional<bool>(progress_->writeDirection()) : std::nullopt);
    retranslate();
  });
  retranslate();

  controller.fillTypeFilter();
  applyLayout();
  refresh();
  // The design's positions are the smallest size; a larger window gives the
  // room to the lists, the key grid and the signal view.
  setMinimumSize(sizeHint());
  // Starts the window at its smallest size, where the extra width and height in applyLayout are
  // both 0.
  resize(sizeHint());
}

MainWindow::~MainWindow() {
  // Set before anything is stopped: closing the progress window can run the visibility handler,
  // which asks for listening again, and applyListening refuses that once this flag is set. The
  // last call then switches listening off if it is still on.
  closed_ = true;
  updateOffer_.reset();
  progress_->stopAndClose();
  applyListening(false);
}

void MainWindow::buildClientArea() {
  client_ = new ClientArea(controller_.Context().Paths(), this);
  // The minimum keeps the fixed design positions inside the client area; applyLayout treats what
  // lies beyond it as extra room.
  client_->setMinimumSize(kClientWidth, kClientHeight);
  setCentralWidget(client_);

  titleLine_ = new QLabel(client_);
  titleLine_->setObjectName(QStringLiteral("Label1"));
  titleLine_->setAlignment(Qt::AlignCenter);
  QFont bold = titleLine_->font();
  bold.setBold(true);
  // The title is a quarter larger than the default font, and the division further down takes that
  // back for the hint line: 10 points become 12.5 for the title and 10 again for the hint, both
  // bold.
  bold.setPointSizeF(bold.pointSizeF() * 1.25);
  titleLine_->setFont(bold);
  SetColour(titleLine_, QColor(255, 220, 0));
  hintLine_ = new QLabel(client_);
  hintLine_->setObjectName(QStringLiteral("Label2"));
  hintLine_->setWordWrap(true);
  hintLine_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  bold.setPointSizeF(titleLine_->font().pointSizeF() / 1.25);
  hintLine_->setFont(bold);
  SetColour(hintLine_, QColor(255, 220, 0));

  remotePicture_ = new QLabel(client_);
  remotePicture_->setObjectName(QStringLiteral("Image2"));
  remotePicture_->setScaledContents(true);
  transferPicture_ = new QLabel(client_);
  transferPicture_->setObjectName(QStringLiteral("Image3"));
  transferPicture_->setScaledContents(true);
  transferPicture_->hide();
  divider_ = new QFrame(client_);
  divider_->setObjectName(QStringLiteral("Image4"));
  divider_->setFrameShape(QFrame::VLine);
  divider_->setFrameShadow(QFrame::Sunken);
  divider_->hide();
  remoteName_ = new QLabel(QStringLiteral("Remote Control_4:1"), client_);
  remoteName_->setObjectName(QStringLiteral("Label15"));
  remoteName_->setAlignment(Qt::AlignCenter);
  SetColour(remoteName_, Qt::white);

  slots_ = new SlotStrip(controller_, client_);
  // The two buttons continue the row of slots: the first stands one pitch after the last slot, the
  // second one pitch further.
  const int buttonsLeft = SlotStrip::kLeft + SlotStrip::kSlots * SlotStrip::kPitch;
  identifyButton_ = new VtSpButton(tr("Identify"), VtSpButton::Symbol::Identify, client_);
  identifyButton_->setObjectName(QStringLiteral("VtSpBton2"));
  identifyButton_->setProperty("Tag", 4);
  identifyButton_->setGeometry(buttonsLeft, SlotStrip::kButtonTop, SlotStrip::kWidth,
                               SlotStrip::kButtonHeight);
  programButton_ = new VtSpButton(tr("Program"), VtSpButton::Symbol::Program, client_);
  programButton_->setObjectName(QStringLiteral("VtSpBton6"));
  programButton_->setProperty("Tag", 5);
  programButton_->setGeometry(buttonsLeft + SlotStrip::kPitch, SlotStrip::kButtonTop,
                              SlotStrip::kWidth, SlotStrip::kButtonHeight);
  for (VtSpButton* b : {identifyButton_, programButton_}) b->setFocusPolicy(Qt::StrongFocus);

  catalogue_ = new CataloguePanel(controller_, client_);

  keyModel_ = new KeyTableModel(controller_, this);
  keyGrid_ = new QTableView(client_);
  keyGrid_->setObjectName(QStringLiteral("tsGrid3"));
  // The model has to be set before the selection signal is connected below, because setting a
  // model gives the view a new selection model.
  keyGrid_->setModel(keyModel_);
  // A view does not take ownership of its delegate, so the grid is passed as the parent that
  // deletes it.
  keyGrid_->setItemDelegateForColumn(KeyTableModel::kOwnNameColumn,
                                     new KeyNameDelegate(controller_, keyGrid_));
  keyGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  keyGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
  keyGrid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
  keyGrid_->verticalHeader()->hide();
  // Rows of one fixed height let applyLayout work out the grid's height for a whole number of
  // rows.
  keyGrid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  keyGrid_->verticalHeader()->setDefaultSectionSize(CataloguePanel::kRowHeight);
  keyGrid_->horizontalHeader()->setStretchLastSection(true);
  keyGrid_->setAlternatingRowColors(true);
  keyGrid_->setAccessibleName(tr("Keys"));
  keyGrid_->setColumnWidth(0, 40);
  keyGrid_->setColumnWidth(1, 160);
  keyGrid_->setColumnWidth(2, 120);
  keyGrid_->setColumnWidth(3, 70);
  keyGrid_->setColumnWidth(4, 80);
  keyGrid_->hide();
  // Reports the user's move to another row. Row changes made by the program itself pass through
  // the same signal and are filtered out in keyRowChanged by fillingKeys_.
  connect(keyGrid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &MainWindow::keyRowChanged);
  // Two filters are needed, as mouse presses in the cells go to the viewport while key presses go
  // to the grid itself.
  keyGrid_->viewport()->installEventFilter(this);
  keyGrid_->installEventFilter(this);  // the Delete key
  keyGrid_->setContextMenuPolicy(Qt::CustomContextMenu);

  // What learning waits for, beside the key grid.
  learnWait_ = new QLabel(client_);
  learnWait_->setObjectName(QStringLiteral("LearnWait1"));
  learnWait_->setWordWrap(true);
  learnWait_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetColour(learnWait_, QColor(255, 220, 0));
  learnWait_->hide();

  moveUpButton_ = new QPushButton(client_);
  moveUpButton_->setObjectName(QStringLiteral("BitBtn1"));
  moveDownButton_ = new QPushButton(client_);
  moveDownButton_->setObjectName(QStringLiteral("BitBtn2"));
  deleteKeyButton_ = new QPushButton(client_);
  deleteKeyButton_->setObjectName(QStringLiteral("BitBtn3"));

  // The signal view of the selected key, under the key grid.
  signalArea_ = new QFrame(client_);
  signalArea_->setObjectName(QStringLiteral("SignalViewArea"));
  signalArea_->hide();
  // A child of the frame, so it is shown and hidden with the frame and placed in the frame's
  // coordinates.
  signalView_ = new SignalView(signalArea_);
  signalView_->setObjectName(QStringLiteral("SignalView1"));
  signalView_->setAccessibleName(tr("Signal of the selected key"));

  identifyButton_->setToolTip(tr("Read the contents of the remote (F5)"));
  programButton_->setToolTip(tr("Write the four slots into the remote (F9)"));
  keyGrid_->setToolTip(tr("Press a key of your old remote to learn it into the selected row"));

  modelPopup_ = new QMenu(this);
  modelPopup_->setObjectName(QStringLiteral("PopupMenu1"));
  // These are the slot strip's own actions, shared with the menu, so enabling them in refresh
  // takes effect here too.
  for (int s = 0; s < SlotStrip::kSlots; ++s) modelPopup_->addAction(slots_->popupItem(s));
}

// Collects the widgets in the wanted order and links each to its predecessor, so a new widget
// needs just its place in the list. It needs the slots, the catalogue panel and the key buttons to
// exist already.
void MainWindow::setTabOrder() {
  // Slots first, then the catalogue panel from the filters down to the grids,
  // then the key grid and its buttons.
  std::vector<QWidget*> chain;
  for (int s = 0; s < SlotStrip::kSlots; ++s) chain.push_back(slots_->codeField(s));
  for (int s = 0; s < SlotStrip::kSlots; ++s) chain.push_back(slots_->slotButton(s));
  chain.insert(
      chain.end(),
      {identifyButton_, programButton_, catalogue_->typeFilter(), catalogue_->brandFilter(),
       catalogue_->brandList(), catalogue_->modelSearch(), catalogue_->searchButton(),
       catalogue_->resetButton(), catalogue_->modelGrid(), catalogue_->crossRefGrid(), keyGrid_,
       moveUpButton_, moveDownButton_, deleteKeyButton_});
  // Starts at 1 because each step joins a pair: for A, B, C it links A to B and then B to C. The
  // class name is needed, since the member function of the same name hides the one with two
  // arguments.
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// Connects menu actions, buttons and pop-ups to the window's or the controller's methods. Commands
// with a check or a dialog of their own go through the window; moving and deleting keys or
// restoring history goes straight to the controller. Called once by the constructor, as a second
// call would make each command run twice.
void MainWindow::connectActions() {
  MainActions* a = actions_;
  connect(identifyButton_, &VtSpButton::clicked, this, &MainWindow::identify);
  connect(programButton_, &VtSpButton::clicked, this, &MainWindow::programRemote);
  connect(a->identify, &QAction::triggered, this, &MainWindow::identify);
  connect(a->program, &QAction::triggered, this, &MainWindow::programRemote);
  for (QAction* mode : {a->modeTools, a->modeCatalogue, a->modeLearning}) {
    // The action's data holds the mode's number, so one handler serves the three modes.
    connect(mode, &QAction::triggered, this, [this, mode] { switchMode(mode->data().toInt()); });
  }
  connect(a->sysDatabase, &QAction::triggered, this, [this] { showCatalogueSource(false); });
  connect(a->myDatabase, &QAction::triggered, this, [this] { showCatalogueSource(true); });
  connect(a->exit, &QAction::triggered, this, &QWidget::close);
  connect(a->configuration, &QAction::triggered, this, &MainWindow::openConfiguration);
  connect(a->about, &QAction::triggered, this, &MainWindow::openAbout);
  connect(a->help, &QAction::triggered, this, &MainWindow::openHelp);
  connect(a->messages, &QAction::triggered, this, &MainWindow::openMessages);
  connect(a->update, &QAction::triggered, this, &MainWindow::openUpdate);
  connect(a, &MainActions::historyChosen, &controller_, &EditorController::restoreHistory);
  connect(a->saveToIrFile, &QAction::triggered, this, &MainWindow::saveToIrFile);
  connect(a->openFromIrFile, &QAction::triggered, this, &MainWindow::openFromIrFile);
  connect(a->addToMyDatabase, &QAction::triggered, this, &MainWindow::addToMyDatabase);
  connect(a->upload, &QAction::triggered, this, &MainWindow::uploadSlot);
  connect(a->importIrFiles, &QAction::triggered, this, &MainWindow::importIrFiles);
  if (QMenu* recent = a->recentMenu()) {
    // The list is built each time the menu opens, so files remembered since the last time appear
    // and the entries match the current enabling.
    connect(recent, &QMenu::aboutToShow, this, [this, recent] { fillRecentFiles(recent); });
  }
  // Files and folders dropped on the window open the same import report.
  AcceptImportDrops(this, controller_.Context(), translator_, [this] {
    // Imported entries go into the own database, so the catalogue is loaded again only while it
    // shows that one.
    if (controller_.Browser().OwnDatabaseView()) controller_.showCatalogueSource(true);
  });
  connect(a->deleteRemote, &QAction::triggered, this,
          [this] { controller_.deleteRemoteOfRow(catalogue_->currentModelRow()); });
  connect(a->moveUp, &QAction::triggered, &controller_, &EditorController::moveKeyUp);
  connect(a->moveDown, &QAction::triggered, &controller_, &EditorController::moveKeyDown);
  connect(a->deleteKey, &QAction::triggered, &controller_, &EditorController::deleteKey);
  // The buttons trigger the menu actions rather than the controller, so both share one path and a
  // disabled action blocks its button too.
  connect(moveUpButton_, &QPushButton::clicked, a->moveUp, &QAction::trigger);
  connect(moveDownButton_, &QPushButton::clicked, a->moveDown, &QAction::trigger);
  connect(deleteKeyButton_, &QPushButton::clicked, a->deleteKey, &QAction::trigger);
  modelPopup_->addSeparator();
  modelPopup_->addAction(a->deleteRemote);

  // The key grid's pop-up: the key commands of the editor.
  keyPopup_ = new QMenu(this);
  keyPopup_->setObjectName(QStringLiteral("PopupMenu2"));
  keyPopup_->addAction(a->moveUp);
  keyPopup_->addAction(a->moveDown);
  keyPopup_->addAction(a->deleteKey);
  keyPopup_->addSeparator();
  keyPopup_->addAction(editMenu_->copyKey);
  keyPopup_->addAction(editMenu_->pasteKey);
  keyPopup_->addAction(editMenu_->keyCode);
  keyPopup_->addAction(editMenu_->relearn);
  connect(keyGrid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The row under the pointer becomes current first. That reaches the controller through
    // keyRowChanged, so the enabling worked out next fits the clicked key and not the one selected
    // before. A click below the last row keeps the selection.
    const QModelIndex index = keyGrid_->indexAt(at);
    if (index.isValid()) keyGrid_->setCurrentIndex(index);
    actions_->applyEnabling();
    editMenu_->applyEnabling();
    keyPopup_->popup(keyGrid_->viewport()->mapToGlobal(at));
  });

  // Slots: a click or the entry into a code field stops a transfer shown.
  for (int s = 0; s < SlotStrip::kSlots; ++s) {
    connect(slots_->slotButton(s), &VtSpButton::clicked, this, [this] {
      if (progress_->isVisible()) stopProgress();
      showRemotePicture(true);
    });
    // Lets eventFilter notice focus and mouse presses in the code field.
    slots_->codeField(s)->installEventFilter(this);
  }
  connect(slots_, &SlotStrip::popupChosen, this, [this](int slot) {
    // The row is read before the slot is switched, so nothing the switch changes in the catalogue
    // can alter which model is put into the slot.
    const int row = catalogue_->currentModelRow();
    controller_.slotButtonClicked(slot);
    controller_.chooseModelRow(slot, row);
  });
  connect(catalogue_, &CataloguePanel::modelActivated, this, [this](int row) {
    // Activating a model fills the current slot in tools mode; in the other modes it has no
    // effect.
    if (controller_.Editor().Mode() != ed::EditorMode::kTools) return;
    controller_.chooseModelRow(controller_.Editor().CurrentSlot(), row);
  });
  connect(catalogue_, &CataloguePanel::listPressed, this, &MainWindow::stopProgressIfSlots);
}

// Sets the texts that are not fixed at construction and ends with refresh, which rebuilds the
// caption, title, hint and waiting text. The key buttons take their texts from the actions, so
// those must be in the new language before this runs.
void MainWindow::retranslate() {
  const Notices& n = controller_.notices();
  catalogue_->retranslate();
  catalogue_->setNoMatchText(translator_.windowText(
      "frmCat", "NoMatchText", QStringLiteral("No model matches \u201c%1\u201d.")));
  // Five consecutive messages, 36 to 40, give the headings in column order.
  keyModel_->setHeadings({n.message(kMsgKeyHeading), n.message(kMsgKeyHeading + 1),
                          n.message(kMsgKeyHeading + 2), n.message(kMsgKeyHeading + 3),
                          n.message(kMsgKeyHeading + 4)});
  progress_->retranslate();
  moveUpButton_->setText(actions_->moveUp->text());
  moveDownButton_->setText(actions_->moveDown->text());
  deleteKeyButton_->setText(actions_->deleteKey->text());
  refresh();
}

QString MainWindow::keyProtocolHeading() const {
  return keyModel_->headerData(KeyTableModel::kProtocolColumn, Qt::Horizontal).toString();
}

// The model takes its headings as a whole list, so the present ones are read back, one is replaced
// and the list is set again. retranslate fills the headings from the messages anew.
void MainWindow::setKeyProtocolHeading(const QString& text) {
  QStringList headings;
  for (int c = 0; c < KeyTableModel::kColumns; ++c)
    headings << keyModel_->headerData(c, Qt::Horizontal).toString();
  headings[KeyTableModel::kProtocolColumn] = text;
  keyModel_->setHeadings(headings);
}

// Copies the controller's state into the widgets and is run after any change, so it must stay
// cheap and must not send changes back. The row it selects in the key grid is therefore hidden
// from keyRowChanged.
void MainWindow::refresh() {
  const ed::RemoteEditor& editor = controller_.Editor();
  const ed::EditorMode mode = editor.Mode();
  // The mode's number is added to the base, so mode 0 takes message 7 and mode 2 message 9. The
  // mode values and the message order have to stay in step.
  QString caption = controller_.notices().message(kMsgToolsCaption + static_cast<int>(mode));
  // The caption tells whether the simulated remote stands in because none was plugged in or is
  // used for another reason.
  if (controller_.simulated()) {
    caption +=
        QStringLiteral(" - ") +
        (controller_.fellBack()
             ? translator_.windowText("frmCat", "SimulatedFallbackText",
                                      QStringLiteral("simulated remote (no remote plugged in)"))
             : translator_.windowText("frmCat", "SimulatedText",
                                      QStringLiteral("simulated remote")));
  }
  setWindowTitle(caption);
  titleLine_->setText(controller_.titleText());
  hintLine_->setText(controller_.hintText());
  slots_->refresh();
  const ed::EnabledActions on = controller_.enabledActions();
  programButton_->setEnabled(on.program);
  identifyButton_->setEnabled(on.identify);
  catalogue_->setEnabled(on.cataloguePanel);
  remoteName_->setVisible(on.remoteNameShown);
  for (int s = 0; s < SlotStrip::kSlots; ++s)
    slots_->popupItem(s)->setEnabled(on.modelPopupSlot[static_cast<std::size_t>(s)]);
  moveUpButton_->setEnabled(on.moveUp);
  moveDownButton_->setEnabled(on.moveDown);
  deleteKeyButton_->setEnabled(on.deleteKey);
  // Runs on every refresh; when listening is already as wanted, this merely renews the waiting
  // text.
  applyListening(on.listen);
  keyGrid_->setEnabled(on.keyGrid);
  // The selected key row follows the editor (after a learned signal, a move).
  if (mode == ed::EditorMode::kLearning && !fillingKeys_) {
    // The editor counts rows from 1 with 0 for no selection, the model from 0: selected row 3 is
    // model row 2, and no selection gives -1, which the range check rejects. A row already current
    // is left alone, so a refresh does not disturb it.
    const int row = editor.SelectedRow() - 1;
    if (row >= 0 && row < keyModel_->rowCount() && keyGrid_->currentIndex().row() != row) {
      // While the flag is set, keyRowChanged neither reports the row back to the editor nor moves
      // the signal view on, which may still have to show the key just learned.
      fillingKeys_ = true;
      keyGrid_->setCurrentIndex(keyModel_->index(row, 1));
      fillingKeys_ = false;
    }
  }
}

// Chooses between three texts: a key is awaited and the link listens, a key is awaited but
// listening is off, or no key is awaited. It has to run whenever the target or the listening
// changes, which is why applyListening calls it on both of its ways out.
void MainWindow::refreshLearningTarget() {
  const ed::RemoteEditor::LearningTarget target = controller_.Editor().Target();
  // Without a link this counts as not listening.
  const bool listening = controller_.link() && controller_.link()->Manager().Listening();
  learnWait_->setVisible(controller_.Editor().Mode() == ed::EditorMode::kLearning);
  QString text;
  if (target.waiting && listening) {
    // A key named Power in row 3 gives "Waiting for a key press on the remote: key Power (row 3)."
    // The text after the name is the fallback for a language file without this entry.
    text = translator_
               .windowText("frmCat", target.relearn ? "LearnAgainText" : "LearnWaitText",
                           target.relearn
                               ? QStringLiteral("Learning again: key %1 (row %2).")
                               : QStringLiteral("Waiting for a key press on the remote: key %1 "
                                                "(row %2)."))
               .replace(QStringLiteral("%1"), QString::fromStdString(target.keyName))
               .replace(QStringLiteral("%2"), QString::number(target.row));
  } else if (target.waiting) {
    text = translator_.windowText("frmCat", "LearnOffText",
                                  QStringLiteral("Learning is off while the remote is busy."));
  } else {
    text = translator_.windowText("frmCat", "LearnNoKeyText",
                                  QStringLiteral("Select a key to learn."));
  }
  learnWait_->setText(text);
}

void MainWindow::refreshKeyGrid() {
  // Refreshing the model can move the current row. With the flag set such a move is not taken for
  // the user's choice; refresh then selects the editor's row, and the signal view is drawn last
  // from the settled state.
  fillingKeys_ = true;
  keyModel_->refresh();
  fillingKeys_ = false;
  refresh();
  refreshSignalView();
}

// Passes a row chosen by the user to the editor, counted from 1, or 0 when nothing is current: the
// grid's first row is sent as 1.
void MainWindow::keyRowChanged() {
  if (fillingKeys_) return;
  const QModelIndex current = keyGrid_->currentIndex();
  controller_.selectKeyRow(current.isValid() ? current.row() + 1 : 0);
  refreshSignalView();
}

void MainWindow::refreshSignalView() {
  ed::RemoteEditor& editor = controller_.Editor();
  // Outside learning mode, or with no row selected, the view is emptied so that it cannot keep
  // showing another key's signal.
  if (editor.Mode() != ed::EditorMode::kLearning || editor.SelectedRow() < 1) {
    signalView_->clear();
    return;
  }
  // After a learned signal the view shows the key just learned, not the next
  // one the selection moved to, until the user selects a row.
  const int row = editor.SignalViewRow();
  // The row counts from 1 in the editor and from 0 in the data builder, hence the subtraction.
  signalView_->setData(ed::MakeSignalViewData(editor, editor.CurrentSlot(), row - 1));
}

// Exactly one of the two pictures ends up visible. In learning mode it is the transfer picture
// whatever is passed; in the other modes the argument decides.
void MainWindow::showRemotePicture(bool remote) {
  const ed::EditorMode mode = controller_.Editor().Mode();
  remotePicture_->setVisible(remote && mode != ed::EditorMode::kLearning);
  transferPicture_->setVisible(!remote || mode == ed::EditorMode::kLearning);
}

// Places everything for the current mode from fixed design coordinates plus the extra size, never
// from earlier positions, so repeated calls do not add up and a window made smaller returns to the
// design. It ends with refresh, because the enabling and the selected row depend on the mode as
// well.
void MainWindow::applyLayout() {
  const ed::EditorMode mode = controller_.Editor().Mode();
  const app::AppPaths& paths = controller_.Context().Paths();
  const bool catalogue = mode == ed::EditorMode::kCatalogue;
  const bool learning = mode == ed::EditorMode::kLearning;
  // The room a window larger than the smallest one adds.
  const int dw = std::max(0, client_->width() - kClientWidth);
  const int dh = std::max(0, client_->height() - kClientHeight);
  titleLine_->setGeometry(24, 16, 490 + dw, 26);
  hintLine_->setGeometry(24, 44, 490 + dw, 48);
  remoteName_->setGeometry(537 + dw, 150, 209, 18);
  slots_->setButtonTop(learning ? kLearningButtonTop : SlotStrip::kButtonTop);
  // Just the height changes here; the horizontal places set in buildClientArea stay.
  for (VtSpButton* b : {identifyButton_, programButton_})
    b->move(b->x(), learning ? kLearningButtonTop : SlotStrip::kButtonTop);
  catalogue_->applyLayout(catalogue, QSize(dw, dh));
  // The pop-up for choosing a slot is offered in tools mode alone; a null pointer takes it away
  // elsewhere.
  catalogue_->setModelPopup(mode == ed::EditorMode::kTools ? modelPopup_ : nullptr);

  // Catalogue mode has its own size for the remote's picture, so it is drawn again when entering
  // or leaving that mode.
  if (catalogue) {
    remotePicture_->setGeometry(554 + dw, 19, 186, 136);
  } else {
    remotePicture_->setGeometry(537 + dw, 21, 209, 127);
  }
  transferPicture_->setGeometry(537 + dw, 21, 209, 127);
  // Drawn again only when the picture's size changes.
  for (auto [label, picture] : {std::pair{remotePicture_, art::Picture::kRemote},
                                std::pair{transferPicture_, art::Picture::kTransfer}}) {
    if (label->pixmap().deviceIndependentSize() != QSizeF(label->size()))
      label->setPixmap(art::Load(paths, picture, label->size(), devicePixelRatioF()));
  }
  divider_->setGeometry(206, 19, 16, 598 + dh);
  divider_->setVisible(catalogue);
  titleLine_->setVisible(!catalogue);
  hintLine_->setVisible(!catalogue);
  slots_->setLabelsVisible(!catalogue && !learning);
  slots_->setFieldsVisible(!catalogue && !learning);
  slots_->setButtonsVisible(!catalogue);
  identifyButton_->setVisible(!catalogue);
  programButton_->setVisible(!catalogue);
  for (QWidget* w : std::initializer_list<QWidget*>{
           catalogue_->typeFilter(), catalogue_->brandFilter(), catalogue_->brandList(),
           catalogue_->modelSearch(), catalogue_->searchButton(), catalogue_->resetButton(),
           catalogue_->modelGrid()}) {
    w->setVisible(!learning);
  }

  keyGrid_->setVisible(learning);
  signalArea_->setVisible(learning);
  for (QPushButton* b : {moveUpButton_, moveDownButton_, deleteKeyButton_}) b->setVisible(learning);
  if (learning) {
    // The key grid leaves room on its right for the key buttons and below
    // for the signal view of the selected key.
    const int gridHeight = 2 * keyGrid_->frameWidth() +
                           keyGrid_->horizontalHeader()->sizeHint().height() +
                           kKeyGridRows * keyGrid_->verticalHeader()->defaultSectionSize();
    // Half the extra height goes to the key grid, the rest to the signal view.
    keyGrid_->setGeometry(12, kKeyGridTop, 640 + dw, gridHeight + dh / 2);
    // The shared right edge of the key buttons and the signal area, 755 at the smallest size. The
    // buttons then start at 659, 7 pixels right of the grid, which ends at 652.
    const int right = 12 + 743 + dw;
    int top = kKeyGridTop + 8;
    // The buttons get the tops 208, 240 and 272. top then stands at 304 and the waiting text
    // begins 4 pixels below it.
    for (QPushButton* b : {moveUpButton_, moveDownButton_, deleteKeyButton_}) {
      b->setGeometry(right - 96, top, 96, 28);
      top += 32;
    }
    // The height is the distance left to the grid's lower edge, so the text ends level with the
    // grid.
    learnWait_->setGeometry(right - 96, top + 4, 96, kKeyGridTop + gridHeight + dh / 2 - top - 4);
    // A gap of 6 pixels separates the view from the grid, and the same is left under it.
    const int signalTop = kKeyGridTop + gridHeight + dh / 2 + 6;
    signalArea_->setGeometry(12, signalTop, 743 + dw, client_->height() - signalTop - 6);
    signalView_->setGeometry(signalArea_->rect());
  }
  showRemotePicture(!progress_->isVisible());
  if (learning) {
    remotePicture_->hide();
    transferPicture_->show();
  }
  refresh();
}

void MainWindow::switchMode(int mode) {
  // The number comes from an action's data; values outside 0 to 2 are brought to the nearest mode,
  // so the array below is not read out of range.
  const auto chosen = static_cast<ed::EditorMode>(std::clamp(mode, 0, 2));
  // Read before setMode, so the decisions below rest on the slots as they were when the user chose
  // the mode.
  const bool slotsExist = controller_.Editor().SlotsInUse() > 0;
  QAction* items[] = {actions_->modeTools, actions_->modeCatalogue, actions_->modeLearning};
  items[static_cast<int>(chosen)]->setChecked(true);
  controller_.setMode(chosen);
  // Catalogue mode ends a running transfer in any case. Learning mode ends it only if slots were
  // filled; with none, the read that is to fill them goes on.
  if (chosen == ed::EditorMode::kCatalogue && progress_->isVisible()) stopProgress();
  if (chosen == ed::EditorMode::kLearning && progress_->isVisible() && slotsExist) stopProgress();
  // The layout shows the grid of the new mode before its rows are filled and the signal view is
  // drawn.
  applyLayout();
  refreshKeyGrid();
  // Tools mode with no slot in use has nothing to edit, so the remote is read at once.
  if (chosen == ed::EditorMode::kTools && !slotsExist) identify();
}

// Brings the link's listening to the wanted state and may be called as often as needed. Without a
// link it does nothing, and after closing it can only switch off. All changes of listening have to
// come through here, so that the handler is installed and the waiting text fits.
void MainWindow::applyListening(bool on) {
  ed::RemoteLink* link = controller_.link();
  if (!link) return;
  on = on && !closed_;
  auto& manager = link->Manager();
  if (on == manager.Listening()) {
    refreshLearningTarget();
    return;
  }
  if (on) {
    // Learned signals arrive on the HID read thread: the handler copies them
    // and hands them to the controller on the GUI thread.
    if (!learnedSignals_) learnedSignals_ = new HandOver(this);
    // The handler stays with the link's manager, which may keep it longer than these objects live.
    // Both are held as guarded pointers that turn null on deletion and are tested before use.
    QPointer<HandOver> handOver = learnedSignals_;
    QPointer<EditorController> controller = &controller_;
    // The handler is installed before listening starts, so the first signal already finds it.
    manager.SetOnLearnedSignal(
        [handOver, controller](const std::vector<std::int32_t>& durations, std::int32_t carrier) {
          if (!handOver) return;
          // The durations arrive as a reference, while the posted function runs later, so it
          // carries its own copy of them.
          handOver->post([controller, copy = durations, carrier] {
            if (controller) controller->learnedSignal(copy, carrier);
          });
        });
  }
  manager.SetListening(on);
  refreshLearningTarget();
}

// Reads the remote to compare it with what was programmed. The flag tells the readFinished handler
// how to use the bytes. If the read does not finish the flag stays set, and identify clears it
// before a normal read.
void MainWindow::verifyRemote() {
  if (!controller_.enabledActions().verify) return;
  if (progress_->isVisible()) stopProgress();
  verifying_ = true;
  openProgress(false);
}

void MainWindow::identify() {
  if (!controller_.enabledActions().identify) return;
  // Clears a verify that was requested but not completed; otherwise the bytes of this read would
  // be compared and not loaded.
  verifying_ = false;
  controller_.beginIdentify();
  // A write on screen is stopped to make way for the read. A read already running is left to go
  // on, since openProgress does not start a visible window again.
  if (progress_->isVisible() && progress_->writeDirection()) stopProgress();
  openProgress(false);
}

// Lets the controller prepare the data and then opens the progress window for writing. If the
// controller returns false, nothing is opened and a transfer on screen goes on.
void MainWindow::programRemote() {
  if (!controller_.enabledActions().program) return;
  bool write = false;
  {
    // The inner block ends the waiting notice before the progress window opens.
    PleaseWait wait(this, controller_.notices().message(kMsgPleaseWait));
    write = controller_.program();
  }
  if (!write) return;
  if (progress_->isVisible()) stopProgress();
  openProgress(true);
}

void MainWindow::showCatalogueSource(bool ownDatabase) {
  // The notice stays up until the function returns, so it covers the whole loading.
  PleaseWait wait(this, controller_.notices().message(kMsgPleaseWait));
  controller_.showCatalogueSource(ownDatabase);
}

// Puts the progress window at the main window's left edge, a fixed distance below the type filter,
// in screen coordinates. It has to be called again after each move, as a separate window does not
// follow its parent.
void MainWindow::placeProgress() {
  const QPoint client = client_->mapToGlobal(QPoint(0, 0));
  const int top = catalogue_->typeFilter()->y() + kProgressBelowTypeFilter;
  progress_->move(geometry().left(), client.y() + top);
}

void MainWindow::openProgress(bool write) {
  // A visible window keeps its transfer and direction, so a caller that needs the other direction
  // must stop it first. The direction is set before open, which starts the transfer with it.
  if (!progress_->isVisible()) {
    progress_->setWriteDirection(write);
    placeProgress();
    progress_->open();
  }
  showRemotePicture(false);
  actions_->applyEnabling();
}

void MainWindow::stopProgress() {
  progress_->stopAndClose();
  showRemotePicture(true);
}

// Used where the user turns to other work. With no slot in use the transfer is the read that fills
// them, so it is not broken off.
void MainWindow::stopProgressIfSlots() {
  if (controller_.Editor().SlotsInUse() > 0 && progress_->isVisible()) stopProgress();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A window shown again after closing may listen again, so the flag is cleared before
  // applyListening tests it.
  closed_ = false;
  applyListening(controller_.enabledActions().listen);
  // Listening is restored at every show; the centring, first read and update check below happen
  // once.
  if (!firstShow_) return;
  firstShow_ = false;
  // Centred on the screen; the first thing the window does is read the remote.
  if (QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    // The frame's size is used, so the title bar counts towards the centring.
    move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
  }
  // Queued, so the show event is over before the read opens its window.
  if (readBackOnShow_) QMetaObject::invokeMethod(this, &MainWindow::identify, Qt::QueuedConnection);
  if (autoUpdate_) {
    // The function passed on holds this copy of the pointer and not the window, so it can be asked
    // without touching the window.
    auto shown = transferShown_;
    updateOffer_ = std::make_unique<UpdateOffer>(controller_.Context().Paths(), translator_, this,
                                                 [shown] { return shown->load(); });
    // Queued because openUpdate destroys the offer: called directly, it would delete the sender
    // while its signal is still being sent.
    connect(updateOffer_.get(), &UpdateOffer::startUpdate, this, &MainWindow::openUpdate,
            Qt::QueuedConnection);
    updateOffer_->start();
  }
}

void MainWindow::openMessages() {
  MessageWindow window(controller_.Context().Paths(), translator_, this);
  window.exec();
}

void MainWindow::openUpdate() {
  // The automatic check ends before the update window opens.
  updateOffer_.reset();
  switch (RunDataUpdateWindow(controller_.Context().Paths(), translator_, this)) {
    // The window must close here so that the program's files can be replaced; the other outcomes
    // leave it open.
    case online::DataUpdateOutcome::kInstallerStarted:
      close();  // the installer replaces the program
      break;
    case online::DataUpdateOutcome::kInstalled:
      Q_EMIT dataUpdated();  // the program goes on with the new data
      break;
    default:
      break;
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  applyLayout();
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (progress_ && progress_->isVisible()) placeProgress();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Set first for the same reason as in the destructor: hiding the progress window would otherwise
  // switch listening on again.
  closed_ = true;
  if (progress_->isVisible()) progress_->stopAndClose();
  applyListening(false);
  QMainWindow::closeEvent(event);
}

// Watches the code fields and the key grid. Mouse and focus events are only noted and then handled
// as usual; a plain Delete in the key grid is used up here.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
    for (int s = 0; s < SlotStrip::kSlots; ++s) {
      if (watched == slots_->codeField(s)) {
        // Entering a code field ends a transfer if slots are in use, and the remote's picture
        // returns even when none was running.
        stopProgressIfSlots();
        showRemotePicture(true);
      }
    }
  }
  if (event->type() == QEvent::MouseButtonPress && watched == keyGrid_->viewport())
    stopProgressIfSlots();
  // Delete in the key grid deletes the key (a name being typed has the keys
  // in its own editor).
  if (event->type() == QEvent::KeyPress && watched == keyGrid_ &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    // The enabling is renewed first, since the action may still have the state of an earlier
    // selection. The key press is consumed even when deleting is not allowed, so the grid does not
    // act on it.
    actions_->applyEnabling();
    if (actions_->deleteKey->isEnabled()) actions_->deleteKey->trigger();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ----- files, database, dialogs ----------------------------------------------------

std::optional<ed::RemoteInfo> MainWindow::askRemoteInfo() {
  // Asks for the type, brand and model of the current slot's remote, filled in beforehand with
  // what the slot shows. A cancelled dialog gives an empty result, and the callers decide what
  // that means: an upload stops, while saving and adding pass it on to the controller.
  const ed::RemoteEditor& editor = controller_.Editor();
  RemoteInfoDialog dialog(translator_, controller_.Context().Settings().CodePage(), this);
  QStringList types;
  for (const std::string& t : editor.Browser().TypeFilterItems())
    types << QString::fromStdString(t);
  // The types are listed before the slot's own one is selected, since a selection needs its entry
  // to be there.
  dialog.setDeviceTypes(types);
  const ed::SlotView& view = editor.View(editor.CurrentSlot());
  dialog.selectDeviceType(QString::fromStdString(view.deviceType));
  dialog.setBrand(QString::fromStdString(view.brandLabel));
  dialog.setModel(QString::fromStdString(view.modelLabel));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.info();
}

void MainWindow::saveToIrFile() {
  // The own text format, or the .ir signal format; read back with open filter 1 or 4.
  const QStringList filters = {tr("URC File (*.txt)"), tr(".ir signal file (*.ir)")};
  const FileChoice files(controller_.Context().Settings());
  // Receives the position of the chosen filter: 0 for the text format, 1 for the signal format.
  int chosen = 0;
  const QString file = files.save(this, actions_->saveToIrFile->text(), filters, &chosen);
  if (file.isEmpty()) return;
  // The file is remembered under the number used for opening: text becomes 1 and the signal format
  // 4, so the recent files list reads it back in the right format. A failed save is not
  // remembered.
  if (controller_.saveToIrFile(file, askRemoteInfo())) files.remember(file, chosen == 1 ? 4 : 1);
}

void MainWindow::openFromIrFile() {
  const QStringList filters = {tr("URC File (*.txt)"), tr("Pronto format file(*.txt)"),
                               tr("UEI format file(*.txt)"), tr(".ir signal file (*.ir)")};
  const FileChoice files(controller_.Context().Settings());
  int chosen = 0;
  const QString file = files.open(this, actions_->openFromIrFile->text(), filters, &chosen);
  if (file.isEmpty()) return;
  // Positions count from 0 and filter numbers from 1, so choosing the UEI format, position 2,
  // passes filter 3.
  openIrFile(file, chosen + 1);
}

// Shared by the file dialog and the recent files list. Only a file that could be opened is
// remembered, together with its filter, so that it opens the same way next time.
void MainWindow::openIrFile(const QString& file, int filter) {
  if (controller_.openFromIrFile(file, filter))
    FileChoice(controller_.Context().Settings()).remember(file, filter);
}

void MainWindow::fillRecentFiles(QMenu* menu) {
  // Removes the entries of the last opening, which the menu owns and deletes.
  menu->clear();
  const std::vector<FileChoice::Recent> recent =
      FileChoice(controller_.Context().Settings()).recent();
  const bool enabled = actions_->openFromIrFile->isEnabled();
  int n = 0;
  for (const FileChoice::Recent& r : recent) {
    ++n;
    // The ampersand makes the number the entry's access key: the first file is shown as 1 and
    // opens with that digit.
    QAction* item =
        menu->addAction(QStringLiteral("&%1 %2").arg(n).arg(QDir::toNativeSeparators(r.path)));
    item->setEnabled(enabled);
    // The entry is captured by value, because the list it comes from is gone when the user picks
    // it.
    connect(item, &QAction::triggered, this, [this, r] { openIrFile(r.path, r.filter); });
  }
  // A disabled dash keeps the menu from opening empty.
  if (recent.empty()) menu->addAction(QStringLiteral("\u2014"))->setEnabled(false);
}

void MainWindow::addToMyDatabase() {
  // With no coded key there is nothing to describe, so the dialog is skipped and the controller is
  // called without information.
  if (controller_.Editor().View(controller_.Editor().CurrentSlot()).codedKeys == 0) {
    controller_.addToMyDatabase(std::nullopt);  // the editor says why not
    return;
  }
  controller_.addToMyDatabase(askRemoteInfo());
}

void MainWindow::uploadSlot() {
  // Checked before the dialog, so the user does not fill it in for an upload that is refused. The
  // waiting notice starts after the dialog, just around the upload.
  if (!controller_.checkUpload()) return;
  const std::optional<ed::RemoteInfo> info = askRemoteInfo();
  if (!info) return;
  PleaseWait wait(this, controller_.notices().message(kMsgPleaseWait));
  controller_.upload(*info);
}

void MainWindow::importIrFiles() {
  if (!RunImport(controller_.Context(), translator_, this)) return;
  // New entries show at once when the own database is the catalogue source.
  if (controller_.Browser().OwnDatabaseView()) controller_.showCatalogueSource(true);
}

void MainWindow::openConfiguration() {
  ConfigureDialog dialog(controller_.Context().Settings(), translator_, this);
  dialog.exec();
  // The values are read and applied however the dialog was closed.
  const app::ConfigValues values = dialog.values();
  controller_.setAutoSearch(values.autoSearch);
  // The characters are set only when they differ from those in use.
  if (values.ignored != controller_.Context().IgnoredCharacters())
    controller_.Context().SetIgnoredCharacters(values.ignored);
  // A language number of 0 or less means no choice and keeps the present language. This comes
  // last, as a language change redraws the texts of the whole window.
  if (values.lang > 0) translator_.setLanguage(values.lang);
}

void MainWindow::openAbout() {
  AboutDialog dialog(controller_.Context().Settings(), translator_, this);
  dialog.exec();
}

HelpWindow* MainWindow::helpWindow() const {
  // Null until the help has been shown in a window of the program's own.
  return helpWindow_.data();
}

void MainWindow::openHelp() {
  // The name of the help file is itself a message, so each language can have its own guide in the
  // Help folder.
  const std::string relative = "Help\\" + controller_.notices().message(kMsgHelpFile).toStdString();
  const std::filesystem::path file = controller_.Context().Paths().Resolve(relative);
  const QString path = QString::fromStdString(file.string());
  // The system's viewer is tried first; openUrl returns false when nothing could be launched, and
  // just then the program's own window is used.
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return;
  // No browser or launcher: the guide in a window of our own.
  if (helpWindow_) {
    // An existing window is given the file again, because the language and with it the path may
    // have changed since it was made.
    helpWindow_->showFile(path);
  } else {
    helpWindow_ = new HelpWindow(path, translator_, this);
  }
  helpWindow_->show();
  helpWindow_->raise();
  helpWindow_->activateWindow();
}

}  // namespace rct::ui
