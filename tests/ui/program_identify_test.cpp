// Program and Identify through the progress window against the simulated
// remote: the write reaches its finished state and leaves learned.dat and a
// history entry the History menu lists; Identify (and a later run of the
// program) reads the same slots back; the history restores them.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "support/ui_fixture.h"
#include "ui/actions.h"
#include "ui/editor_controller.h"
#include "ui/main_window.h"
#include "ui/notices.h"
#include "ui/transfer/progress_window.h"
#include "ui/translation/form_translator.h"
#include "ui/widgets/vt_sp_button.h"

namespace rct::ui::test {

class ProgramIdentifyTest : public QObject {
  Q_OBJECT

  struct SlotTexts {
    QString code, brand, model;
    bool operator==(const SlotTexts&) const = default;
  };

  // What a read brings back: catalogue slots whole; a code-number slot its code
  // (its brand label "Code n" is not stored in the remote).
  static void ExpectSame(MainWindow* w, const std::vector<SlotTexts>& programmed) {
    for (int s = 0; s < 2; ++s) QCOMPARE(Texts(w, s), programmed[static_cast<std::size_t>(s)]);
    QCOMPARE(Texts(w, 2).code, programmed[2].code);
  }

  static SlotTexts Texts(MainWindow* w, int slot) {
    static const char* codes[] = {"Edit1", "Edit2", "Edit3", "Edit4"};
    static const char* brands[] = {"Label7", "Label4", "Label9", "Label12"};
    static const char* models[] = {"Label8", "Label5", "Label10", "Label13"};
    return {Find<QLineEdit>(w, codes[slot])->text(), Find<QLabel>(w, brands[slot])->text(),
            Find<QLabel>(w, models[slot])->text()};
  }

  // Fills slot `slot` with model row `row` of the first brand by double-click.
  static void FillFromCatalogue(MainWindow* w, int slot, int row) {
    static const char* buttons[] = {"VtSpBton1", "VtSpBton3", "VtSpBton4", "VtSpBton5"};
    QTest::mouseClick(Find<VtSpButton>(w, buttons[slot]), Qt::LeftButton);
    auto* brands = Find<QListView>(w, "ListBox1");
    brands->setCurrentIndex(brands->model()->index(0, 0));
    auto* grid = Find<QTableView>(w, "tsGrid1");
    const QModelIndex index = grid->model()->index(row % grid->model()->rowCount(), 1);
    grid->scrollTo(index);
    const QPoint at = grid->visualRect(index).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
  }

 private Q_SLOTS:
  void initTestCase() { UsePrivateRuntimeFolders(); }

  void programThenIdentifyGivesTheSameSlots() {
    AppFolder folder;
    QVERIFY(folder.ok());
    std::vector<SlotTexts> programmed;
    {
      auto running = StartProgram(folder);
      QVERIFY(running->started);
      QVERIFY(WaitForSlots(*running));
      MainWindow* w = running->window();
      FillFromCatalogue(w, 0, 0);
      FillFromCatalogue(w, 1, 1);
      auto* code = Find<QLineEdit>(w, "Edit3");
      QTest::mouseClick(code, Qt::LeftButton);
      QTest::keyClicks(code, QString::number(running->program->context().CodeList().back()));
      for (int s = 0; s < 4; ++s) programmed.push_back(Texts(w, s));
      QVERIFY(!programmed[0].code.isEmpty());
      QVERIFY(!programmed[2].brand.isEmpty());

      QTest::mouseClick(Find<VtSpButton>(w, "VtSpBton6"), Qt::LeftButton);
      ProgressWindow* progress = w->progressWindow();
      QVERIFY(progress->isVisible());
      QVERIFY(progress->writeDirection());
      QCOMPARE(progress->size(), QSize(474, 233));
      QCOMPARE(Find<QLabel>(w, "Label1")->text(), running->program->notices().message(4));
      QVERIFY(QTest::qWaitFor([&] { return progress->state() == ProgressWindow::State::kFinished; },
                              30000));
      // The write's end: the window stays with its finished text, both bars full.
      QVERIFY(progress->isVisible());
      QCOMPARE(Find<QLabel>(progress, "Label4")->text(), running->program->notices().message(41));
      auto* barB = Find<QProgressBar>(progress, "ProgressBar2");
      QCOMPARE(barB->value(), barB->maximum());
      QVERIFY(std::filesystem::exists(folder.data() / "learned.dat"));
      QVERIFY(std::filesystem::exists(folder.data() / "History.dat"));
      QMenu* history = w->actions()->historyMenu();
      QCOMPARE(history->actions().size(), 1);
      QVERIFY(history->actions().front()->text() != QStringLiteral("None"));
      // While the progress window is shown, the history entries are disabled.
      QVERIFY(!history->actions().front()->isEnabled());

      // A click into the brand list closes the progress window.
      auto* brands = Find<QListView>(w, "ListBox1");
      QTest::mouseClick(brands->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
      QVERIFY(!progress->isVisible());
      QVERIFY(history->actions().front()->isEnabled());

      // Empty the slots, then read them back with Identify.
      auto* test = Find<QLineEdit>(w, "Edit4");
      QTest::mouseClick(test, Qt::LeftButton);
      QTest::keyClicks(test, QStringLiteral("TEST"));
      QCOMPARE(Texts(w, 0).code, QStringLiteral("TEST"));
      QTest::mouseClick(Find<VtSpButton>(w, "VtSpBton2"), Qt::LeftButton);
      QVERIFY(progress->isVisible());
      QVERIFY(!progress->writeDirection());
      QVERIFY(QTest::qWaitFor([&] { return !progress->isVisible(); }, 30000));
      ExpectSame(w, programmed);

      // The history brings the programmed slots back too.
      QTest::keyClicks(test, QStringLiteral("TEST"));
      w->actions()->applyEnabling();
      history->actions().front()->trigger();
      ExpectSame(w, programmed);
    }
    // A later run reads the same slots at start-up.
    auto again = StartProgram(folder);
    QVERIFY(again->started);
    QVERIFY(WaitForSlots(*again));
    ExpectSame(again->window(), programmed);
    QCOMPARE(again->window()->actions()->historyMenu()->actions().size(), 1);
  }

  void progressWindowWaitsFollowsAndExplains() {
    AppFolder folder;
    DesktopOptions options;
    options.device.simulatedAccessible = false;
    auto running = StartProgram(folder, options);
    QVERIFY(running->started);
    MainWindow* w = running->window();
    ProgressWindow* progress = w->progressWindow();
    // The first show reads the remote: the window waits for it, responsive,
    // and says how to give this user access.
    QVERIFY(QTest::qWaitFor([&] { return progress->isVisible(); }, 5000));
    QTest::qWait(400);
    QCOMPARE(progress->state(), ProgressWindow::State::kWaitingForRemote);
    QVERIFY(Find<QLabel>(progress, "Label4")->text().contains(QStringLiteral("udev")));
    QCOMPARE(running->controller()->Editor().SlotsInUse(), 0);
    QVERIFY(!Find<QLineEdit>(w, "Edit1")->isEnabled());
    // It stays below the type filter when the main window moves.
    const QPoint before = progress->pos();
    w->move(w->pos() + QPoint(40, 30));
    QTRY_COMPARE(progress->pos(), before + QPoint(40, 30));
    // Closing it ends the wait; no transfer ran.
    Find<QPushButton>(progress, "btnClose")->click();
    QVERIFY(!progress->isVisible());
    QCOMPARE(running->controller()->Editor().SlotsInUse(), 0);
  }

  void statusAndTitleLinesFollowTheWriteAndTheLanguage() {
    AppFolder folder;
    auto running = StartProgram(folder);
    QVERIFY(WaitForSlots(*running));
    MainWindow* w = running->window();
    Translator& translator = *running->program->translator();
    const Notices& n = running->program->notices();
    auto* title = Find<QLabel>(w, "Label1");
    auto* hint = Find<QLabel>(w, "Label2");
    FillFromCatalogue(w, 0, 0);
    // The brand list, entered, gives its hint; a new language starts the
    // lines afresh: the slot's name and the first hint.
    running->controller()->panelEntered(editor::PanelPart::kBrandList);
    QCOMPARE(hint->text(), n.message(52));
    translator.setLanguage(2);
    QCOMPARE(title->text(), QStringLiteral("TV"));
    QCOMPARE(hint->text(), n.message(0));
    QVERIFY(n.message(0).startsWith(QStringLiteral("Wählen")));

    // The status line rests at the new language's text while a write runs and
    // says the write is done once it is.
    ProgressWindow* progress = w->progressWindow();
    auto* status = Find<QLabel>(progress, "Label3");
    QTest::mouseClick(Find<VtSpButton>(w, "VtSpBton6"), Qt::LeftButton);
    QVERIFY(progress->isVisible());
    QCOMPARE(status->text(), QStringLiteral("Synchronisieren"));
    QVERIFY(QTest::qWaitFor([&] { return progress->state() == ProgressWindow::State::kFinished; },
                            30000));
    QCOMPARE(status->text(), QStringLiteral("Übertragung abgeschlossen"));
    QCOMPARE(progress->finishedStatus(), status->text());
    // Another language while the finished window is shown: its texts, and the
    // lines of a write.
    translator.setLanguage(1);
    QCOMPARE(status->text(), QStringLiteral("Transfer complete"));
    QCOMPARE(title->text(), n.message(4));
    QCOMPARE(hint->text(), n.message(2));
    w->stopProgress();
    QTest::mouseClick(Find<VtSpButton>(w, "VtSpBton6"), Qt::LeftButton);
    QCOMPARE(status->text(), QStringLiteral("Synchronising"));
    QVERIFY(QTest::qWaitFor([&] { return progress->state() == ProgressWindow::State::kFinished; },
                            30000));
    w->stopProgress();
  }

  void programWithoutCodesSaysWhy() {
    AppFolder folder;
    auto running = StartProgram(folder);
    QVERIFY(WaitForSlots(*running));
    QTest::mouseClick(Find<VtSpButton>(running->window(), "VtSpBton6"), Qt::LeftButton);
    QVERIFY(!running->window()->progressWindow()->isVisible());
    QVERIFY(!running->shown().empty());
    QCOMPARE(running->shown().back().message, 14);
  }
};

}  // namespace rct::ui::test

QTEST_MAIN(rct::ui::test::ProgramIdentifyTest)
#include "program_identify_test.moc"
