// Pictures of every mode and dialog, for the README and for review. With
// RCT_SCREENSHOT_DIR set (scripts/screenshots does so, under Xvfb) the PNGs go
// there; otherwise into a temporary folder, and the test checks that each
// picture was drawn (not blank).

#include <QAction>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "support/ui_fixture.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/configure_dialog.h"
#include "ui/dialogs/please_wait.h"
#include "ui/dialogs/remote_info_dialog.h"
#include "ui/dialogs/splash_window.h"
#include "ui/editor_controller.h"
#include "ui/main_window.h"
#include "ui/transfer/progress_window.h"
#include "ui/widgets/vt_sp_button.h"

namespace rct::ui::test {

class ScreenshotsTest : public QObject {
  Q_OBJECT

  QTemporaryDir scratch_;
  QString folder_;
  int saved_ = 0;

  void save(QWidget* w, const QString& name) {
    QTest::qWait(50);
    const QImage image = w->grab().toImage();
    QVERIFY2(!image.isNull(), qPrintable(name));
    // A drawn window has more than one colour.
    const QColor corner = image.pixelColor(image.width() / 2, image.height() / 2);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 7) {
      for (int x = 0; x < image.width() && !varied; x += 7)
        varied = image.pixelColor(x, y) != corner;
    }
    QVERIFY2(varied, qPrintable(name + " is blank"));
    QVERIFY(image.save(QDir(folder_).filePath(name + QStringLiteral(".png"))));
    ++saved_;
  }

 private slots:
  void initTestCase() {
    UsePrivateRuntimeFolders();
    folder_ = qEnvironmentVariable("RCT_SCREENSHOT_DIR");
    if (folder_.isEmpty()) folder_ = scratch_.path();
    QDir().mkpath(folder_);
  }

  void everyModeAndDialog() {
    AppFolder folder;
    QVERIFY(folder.ok());
    {
      SplashWindow splash(app::AppPaths(folder.path()));
      splash.showNow();
      save(&splash, QStringLiteral("splash"));
    }
    auto running = StartProgram(folder);
    QVERIFY(running->started);
    MainWindow* w = running->window();
    QVERIFY(QTest::qWaitFor([&] { return w->progressWindow()->isVisible(); }, 5000));
    QTest::qWait(300);
    save(w->progressWindow(), QStringLiteral("progress-reading"));
    QVERIFY(WaitForSlots(*running));

    // Tools mode with two slots filled.
    auto* brands = Find<QListView>(w, "ListBox1");
    auto* grid = Find<QTableView>(w, "tsGrid1");
    brands->setCurrentIndex(
        brands->model()->index(std::min(2, brands->model()->rowCount() - 1), 0));
    const QPoint at = grid->visualRect(grid->model()->index(0, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    auto* code = Find<QLineEdit>(w, "Edit3");
    QTest::mouseClick(code, Qt::LeftButton);
    QTest::keyClicks(code, QString::number(running->program->context().CodeList().front()));
    auto* unknown = Find<QLineEdit>(w, "Edit4");
    QTest::mouseClick(unknown, Qt::LeftButton);
    QTest::keyClicks(unknown, QStringLiteral("4711"));
    QTest::mouseClick(Find<VtSpButton>(w, "VtSpBton1"), Qt::LeftButton);
    save(w, QStringLiteral("mode-tools"));

    // Program: the progress window at its end, over the main window.
    QTest::mouseClick(Find<VtSpButton>(w, "VtSpBton6"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor(
        [&] { return w->progressWindow()->state() == ProgressWindow::State::kFinished; }, 30000));
    save(w->progressWindow(), QStringLiteral("progress-written"));
    w->stopProgress();

    Find<QAction>(w, "Remotecontrolcatalogue1")->trigger();
    brands->setCurrentIndex(brands->model()->index(0, 0));
    save(w, QStringLiteral("mode-catalogue"));

    Find<QAction>(w, "Learningmode1")->trigger();
    // The simulated remote learns its demo key presses into rows 1, 2, ...
    QVERIFY(QTest::qWaitFor(
        [&] { return running->controller()->Editor().KeyRows().at(1).state == "Coded"; }, 10000));
    auto* keys = Find<QTableView>(w, "tsGrid3");
    QTest::mouseClick(Find<VtSpButton>(w, "VtSpBton1"), Qt::LeftButton);
    keys->setCurrentIndex(keys->model()->index(0, 1));
    QTest::qWait(200);
    save(w, QStringLiteral("mode-learning"));
    Find<QAction>(w, "Remotecontroltools1")->trigger();

    {
      ConfigureDialog dialog(running->program->context().Settings(),
                             *running->program->translator(), w);
      dialog.show();
      save(&dialog, QStringLiteral("dialog-configuration"));
    }
    {
      AboutDialog dialog(running->program->context().Settings(), *running->program->translator(),
                         w);
      dialog.show();
      save(&dialog, QStringLiteral("dialog-about"));
    }
    {
      RemoteInfoDialog dialog(*running->program->translator(), "CP1252", w);
      dialog.setDeviceTypes({QStringLiteral("TV"), QStringLiteral("DVD")});
      dialog.selectDeviceType(QStringLiteral("TV"));
      dialog.setBrand(QStringLiteral("Brand"));
      dialog.setModel(QStringLiteral("Model 1"));
      dialog.show();
      save(&dialog, QStringLiteral("dialog-remote-information"));
    }
    {
      PleaseWait wait(w, running->program->notices().message(15));
      save(wait.window(), QStringLiteral("dialog-please-wait"));
    }
    running.reset();
    {
      // A remote this user may not open: the transfer window says what to do.
      DesktopOptions options;
      options.device.simulatedAccessible = false;
      auto locked = StartProgram(folder, options);
      QVERIFY(locked->started);
      ProgressWindow* progress = locked->window()->progressWindow();
      QVERIFY(QTest::qWaitFor([&] { return progress->isVisible(); }, 5000));
      QTest::qWait(300);
      save(progress, QStringLiteral("progress-permission"));
    }
    QVERIFY(saved_ >= 11);
  }
};

}  // namespace rct::ui::test

QTEST_MAIN(rct::ui::test::ScreenshotsTest)
#include "screenshots_test.moc"
