/*
 * Creates the main window's commands as shared QAction objects, places them in the menu bar and
 * keeps their enabled state in line with the controller. The constructor makes and wires the
 * actions, so they exist before any menu does; buildMenus then adds the same objects to the menus.
 * After that, signals drive the code: controller changes and each pause of the event loop reapply
 * the enabling rules, and a history change rebuilds the history submenu. Choosing a history entry
 * is passed on as a signal carrying its tag.
 */
#include "ui/actions.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "ui/editor_controller.h"

namespace rct::ui {

// The window becomes the QObject parent and so deletes this object, which in turn owns the
// actions. The controller is only referenced and must outlive it.
MainActions::MainActions(EditorController& controller, QWidget* window)
    : QObject(window), controller_(controller), window_(window) {
  addToMyDatabase = make("AddtoMyDatabase1", tr("&Add to my database"));
  saveToIrFile = make("SavetoIRFile1", tr("&Save to IR File"));
  saveToIrFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  openFromIrFile = make("OpenfromIRFile1", tr("&Open from IR File"));
  openFromIrFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  upload = make("Upload1", tr("&Upload"));
  upload->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
  importIrFiles = make("ImportIRFiles1", tr("&Import IR files..."));
  exit = make("Exit1", tr("&Exit"));
  exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

  // A QActionGroup is exclusive by default, so checking one mode unchecks the others.
  modes_ = new QActionGroup(this);
  modeTools = make("Remotecontroltools1", tr("Remote control &tools"));
  modeCatalogue = make("Remotecontrolcatalogue1", tr("Remote control &catalogue"));
  modeLearning = make("Learningmode1", tr("&Learning mode"));
  int tag = 0;
  // The order of this list fixes each mode's tag and shortcut: modeLearning is third, so it gets
  // tag 2 and Ctrl+3 (Key_1 + 2).
  for (QAction* a : {modeTools, modeCatalogue, modeLearning}) {
    a->setCheckable(true);
    a->setData(tag);
    a->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + tag)));
    modes_->addAction(a);
    ++tag;
  }
  modeTools->setChecked(true);
  // A second group, so that choosing a database leaves the checked mode alone.
  sources_ = new QActionGroup(this);
  sysDatabase = make("SysDatabase1", tr("&Sys Database"));
  myDatabase = make("MyDatabase1", tr("&My Database"));
  for (QAction* a : {sysDatabase, myDatabase}) {
    a->setCheckable(true);
    sources_->addAction(a);
  }
  sysDatabase->setChecked(true);
  configuration = make("Configuration2", tr("Con&figuration..."));
  messages = make("Message1", tr("&Message"));
  update = make("Update2", tr("&Update"));
  help = make("Help2", tr("&Help"));
  help->setShortcut(QKeySequence(Qt::Key_F1));
  about = make("About1", tr("&About"));

  deleteRemote = make("Delete1", tr("Delete"));
  moveUp = make("MoveUp1", tr("Move &up"));
  moveUp->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
  moveDown = make("MoveDown1", tr("Move d&own"));
  moveDown->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
  deleteKey = make("DeleteKey1", tr("Delete"));
  deleteKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
  moveUp->setToolTip(tr("Move the selected key one row up"));
  moveDown->setToolTip(tr("Move the selected key one row down"));
  deleteKey->setToolTip(tr("Delete the code of the selected key"));
  identify = make("Identify1", tr("Identify"));
  identify->setShortcut(QKeySequence(Qt::Key_F5));
  program = make("Program1", tr("Program"));
  program->setShortcut(QKeySequence(Qt::Key_F9));
  // buildMenus puts none of these six into a menu. A shortcut works only for an action attached to
  // a widget, so they are added to the window itself.
  for (QAction* a : {moveUp, moveDown, deleteKey, identify, program, deleteRemote}) {
    a->setShortcutContext(Qt::WindowShortcut);
    window->addAction(a);
  }

  // The rules are applied whenever the application is about to wait for events.
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
    // This signal comes very often, so applyEnabling has to stay cheap. Without a dispatcher in
    // this thread, only the controller's signals below trigger it.
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &MainActions::applyEnabling);
  }
  connect(&controller, &EditorController::changed, this, &MainActions::applyEnabling);
  connect(&controller, &EditorController::historyChanged, this, &MainActions::rebuildHistory);
}

// `this` is the parent, so the actions live as long as this object. The text arrives already
// translated; the object name is not translated and stays the same in every language.
QAction* MainActions::make(const char* objectName, const QString& text) {
  auto* action = new QAction(text, this);
  action->setObjectName(QString::fromLatin1(objectName));
  return action;
}

// Menus only refer to the actions added to them and do not take ownership, so a later change to an
// action shows up wherever it is used.
void MainActions::buildMenus(QMenuBar* bar) {
  QMenu* file = bar->addMenu(tr("&File"));
  file->setObjectName(QStringLiteral("File1"));
  file->addAction(addToMyDatabase);
  file->addAction(saveToIrFile);
  file->addAction(openFromIrFile);
  recentMenu_ = file->addMenu(tr("Recent &files"));
  recentMenu_->setObjectName(QStringLiteral("RecentFiles1"));
  file->addAction(upload);
  if (importIrFiles) file->addAction(importIrFiles);
  file->addSeparator();
  historyMenu_ = file->addMenu(tr("&History"));
  historyMenu_->setObjectName(QStringLiteral("History1"));
  file->addSeparator();
  file->addAction(exit);

  QMenu* config = bar->addMenu(tr("&Configuration"));
  config->setObjectName(QStringLiteral("Configuration1"));
  config->addAction(modeTools);
  config->addAction(modeCatalogue);
  config->addAction(modeLearning);
  config->addSeparator();
  config->addAction(sysDatabase);
  config->addAction(myDatabase);
  config->addSeparator();
  config->addAction(configuration);

  QMenu* msgs = bar->addMenu(tr("&Messages"));
  msgs->setObjectName(QStringLiteral("Messages1"));
  msgs->addAction(messages);
  QMenu* upd = bar->addMenu(tr("&Update"));
  upd->setObjectName(QStringLiteral("Update1"));
  upd->addAction(update);
  QMenu* hlp = bar->addMenu(tr("&Help"));
  hlp->setObjectName(QStringLiteral("Help1"));
  hlp->addAction(help);
  hlp->addAction(about);
  // Must come after historyMenu_ is created, as earlier calls returned without doing anything. It
  // also applies the enabling rules to the new menus.
  rebuildHistory();
}

void MainActions::rebuildHistory() {
  // The controller can report a history change before buildMenus has run.
  if (!historyMenu_) return;
  // Deletes the old entries, which the menu owns, and their connections go with them.
  historyMenu_->clear();
  for (const editor::HistoryMenuEntry& entry : controller_.Editor().HistoryMenu()) {
    QAction* item = historyMenu_->addAction(QString::fromStdString(entry.caption));
    item->setData(entry.tag);
    item->setEnabled(entry.enabled);
    // Copied so that the lambda holds the value; `entry` is gone by the time the item is
    // triggered.
    const int tag = entry.tag;
    connect(item, &QAction::triggered, this, [this, tag] { Q_EMIT historyChosen(tag); });
  }
  // Has to follow the loop: new items start with their entry's own state, and the general history
  // rule is then laid over it.
  applyEnabling();
}

// Takes one snapshot of the rules and applies it throughout. The mode, configuration, message,
// update, help and exit actions are not touched and stay enabled.
void MainActions::applyEnabling() {
  const editor::EnabledActions on = controller_.enabledActions();
  saveToIrFile->setEnabled(on.saveToIrFile);
  openFromIrFile->setEnabled(on.openFromIrFile);
  upload->setEnabled(on.upload);
  if (importIrFiles) importIrFiles->setEnabled(on.importIrFiles);
  addToMyDatabase->setEnabled(on.addToMyDatabase);
  sysDatabase->setEnabled(on.sysDatabase);
  myDatabase->setEnabled(on.myDatabase);
  deleteRemote->setEnabled(on.deleteRemote);
  deleteRemote->setVisible(on.deleteRemoteShown);
  moveUp->setEnabled(on.moveUp);
  moveDown->setEnabled(on.moveDown);
  deleteKey->setEnabled(on.deleteKey);
  // Visibility is separate from the enabled state: these three appear and vanish together, though
  // each can be greyed out on its own.
  for (QAction* a : {moveUp, moveDown, deleteKey}) a->setVisible(on.keyActionsShown);
  program->setEnabled(on.program);
  identify->setEnabled(on.identify);
  if (historyMenu_) {
    for (QAction* item : historyMenu_->actions()) {
      // Entries with a negative tag keep the state they got in rebuildHistory; tags 0 and up
      // follow the history rule.
      if (item->data().toInt() >= 0) item->setEnabled(on.history);
    }
  }
}

}  // namespace rct::ui
