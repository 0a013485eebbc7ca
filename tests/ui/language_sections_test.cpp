// The window sections of the language files against the windows: every
// section ([N_window] in data/lang/messages.utf8.ini, copied to Language.sil)
// belongs to a window of the program, and every component an entry names
// ("Label1.Caption") is a widget or action of that window. An entry whose
// component was renamed or removed would otherwise be dropped without a word.
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <map>
#include <memory>

#include "app/app_paths.h"
#include "app/language.h"
#include "app/settings.h"
#include "editor/importer.h"
#include "support/ui_fixture.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/configure_dialog.h"
#include "ui/dialogs/help_window.h"
#include "ui/dialogs/import_dialog.h"
#include "ui/dialogs/remote_info_dialog.h"
#include "ui/main_window.h"
#include "ui/online/message_window.h"
#include "ui/online/update_window.h"
#include "ui/translation/form_translator.h"

using namespace rct::ui;
using namespace rct::ui::test;

namespace {

struct Section {
  int languageIndex0 = 0;
  QString window;
};

// The window sections of the readable language source, in file order.
std::vector<Section> WindowSections() {
  QFile file(QStringLiteral(RCT_SOURCE_DIR "/data/lang/messages.utf8.ini"));
  if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(file.fileName()));
  static const QRegularExpression header(QStringLiteral("^\\[(\\d+)_([A-Za-z0-9]+)\\]\\s*$"));
  std::vector<Section> sections;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QRegularExpressionMatch m = header.match(QString::fromUtf8(line));
    if (m.hasMatch()) sections.push_back({m.captured(1).toInt(), m.captured(2)});
  }
  return sections;
}

bool HasComponent(QWidget* window, const QString& name) {
  for (const QObject* child : window->findChildren<QObject*>()) {
    if (child->objectName().compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace

class LanguageSectionsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { UsePrivateRuntimeFolders(); }

  void everySectionNamesWidgetsOfItsWindow() {
    AppFolder folder;
    QVERIFY(folder.ok());
    auto running = StartProgram(folder);
    QVERIFY(running->started);
    Translator& translator = *running->program->translator();
    const rct::app::AppPaths paths(folder.path());
    const rct::app::Settings settings(paths);

    // Each window as the program makes it; the import report with a skipped
    // file, so that its list of skipped files is there too.
    rct::editor::ImportScan scan;
    scan.candidates.resize(1);
    scan.skipped = {{"b.ir", rct::editor::ImportSkipCode::kNoUsableKey}};
    std::vector<std::unique_ptr<QWidget>> made;
    const std::map<QString, std::function<QWidget*()>> windows = {
        {"frmcat", [&]() -> QWidget* { return running->window(); }},
        {"frmdownproc", [&] { return running->window()->findChild<QWidget*>("frmDownProc"); }},
        {"frmhelp", [&] { return made.emplace_back(new HelpWindow(QString(), translator)).get(); }},
        {"frmabout",
         [&] { return made.emplace_back(new AboutDialog(settings, translator)).get(); }},
        {"frmconfigure",
         [&] { return made.emplace_back(new ConfigureDialog(settings, translator)).get(); }},
        {"frminputbrand",
         [&] { return made.emplace_back(new RemoteInfoDialog(translator, "CP1252")).get(); }},
        {"frmupdate", [&] { return made.emplace_back(new UpdateWindow(paths, translator)).get(); }},
        {"frmmessage",
         [&] { return made.emplace_back(new MessageWindow(paths, translator)).get(); }},
        {"frmimport",
         [&] { return made.emplace_back(new ImportReportDialog(scan, translator)).get(); }},
    };

    std::map<QString, QWidget*> madeWindows;  // each window made once
    const std::vector<Section> sections = WindowSections();
    QVERIFY(sections.size() >= windows.size());
    QStringList wrong;
    for (const Section& section : sections) {
      const auto found = windows.find(section.window.toLower());
      if (found == windows.end()) {
        wrong << section.window + QStringLiteral(": no window of the program has this name");
        continue;
      }
      QWidget*& window = madeWindows[found->first];
      if (window == nullptr) window = found->second();
      QVERIFY(window != nullptr);
      QCOMPARE(window->objectName().toLower(), section.window.toLower());
      const auto entries =
          translator.Tables().WindowSection(section.languageIndex0, section.window.toStdString());
      QVERIFY2(!entries.empty(), qPrintable(section.window));
      for (const rct::app::WindowEntry& entry : entries) {
        if (entry.kind != rct::app::WindowEntryKind::kComponentProperty) continue;
        const QString component = QString::fromStdString(entry.component);
        if (!HasComponent(window, component)) {
          wrong << QStringLiteral("%1_%2: %3.%4 names no widget of the window")
                       .arg(section.languageIndex0)
                       .arg(section.window, component, QString::fromStdString(entry.property));
        }
      }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
  }
};

QTEST_MAIN(LanguageSectionsTest)
#include "language_sections_test.moc"
