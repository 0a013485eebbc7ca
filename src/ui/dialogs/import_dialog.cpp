/*
 * Carries IR files from a choice or a drop into the user's own database. RunImport() and the drop
 * filter both end in RunImportOf(), which scans each path through ScanWithProgress(), merges the
 * results, lets the user edit them in ImportReportDialog and passes chosen() to a single commit; a
 * cancel or failure before that returns early. The scan runs on a worker thread, and what it has
 * to tell the progress dialog goes through HandOver to the thread that owns the dialog. The report
 * keeps its texts in properties and redraws when one changes.
 */
#include "ui/dialogs/import_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>
#include <stop_token>
#include <thread>

#include "ui/hand_over.h"
#include "ui/translation/form_translator.h"

namespace rct::ui {

namespace {

// Table columns from left to right; the header labels in showTexts() are listed in this same order
// and must be changed with it. kColumns is the column count.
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
  // Works on the path text alone, without touching the disk. With root /a/ir, /a/ir/tv/x.ir
  // becomes tv/x.ir, while /a/b/x.ir gives ../b/x.ir and is therefore shown in full; an empty
  // result means that no relative form exists.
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

QString SkipReason(const Translator& translator, const editor::ImportSkip& skip) {
  // Text() needs a zero-terminated string, so the reason is wrapped in a temporary std::string,
  // which lives until the whole expression has been evaluated.
  const QString text = Text(translator, editor::ImportSkipKey(skip.code),
                            std::string(editor::ImportSkipText(skip.code)).c_str());
  return Utf8(editor::ImportSkip::Join(text.toStdString(), skip.detail));
}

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

  // Row i stands for candidates_[i] for as long as the dialog exists; showTexts() and chosen()
  // rely on it, so the table must not be sorted or lose rows.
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
    // These three items keep the default flags and so can be edited in place; the file and key
    // cells have their flags set without the editable one.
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
                   QStringLiteral(": ") + SkipReason(translator, s);
    skipped_->setPlainText(lines.join(QLatin1Char('\n')));
    layout->addWidget(skipped_, 1);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* importButton = buttons->button(QDialogButtonBox::Ok);
  importButton->setObjectName(QStringLiteral("btnImport"));
  importButton->setText(QStringLiteral("&Import"));
  importButton_ = importButton;
  QPushButton* cancelButton = buttons->button(QDialogButtonBox::Cancel);
  cancelButton->setObjectName(QStringLiteral("btnCancel"));
  cancelButton->setText(QStringLiteral("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(720, 480);

  // The first fill uses the built-in texts. After that, a property write that changes a text emits
  // textsChanged, and showTexts() redraws with the new wording.
  showTexts();
  connect(this, &ImportReportDialog::textsChanged, this, &ImportReportDialog::showTexts);
  // The count and the Import button follow the ticks.
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Edited names and the key texts set by showTexts() raise itemChanged as well, but only a tick
    // alters the count.
    if (item->column() == kUse) showSummary();
  });
  translator.attach(this, kImportWindow);
}

std::size_t ImportReportDialog::tickedCount() const {
  std::size_t n = 0;
  for (int row = 0; row < table_->rowCount(); ++row) {
    if (table_->item(row, kUse) && table_->item(row, kUse)->checkState() == Qt::Checked) ++n;
  }
  return n;
}

void ImportReportDialog::showSummary() {
  const std::size_t ticked = tickedCount();
  // Works on a copy, so the pattern stays intact for the next tick. Each count text already has
  // its own %1 filled in before it is inserted: 3 ticked, 1 skipped and 0 others give "3 remotes
  // can be imported; 1 file was skipped; 0 other files were passed over."
  summary_->setText(
      QString(summaryText_)
          .replace(QStringLiteral("%1"), CountText(ticked, remotesOne_, remotesMany_))
          .replace(QStringLiteral("%2"), CountText(skippedCount_, skippedOne_, skippedMany_))
          .replace(QStringLiteral("%3"), CountText(otherFiles_, othersOne_, othersMany_)));
  if (importButton_) importButton_->setEnabled(ticked > 0);
}

// Rewrites the summary, the headers and the key texts but not the ticks or names, so the user's
// edits outlast a change of language.
void ImportReportDialog::showTexts() {
  showSummary();
  table_->setHorizontalHeaderLabels(
      {importColumn_, fileColumn_, typeColumn_, brandColumn_, modelColumn_, keysColumn_});
  for (int row = 0; row < static_cast<int>(candidates_.size()); ++row) {
    const editor::ImportCandidate& c = candidates_[static_cast<std::size_t>(row)];
    // 12 coded keys with 2 unidentified read "12 (2 not identified)"; with none unidentified, just
    // "12".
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
  // Starting from the stored candidates keeps the fields the table does not edit. Unticked rows
  // stay in the result with selected set to false, and names lose surrounding spaces, so " TV "
  // becomes "TV".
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
  // An empty range shows a busy bar until the first report brings a total.
  progress.setRange(0, 0);
  progress.setWindowTitle(QStringLiteral("Import IR files"));
  // The window's section gives the title, the button and LabelText.
  translator.translate(&progress, kImportWindow);
  progress.setObjectName(QStringLiteral("ImportProgress"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(300);
  std::stop_source stop;
  // Cancel only asks the scan to stop; the loop below keeps running until the worker has returned
  // from Scan() and posted the quit.
  QObject::connect(&progress, &QProgressDialog::canceled, [&stop] { stop.request_stop(); });

  QEventLoop loop;
  editor::ImportScan scan;
  const std::filesystem::path root(fileOrFolder.toStdString());
  // The scan's reports reach the dialog on this thread; the last one ends the loop.
  HandOver handOver;
  // The worker writes to scan by reference and this thread reads it only after join(), so no lock
  // is needed. The join also keeps the captured locals alive for as long as the worker uses them.
  std::jthread worker([&](std::stop_token) {
    scan = importer.Scan(
        root, {},
        [&](const editor::ImportProgress& p) {
          // Plain copies, because the posted call may run after this callback has returned and p
          // is gone.
          const int done = static_cast<int>(p.done);
          const int total = static_cast<int>(p.total);
          handOver.post([&progress, done, total] {
            progress.setMaximum(total);
            progress.setValue(done);
          });
        },
        stop.get_token());
    handOver.post([&loop] { loop.quit(); });
  });
  loop.exec();
  worker.join();
  progress.reset();
  // The scan's status decides, not the click: a scan that ends with any other status is returned
  // even if Cancel was pressed.
  if (scan.status == editor::ImportScanStatus::kCancelled) return std::nullopt;
  return scan;
}

QString ImportResultText(const Translator& translator, const editor::ImportCommit& commit) {
  QString text =
      CountText(translator, commit.added.size(), "AddedOne", "AddedMany",
                "1 remote was added to my database.", "%1 remotes were added to my database.");
  // With nothing left out the text is the first sentence alone; otherwise a heading and one line
  // per file follow, each file named without its folder.
  if (!commit.skipped.empty()) {
    text += QLatin1Char('\n') + CountText(translator, commit.skipped.size(), "LeftOutOne",
                                          "LeftOutMany", "1 was left out:", "%1 were left out:");
    for (const editor::ImportSkip& s : commit.skipped)
      text += QLatin1Char('\n') + PathText(s.file.filename()) + QStringLiteral(": ") +
              SkipReason(translator, s);
  }
  return text;
}

bool RunImport(const context::AppContext& context, Translator& translator, QWidget* parent) {
  const QString title = Text(translator, "Caption", "Import IR files");
  QMessageBox ask(QMessageBox::Question, title,
                  Text(translator, "ChooseText", "Import a whole folder, or chosen files?"),
                  QMessageBox::Cancel, parent);
  ask.setObjectName(QStringLiteral("ImportChoose"));
  QPushButton* folderButton =
      ask.addButton(Text(translator, "FolderButton", "&Folder..."), QMessageBox::AcceptRole);
  folderButton->setObjectName(QStringLiteral("btnFolder"));
  QPushButton* filesButton =
      ask.addButton(Text(translator, "FilesButton", "F&iles..."), QMessageBox::AcceptRole);
  filesButton->setObjectName(QStringLiteral("btnFiles"));
  ask.exec();
  QStringList chosen;
  // Both added buttons have the same role, so the button itself is compared. Cancelling the box or
  // the file dialog leaves chosen empty, which ends the command below.
  if (ask.clickedButton() == folderButton) {
    const QString folder = QFileDialog::getExistingDirectory(parent, title);
    if (!folder.isEmpty()) chosen << folder;
  } else if (ask.clickedButton() == filesButton) {
    chosen = QFileDialog::getOpenFileNames(
        parent, title, {},
        Text(translator, "FilesFilter",
             "IR files (*.ir *.txt *.conf *.lircd *.csv *.toml *.girr *.xml);;All files (*)"));
  }
  if (chosen.isEmpty()) return false;
  return RunImportOf(context, translator, parent, chosen);
}

bool RunImportOf(const context::AppContext& context, Translator& translator, QWidget* parent,
                 const QStringList& paths) {
  const QString title = Text(translator, "Caption", "Import IR files");
  if (paths.isEmpty()) return false;
  editor::IrImporter importer(context);
  editor::ImportScan all;
  for (const QString& path : paths) {
    std::optional<editor::ImportScan> scan = ScanWithProgress(importer, translator, path, parent);
    // Cancelling one path gives up the whole import, with the results of earlier paths; the commit
    // has not been reached at this point.
    if (!scan) return false;
    if (scan->status == editor::ImportScanStatus::kNotFound ||
        scan->status == editor::ImportScanStatus::kDamagedDatabase) {
      QMessageBox::warning(parent, title, Utf8(scan->problem));
      return false;
    }
    for (auto& c : scan->candidates) all.candidates.push_back(std::move(c));
    for (auto& k : scan->skipped) all.skipped.push_back(std::move(k));
    all.otherFiles += scan->otherFiles;
  }
  // Names are shown below the one folder chosen, or below the folder of the files.
  const QFileInfo first(paths.front());
  // For /a/x.ir and /b/y.ir the root is /a, so a skipped /b/y.ir appears with its full path.
  const QString root = paths.size() == 1 && first.isDir() ? paths.front() : first.absolutePath();
  ImportReportDialog report(all, translator, parent, root);
  if (report.exec() != QDialog::Accepted) return false;
  const std::vector<editor::ImportCandidate> chosen = report.chosen();
  const editor::ImportCommit commit = importer.Commit(chosen);
  if (commit.status != editor::ImportCommitStatus::kSaved) {
    QMessageBox::warning(parent, title, Utf8(commit.Message(importer.Database())));
    return false;
  }
  QMessageBox::information(parent, title, ImportResultText(translator, commit));
  // A saved commit that added no entry still returns false, so the drop filter does not call
  // imported_.
  return !commit.added.empty();
}

namespace {

// Files and folders dropped on a window: the same import as the menu's.
class ImportDropFilter : public QObject {
 public:
  // The window is the parent, so the filter is deleted with it and window_ stays valid. The
  // context and the translator are held by reference and must live as long as the window.
  ImportDropFilter(QWidget* window, const context::AppContext& context, Translator& translator,
                   std::function<void()> imported)
      : QObject(window),
        window_(window),
        context_(context),
        translator_(translator),
        imported_(std::move(imported)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      // Drag enter and drag move events derive from QDropEvent, so the cast holds for both.
      // Without the acceptance here Qt would deliver no drop.
      auto* drag = static_cast<QDropEvent*>(event);
      if (!LocalPaths(drag->mimeData()).isEmpty()) {
        drag->acceptProposedAction();
        return true;
      }
      return false;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList paths = LocalPaths(drop->mimeData());
      if (paths.isEmpty()) return false;
      drop->acceptProposedAction();
      // After the drop has returned to the source: the import shows modal windows.
      QMetaObject::invokeMethod(
          this,
          [this, paths] {
            // The path list is captured by value because the event is gone by then, and with this
            // filter as the context the call is dropped if the window is destroyed first.
            // imported_ may be empty, hence the test.
            if (RunImportOf(context_, translator_, window_, paths) && imported_) imported_();
          },
          Qt::QueuedConnection);
      return true;
    }
    return false;
  }

 private:
  QWidget* window_;
  const context::AppContext& context_;
  Translator& translator_;
  std::function<void()> imported_;
};

}  // namespace

QStringList LocalPaths(const QMimeData* mime) {
  QStringList paths;
  // No data or no URLs gives an empty list, which the filter takes as a drag to leave alone. Web
  // links are passed over, and local files beside them are kept.
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

void AcceptImportDrops(QWidget* window, const context::AppContext& context, Translator& translator,
                       std::function<void()> imported) {
  // Widgets refuse drops by default, so without this the filter would see no drag events.
  window->setAcceptDrops(true);
  window->installEventFilter(
      new ImportDropFilter(window, context, translator, std::move(imported)));
}

}  // namespace rct::ui
