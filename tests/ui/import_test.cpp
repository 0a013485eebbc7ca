// File › "Import IR files…": a folder with a good, a damaged and a duplicate
// file is scanned behind the progress dialog; the report offers the good one
// with editable names and lists the other two; confirming adds one entry to
// the own database, after which the same folder offers nothing.

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "support/ui_fixture.h"
#include "ui/dialogs/import_dialog.h"
#include "ui/editor_controller.h"
#include "ui/main_window.h"
#include "ui/translation/form_translator.h"

namespace rct::ui::test {

namespace {

void Write(const QString& file, const QByteArray& text) {
  QDir().mkpath(QFileInfo(file).path());
  QFile f(file);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(text);
}

constexpr char kGood[] =
    "Filetype: IR signals file\nVersion: 1\n#\nname: Power\ntype: parsed\nprotocol: NEC\n"
    "address: 04 00 00 00\ncommand: 08 00 00 00\n#\nname: Mute\ntype: parsed\nprotocol: NEC\n"
    "address: 04 00 00 00\ncommand: 09 00 00 00\n";

}  // namespace

class ImportTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { UsePrivateRuntimeFolders(); }

  void aFolderIsScannedReviewedAndAddedOnce() {
    AppFolder folder;
    QVERIFY(folder.ok());
    std::unique_ptr<RunningProgram> running = StartProgram(folder);
    QVERIFY(running->started);
    QVERIFY(WaitForSlots(*running));
    EditorController& controller = *running->controller();

    QTemporaryDir files;
    Write(files.filePath("TVs/Acme/Acme_T100.ir"), kGood);
    Write(files.filePath("TVs/Acme/zz copy.ir"), kGood);
    Write(files.filePath("TVs/Acme/broken.ir"),
          "Filetype: IR signals file\nVersion: 1\n#\nname: Power\ntype: parsed\n"
          "protocol: NEC\naddress: 04 00\n");

    editor::IrImporter importer(controller.Context());
    const std::optional<editor::ImportScan> scan = ScanWithProgress(
        importer, *running->program->translator(), files.path(), running->window());
    QVERIFY(scan.has_value());
    QCOMPARE(scan->candidates.size(), std::size_t{1});
    QCOMPARE(scan->skipped.size(), std::size_t{2});

    ImportReportDialog report(*scan, *running->program->translator(), running->window(),
                              files.path());
    auto* grid = report.findChild<QTableWidget*>(QStringLiteral("ImportGrid"));
    QVERIFY(grid != nullptr);
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->item(0, 3)->text(), QStringLiteral("Acme"));
    auto* skipped = report.findChild<QPlainTextEdit*>(QStringLiteral("ImportSkipped"));
    QVERIFY(skipped != nullptr);
    QVERIFY(skipped->toPlainText().contains(QStringLiteral("broken.ir")));
    QVERIFY(skipped->toPlainText().contains(QStringLiteral("zz copy.ir")));
    // Named below the scanned folder, as the user chose it.
    QVERIFY(skipped->toPlainText().contains(QStringLiteral("TVs/Acme/broken.ir: ")));
    QVERIFY(!skipped->toPlainText().contains(files.path()));
    QCOMPARE(report.findChild<QLabel*>(QStringLiteral("ImportSummary"))->text(),
             QStringLiteral("1 remote can be imported; 2 files were skipped; 0 other files were "
                            "passed over."));

    grid->item(0, 4)->setText(QStringLiteral("T-100 living room"));
    const std::vector<editor::ImportCandidate> chosen = report.chosen();
    QCOMPARE(chosen.front().model, std::string("T-100 living room"));
    const editor::ImportCommit commit = importer.Commit(chosen);
    QCOMPARE(int(commit.status), int(editor::ImportCommitStatus::kSaved));
    QCOMPARE(commit.added.size(), std::size_t{1});

    // The entry is in the own database now: the same folder offers nothing again.
    const std::optional<editor::ImportScan> again = ScanWithProgress(
        importer, *running->program->translator(), files.path(), running->window());
    QVERIFY(again.has_value());
    QCOMPARE(again->candidates.size(), std::size_t{0});
  }

  void theCountFollowsTheTicksAndSkipReasonsSpeakTheLanguage() {
    AppFolder folder;
    QVERIFY(folder.ok());
    std::unique_ptr<RunningProgram> running = StartProgram(folder);
    QVERIFY(running->started);
    QVERIFY(WaitForSlots(*running));
    running->program->translator()->setLanguage(2);  // Deutsch

    QTemporaryDir files;
    Write(files.filePath("Acme/Acme_T100.ir"), kGood);
    Write(files.filePath("Acme/zz copy.ir"), kGood);
    editor::IrImporter importer(running->controller()->Context());
    const std::optional<editor::ImportScan> scan = ScanWithProgress(
        importer, *running->program->translator(), files.path(), running->window());
    QVERIFY(scan.has_value());
    ImportReportDialog report(*scan, *running->program->translator(), running->window(),
                              files.path());
    auto* summary = report.findChild<QLabel*>(QStringLiteral("ImportSummary"));
    auto* importButton = report.findChild<QPushButton*>(QStringLiteral("btnImport"));
    QVERIFY(summary->text().startsWith(QStringLiteral("1 Fernbedienung kann")));
    QVERIFY(importButton->isEnabled());
    report.findChild<QTableWidget*>(QStringLiteral("ImportGrid"))
        ->item(0, 0)
        ->setCheckState(Qt::Unchecked);
    QVERIFY(summary->text().startsWith(QStringLiteral("0 Fernbedienungen")));
    QVERIFY(!importButton->isEnabled());
    const QString skipped =
        report.findChild<QPlainTextEdit*>(QStringLiteral("ImportSkipped"))->toPlainText();
    QVERIFY2(skipped.contains(QStringLiteral("zz copy.ir: doppelt")), qPrintable(skipped));
  }

  void aFileDroppedOnTheWindowOpensTheSameReport() {
    AppFolder folder;
    QVERIFY(folder.ok());
    std::unique_ptr<RunningProgram> running = StartProgram(folder);
    QVERIFY(running->started);
    QVERIFY(WaitForSlots(*running));

    QTemporaryDir files;
    const QString file = files.filePath("Acme/Acme_T100.ir");
    Write(file, kGood);
    Write(files.filePath("Acme/other.ir"), kGood);  // not dropped
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    MainWindow* window = running->window();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);

    int rows = -1;
    QString result;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* report = qobject_cast<ImportReportDialog*>(modal)) {
        rows = report->findChild<QTableWidget*>(QStringLiteral("ImportGrid"))->rowCount();
        report->accept();
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        result = box->text();
        box->accept();
      }
    });
    answer.start(20);
    QTRY_VERIFY_WITH_TIMEOUT(!result.isEmpty(), 20000);
    answer.stop();
    QCOMPARE(rows, 1);  // the dropped file only
    QVERIFY2(result.contains(QStringLiteral("1 remote was added")), qPrintable(result));
  }
};

}  // namespace rct::ui::test

QTEST_MAIN(rct::ui::test::ImportTest)
#include "import_test.moc"
