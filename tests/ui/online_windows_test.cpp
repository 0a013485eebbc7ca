// The data-update window, the update offer and the messages window against
// the reference update server on 127.0.0.1.
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <fstream>
#include <memory>
#include <string>

#include "lang_fixture.h"
#include "online/data_update.h"
#include "ui/online/message_window.h"
#include "ui/online/update_offer.h"
#include "ui/online/update_window.h"
#include "update_server.h"

using rct::online::DataUpdateOutcome;
using namespace rct::ui;

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// The reference server over a publishing folder of its own.
struct Server {
  QTemporaryDir folder;
  std::unique_ptr<rct::updateserver::UpdateServer> server;

  explicit Server(int slowChunkMs = 0) {
    rct::updateserver::ServerOptions options;
    options.folder = folder.path().toStdString();
    options.port = 0;
    options.slowChunkMs = slowChunkMs;
    server = std::make_unique<rct::updateserver::UpdateServer>(options);
    std::string error;
    if (!server->Start(error)) qFatal("update server: %s", error.c_str());
  }
  ~Server() { server->Stop(); }
  QString file(const QString& name) const { return folder.path() + QLatin1Char('/') + name; }
  // Publishes the program's own data files with the given date.
  void publishDataFiles(const char* date) {
    QByteArray manifest = "[Publish]\r\nremoteCount=1234\r\nsoftid=16\r\n[Files]\r\n";
    for (const char* name : {"sys02.lib", "keysData.rif", "remote.db"}) {
      QFile::remove(file(QLatin1String(name)));
      QVERIFY(QFile::copy(QStringLiteral(RCT_APP_DIR "/data/") + QLatin1String(name),
                          file(QLatin1String(name))));
      manifest += QByteArray(name) + "=" + date + "\r\n";
    }
    Write(file(QStringLiteral("publish.ini")), manifest);
  }
  std::string address() const { return server->Address(); }
};

struct Home : LangFolder {
  explicit Home(const Server& server) {
    settings.WriteString("Server", "address", server.address());
  }
};

// Runs an update window until it reports its end.
DataUpdateOutcome RunToEnd(UpdateWindow& window) {
  QSignalSpy finished(&window, &UpdateWindow::updateFinished);
  window.show();
  if (!finished.wait(20000)) return DataUpdateOutcome::kNone;
  return finished.at(0).at(0).value<DataUpdateOutcome>();
}

template <typename T>
T* Child(QWidget& parent, const char* name) {
  T* w = parent.findChild<T*>(QString::fromLatin1(name));
  if (w == nullptr) qFatal("no widget %s", name);
  return w;
}

}  // namespace

class OnlineWindowsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { qRegisterMetaType<DataUpdateOutcome>(); }

  void updateInstallsTheFilesAndFinishesWithStatus32() {
    Server server;
    server.publishDataFiles("2031-01-01");
    Home home(server);
    UpdateWindow window(home.paths, *home.translator);
    QCOMPARE(Child<QLabel>(window, "Label1")->text(), QStringLiteral("Please wait..."));
    QVERIFY(!window.started());
    QCOMPARE(RunToEnd(window), DataUpdateOutcome::kInstalled);

    QCOMPARE(Child<QLabel>(window, "Label1")->text(), home.translator->message(32));
    QCOMPARE(Child<QPushButton>(window, "BitBtn1")->text(), home.translator->message(43));
    QVERIFY(Child<QLabel>(window, "labTips")->text().contains(QStringLiteral("1234")));
    QVERIFY(Child<QProgressBar>(window, "Gauge_process")->isVisibleTo(&window));
    for (const char* name : {"sys02.lib", "keysData.rif", "remote.db"}) {
      QCOMPARE(ReadAll(home.file(QStringLiteral("Data/") + QLatin1String(name))),
               ReadAll(server.file(QLatin1String(name))));
      QCOMPARE(home.settings.UpdateDate(name), std::string("2031-01-01"));
    }
    // The button closes the finished window.
    Child<QPushButton>(window, "BitBtn1")->click();
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));

    // A second run finds everything current.
    UpdateWindow again(home.paths, *home.translator);
    QCOMPARE(RunToEnd(again), DataUpdateOutcome::kUpToDate);
    QCOMPARE(Child<QLabel>(again, "Label1")->text(), home.translator->message(29));
    QCOMPARE(Child<QPushButton>(again, "BitBtn1")->text(), home.translator->message(42));
  }

  void updateWithTheServerDownSaysItCouldNotBeReached() {
    Server server;
    Home home(server);
    server.server->Stop();  // nothing answers at its address any more
    for (int language : {1, 2, 3}) {
      home.translator->setLanguage(language);
      UpdateWindow window(home.paths, *home.translator);
      QCOMPARE(RunToEnd(window), DataUpdateOutcome::kUnreachable);
      const QString status = Child<QLabel>(window, "Label1")->text();
      QVERIFY2(status != home.translator->message(29), qPrintable(status));
      QCOMPARE(status, home.translator->windowText("frmUpdate", "UnreachableText", QString()));
      QCOMPARE(Child<QPushButton>(window, "BitBtn1")->text(), home.translator->message(42));
    }
  }

  void abortDuringADownloadInstallsNothing() {
    Server server(/*slowChunkMs=*/150);
    // 256 KiB at 16 KiB per 150 ms: more than two seconds of download.
    Write(server.file(QStringLiteral("Catalogue.dat")), QByteArray(256 * 1024, 'x'));
    Write(server.file(QStringLiteral("publish.ini")),
          "[Publish]\r\nremoteCount=99\r\nsoftid=16\r\n[Files]\r\nCatalogue.dat=2031-02-02\r\n");
    Home home(server);
    home.translator->setLanguage(2);
    UpdateWindow window(home.paths, *home.translator);
    QCOMPARE(Child<QPushButton>(window, "BitBtn1")->text(), QStringLiteral("&Abbrechen"));
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(Child<QLabel>(window, "Label1")->text(), home.translator->message(28),
                              10000);
    QTRY_VERIFY_WITH_TIMEOUT(window.view().phase == rct::online::DataUpdatePhase::kFiles, 10000);
    Child<QPushButton>(window, "BitBtn1")->click();
    QVERIFY(!window.isVisible());
    QCOMPARE(window.view().outcome, DataUpdateOutcome::kAborted);
    QTest::qWait(300);
    QVERIFY(!QFile::exists(home.file(QStringLiteral("Data/Catalogue.dat"))));
    QCOMPARE(home.settings.UpdateDate("Catalogue.dat"), std::string());
  }

  void programUpdateClosesWithOkOnlyAfterTheInstallerVerified() {
    for (const bool signedByPublisher : {true, false}) {
      Server server;
      QTemporaryDir keys;
      std::string error;
      const std::string publicKey = rct::updateserver::WriteNewKey(
          (keys.path() + QStringLiteral("/publisher.key")).toStdString(), error);
      QVERIFY2(!publicKey.empty(), error.c_str());
      const QString marker = keys.path() + QStringLiteral("/installer-ran");
      Write(server.file(QStringLiteral("setup.exe")),
            "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
      QVERIFY2(rct::updateserver::SignInstaller(
                   server.folder.path().toStdString(),
                   (keys.path() + QStringLiteral("/publisher.key")).toStdString(), error),
               error.c_str());
      if (!signedByPublisher) {
        // Someone changed the installer after it was signed.
        Write(server.file(QStringLiteral("setup.exe")), "#!/bin/sh\nexit 1\n");
      }
      Write(server.file(QStringLiteral("publish.ini")),
            "[Publish]\r\nremoteCount=1234\r\nsoftid=17\r\n");
      Home home(server);
      home.settings.WriteString("Server", "publisherKey", publicKey);
      UpdateWindow window(home.paths, *home.translator);
      if (signedByPublisher) {
        QCOMPARE(RunToEnd(window), DataUpdateOutcome::kInstallerStarted);
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QVERIFY(!window.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);
        // From the Update menu: the main window closes after the installer started.
        QWidget mainWindow;
        mainWindow.show();
        QVERIFY(RunDataUpdate(home.paths, *home.translator, &mainWindow));
        QTRY_VERIFY(!mainWindow.isVisible());
      } else {
        QCOMPARE(RunToEnd(window), DataUpdateOutcome::kFailed);
        QVERIFY(window.isVisible());
        QCOMPARE(Child<QLabel>(window, "Label1")->text(), home.translator->message(31));
        QTest::qWait(200);
        QVERIFY(!QFile::exists(marker));
      }
    }
  }

  void offerDownloadsTheMessageAndTheWindowShowsItsUtf16Text() {
    Server server;
    server.publishDataFiles("2031-03-03");
    const QString message = QStringLiteral(
        "Neue Daten für Ihre Fernbedienung: 1234 Modelle. 新的遥控器数据已经发布，欢迎更新。");
    QByteArray utf16("\xFF\xFE", 2);
    for (const QChar c : message) {
      utf16.append(static_cast<char>(c.unicode() & 0xFF));
      utf16.append(static_cast<char>(c.unicode() >> 8));
    }
    QVERIFY(utf16.size() >= 61);
    Write(server.file(QStringLiteral("message_1.txt")), utf16);
    Home home(server);

    // Before any download the window shows the welcome text.
    {
      MessageWindow before(home.paths, *home.translator);
      QVERIFY(before.text().startsWith(QStringLiteral("Thank to buy our products")));
    }

    QWidget mainWindow;
    std::atomic<bool> busy{false};
    rct::online::AutoUpdateOptions options;
    options.idle = std::chrono::milliseconds(0);
    UpdateOffer offer(
        home.paths, *home.translator, &mainWindow, [&busy] { return busy.load(); }, options);
    QStringList asked;
    offer.setAsk([&asked](const QString& count) {
      asked << count;
      return true;
    });
    QSignalSpy checked(&offer, &UpdateOffer::checked);
    QSignalSpy start(&offer, &UpdateOffer::startUpdate);
    offer.start();
    QVERIFY(checked.wait(20000));
    QCOMPARE(checked.at(0).at(0).toBool(), true);
    QCOMPARE(asked, QStringList{QStringLiteral("1234")});
    QCOMPARE(start.count(), 1);
    QVERIFY(UpdateOfferText(*home.translator, QStringLiteral("1234"))
                .startsWith(home.translator->message(27) + QLatin1Char('\n')));

    QCOMPARE(ReadAll(home.file(QStringLiteral("Data/message_1.txt"))), utf16);
    MessageWindow window(home.paths, *home.translator);
    QCOMPARE(window.text(), message);
    QCOMPARE(Child<QPlainTextEdit>(window, "Memo1")->isReadOnly(), true);
    home.translator->setLanguage(3);
    MessageWindow chinese(home.paths, *home.translator);
    QCOMPARE(chinese.windowTitle(), QStringLiteral("消息"));
  }
};

QTEST_MAIN(OnlineWindowsTest)
#include "online_windows_test.moc"
