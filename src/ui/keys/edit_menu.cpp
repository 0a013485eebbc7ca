#include "ui/keys/edit_menu.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QWidget>

#include "ui/editor_api.h"
#include "ui/editor_controller.h"
#include "ui/translation/form_translator.h"

namespace rct::ui {

EditMenu::EditMenu(EditorController& controller, Translator& translator, QWidget* window)
    : QObject(window), controller_(controller), translator_(translator), window_(window) {
  undo = make("Undo1", tr("&Undo"));
  undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  redo = make("Redo1", tr("&Redo"));
  redo->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  copyKey = make("CopyKey1", tr("&Copy key"));
  copyKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  pasteKey = make("PasteKey1", tr("&Paste key"));
  pasteKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
  keyCode = make("KeyCode1", tr("Enter &code..."));
  keyCode->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  relearn = make("Relearn1", tr("&Learn key again"));
  relearn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  verify = make("Verify1", tr("&Verify remote"));
  verify->setShortcut(QKeySequence(Qt::Key_F6));
  simulateKeyPress = make("SimulateKeyPress1", tr("&Simulate key press..."));
  simulateKeyPress->setShortcut(QKeySequence(Qt::Key_F8));

  connect(undo, &QAction::triggered, &controller_, &EditorController::undo);
  connect(redo, &QAction::triggered, &controller_, &EditorController::redo);
  connect(copyKey, &QAction::triggered, &controller_, &EditorController::copyKey);
  connect(pasteKey, &QAction::triggered, &controller_, &EditorController::pasteKey);
  connect(relearn, &QAction::triggered, &controller_, &EditorController::relearnKey);
  connect(keyCode, &QAction::triggered, this, &EditMenu::askKeyCode);
  connect(verify, &QAction::triggered, this, &EditMenu::verifyRequested);
  connect(simulateKeyPress, &QAction::triggered, this, &EditMenu::askKeyPress);
  for (QAction* a : {undo, redo, copyKey, pasteKey, keyCode, relearn, verify, simulateKeyPress}) {
    // Copy and paste of keys only where no text field takes them first.
    a->setShortcutContext(a == copyKey || a == pasteKey ? Qt::WidgetWithChildrenShortcut
                                                        : Qt::WindowShortcut);
    if (a != copyKey && a != pasteKey) window->addAction(a);
  }
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &EditMenu::applyEnabling);
  }
  connect(&controller_, &EditorController::changed, this, &EditMenu::applyEnabling);
  applyEnabling();
}

QAction* EditMenu::make(const char* objectName, const QString& text) {
  auto* action = new QAction(text, this);
  action->setObjectName(QString::fromLatin1(objectName));
  return action;
}

void EditMenu::addTo(QMenuBar* bar, QAction* before) {
  menu_ = new QMenu(tr("&Edit"), bar);
  menu_->setObjectName(QStringLiteral("EditMenu1"));
  menu_->addAction(undo);
  menu_->addAction(redo);
  menu_->addSeparator();
  menu_->addAction(copyKey);
  menu_->addAction(pasteKey);
  menu_->addAction(keyCode);
  menu_->addAction(relearn);
  menu_->addSeparator();
  menu_->addAction(verify);
  menu_->addAction(simulateKeyPress);
  if (before) {
    bar->insertMenu(before, menu_);
  } else {
    bar->addMenu(menu_);
  }
}

void EditMenu::applyEnabling() {
  const editor::EnabledActions on = controller_.enabledActions();
  undo->setEnabled(on.undo);
  redo->setEnabled(on.redo);
  copyKey->setEnabled(on.copyKey);
  pasteKey->setEnabled(on.pasteKey);
  keyCode->setEnabled(on.keyCode);
  relearn->setEnabled(on.relearn);
  verify->setEnabled(on.verify);
  simulateKeyPress->setVisible(controller_.canSimulateKeyPress());
  simulateKeyPress->setEnabled(controller_.canSimulateKeyPress() &&
                               controller_.Editor().Target().waiting &&
                               !controller_.progressVisible());
}

QString EditMenu::windowText(const char* key, const QString& english) const {
  return translator_.windowText("frmCat", key, english);
}

bool EditMenu::enterKeyCode(const QString& text) {
  QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) return false;
  const QString protocolName = words.takeFirst();
  std::vector<std::int64_t> values;
  for (const QString& word : words) {
    bool ok = false;
    const qlonglong v = word.toLongLong(&ok);
    values.push_back(ok ? v : -1);  // the editor says why -1 does not fit
  }
  return controller_.setKeyCode(protocolName, values);
}

bool EditMenu::simulate(const QString& press) {
  lastPress_ = press;
  return controller_.simulateKeyPress(press);
}

void EditMenu::askKeyCode() {
  const editor::RemoteEditor& editor = controller_.Editor();
  const int row = editor.SelectedRow();
  if (row < 1 || row > static_cast<int>(editor.KeyRows().size())) return;
  const editor::KeyRow& shown = editor.KeyRows()[static_cast<std::size_t>(row - 1)];
  const QString prompt =
      windowText("KeyCodePrompt",
                 QStringLiteral("Protocol and values of key %1 (for example PID0001 4 8):"))
          .replace(QStringLiteral("%1"), QString::fromStdString(shown.keyName));
  bool ok = false;
  const QString text =
      QInputDialog::getText(window_, keyCode->text().remove(QLatin1Char('&')), prompt,
                            QLineEdit::Normal, QString::fromStdString(shown.protocol), &ok);
  if (ok && !text.trimmed().isEmpty()) enterKeyCode(text);
}

void EditMenu::askKeyPress() {
  const QString prompt = windowText(
      "SimulatePrompt",
      QStringLiteral("The key press the simulated remote learns: random, or a protocol and its "
                     "values (for example PID0001 4 8):"));
  bool ok = false;
  const QString text =
      QInputDialog::getText(window_, simulateKeyPress->text().remove(QLatin1Char('&')), prompt,
                            QLineEdit::Normal, lastPress_, &ok);
  if (ok && !text.trimmed().isEmpty()) simulate(text);
}

}  // namespace rct::ui
