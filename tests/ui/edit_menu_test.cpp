// The Edit menu and the key grid's commands, against the simulated remote:
// the remote learns nothing until a key press is simulated, then any number
// of them; learning says which key it waits for; the key grid's pop-up menu
// and the Delete key work through the editor, with a question before a
// learned key goes; Ctrl+Z and Ctrl+Shift+Z undo and redo; Verify after
// Program reads the remote back and says that it holds what was written.

#include "ui/keys/edit_menu.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTest>

#include "support/ui_fixture.h"
#include "ui/actions.h"
#include "ui/editor_controller.h"
#include "ui/learning/signal_view.h"
#include "ui/main_window.h"

namespace rct::ui::test {

class EditMenuTest : public QObject {
  Q_OBJECT

  std::unique_ptr<AppFolder> folder_;
  std::unique_ptr<RunningProgram> running_;
  MainWindow* window() { return running_->window(); }
  EditorController& controller() { return *running_->controller(); }
  const editor::KeyRow& row(int r) {
    return controller().Editor().KeyRows()[static_cast<std::size_t>(r - 1)];
  }
  int shownWithKey(const char* key) {
    int n = 0;
    const QString english = QString::fromLatin1(key);
    for (const ShownNotice& notice : running_->shown()) {
      if (notice.text.contains(english)) ++n;
    }
    return n;
  }

 private Q_SLOTS:
  void initTestCase() { UsePrivateRuntimeFolders(); }
  void cleanup() {
    running_.reset();
    folder_.reset();
  }

  void keyPressesComeFromTheUserAndEditsGoBack() {
    folder_ = std::make_unique<AppFolder>();
    QVERIFY(folder_->ok());
    running_ = StartProgram(*folder_);
    QVERIFY(running_->started);
    QVERIFY(WaitForSlots(*running_));
    QVERIFY(controller().canSimulateKeyPress());
    EditMenu* edit = window()->editMenu();
    QVERIFY(edit);
    QCOMPARE(window()->menuBar()->actions().value(1)->menu(), edit->menu());

    Find<QAction>(window(), "Learningmode1")->trigger();
    auto* keys = Find<QTableView>(window(), "tsGrid3");
    QLabel* waiting = window()->learningTarget();
    QVERIFY(waiting->isVisible());
    QVERIFY(waiting->text().contains(QStringLiteral("row 1")));
    // Learning on for two seconds: nothing is learned by itself.
    QTest::qWait(2000);
    for (int r = 1; r <= 4; ++r) QVERIFY(row(r).state.empty());

    // Six presses, one after the other: each lands on the next row.
    for (int i = 0; i < 6; ++i) {
      const QString press = QStringLiteral("PID0001 4 %1").arg(20 + i);
      // The remote takes the press once it is armed again after the last one.
      QVERIFY(QTest::qWaitFor([&] { return edit->simulate(press); }, 5000));
      QVERIFY(QTest::qWaitFor([&] { return row(i + 1).state == "Coded"; }, 5000));
      QCOMPARE(row(i + 1).protocol, "PID0001 4 " + std::to_string(20 + i) + " 0");
      QVERIFY(waiting->text().contains(QStringLiteral("row %1").arg(i + 2)));
      // The signal view shows each signal as it arrives.
      QVERIFY(!window()->signalView()->data().learned.empty());
      QCOMPARE(window()->signalView()->data().keyName, row(i + 1).keyName);
    }

    // A code entered by hand on row 8.
    keys->setCurrentIndex(keys->model()->index(7, 1));
    QVERIFY(edit->keyCode->isEnabled());
    QVERIFY(edit->enterKeyCode(QStringLiteral("PID0001 4 99")));
    QCOMPARE(row(8).protocol, std::string("PID0001 4 99 0"));

    // The pop-up menu of the key grid holds the key commands.
    QMenu* popup = window()->keyPopup();
    for (const char* name : {"MoveUp1", "MoveDown1", "DeleteKey1", "CopyKey1", "PasteKey1"})
      QVERIFY2(popup->actions().contains(Find<QAction>(window(), name)), name);

    // Delete on row 2 asks first (a learned signal goes); No keeps it, Yes deletes.
    keys->setFocus();
    keys->setCurrentIndex(keys->model()->index(1, 1));
    running_->answers = {false};
    QTest::keyClick(keys, Qt::Key_Delete);
    QCOMPARE(shownWithKey("holds a learned signal"), 1);
    QCOMPARE(row(2).protocol, std::string("PID0001 4 21 0"));
    running_->answers = {true};
    QTest::keyClick(keys, Qt::Key_Delete);
    QVERIFY(row(2).protocol.empty());

    // Ctrl+Z brings it back, Ctrl+Shift+Z deletes it again.
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QVERIFY(edit->undo->isEnabled());
    // (The grid shows the code; its "Coded" column follows the refill rule.)
    QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(row(2).protocol, std::string("PID0001 4 21 0"));
    QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(row(2).protocol.empty());
    QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(row(2).protocol, std::string("PID0001 4 21 0"));

    // Program, then Verify: the remote holds what was written.
    QVERIFY(!edit->verify->isEnabled());
    window()->programRemote();
    QVERIFY(QTest::qWaitFor([&] { return controller().Editor().CanVerify(); }, 20000));
    window()->stopProgress();
    edit->applyEnabling();
    QVERIFY(edit->verify->isEnabled());
    edit->verify->trigger();
    QVERIFY(
        QTest::qWaitFor([&] { return shownWithKey("exactly what was programmed") == 1; }, 20000));
  }
};

}  // namespace rct::ui::test

QTEST_MAIN(rct::ui::test::EditMenuTest)
#include "edit_menu_test.moc"
