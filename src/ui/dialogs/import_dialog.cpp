#include "ui/dialogs/import_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <stop_token>
#include <thread>

namespace rct::ui {

namespace {

enum Column { kUse, kFile, kType, kBrand, kModel, kKeys, kColumns };

QString Utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString PathText(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// `path` as the user knows it: below the scanned folder when it lies there.
QString PathBelow(const std::filesystem::path& path, const std::filesystem::path& root) {
  if (root.empty()) return PathText(path);
  const std::filesystem::path relative = path.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return PathText(path);
  return PathText(relative);
}

}  // namespace

ImportReportDialog::ImportReportDialog(const editor::ImportScan& scan, QWidget* parent,
                                       const QString& scanned)
    : QDialog(parent), candidates_(scan.candidates) {
  setObjectName(QStringLiteral("frmImport"));
  setWindowTitle(tr("Import IR files"));
  auto* layout = new QVBoxLayout(this);

  auto count = [](std::size_t n, const QString& one, const QString& many) {
    return n == 1 ? one : many.arg(n);
  };
  auto* summary = new QLabel(
      count(candidates_.size(), tr("1 remote can be imported"), tr("%1 remotes can be imported")) +
          QStringLiteral("; ") +
          count(scan.skipped.size(), tr("1 file was skipped"), tr("%1 files were skipped")) +
          QStringLiteral("; ") +
          count(scan.otherFiles, tr("1 other file was passed over."),
                tr("%1 other files were passed over.")),
      this);
  summary->setObjectName(QStringLiteral("ImportSummary"));
  summary->setWordWrap(true);
  layout->addWidget(summary);

  table_ = new QTableWidget(static_cast<int>(candidates_.size()), kColumns, this);
  table_->setObjectName(QStringLiteral("ImportGrid"));
  table_->setHorizontalHeaderLabels(
      {tr("Import"), tr("File"), tr("Type"), tr("Brand"), tr("Model"), tr("Keys")});
  table_->verticalHeader()->setVisible(false);
  for (int row = 0; row < static_cast<int>(candidates_.size()); ++row) {
    const editor::ImportCandidate& c = candidates_[static_cast<std::size_t>(row)];
    auto* use = new QTableWidgetItem;
    use->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    use->setCheckState(c.selected ? Qt::Checked : Qt::Unchecked);
    table_->setItem(row, kUse, use);
    auto* file = new QTableWidgetItem(PathText(c.file.filename()));
    file->setToolTip(PathText(c.file));
    file->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    table_->setItem(row, kFile, file);
    table_->setItem(row, kType, new QTableWidgetItem(Utf8(c.deviceType)));
    table_->setItem(row, kBrand, new QTableWidgetItem(Utf8(c.brand)));
    table_->setItem(row, kModel, new QTableWidgetItem(Utf8(c.model)));
    QString keys = QString::number(c.codedKeys);
    if (c.unidentifiedKeys > 0) keys += tr(" (%1 not identified)").arg(c.unidentifiedKeys);
    auto* keyItem = new QTableWidgetItem(keys);
    keyItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (!c.notes.empty()) {
      QStringList notes;
      for (const std::string& n : c.notes) notes << Utf8(n);
      keyItem->setToolTip(notes.join(QLatin1Char('\n')));
    }
    table_->setItem(row, kKeys, keyItem);
  }
  table_->resizeColumnsToContents();
  table_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table_, 3);

  if (!scan.skipped.empty()) {
    auto* skippedTitle = new QLabel(tr("Skipped:"), this);
    layout->addWidget(skippedTitle);
    skipped_ = new QPlainTextEdit(this);
    skipped_->setObjectName(QStringLiteral("ImportSkipped"));
    skipped_->setReadOnly(true);
    QStringList lines;
    for (const editor::ImportSkip& s : scan.skipped)
      lines << PathBelow(s.file, std::filesystem::path(scanned.toStdString())) +
                   QStringLiteral(": ") + Utf8(s.reason);
    skipped_->setPlainText(lines.join(QLatin1Char('\n')));
    layout->addWidget(skipped_, 1);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("&Import"));
  buttons->button(QDialogButtonBox::Ok)->setEnabled(!candidates_.empty());
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(720, 480);
}

std::vector<editor::ImportCandidate> ImportReportDialog::chosen() const {
  std::vector<editor::ImportCandidate> result = candidates_;
  for (int row = 0; row < static_cast<int>(result.size()); ++row) {
    editor::ImportCandidate& c = result[static_cast<std::size_t>(row)];
    c.selected = table_->item(row, kUse)->checkState() == Qt::Checked;
    c.deviceType = table_->item(row, kType)->text().trimmed().toStdString();
    c.brand = table_->item(row, kBrand)->text().trimmed().toStdString();
    c.model = table_->item(row, kModel)->text().trimmed().toStdString();
  }
  return result;
}

std::optional<editor::ImportScan> ScanWithProgress(editor::IrImporter& importer,
                                                   const QString& fileOrFolder, QWidget* parent) {
  QProgressDialog progress(QCoreApplication::translate("rct::ui::Import", "Reading IR files..."),
                           QCoreApplication::translate("rct::ui::Import", "Cancel"), 0, 0, parent);
  progress.setObjectName(QStringLiteral("ImportProgress"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(300);
  std::stop_source stop;
  QObject::connect(&progress, &QProgressDialog::canceled, [&stop] { stop.request_stop(); });

  QEventLoop loop;
  editor::ImportScan scan;
  const std::filesystem::path root(fileOrFolder.toStdString());
  QPointer<QProgressDialog> guard(&progress);
  std::jthread worker([&](std::stop_token) {
    scan = importer.Scan(
        root, {},
        [&](const editor::ImportProgress& p) {
          const int done = static_cast<int>(p.done);
          const int total = static_cast<int>(p.total);
          QMetaObject::invokeMethod(
              &progress,
              [guard, done, total] {
                if (!guard) return;
                guard->setMaximum(total);
                guard->setValue(done);
              },
              Qt::QueuedConnection);
        },
        stop.get_token());
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  progress.reset();
  if (scan.status == editor::ImportScanStatus::kCancelled) return std::nullopt;
  return scan;
}

bool RunImport(const context::AppContext& context, QWidget* parent) {
  const QString title = QCoreApplication::translate("rct::ui::Import", "Import IR files");
  const QString folder = QFileDialog::getExistingDirectory(parent, title);
  if (folder.isEmpty()) return false;

  editor::IrImporter importer(context);
  const std::optional<editor::ImportScan> scan = ScanWithProgress(importer, folder, parent);
  if (!scan) return false;
  if (scan->status == editor::ImportScanStatus::kNotFound ||
      scan->status == editor::ImportScanStatus::kDamagedDatabase) {
    QMessageBox::warning(parent, title, Utf8(scan->problem));
    return false;
  }
  ImportReportDialog report(*scan, parent, folder);
  if (report.exec() != QDialog::Accepted) return false;
  const std::vector<editor::ImportCandidate> chosen = report.chosen();
  const editor::ImportCommit commit = importer.Commit(chosen);
  if (commit.status != editor::ImportCommitStatus::kSaved) {
    QMessageBox::warning(parent, title, Utf8(commit.Message(importer.Database())));
    return false;
  }
  QString text =
      QCoreApplication::translate("rct::ui::Import", "%1 remotes were added to my database.")
          .arg(commit.added.size());
  if (!commit.skipped.empty()) {
    text += QLatin1Char('\n') + QCoreApplication::translate("rct::ui::Import", "%1 were left out:")
                                    .arg(commit.skipped.size());
    for (const editor::ImportSkip& s : commit.skipped)
      text +=
          QLatin1Char('\n') + PathText(s.file.filename()) + QStringLiteral(": ") + Utf8(s.reason);
  }
  QMessageBox::information(parent, title, text);
  return !commit.added.empty();
}

}  // namespace rct::ui
