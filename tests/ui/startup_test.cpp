// Start-up of the desktop program: a second instance is refused with message
// 58 (caption "Error") before any data file is read; a damaged data file
// says which file and what to do, with the splash gone, and offers to fetch
// the data again from the update server; the language change translates the
// open main window.

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "app/settings.h"
#include "support/ui_fixture.h"
#include "ui/dialogs/splash_window.h"
#include "ui/editor_controller.h"
#include "ui/main_window.h"
#include "ui/online/update_window.h"
#include "ui/translation/form_translator.h"
#include "update_server.h"

namespace rct::ui::test {

namespace {

// What the program writes to stderr while `run` runs.
template <class Run>
QByteArray CaptureStderr(Run run) {
  QTemporaryFile file;
  if (!file.open()) return {};
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(file.handle(), 2);
  run();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  QFile read(file.fileName());
  return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
}

void Damage(const AppFolder& folder, const std::string& file) {
  std::ofstream(folder.data() / file, std::ios::binary | std::ios::trunc)
      << "not a compressed container";
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { UsePrivateRuntimeFolders(); }

  void secondInstanceIsRefused() {
    AppFolder folder;
    QVERIFY(folder.ok());
    auto first = StartProgram(folder);
    QVERIFY(first->started);
    QVERIFY(first->window()->isVisible());

    auto second = StartProgram(folder);
    QVERIFY(!second->started);
    QCOMPARE(second->program->window(), nullptr);
    QCOMPARE(second->shown().size(), std::size_t{1});
    QCOMPARE(second->shown().front().caption, QStringLiteral("Error"));
    QCOMPARE(second->shown().front().text, second->program->notices().message(58));
    // The first keeps running.
    QVERIFY(WaitForSlots(*first));
  }

  void damagedDataFileSaysWhichAndWhatToDo_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<int>("language");
    QTest::newRow("remote.db damaged") << "remote.db"
                                       << "remote.db:1" << false << 1;
    QTest::newRow("Catalogue.dat missing, German") << "Catalogue.dat"
                                                   << "Catalogue.dat:1" << true << 2;
    QTest::newRow("sys02.lib damaged, Chinese") << "sys02.lib"
                                                << "sys02.lib" << false << 3;
  }

  void damagedDataFileSaysWhichAndWhatToDo() {
    QFETCH(QString, file);
    QFETCH(QString, code);
    QFETCH(bool, missing);
    QFETCH(int, language);
    AppFolder folder;
    QVERIFY(folder.ok());
    QVERIFY(!app::Settings(app::AppPaths(folder.path())).WriteInteger("Config", "lang", language));
    if (missing) {
      std::filesystem::remove(folder.data() / file.toStdString());
    } else {
      Damage(folder, file.toStdString());
    }
    // With the splash, as the program starts: nothing may cover the box.
    auto program = std::make_unique<DesktopProgram>(app::AppPaths(folder.path()));
    DesktopOptions options;
    options.autoUpdate = false;
    bool splashGone = false;
    options.prepareNotices = [&](Notices& notices) {
      notices.setHandler([&](const ShownNotice&) {
        splashGone = true;
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (qobject_cast<SplashWindow*>(w) != nullptr && w->isVisible()) splashGone = false;
        }
        return false;  // no, do not fetch the data now
      });
    };
    bool started = true;
    const QByteArray err = CaptureStderr([&] { started = program->start(options); });
    QVERIFY(!started);
    QCOMPARE(program->window(), nullptr);
    QVERIFY(splashGone);
    const auto& shown = program->notices().shown();
    QCOMPARE(shown.size(), std::size_t{1});
    const ShownNotice& box = shown.front();
    QCOMPARE(box.caption, QStringLiteral("File Error"));
    QCOMPARE(box.kind, editor::NoticeKind::kQuestion);
    // Which file (its whole path), that it is damaged and what to do, in the
    // user's language, with the file's name and the loader's code.
    const QString path = QString::fromStdString((folder.data() / file.toStdString()).string());
    QVERIFY2(box.text.contains(path), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("(") + code + QStringLiteral(")")),
             qPrintable(box.text));
    const QString damaged = program->notices().message(70);
    QVERIFY(box.text.startsWith(damaged.left(damaged.indexOf(QStringLiteral("%s")))));
    QVERIFY(box.text.endsWith(program->notices().message(71)));
    QVERIFY(!box.text.contains(QStringLiteral("Error founded")));
    // The same text on stderr, as one line.
    const QByteArray line = err.trimmed();
    QVERIFY2(line.contains(code.toUtf8()) && line.contains("File Error"), err.constData());
    QCOMPARE(line.count('\n'), 0);
  }

  void damagedDataFileIsFetchedAgainOnYes() {
    AppFolder folder;
    QVERIFY(folder.ok());
    // The reference server publishes good data files of the same date the
    // settings record for the installed ones: the damaged file is fetched
    // all the same.
    QTemporaryDir published;
    updateserver::ServerOptions serverOptions;
    serverOptions.folder = published.path().toStdString();
    serverOptions.port = 0;
    updateserver::UpdateServer server(serverOptions);
    std::string error;
    QVERIFY2(server.Start(error), error.c_str());
    QByteArray manifest = "[Publish]\r\nremoteCount=1234\r\nsoftid=16\r\n[Files]\r\n";
    const app::Settings settings(app::AppPaths(folder.path()));
    for (const char* name : {"sys02.lib", "keysData.rif", "remote.db"}) {
      QVERIFY(QFile::copy(QString::fromStdString((folder.data() / name).string()),
                          published.filePath(QLatin1String(name))));
      manifest += QByteArray(name) + "=2030-01-01\r\n";
      QVERIFY(!settings.WriteString("updateinfo", name, "2030-01-01"));
    }
    {
      QFile f(published.filePath(QStringLiteral("publish.ini")));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(manifest);
    }
    QVERIFY(!settings.WriteString("Server", "address", server.Address()));
    Damage(folder, "remote.db");

    // The update window closes by its button once the update has ended.
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* update = qobject_cast<UpdateWindow*>(QApplication::activeModalWidget());
      if (update != nullptr && update->view().phase == online::DataUpdatePhase::kFinished)
        update->reject();
    });
    closer.start();
    auto running = StartProgram(folder);  // answers Yes
    server.Stop();
    QVERIFY(running->started);
    QCOMPARE(running->shown().size(), std::size_t{1});
    QVERIFY(WaitForSlots(*running));
    QVERIFY(!running->program->context().Catalogue().models.empty());
  }

  void languageChangeTranslatesTheWindow() {
    AppFolder folder;
    auto running = StartProgram(folder);
    QVERIFY(WaitForSlots(*running));
    MainWindow* w = running->window();
    Translator* translator = running->program->translator();
    QVERIFY(translator);
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("Remote control tools")));
    translator->setLanguage(2);
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("Fernbedienungs-Werkzeuge")));
    QCOMPARE(w->windowTitle().startsWith(running->program->notices().message(7)), true);
    translator->setLanguage(3);
    QVERIFY(w->windowTitle().startsWith(running->program->notices().message(7)));
    QVERIFY(!w->windowTitle().startsWith(QStringLiteral("Fernbedienungs")));
    QVERIFY(!w->windowTitle().startsWith(QStringLiteral("Remote control")));
  }
};

}  // namespace rct::ui::test

QTEST_MAIN(rct::ui::test::StartupTest)
#include "startup_test.moc"
