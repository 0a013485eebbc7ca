// Learning mode against the simulated remote: a learned NEC key press is
// coded and moves the selection; an unknown signal is only learned and
// Program then shows message 59; the key buttons move and delete; a slot goes
// to an IR file in each format and back, and into the own database and out.

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "support/ui_fixture.h"
#include "ui/actions.h"
#include "ui/editor_controller.h"
#include "ui/learning/signal_view.h"
#include "ui/main_window.h"
#include "ui/transfer/progress_window.h"
#include "ui/widgets/vt_sp_button.h"

namespace rct::ui::test {

namespace {

// A signal no protocol of the library describes (tenths of a microsecond).
device::SimulatedSignal Unknown() {
  device::SimulatedSignal s;
  s.carrierHz = 36000;
  for (int us : {3100, -1100, 530, -2470, 1510, -720, 890, -3300, 530, -1100, 1510})
    s.durationsTenthsUs.push_back(us * 10);
  return s;
}

}  // namespace

class LearningTest : public QObject {
  Q_OBJECT

  std::unique_ptr<AppFolder> folder_;
  std::unique_ptr<RunningProgram> running_;
  MainWindow* window() { return running_->window(); }
  EditorController& controller() { return *running_->controller(); }
  const editor::KeyRow& row(int r) {
    return controller().Editor().KeyRows()[static_cast<std::size_t>(r - 1)];
  }

  void start(std::vector<device::SimulatedSignal> script) {
    folder_ = std::make_unique<AppFolder>();
    QVERIFY(folder_->ok());
    DesktopOptions options;
    options.device.learnScript = std::move(script);
    options.device.learnDelay = std::chrono::milliseconds(50);
    running_ = StartProgram(*folder_, options);
    QVERIFY(running_->started);
    QVERIFY(WaitForSlots(*running_));
  }

 private Q_SLOTS:
  void initTestCase() { UsePrivateRuntimeFolders(); }
  void cleanup() {
    running_.reset();
    folder_.reset();
  }

  // Learned signals are heard only in learning mode with slots and no
  // transfer on screen. Program pressed while a read is shown writes with
  // listening off (stopping the read used to turn it back on first).
  void listeningFollowsTheModeAndTheTransfer() {
    start({});
    const auto& manager = controller().link()->Manager();
    QVERIFY(!manager.Listening());
    controller().codeFieldChanged(0, QStringLiteral("TEST"));
    Find<QAction>(window(), "Learningmode1")->trigger();
    QVERIFY(manager.Listening());
    window()->identify();
    QVERIFY(window()->progressWindow()->isVisible());
    QVERIFY(!manager.Listening());
    window()->programRemote();
    QVERIFY(window()->progressWindow()->isVisible());
    QVERIFY(window()->progressWindow()->writeDirection());
    QVERIFY(!manager.Listening());
    QVERIFY(QTest::qWaitFor([&] { return controller().Editor().CanVerify(); }, 20000));
    QVERIFY(!manager.Listening());
    window()->stopProgress();
    QVERIFY(manager.Listening());
    Find<QAction>(window(), "Remotecontroltools1")->trigger();
    QVERIFY(!manager.Listening());
  }

  void learnedKeysAreCodedAndTheSelectionMoves() {
    start({editor::DemoKeyPress(4, 8), editor::DemoKeyPress(4, 9)});
    auto* keys = Find<QTableView>(window(), "tsGrid3");
    Find<QAction>(window(), "Learningmode1")->trigger();
    QVERIFY(keys->isVisible());
    QCOMPARE(keys->currentIndex().row(), 0);
    // Both key presses arrive through the HID read thread, one per re-arm.
    QVERIFY(QTest::qWaitFor([&] { return row(2).state == "Coded"; }, 10000));
    QCOMPARE(row(1).state, std::string("Coded"));
    QCOMPARE(row(1).result, std::string("Successfull"));
    QVERIFY(!row(1).protocol.empty());
    QCOMPARE(keys->currentIndex().row(), 2);
    QCOMPARE(keys->model()->index(0, 3).data().toString(), QStringLiteral("Coded"));
    QCOMPARE(keys->model()->index(0, 5).data().toString(), QString::fromStdString(row(1).protocol));
    QCOMPARE(controller().Editor().View(0).source, editor::SlotSource::kLearned);
    // The signal view shows the selected key's learned signal and its protocol's.
    keys->setCurrentIndex(keys->model()->index(0, 1));
    SignalView* view = window()->signalView();
    QVERIFY(view->isVisible());
    QVERIFY(!view->data().learned.empty());
    QVERIFY(view->data().coded);
    QVERIFY(!view->data().synthesised.empty());
    // Its timing line has room under the tracks, inside the window.
    QVERIFY(view->data().timing.has_value());
    QVERIFY(view->timingText().startsWith(QStringLiteral("Timing against the protocol")));
    QVERIFY(view->notes().contains(view->timingText()));
    QVERIFY(view->notesRect().height() >= 2 * view->fontMetrics().height());
    QVERIFY(view->mapTo(window(), QPoint(0, view->height())).y() <= window()->height());

    // Move the second key up, then delete it.
    keys->setCurrentIndex(keys->model()->index(1, 1));
    auto* up = Find<QPushButton>(window(), "BitBtn1");
    auto* down = Find<QPushButton>(window(), "BitBtn2");
    auto* del = Find<QPushButton>(window(), "BitBtn3");
    QVERIFY(up->isVisible() && up->isEnabled());
    const std::string second = row(2).protocol;
    QTest::mouseClick(up, Qt::LeftButton);
    QCOMPARE(row(1).protocol, second);
    QCOMPARE(keys->currentIndex().row(), 0);
    QVERIFY(!up->isEnabled());
    QVERIFY(down->isEnabled());
    QTest::mouseClick(del, Qt::LeftButton);
    QVERIFY(row(1).protocol.empty());
    QVERIFY(row(1).state.empty());
    QVERIFY(!del->isEnabled());

    // An own name typed into row 3 and not yet committed goes to row 3 when
    // a slot button is clicked.
    const QModelIndex name = keys->model()->index(2, 2);
    keys->setCurrentIndex(name);
    keys->edit(name);
    auto* line = keys->findChild<QLineEdit*>();
    QVERIFY(line);
    QTest::keyClicks(line, QStringLiteral("Volume up and more"));
    QTest::mouseClick(Find<VtSpButton>(window(), "VtSpBton3"), Qt::LeftButton);
    QTest::mouseClick(Find<VtSpButton>(window(), "VtSpBton1"), Qt::LeftButton);
    QCOMPARE(row(3).customName, std::string("Volume up an"));

    // Leaving learning mode hides the key buttons.
    Find<QAction>(window(), "Remotecontroltools1")->trigger();
    QVERIFY(!up->isVisible());
  }

  void unknownSignalIsLearnedAndProgramRefuses() {
    start({editor::DemoKeyPress(4, 8), Unknown()});
    Find<QAction>(window(), "Learningmode1")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return row(2).state == "Learned"; }, 10000));
    QCOMPARE(row(1).state, std::string("Coded"));
    QCOMPARE(row(2).result, std::string("Successfull"));
    QVERIFY(row(2).protocol.empty());
    QTest::mouseClick(Find<VtSpButton>(window(), "VtSpBton6"), Qt::LeftButton);
    QCOMPARE(running_->shown().back().message, 59);
    QCOMPARE(running_->shown().back().caption, QStringLiteral("Info"));
  }

  void irFilesAndTheOwnDatabase() {
    start({editor::DemoKeyPress(4, 8)});
    Find<QAction>(window(), "Learningmode1")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return row(1).state == "Coded"; }, 10000));
    const std::string learned = row(1).protocol;
    const editor::RemoteInfo info{"TV", "Brand", "Model 7"};

    QTemporaryDir files;
    struct Case {
      const char* name;
      int filter;
    };
    for (const Case c : {Case{"own.txt", 1}, Case{"signals.ir", 4}}) {
      const QString file = files.filePath(QString::fromLatin1(c.name));
      QVERIFY(controller().saveToIrFile(file, info));
      // Another slot opens the file.
      QTest::mouseClick(Find<VtSpButton>(window(), "VtSpBton3"), Qt::LeftButton);
      QVERIFY2(controller().openFromIrFile(file, c.filter), c.name);
      // The values come back; the .ir format names NEC by its family, so its
      // protocol may be the library's other NEC entry.
      const auto values = [](const std::string& p) { return p.substr(p.find(' ')); };
      QVERIFY(!row(1).protocol.empty());
      QCOMPARE(values(row(1).protocol), values(learned));
      // Only the own format carries the brand.
      if (c.filter == 1) QCOMPARE(controller().Editor().View(1).brandLabel, std::string("Brand"));
      QTest::mouseClick(Find<VtSpButton>(window(), "VtSpBton1"), Qt::LeftButton);
    }

    // The own database: added, listed in its view, deleted from the grid's pop-up.
    QVERIFY(controller().addToMyDatabase(info));
    QCOMPARE(running_->shown().back().message, 25);
    Find<QAction>(window(), "Remotecontroltools1")->trigger();
    Find<QAction>(window(), "MyDatabase1")->trigger();
    auto* brands = Find<QListView>(window(), "ListBox1");
    QCOMPARE(brands->model()->rowCount(), 1);
    brands->setCurrentIndex(brands->model()->index(0, 0));
    auto* grid = Find<QTableView>(window(), "tsGrid1");
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("Model 7"));
    QAction* remove = Find<QAction>(window(), "Delete1");
    window()->actions()->applyEnabling();
    QVERIFY(remove->isEnabled());
    running_->answers.push_back(true);
    remove->trigger();
    QCOMPARE(running_->shown().back().message, 57);
    QCOMPARE(grid->model()->rowCount(), 0);
    QCOMPARE(brands->model()->rowCount(), 0);
  }
};

}  // namespace rct::ui::test

QTEST_MAIN(rct::ui::test::LearningTest)
#include "learning_test.moc"
