#pragma once
// File › "Import IR files…": remotes the user already has as IR files become
// own-database entries. A folder (or one file) is scanned on a worker thread
// behind a progress dialog that can cancel; the report lists what will be
// imported (names editable, each entry can be left out; the count follows
// the ticks) and what was skipped and why; nothing is written until the user confirms, and then the
// own database is rewritten once. Every text comes from the language files (section frmImport), the
// progress and the result included.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <vector>

#include "ui/editor_api.h"

class QLabel;
class QMimeData;
class QPushButton;
class QTableWidget;
class QPlainTextEdit;

namespace rct::ui {

class Translator;

// The language files' section of the import window, its progress and result.
inline constexpr char kImportWindow[] = "frmImport";

class ImportReportDialog : public QDialog {
  Q_OBJECT
  // Texts of the language files. A count's text has two forms: ...One for
  // exactly one, ...Many (%1 the count) for every other number.
  //   SummaryText       %1 the importable remotes, %2 the skipped files,
  //                     %3 the other files passed over (the three counts' texts)
  //   UnidentifiedText  %1 keys of a remote that were not identified
  Q_PROPERTY(QString SummaryText MEMBER summaryText_ NOTIFY textsChanged)
  Q_PROPERTY(QString RemotesOne MEMBER remotesOne_ NOTIFY textsChanged)
  Q_PROPERTY(QString RemotesMany MEMBER remotesMany_ NOTIFY textsChanged)
  Q_PROPERTY(QString SkippedOne MEMBER skippedOne_ NOTIFY textsChanged)
  Q_PROPERTY(QString SkippedMany MEMBER skippedMany_ NOTIFY textsChanged)
  Q_PROPERTY(QString OthersOne MEMBER othersOne_ NOTIFY textsChanged)
  Q_PROPERTY(QString OthersMany MEMBER othersMany_ NOTIFY textsChanged)
  Q_PROPERTY(QString UnidentifiedText MEMBER unidentifiedText_ NOTIFY textsChanged)
  Q_PROPERTY(QString ImportColumn MEMBER importColumn_ NOTIFY textsChanged)
  Q_PROPERTY(QString FileColumn MEMBER fileColumn_ NOTIFY textsChanged)
  Q_PROPERTY(QString TypeColumn MEMBER typeColumn_ NOTIFY textsChanged)
  Q_PROPERTY(QString BrandColumn MEMBER brandColumn_ NOTIFY textsChanged)
  Q_PROPERTY(QString ModelColumn MEMBER modelColumn_ NOTIFY textsChanged)
  Q_PROPERTY(QString KeysColumn MEMBER keysColumn_ NOTIFY textsChanged)

 public:
  // `scanned`: the folder the scan began in; the skipped files are named below it.
  ImportReportDialog(const editor::ImportScan& scan, Translator& translator,
                     QWidget* parent = nullptr, const QString& scanned = {});

  // The candidates with the user's names and choices.
  std::vector<editor::ImportCandidate> chosen() const;

 Q_SIGNALS:
  void textsChanged();

 private:
  void showTexts();
  void showSummary();
  std::size_t tickedCount() const;

  std::vector<editor::ImportCandidate> candidates_;
  std::size_t skippedCount_ = 0;
  std::size_t otherFiles_ = 0;
  QLabel* summary_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPlainTextEdit* skipped_ = nullptr;
  QPushButton* importButton_ = nullptr;

  QString summaryText_ = QStringLiteral("%1; %2; %3.");
  QString remotesOne_ = QStringLiteral("1 remote can be imported");
  QString remotesMany_ = QStringLiteral("%1 remotes can be imported");
  QString skippedOne_ = QStringLiteral("1 file was skipped");
  QString skippedMany_ = QStringLiteral("%1 files were skipped");
  QString othersOne_ = QStringLiteral("1 other file was passed over");
  QString othersMany_ = QStringLiteral("%1 other files were passed over");
  QString unidentifiedText_ = QStringLiteral("%1 not identified");
  QString importColumn_ = QStringLiteral("Import");
  QString fileColumn_ = QStringLiteral("File");
  QString typeColumn_ = QStringLiteral("Type");
  QString brandColumn_ = QStringLiteral("Brand");
  QString modelColumn_ = QStringLiteral("Model");
  QString keysColumn_ = QStringLiteral("Keys");
};

// Scans `fileOrFolder` with a cancellable progress dialog. Nothing when the
// user cancelled.
std::optional<editor::ImportScan> ScanWithProgress(editor::IrImporter& importer,
                                                   Translator& translator,
                                                   const QString& fileOrFolder, QWidget* parent);

// The result box's text in the current language: how many remotes were
// added, and which were left out and why.
QString ImportResultText(const Translator& translator, const editor::ImportCommit& commit);

// A skip reason in the current language (its detail added as it is).
QString SkipReason(const Translator& translator, const editor::ImportSkip& skip);

// The whole command: asks for a folder or files, scans, shows the report,
// commits. True when entries were added.
bool RunImport(const context::AppContext& context, Translator& translator, QWidget* parent);
// The same for files and folders already chosen (dropped on the window).
bool RunImportOf(const context::AppContext& context, Translator& translator, QWidget* parent,
                 const QStringList& paths);

// The local files and folders of a drag.
QStringList LocalPaths(const QMimeData* mime);
// Files and folders dropped on `window` are imported as RunImportOf does;
// `imported` runs when entries were added.
void AcceptImportDrops(QWidget* window, const context::AppContext& context, Translator& translator,
                       std::function<void()> imported);

}  // namespace rct::ui
