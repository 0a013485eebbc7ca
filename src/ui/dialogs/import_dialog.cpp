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

#include "ui/translation/form_translator.h"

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

QString CountText(std::size_t n, const QString& one, const QString& many) {
  return n == 1 ? one : QString(many).replace(QStringLiteral("%1"), QString::number(n));
}

// A text of the import window's section that is used outside the report.
QString Text(const Translator& translator, std::string_view property, const char* english) {
  return translator.windowText(kImportWindow, property, QString::fromUtf8(english));
}

QString CountText(const Translator& translator, std::size_t n, std::string_view one,
                  std::string_view many, const char* englishOne, const char* englishMany) {
  return CountText(n, Text(translator, one, englishOne), Text(translator, many, englishMany));
}

}  // namespace

ImportReportDialog::ImportReportDialog(const editor::ImportScan& scan, Translator& translator,
                                       QWidget* parent, const QString& scanned)
    : QDialog(parent),
      candidates_(scan.candidates),
      skippedCount_(scan.skipped.size()),
      otherFiles_(scan.otherFiles) {
  setObjectName(QStringLiteral("frmImport"));
  setWindowTitle(QStringLiteral("Import IR files"));
  auto* layout = new QVBoxLayout(this);

  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("ImportSummary"));
  summary_->setWordWrap(true);
  layout->addWidget(summary_);

  table_ = new QTableWidget(static_cast<int>(candidates_.size()), kColumns, this);
  table_->setObjectName(QStringLiteral("ImportGrid"));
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
    auto* keyItem = new QTableWidgetItem;  // its text: showTexts()
    keyItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (!c.notes.empty()) {
      QStringList notes;
      for (const std::string& n : c.notes) notes << Utf8(n);
      keyItem->setToolTip(notes.join(QLatin1Char('\n')));
    }
    table_->setItem(row, kKeys, keyItem);
  }
  table_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table_, 3);

  if (!scan.skipped.empty()) {
    auto* skippedTitle = new QLabel(QStringLiteral("Skipped:"), this);
    skippedTitle->setObjectName(QStringLiteral("lblSkipped"));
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
  QPushButton* importButton = buttons->button(QDialogButtonBox::Ok);
  importButton->setObjectName(QStringLiteral("btnImport"));
  importButton->setText(QStringLiteral("&Import"));
  importButton->setEnabled(!candidates_.empty());
  QPushButton* cancelButton = buttons->button(QDialogButtonBox::Cancel);
  cancelButton->setObjectName(QStringLiteral("btnCancel"));
  cancelButton->setText(QStringLiteral("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(720, 480);

  showTexts();
  connect(this, &ImportReportDialog::textsChanged, this, &ImportReportDialog::showTexts);
  translator.attach(this, kImportWindow);
}

void ImportReportDialog::showTexts() {
  summary_->setText(
      QString(summaryText_)
          .replace(QStringLiteral("%1"), CountText(candidates_.size(), remotesOne_, remotesMany_))
          .replace(QStringLiteral("%2"), CountText(skippedCount_, skippedOne_, skippedMany_))
          .replace(QStringLiteral("%3"), CountText(otherFiles_, othersOne_, othersMany_)));
  table_->setHorizontalHeaderLabels(
      {importColumn_, fileColumn_, typeColumn_, brandColumn_, modelColumn_, keysColumn_});
  for (int row = 0; row < static_cast<int>(candidates_.size()); ++row) {
    const editor::ImportCandidate& c = candidates_[static_cast<std::size_t>(row)];
    QString keys = QString::number(c.codedKeys);
    if (c.unidentifiedKeys > 0)
      keys += QStringLiteral(" (") +
              QString(unidentifiedText_)
                  .replace(QStringLiteral("%1"), QString::number(c.unidentifiedKeys)) +
              QLatin1Char(')');
    table_->item(row, kKeys)->setText(keys);
  }
  table_->resizeColumnsToContents();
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
                                                   Translator& translator,
                                                   const QString& fileOrFolder, QWidget* parent) {
  QProgressDialog progress(parent);
  progress.setLabelText(QStringLiteral("Reading IR files..."));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &progress);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  progress.setCancelButton(cancel);
  progress.setRange(0, 0);
  progress.setWindowTitle(QStringLiteral("Import IR files"));
  // The window's section gives the title, the button and LabelText.
  translator.translate(&progress, kImportWindow);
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

QString ImportResultText(const Translator& translator, const editor::ImportCommit& commit) {
  QString text =
      CountText(translator, commit.added.size(), "AddedOne", "AddedMany",
                "1 remote was added to my database.", "%1 remotes were added to my database.");
  if (!commit.skipped.empty()) {
    text += QLatin1Char('\n') + CountText(translator, commit.skipped.size(), "LeftOutOne",
                                          "LeftOutMany", "1 was left out:", "%1 were left out:");
    for (const editor::ImportSkip& s : commit.skipped)
      text +=
          QLatin1Char('\n') + PathText(s.file.filename()) + QStringLiteral(": ") + Utf8(s.reason);
  }
  return text;
}

bool RunImport(const context::AppContext& context, Translator& translator, QWidget* parent) {
  const QString title = Text(translator, "Caption", "Import IR files");
  const QString folder = QFileDialog::getExistingDirectory(parent, title);
  if (folder.isEmpty()) return false;

  editor::IrImporter importer(context);
  const std::optional<editor::ImportScan> scan =
      ScanWithProgress(importer, translator, folder, parent);
  if (!scan) return false;
  if (scan->status == editor::ImportScanStatus::kNotFound ||
      scan->status == editor::ImportScanStatus::kDamagedDatabase) {
    QMessageBox::warning(parent, title, Utf8(scan->problem));
    return false;
  }
  ImportReportDialog report(*scan, translator, parent, folder);
  if (report.exec() != QDialog::Accepted) return false;
  const std::vector<editor::ImportCandidate> chosen = report.chosen();
  const editor::ImportCommit commit = importer.Commit(chosen);
  if (commit.status != editor::ImportCommitStatus::kSaved) {
    QMessageBox::warning(parent, title, Utf8(commit.Message(importer.Database())));
    return false;
  }
  QMessageBox::information(parent, title, ImportResultText(translator, commit));
  return !commit.added.empty();
}

}  // namespace rct::ui
