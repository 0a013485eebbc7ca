// The auxiliary dialogs: configuration, remote information, about,
// please-wait and the splash window.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "editor/remote_editor.h"
#include "lang_fixture.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/configure_dialog.h"
#include "ui/dialogs/please_wait.h"
#include "ui/dialogs/remote_info_dialog.h"
#include "ui/dialogs/splash_window.h"

using namespace rct::ui;

namespace {

template <typename T>
T* Child(QWidget& parent, const char* name) {
  T* w = parent.findChild<T*>(QString::fromLatin1(name));
  if (w == nullptr) qFatal("no widget %s", name);
  return w;
}

// Answers the next message box with OK and records its text and title.
struct MessageBoxCatcher {
  QStringList texts;
  QStringList titles;
  void arm() {
    QTimer::singleShot(0, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts << box->text();
        titles << box->windowTitle();
        box->accept();
      }
    });
  }
};

// The keys of [Config] in the order config.ini holds them.
QStringList ConfigKeys(const QByteArray& bytes) {
  QStringList keys;
  bool inConfig = false;
  for (const QByteArray& raw : bytes.split('\n')) {
    const QString line = QString::fromLatin1(raw).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inConfig = line.compare(QStringLiteral("[Config]"), Qt::CaseInsensitive) == 0;
    } else if (inConfig && line.contains(QLatin1Char('='))) {
      keys << line.section(QLatin1Char('='), 0, 0);
    }
  }
  return keys;
}

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void configureWritesInOrderOnOk() {
    LangFolder folder;
    folder.translator->setLanguage(2);
    ConfigureDialog dialog(folder.settings, *folder.translator);
    // Defaults without config.ini: direct, no proxy, " -." ignored, no auto search.
    QVERIFY(Child<QRadioButton>(dialog, "RadioButton1")->isChecked());
    QCOMPARE(Child<QLineEdit>(dialog, "Edit4")->text(), QStringLiteral(" -."));
    QVERIFY(!Child<QCheckBox>(dialog, "CheckBox1")->isChecked());
    QVERIFY(Child<QCheckBox>(dialog, "CheckBox2")->isChecked());
    // Enabling follows the radio buttons and the check box.
    QVERIFY(!Child<QLineEdit>(dialog, "Edit2")->isEnabled());
    QVERIFY(!Child<QSlider>(dialog, "TrackBar1")->isEnabled());
    Child<QRadioButton>(dialog, "RadioButton2")->click();
    QVERIFY(Child<QLineEdit>(dialog, "Edit2")->isEnabled());
    QVERIFY(Child<QLineEdit>(dialog, "Edit3")->isEnabled());
    Child<QCheckBox>(dialog, "CheckBox1")->click();
    QVERIFY(Child<QSlider>(dialog, "TrackBar1")->isEnabled());

    Child<QLineEdit>(dialog, "Edit1")->setText(QStringLiteral("me@example.org"));
    Child<QLineEdit>(dialog, "Edit2")->setText(QStringLiteral("proxy.example.org"));
    Child<QLineEdit>(dialog, "Edit3")->setText(QStringLiteral("3128"));
    Child<QComboBox>(dialog, "ComboBox1")->setCurrentIndex(2);
    Child<QLineEdit>(dialog, "Edit4")->setText(QStringLiteral("-/"));
    Child<QSlider>(dialog, "TrackBar1")->setValue(7);
    Child<QCheckBox>(dialog, "CheckBox2")->click();
    QVERIFY(folder.configBytes().isEmpty());
    Child<QPushButton>(dialog, "BitBtn1")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.writeError());

    const QByteArray written = folder.configBytes();
    QCOMPARE(ConfigKeys(written), (QStringList{"email", "direct", "proxySvr", "proxtPort", "lang",
                                               "ignore", "AutoSearch", "autotime", "stype"}));
    const rct::app::ConfigValues values = folder.settings.ReadConfigValues();
    QCOMPARE(values.email, std::string("me@example.org"));
    QVERIFY(!values.direct);
    QCOMPARE(values.proxyServer, std::string("proxy.example.org"));
    QCOMPARE(folder.settings.ProxyPort(), 3128);
    QCOMPARE(values.lang, 3);
    QCOMPARE(folder.settings.ReadString("Config", "ignore"), std::string("2D2F"));
    QVERIFY(values.autoSearch);
    QCOMPARE(values.autoTime, 7);
    QVERIFY(!values.searchByType);
  }

  void configureCancelWritesNothingButOffersTheValues() {
    LangFolder folder;
    folder.settings.WriteString("Config", "lang", "1");
    folder.settings.WriteString("Config", "email", "old@example.org");
    const QByteArray before = folder.configBytes();
    ConfigureDialog dialog(folder.settings, *folder.translator);
    QCOMPARE(Child<QLineEdit>(dialog, "Edit1")->text(), QStringLiteral("old@example.org"));
    Child<QComboBox>(dialog, "ComboBox1")->setCurrentIndex(1);
    Child<QCheckBox>(dialog, "CheckBox1")->click();
    Child<QPushButton>(dialog, "BitBtn2")->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(folder.configBytes(), before);
    // The main window still takes the language and auto-search from the controls.
    QCOMPARE(dialog.values().lang, 2);
    QVERIFY(dialog.values().autoSearch);
  }

  void configureWithoutLanguagesWritesLangZero() {
    LangFolder folder;
    QFile::remove(folder.file(QStringLiteral("Data/Language.sil")));
    ConfigureDialog dialog(folder.settings, *folder.translator);
    QCOMPARE(Child<QComboBox>(dialog, "ComboBox1")->count(), 0);
    dialog.accept();
    QCOMPARE(folder.settings.ReadString("Config", "lang"), std::string("0"));
  }

  void remoteInfoRefusesMissingFieldsAndCutsStoredTexts() {
    LangFolder folder;
    RemoteInfoDialog dialog(*folder.translator, "CP1252");
    dialog.setDeviceTypes({"SAT", "TV", "VCR"});
    QCOMPARE(dialog.deviceType(), QString());
    QCOMPARE(Child<QLineEdit>(dialog, "iptedtBrand")->maxLength(), 20);
    QCOMPARE(Child<QLineEdit>(dialog, "iptedtModel")->maxLength(), 20);
    QSignalSpy refused(&dialog, &RemoteInfoDialog::refused);
    MessageBoxCatcher boxes;

    struct Case {
      const char* type;
      const char* brand;
      const char* model;
      int message;
    };
    for (const Case& c : {Case{"", "Brand", "Model", 11}, Case{"TV", "   ", "Model", 12},
                          Case{"TV", "Brand", "", 13}}) {
      dialog.setDeviceTypes({"SAT", "TV", "VCR"});
      dialog.selectDeviceType(QString::fromLatin1(c.type));
      dialog.setBrand(QString::fromLatin1(c.brand));
      dialog.setModel(QString::fromLatin1(c.model));
      boxes.arm();
      Child<QPushButton>(dialog, "BitBtn1")->click();
      QCOMPARE(refused.count(), 1);
      QCOMPARE(refused.takeFirst().at(0).toInt(), c.message);
      QCOMPARE(dialog.result(), int(QDialog::Rejected));  // still open
    }
    QCOMPARE(boxes.texts,
             (QStringList{folder.translator->message(11), folder.translator->message(12),
                          folder.translator->message(13)}));
    QCOMPARE(boxes.titles.value(0), folder.translator->message(10));

    dialog.selectDeviceType(QStringLiteral("tv"));  // exact text only
    QCOMPARE(dialog.deviceType(), QStringLiteral("TV"));
    dialog.setDeviceTypes({"SAT", "TV", "VCR/DVD-Rec"});
    dialog.selectDeviceType(QStringLiteral("VCR/DVD-Rec"));
    dialog.setBrand(QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    dialog.setModel(QStringLiteral("Müller 1234567890ÄÖÜ"));
    Child<QPushButton>(dialog, "BitBtn1")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const rct::editor::RemoteInfo info = dialog.info();
    QCOMPARE(info.deviceType, std::string("VCR/DVD-"));
    QCOMPARE(info.brand, std::string("ABCDEFGHIJKLMNOP"));
    QCOMPARE(info.model, std::string("M\xFCller 123456789"));  // CP1252 bytes
  }

  void aboutShowsDateVersionLinksAndClosesOnEsc() {
    QCOMPARE(DataDateText(QStringLiteral("2012-5-7")), QStringLiteral("7/5/2012"));
    QCOMPARE(DataDateText(QStringLiteral("20120507")), QStringLiteral("20120507"));
    QCOMPARE(DataDateText(QStringLiteral("1-2-3-4")), QStringLiteral("1-2-3-4"));

    LangFolder folder;
    {
      AboutDialog about(folder.settings, *folder.translator);
      QCOMPARE(Child<QLabel>(about, "Label4")->text(), QStringLiteral("15/03/2010"));
      QVERIFY(Child<QLabel>(about, "Label2")->text().startsWith(QStringLiteral("Version ")));
      QVERIFY(Child<QLabel>(about, "Label7")->text().contains(QStringLiteral("GPL-3.0-or-later")));
      QCOMPARE(about.size(), QSize(644, 220));
      // Without a web setting the page is the update server's host.
      QCOMPARE(about.webUrl(), QUrl(QStringLiteral("http://127.0.0.1:8080")));
    }
    folder.settings.SetUpdateDate("keysData.rif", "2024-11-30");
    folder.settings.WriteString("Server", "web", "https://rctools.example.org");
    folder.settings.WriteString("Server", "email", "help@example.org");
    folder.translator->setLanguage(2);
    AboutDialog about(folder.settings, *folder.translator);
    QCOMPARE(about.windowTitle(), QStringLiteral("Über"));
    QCOMPARE(Child<QLabel>(about, "Label3")->text(), QStringLiteral("Datenstand:"));
    QCOMPARE(Child<QLabel>(about, "Label4")->text(), QStringLiteral("30/11/2024"));
    QCOMPARE(about.mailUrl(), QUrl(QStringLiteral("mailto:help@example.org")));
    QLabel* dateCaption = Child<QLabel>(about, "Label3");
    QCOMPARE(Child<QLabel>(about, "Label4")->x(), dateCaption->x() + dateCaption->width() + 4);
    QCOMPARE(Child<QLabel>(about, "Label6")->cursor().shape(), Qt::PointingHandCursor);

    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QTest::keyClick(&about, Qt::Key_Escape);
    QVERIFY(!about.isVisible());
  }

  void pleaseWaitIsShownBeforeTheWorkAndHiddenOnEveryWayOut() {
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    QPointer<PleaseWaitWindow> window;
    bool shownDuringWork = false;
    bool animating = false;
    try {
      PleaseWait wait(&owner, QStringLiteral("Bitte warten..."));
      window = wait.window();
      shownDuringWork = window->isVisible();
      animating = window->indicator()->isRunning();
      QCOMPARE(window->text(), QStringLiteral("Bitte warten..."));
      QCOMPARE(window->size(), QSize(233, 38));
      QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
      throw std::runtime_error("the work failed");
    } catch (const std::runtime_error&) {
    }
    QVERIFY(shownDuringWork);
    QVERIFY(animating);
    QVERIFY(window.isNull());  // hidden and gone

    PleaseWaitWindow timed(&owner);
    QElapsedTimer clock;
    clock.start();
    timed.showMessage(QString(), 1);
    QVERIFY(clock.elapsed() >= 900);
    QVERIFY(!timed.isVisible());
    QVERIFY(!timed.indicator()->isRunning());
    QCOMPARE(timed.text(), QStringLiteral("Please wait..."));
  }

  void splashHasItsSizeAndPicture() {
    LangFolder folder;
    SplashWindow splash(folder.paths);
    QCOMPARE(splash.size(), QSize(644, 299));
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    const QImage builtIn = splash.grab().toImage();
    QVERIFY(builtIn.pixelColor(5, 5).blue() > builtIn.pixelColor(5, 5).red());

    // A picture of the user's in help/images replaces the built-in one.
    QDir(folder.dir.path()).mkpath(QStringLiteral("help/images"));
    QImage red(64, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(folder.file(QStringLiteral("help/images/tit_big.png"))));
    SplashWindow custom(folder.paths);
    const QImage shown = custom.grab().toImage();
    QCOMPARE(shown.pixelColor(600, 280), QColor(Qt::red));
  }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
