#pragma once
// File › "Import IR files…": remotes the user already has as IR files become
// own-database entries. A folder (or one file) is scanned on a worker thread
// behind a progress dialog that can cancel; the report lists what will be
// imported (names editable, each entry can be left out) and what was skipped
// and why; nothing is written until the user confirms, and then the own
// database is rewritten once.

#include <QDialog>
#include <QString>
#include <vector>

#include "ui/editor_api.h"

class QTableWidget;
class QPlainTextEdit;

namespace rct::ui {

class ImportReportDialog : public QDialog {
  Q_OBJECT
 public:
  // `scanned`: the folder the scan began in; the skipped files are named below it.
  ImportReportDialog(const editor::ImportScan& scan, QWidget* parent = nullptr,
                     const QString& scanned = {});

  // The candidates with the user's names and choices.
  std::vector<editor::ImportCandidate> chosen() const;

 private:
  std::vector<editor::ImportCandidate> candidates_;
  QTableWidget* table_ = nullptr;
  QPlainTextEdit* skipped_ = nullptr;
};

// Scans `fileOrFolder` with a cancellable progress dialog. Nothing when the
// user cancelled.
std::optional<editor::ImportScan> ScanWithProgress(editor::IrImporter& importer,
                                                   const QString& fileOrFolder, QWidget* parent);

// The whole command: asks for a folder, scans, shows the report, commits.
// True when entries were added.
bool RunImport(const context::AppContext& context, QWidget* parent);

}  // namespace rct::ui
