// Pictures of every mode and dialog, for the README and for review. With
// RCT_SCREENSHOT_DIR set (scripts/screenshots does so, under Xvfb) the PNGs go
// there; otherwise into a temporary folder, and the test checks that each
// picture was drawn (not blank).

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <random>
#include <string>

#include "app/settings.h"
#include "support/ui_fixture.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/configure_dialog.h"
#include "ui/dialogs/import_dialog.h"
#include "ui/dialogs/please_wait.h"
#include "ui/dialogs/remote_info_dialog.h"
#include "ui/dialogs/splash_window.h"
#include "ui/editor_controller.h"
#include "ui/keys/edit_menu.h"
#include "ui/learning/signal_view.h"
#include "ui/main_window.h"
#include "ui/online/message_window.h"
#include "ui/online/update_window.h"
#include "ui/transfer/progress_window.h"
#include "ui/translation/form_translator.h"
#include "ui/widgets/vt_sp_button.h"
#include "update_server.h"
#include "waveform/distortion.h"

namespace rct::ui::test {

namespace {

void Write(const QString& file, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(file).path());
  QFile f(file);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// What the remote learns in the pictures: a key press of the demo remote as
// a real receiver delivers it (marks late and long, the sender's clock a
// little fast, sampled at 50 us), a clean one, and a signal no protocol
// describes.
std::vector<device::SimulatedSignal> LearnScript() {
  std::mt19937 random(7);
  waveform::Distortion receiver;
  receiver.markExcess = 110;
  receiver.clockRatio = 1.02;
  receiver.step = 50;
  receiver.jitter = 15;
  device::SimulatedSignal distorted = editor::DemoKeyPress(4, 8);
  distorted.durationsTenthsUs = waveform::Distort(distorted.durationsTenthsUs, receiver, random);
  device::SimulatedSignal unknown;
  unknown.carrierHz = 36000;
  for (const int us : {3100, -1100, 530, -2470, 1510, -720, 890, -3300, 530, -1100, 1510})
    unknown.durationsTenthsUs.push_back(us * 10);
  return {distorted, editor::DemoKeyPress(4, 9), unknown};
}

}  // namespace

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

 private Q_SLOTS:
  void initTestCase() {
    UsePrivateRuntimeFolders();
    folder_ = qEnvironmentVariable("RCT_SCREENSHOT_DIR");
    if (folder_.isEmpty()) folder_ = scratch_.path();
    QDir().mkpath(folder_);
  }

  void everyModeAndDialog() {
    AppFolder folder;
    QVERIFY(folder.ok());
    // RCT_SCREENSHOT_LANGUAGE=n: the pictures in language n (1-based), for
    // a translator's review.
    if (const int language = qEnvironmentVariableIntValue("RCT_SCREENSHOT_LANGUAGE"); language > 0)
      QVERIFY(
          !app::Settings(app::AppPaths(folder.path())).WriteInteger("Config", "lang", language));
    {
      SplashWindow splash(app::AppPaths(folder.path()));
      splash.showNow();
      save(&splash, QStringLiteral("splash"));
    }
    DesktopOptions learning;
    learning.device.learnScript = LearnScript();
    auto running = StartProgram(folder, learning);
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
    // The simulated remote learns its key presses into rows 1, 2, 3.
    QVERIFY(QTest::qWaitFor(
        [&] { return running->controller()->Editor().KeyRows().at(2).state == "Learned"; }, 10000));
    auto* keys = Find<QTableView>(w, "tsGrid3");
    QTest::mouseClick(Find<VtSpButton>(w, "VtSpBton1"), Qt::LeftButton);
    keys->setCurrentIndex(keys->model()->index(0, 1));
    QTest::qWait(200);
    save(w, QStringLiteral("mode-learning"));
    // The signal no protocol decodes: why not, and what it measures.
    keys->setCurrentIndex(keys->model()->index(2, 1));
    QTest::qWait(200);
    save(w, QStringLiteral("mode-learning-unknown"));
    // Learning waits for the next key, and says which.
    keys->setCurrentIndex(keys->model()->index(3, 1));
    QTest::qWait(200);
    QVERIFY(w->learningTarget()->isVisible());
    save(w, QStringLiteral("mode-learning-waiting"));
    // A key deleted (after the question) and the Edit menu that undoes it.
    keys->setCurrentIndex(keys->model()->index(1, 1));
    keys->setFocus();
    QTest::keyClick(keys, Qt::Key_Delete);
    QVERIFY(running->controller()->Editor().KeyRows().at(1).state.empty());
    w->editMenu()->applyEnabling();
    QMenu* edit = w->editMenu()->menu();
    edit->popup(w->mapToGlobal(QPoint(40, 20)));
    QVERIFY(QTest::qWaitFor([&] { return edit->isVisible(); }, 2000));
    save(edit, QStringLiteral("menu-edit-undo"));
    edit->hide();
    w->editMenu()->undo->trigger();
    QVERIFY(!running->controller()->Editor().KeyRows().at(1).state.empty());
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
    {
      // File › Import IR files: the report of a small folder with a good, a
      // damaged and a duplicate file.
      QTemporaryDir files;
      const QByteArray good =
          "Filetype: IR signals file\nVersion: 1\n#\nname: Power\ntype: parsed\n"
          "protocol: NEC\naddress: 04 00 00 00\ncommand: 08 00 00 00\n#\nname: Mute\n"
          "type: parsed\nprotocol: NEC\naddress: 04 00 00 00\ncommand: 09 00 00 00\n";
      Write(files.filePath("TV/Acme/Acme_T100.ir"), good);
      Write(files.filePath("TV/Acme/T100 copy.ir"), good);
      Write(files.filePath("TV/Acme/broken.ir"),
            "Filetype: IR signals file\nVersion: 1\n#\nname: Power\ntype: parsed\n"
            "protocol: NEC\naddress: 04 00\n");
      editor::IrImporter importer(running->controller()->Context());
      const std::optional<editor::ImportScan> scan =
          ScanWithProgress(importer, *running->program->translator(), files.path(), w);
      QVERIFY(scan.has_value());
      ImportReportDialog report(*scan, *running->program->translator(), w, files.path());
      report.show();
      save(&report, QStringLiteral("dialog-import-report"));
    }
    {
      // The data update against the reference server on 127.0.0.1, at its end.
      QTemporaryDir published;
      updateserver::ServerOptions serverOptions;
      serverOptions.folder = published.path().toStdString();
      serverOptions.port = 0;
      updateserver::UpdateServer server(serverOptions);
      std::string error;
      QVERIFY2(server.Start(error), error.c_str());
      QByteArray manifest = "[Publish]\r\nremoteCount=1234\r\nsoftid=16\r\n[Files]\r\n";
      for (const char* name : {"sys02.lib", "keysData.rif", "remote.db"}) {
        QVERIFY(QFile::copy(QString::fromStdString((folder.data() / name).string()),
                            published.filePath(QLatin1String(name))));
        manifest += QByteArray(name) + "=2031-01-01\r\n";
      }
      Write(published.filePath("publish.ini"), manifest);
      running->program->context().Settings().WriteString("Server", "address", server.Address());
      UpdateWindow update(running->program->context().Paths(), *running->program->translator(), w);
      QSignalSpy finished(&update, &UpdateWindow::updateFinished);
      update.show();
      QVERIFY(finished.wait(20000));
      save(&update, QStringLiteral("dialog-update"));
      update.hide();
      server.Stop();
    }
    {
      // Messages › the update server's last message in the program's language,
      // as the update check saved it (UTF-16).
      const QString text = QStringLiteral(
          "New in the data: 120 remotes of 14 brands, among them the TV sets of 2031.\r\n"
          "Update from the Update menu.\r\n");
      QByteArray utf16("\xFF\xFE", 2);
      for (const QChar c : text) {
        utf16.append(static_cast<char>(c.unicode() & 0xFF));
        utf16.append(static_cast<char>(c.unicode() >> 8));
      }
      Write(QString::fromStdString(
                (folder.data() /
                 ("message_" + std::to_string(running->program->translator()->language()) + ".txt"))
                    .string()),
            utf16);
      MessageWindow messages(running->program->context().Paths(), *running->program->translator(),
                             w);
      messages.show();
      QVERIFY(messages.text().startsWith(QStringLiteral("New in the data")));
      save(&messages, QStringLiteral("dialog-messages"));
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
    QVERIFY(saved_ >= 15);
  }

  void damagedDataAtStart() {
    // The box a user sees when a data file is damaged: which file, what to do.
    AppFolder folder;
    QVERIFY(folder.ok());
    if (const int language = qEnvironmentVariableIntValue("RCT_SCREENSHOT_LANGUAGE"); language > 0)
      QVERIFY(
          !app::Settings(app::AppPaths(folder.path())).WriteInteger("Config", "lang", language));
    std::ofstream(folder.data() / "remote.db", std::ios::binary | std::ios::trunc) << "damaged";
    DesktopProgram program{app::AppPaths(folder.path())};
    DesktopOptions options;
    options.autoUpdate = false;
    bool grabbed = false;
    QTimer answer;
    answer.setInterval(100);
    connect(&answer, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || grabbed) return;
      grabbed = true;
      save(box, QStringLiteral("dialog-damaged-data"));
      box->button(QMessageBox::No)->click();
    });
    answer.start();
    QVERIFY(!program.start(options));
    QVERIFY(grabbed);
  }

  void threeModesResizedInGerman() {
    // The three modes at 1280 x 800 in German: the lists, the key grid and
    // the signal view take the room; nothing is cut or overlaps.
    AppFolder folder;
    QVERIFY(folder.ok());
    QVERIFY(!app::Settings(app::AppPaths(folder.path())).WriteInteger("Config", "lang", 2));
    auto running = StartProgram(folder);
    QVERIFY(running->started);
    QVERIFY(WaitForSlots(*running));
    MainWindow* w = running->window();
    w->resize(1280, 800);
    QTest::qWait(100);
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
    QTest::mouseClick(Find<VtSpButton>(w, "VtSpBton1"), Qt::LeftButton);
    QCOMPARE(w->size(), QSize(1280, 800));
    save(w, QStringLiteral("resized-de-tools"));
    Find<QAction>(w, "Remotecontrolcatalogue1")->trigger();
    brands->setCurrentIndex(brands->model()->index(0, 0));
    save(w, QStringLiteral("resized-de-catalogue"));
    Find<QAction>(w, "Learningmode1")->trigger();
    auto* keys = Find<QTableView>(w, "tsGrid3");
    keys->setCurrentIndex(keys->model()->index(0, 1));
    QTest::qWait(200);
    // The pointer over the protocol's leader: the read-out of its duration.
    SignalView* view = w->signalView();
    view->setView(0, view->viewSpanUs() / 3);
    QTest::mouseMove(
        view, QPointF(view->xOfTime(view->viewSpanUs() / 20), view->synthTrackRect().center().y())
                  .toPoint());
    save(w, QStringLiteral("resized-de-learning"));
  }
};

}  // namespace rct::ui::test

QTEST_MAIN(rct::ui::test::ScreenshotsTest)
#include "screenshots_test.moc"
