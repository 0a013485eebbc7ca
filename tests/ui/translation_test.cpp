// Form translation applied to widget trees: the property table, the name
// rules, and switching the program between English, Deutsch and 简体中文.
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include "lang_fixture.h"
#include "ui/catalogue/checked_combo_box.h"
#include "ui/dialogs/configure_dialog.h"
#include "ui/dialogs/import_dialog.h"
#include "ui/dialogs/remote_info_dialog.h"
#include "ui/learning/signal_view.h"
#include "ui/widgets/vt_sp_button.h"

using rct::app::WindowEntry;
using rct::app::WindowEntryKind;
using rct::ui::ApplyWindowEntries;

namespace {

WindowEntry Component(const char* component, const char* property, const char* value) {
  return {WindowEntryKind::kComponentProperty, component, property, value};
}

// A small window with the main window's component names.
struct MainLikeWindow {
  QWidget window;
  QLabel* label15 = new QLabel(QStringLiteral("Remote Control_4:1"), &window);
  rct::ui::VtSpButton* identify = new rct::ui::VtSpButton(&window);
  rct::ui::VtSpButton* program = new rct::ui::VtSpButton(&window);
  QPushButton* moveUp = new QPushButton(&window);
  rct::ui::CheckedComboBox* typeFilter = new rct::ui::CheckedComboBox(&window);
  QLineEdit* brandFilter = new QLineEdit(&window);
  QMenuBar* menuBar = new QMenuBar(&window);
  QMenu* fileMenu = menuBar->addMenu(QStringLiteral("&File"));
  QAction* exit = fileMenu->addAction(QStringLiteral("&Exit"));
  rct::ui::SignalView* signalView = new rct::ui::SignalView(&window);

  MainLikeWindow() {
    window.setObjectName(QStringLiteral("frmCat"));
    label15->setObjectName(QStringLiteral("Label15"));
    identify->setObjectName(QStringLiteral("VtSpBton2"));
    program->setObjectName(QStringLiteral("VtSpBton6"));
    moveUp->setObjectName(QStringLiteral("BitBtn1"));
    typeFilter->setObjectName(QStringLiteral("CheckedComboBox1"));
    brandFilter->setObjectName(QStringLiteral("Edit5"));
    fileMenu->setObjectName(QStringLiteral("File1"));
    exit->setObjectName(QStringLiteral("Exit1"));
  }
};

}  // namespace

class TranslationTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void propertyTableMapsDesignNames() {
    using rct::ui::PropertyTarget;
    QCOMPARE(rct::ui::PropertyTable("Caption"), PropertyTarget::kCaption);
    QCOMPARE(rct::ui::PropertyTable("CAPTION"), PropertyTarget::kCaption);
    QCOMPARE(rct::ui::PropertyTable("Hint"), PropertyTarget::kToolTip);
    QCOMPARE(rct::ui::PropertyTable("items"), PropertyTarget::kItems);
    QCOMPARE(rct::ui::PropertyTable("Width"), PropertyTarget::kGeometry);
    QCOMPARE(rct::ui::PropertyTable("MaxLength"), PropertyTarget::kGeneric);
  }

  void captionsHintsItemsAndProperties() {
    QWidget window;
    auto* label = new QLabel(&window);
    label->setObjectName(QStringLiteral("Label1"));
    auto* group = new QGroupBox(&window);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* button = new QPushButton(&window);
    button->setObjectName(QStringLiteral("BitBtn1"));
    auto* combo = new QComboBox(&window);
    combo->setObjectName(QStringLiteral("ComboBox1"));
    combo->addItems({"a", "b", "c"});
    combo->setCurrentIndex(1);
    auto* list = new QListWidget(&window);
    list->setObjectName(QStringLiteral("ListBox1"));
    list->addItems({"x", "y", "z"});
    list->setCurrentRow(2);
    auto* edit = new QLineEdit(&window);
    edit->setObjectName(QStringLiteral("Edit1"));
    auto* spin = new QSpinBox(&window);
    spin->setObjectName(QStringLiteral("SpinEdit1"));
    spin->setRange(0, 100);

    const int applied = ApplyWindowEntries(
        &window, {
                     {WindowEntryKind::kWindowProperty, "", "Caption", "Window title"},
                     Component("Label1", "Caption", "Label text"),
                     Component("label1", "Hint", "Label tip"),  // names in any letter case
                     Component("GroupBox1", "Caption", "Group title"),
                     Component("BitBtn1", "Caption", "&Ok"),
                     Component("ComboBox1", "Items", "SAT,TV"),
                     Component("ListBox1", "Items", "\"VCR DVD\",AUX CD"),
                     Component("Edit1", "MaxLength", "20"),  // an integer property
                     Component("Edit1", "Text", "typed"),
                     Component("SpinEdit1", "Value", "12"),
                     Component("SpinEdit1", "Maximum", "x12"),     // not a number: nothing
                     Component("Missing1", "Caption", "nothing"),  // no such component
                     Component("Label1", "NoSuchProperty", "nothing"),
                     Component("Label1", "Enabled", "0"),  // a boolean property: not set
                     Component("Edit1", "Width", "123"),
                 });
    QCOMPARE(applied, 11);
    QCOMPARE(window.windowTitle(), QStringLiteral("Window title"));
    QCOMPARE(label->text(), QStringLiteral("Label text"));
    QCOMPARE(label->toolTip(), QStringLiteral("Label tip"));
    QVERIFY(label->isEnabled());
    QCOMPARE(group->title(), QStringLiteral("Group title"));
    QCOMPARE(button->text(), QStringLiteral("&Ok"));
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentIndex(), 1);  // the selection is kept
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("VCR DVD"));
    QCOMPARE(list->item(2)->text(), QStringLiteral("CD"));
    QCOMPARE(list->currentRow(), 2);
    QCOMPARE(edit->maxLength(), 20);
    QCOMPARE(edit->text(), QStringLiteral("typed"));
    QCOMPARE(edit->width(), 123);
    QCOMPARE(spin->value(), 12);
    QCOMPARE(spin->maximum(), 100);
  }

  void fontNameReachesComponentsAndSizeOnlyTheWindow() {
    QWidget window;
    auto* plain = new QLabel(&window);
    auto* bold = new QLabel(&window);
    QFont boldFont = bold->font();
    boldFont.setBold(true);
    boldFont.setPointSize(20);
    bold->setFont(boldFont);
    ApplyWindowEntries(&window, {{WindowEntryKind::kFontName, "", "", "Serif Test"},
                                 {WindowEntryKind::kFontSize, "", "", "17"}});
    QCOMPARE(window.font().family(), QStringLiteral("Serif Test"));
    QCOMPARE(window.font().pointSize(), 17);
    QCOMPARE(plain->font().family(), QStringLiteral("Serif Test"));
    QCOMPARE(plain->font().pointSize(), 17);  // inherits the window's font
    QCOMPARE(bold->font().family(), QStringLiteral("Serif Test"));
    QCOMPARE(bold->font().pointSize(), 20);  // a font of its own keeps its size
    QVERIFY(bold->font().bold());
  }

  void mainWindowCaptionsInEveryLanguage_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("identify");
    QTest::addColumn<QString>("moveUp");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("exit");
    QTest::addColumn<QString>("learned");
    QTest::addColumn<QString>("once");
    QTest::newRow("English") << 1 << QStringLiteral("Identify") << QStringLiteral("Move up")
                             << QStringLiteral("&File") << QStringLiteral("&Exit")
                             << QStringLiteral("Learned signal") << QStringLiteral("once");
    QTest::newRow("Deutsch") << 2 << QStringLiteral("Auslesen") << QStringLiteral("Nach oben")
                             << QStringLiteral("&Datei") << QStringLiteral("&Beenden")
                             << QStringLiteral("Gelerntes Signal") << QStringLiteral("einmal");
    QTest::newRow("简体中文") << 3 << QStringLiteral("读取") << QStringLiteral("上移")
                              << QStringLiteral("文件(&F)") << QStringLiteral("退出(&X)")
                              << QStringLiteral("学习到的信号") << QStringLiteral("单次");
  }
  void mainWindowCaptionsInEveryLanguage() {
    QFETCH(int, language);
    QFETCH(QString, identify);
    QFETCH(QString, moveUp);
    QFETCH(QString, file);
    QFETCH(QString, exit);
    QFETCH(QString, learned);
    QFETCH(QString, once);
    LangFolder folder;
    MainLikeWindow w;
    folder.translator->attach(&w.window, "frmCat");
    folder.translator->setLanguage(language);
    QCOMPARE(w.identify->text(), identify);
    QCOMPARE(w.moveUp->text(), moveUp);
    QCOMPARE(w.fileMenu->title(), file);
    QCOMPARE(w.exit->text(), exit);
    // A text property of our own, through Qt's property system.
    QCOMPARE(w.signalView->learnedCaption(), learned);
    QCOMPARE(w.signalView->property("OnceLegend").toString(), once);
    // The timing line's format keeps its four numbers in every language.
    const QString timing = w.signalView->property("FittedTimingText").toString();
    for (const char* n : {"%1", "%2", "%3", "%4"}) QVERIFY(timing.contains(QLatin1String(n)));
    QVERIFY(!w.program->toolTip().isEmpty());
    QVERIFY(!w.typeFilter->toolTip().isEmpty());
  }

  void languageChangeRetranslatesAttachedWindowsOnly() {
    LangFolder folder;
    MainLikeWindow attached;
    MainLikeWindow other;
    folder.translator->attach(&attached.window, "frmCat");
    QCOMPARE(attached.identify->text(), QStringLiteral("Identify"));
    QSignalSpy changed(folder.translator.get(), &rct::ui::Translator::languageChanged);
    folder.translator->setLanguage(2);
    QCOMPARE(attached.identify->text(), QStringLiteral("Auslesen"));
    QCOMPARE(other.identify->text(), QString());
    folder.translator->setLanguage(3);
    QCOMPARE(attached.label15->text(), QStringLiteral("遥控器_4:1"));
    folder.translator->setLanguage(1);
    QCOMPARE(attached.identify->text(), QStringLiteral("Identify"));
    QCOMPARE(changed.count(), 3);
    folder.translator->setLanguage(1);  // no change: no signal
    QCOMPARE(changed.count(), 3);
    QCOMPARE(folder.translator->message(7), QStringLiteral("Remote control tools"));

    // A destroyed window is dropped, not touched.
    {
      MainLikeWindow shortLived;
      folder.translator->attach(&shortLived.window, "frmCat");
    }
    folder.translator->setLanguage(2);
    QCOMPARE(attached.identify->text(), QStringLiteral("Auslesen"));
  }

  void dialogsAreTranslatedWhenCreated_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("configureTitle");
    QTest::addColumn<QString>("languageGroup");
    QTest::addColumn<QString>("proxyLabel");
    QTest::addColumn<QString>("infoTitle");
    QTest::addColumn<QString>("brandLabel");
    QTest::newRow("English") << 1 << "Configuration parameters"
                             << "Language"
                             << "Proxy server"
                             << "Remote control Info."
                             << "Remote control brand";
    QTest::newRow("Deutsch") << 2 << "Einstellungen"
                             << "Sprache"
                             << "Proxy-Server"
                             << "Fernbedienungsdaten"
                             << "Marke";
    QTest::newRow("简体中文") << 3 << "设置参数"
                              << "语言"
                              << "代理服务器"
                              << "遥控器信息"
                              << "品牌";
  }
  void dialogsAreTranslatedWhenCreated() {
    QFETCH(int, language);
    QFETCH(QString, configureTitle);
    QFETCH(QString, languageGroup);
    QFETCH(QString, proxyLabel);
    QFETCH(QString, infoTitle);
    QFETCH(QString, brandLabel);
    LangFolder folder;
    folder.translator->setLanguage(language);
    rct::ui::ConfigureDialog configure(folder.settings, *folder.translator);
    QCOMPARE(configure.windowTitle(), configureTitle);
    QCOMPARE(configure.findChild<QGroupBox*>(QStringLiteral("GroupBox2"))->title(), languageGroup);
    QCOMPARE(configure.findChild<QLabel*>(QStringLiteral("Label2"))->text(), proxyLabel);
    auto* languages = configure.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    QCOMPARE(languages->count(), 3);
    QCOMPARE(languages->itemText(2), QStringLiteral("简体中文"));
    QCOMPARE(languages->currentIndex(), language - 1);

    rct::ui::RemoteInfoDialog info(*folder.translator, "CP1252");
    QCOMPARE(info.windowTitle(), infoTitle);
    QCOMPARE(info.findChild<QLabel*>(QStringLiteral("Label2"))->text(), brandLabel);
  }

  void importWindowInEveryLanguage_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("result");
    QTest::newRow("Deutsch") << 2 << "IR-Dateien importieren"
                             << "1 Fernbedienung kann importiert werden; 2 Dateien wurden "
                                "übersprungen; 0 weitere Dateien wurden nicht berücksichtigt."
                             << "&Importieren"
                             << "3 Fernbedienungen wurden in die eigene Datenbank aufgenommen.\n"
                                "1 wurde ausgelassen:\nb.ir: kein Modell angegeben";
    QTest::newRow("简体中文") << 3 << "导入 IR 文件"
                              << "可导入 1 个遥控器；跳过了 2 个文件；另有 0 个文件未处理。"
                              << "导入(&I)"
                              << "已将 3 个遥控器添加到我的数据库。\n其中 1 个未添加：\n"
                                 "b.ir: 未填写型号";
  }
  void importWindowInEveryLanguage() {
    QFETCH(int, language);
    QFETCH(QString, title);
    QFETCH(QString, summary);
    QFETCH(QString, button);
    QFETCH(QString, result);
    LangFolder folder;
    // The window's entries exist in every language, none more, none fewer.
    auto names = [&](int index0) {
      QStringList list;
      for (const WindowEntry& e : folder.tables.WindowSection(index0, rct::ui::kImportWindow))
        list << QString::fromStdString(e.component + "." + e.property);
      return list;
    };
    QVERIFY(names(0).size() > 20);
    QCOMPARE(names(language - 1), names(0));

    rct::editor::ImportScan scan;
    rct::editor::ImportCandidate candidate;
    candidate.file = "a.ir";
    candidate.codedKeys = 4;
    candidate.unidentifiedKeys = 2;
    scan.candidates.push_back(candidate);
    scan.skipped = {{"b.ir", rct::editor::ImportSkipCode::kNoUsableKey},
                    {"c.ir", rct::editor::ImportSkipCode::kDuplicate}};
    rct::editor::ImportCommit commit;
    commit.added.resize(3);
    commit.skipped = {{"x/b.ir", rct::editor::ImportSkipCode::kNoModel}};

    folder.translator->setLanguage(language);
    rct::ui::ImportReportDialog report(scan, *folder.translator);
    auto* summaryLabel = report.findChild<QLabel*>(QStringLiteral("ImportSummary"));
    auto* importButton = report.findChild<QPushButton*>(QStringLiteral("btnImport"));
    auto* grid = report.findChild<QTableWidget*>(QStringLiteral("ImportGrid"));
    QCOMPARE(report.windowTitle(), title);
    QCOMPARE(summaryLabel->text(), summary);
    QCOMPARE(importButton->text(), button);
    QCOMPARE(rct::ui::ImportResultText(*folder.translator, commit), result);
    QVERIFY(grid->item(0, 5)->text().startsWith(QStringLiteral("4 (2")));
    QVERIFY(!grid->item(0, 5)->text().contains(QStringLiteral("not identified")));

    // An open window follows a language change.
    folder.translator->setLanguage(1);
    QCOMPARE(report.windowTitle(), QStringLiteral("Import IR files"));
    QCOMPARE(summaryLabel->text(), QStringLiteral("1 remote can be imported; 2 files were "
                                                  "skipped; 0 other files were passed over."));
    QCOMPARE(importButton->text(), QStringLiteral("&Import"));
    QCOMPARE(grid->horizontalHeaderItem(3)->text(), QStringLiteral("Brand"));
    QCOMPARE(grid->item(0, 5)->text(), QStringLiteral("4 (2 not identified)"));
  }
};

QTEST_MAIN(TranslationTest)
#include "translation_test.moc"
