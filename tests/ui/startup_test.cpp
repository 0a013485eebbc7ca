// Start-up of the desktop program: a second instance is refused with message
// 58 (caption "Error") before any data file is read; a damaged data file
// ends start-up with its fixed English box; the language change translates
// the open main window.

#include <QAction>
#include <QTest>
#include <fstream>

#include "support/ui_fixture.h"
#include "ui/editor_controller.h"
#include "ui/main_window.h"
#include "ui/translation/form_translator.h"

namespace rct::ui::test {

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

  void damagedDataFileEndsStartup_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("missing");
    QTest::newRow("remote.db damaged") << "remote.db"
                                       << "Error founded:remote.db:1" << false;
    QTest::newRow("Catalogue.dat missing") << "Catalogue.dat"
                                           << "Error founded:Catalogue.dat:1" << true;
    QTest::newRow("sys02.lib damaged") << "sys02.lib"
                                       << "Error founded:sys02.lib" << false;
  }

  void damagedDataFileEndsStartup() {
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(bool, missing);
    AppFolder folder;
    QVERIFY(folder.ok());
    if (missing) {
      std::filesystem::remove(folder.data() / file.toStdString());
    } else {
      std::ofstream(folder.data() / file.toStdString(), std::ios::binary | std::ios::trunc)
          << "not a compressed container";
    }
    auto running = StartProgram(folder);
    QVERIFY(!running->started);
    QCOMPARE(running->program->window(), nullptr);
    QCOMPARE(running->shown().size(), std::size_t{1});
    QCOMPARE(running->shown().front().text, text);
    QCOMPARE(running->shown().front().caption, QStringLiteral("File Error"));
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
