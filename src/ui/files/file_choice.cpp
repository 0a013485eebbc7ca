#include "ui/files/file_choice.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include "app/settings.h"

namespace rct::ui {

namespace {
constexpr const char* kSection = "Files";
constexpr const char* kLastFolder = "lastFolder";

std::string RecentKey(int i) {
  return "recent" + std::to_string(i + 1);
}
}  // namespace

QString FileChoice::SuffixOf(const QString& filter) {
  static const QRegularExpression single(QStringLiteral("\\(\\s*\\*\\.([A-Za-z0-9]+)\\s*\\)"));
  const QRegularExpressionMatch m = single.match(filter);
  return m.hasMatch() ? m.captured(1) : QString();
}

QString FileChoice::lastFolder() const {
  const QString folder = QString::fromStdString(settings_.ReadString(kSection, kLastFolder, ""));
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

std::vector<FileChoice::Recent> FileChoice::recent() const {
  std::vector<Recent> files;
  for (int i = 0; i < kRecentFiles; ++i) {
    const QString entry = QString::fromStdString(settings_.ReadString(kSection, RecentKey(i), ""));
    const qsizetype bar = entry.indexOf(QLatin1Char('|'));
    if (bar <= 0) continue;
    bool number = false;
    const int filter = entry.left(bar).toInt(&number);
    const QString path = entry.mid(bar + 1);
    if (!number || filter < 1 || path.isEmpty() || !QFileInfo::exists(path)) continue;
    files.push_back({path, filter});
  }
  return files;
}

void FileChoice::remember(const QString& file, int filter) const {
  const QFileInfo info(file);
  const QString path = info.absoluteFilePath();
  settings_.WriteString(kSection, kLastFolder, info.absolutePath().toStdString());
  std::vector<Recent> files = recent();
  std::erase_if(files, [&](const Recent& r) { return QFileInfo(r.path) == info; });
  files.insert(files.begin(), Recent{path, filter});
  for (int i = 0; i < kRecentFiles; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const std::string value =
        at < files.size()
            ? (QString::number(files[at].filter) + QLatin1Char('|') + files[at].path).toStdString()
            : std::string();
    settings_.WriteString(kSection, RecentKey(i), value);
  }
}

QString FileChoice::save(QWidget* parent, const QString& title, const QStringList& filters,
                         int* chosenFilter) const {
  return run(parent, title, filters, true, chosenFilter);
}

QString FileChoice::open(QWidget* parent, const QString& title, const QStringList& filters,
                         int* chosenFilter) const {
  return run(parent, title, filters, false, chosenFilter);
}

QString FileChoice::run(QWidget* parent, const QString& title, const QStringList& filters,
                        bool save, int* chosenFilter) const {
  QFileDialog dialog(parent, title, lastFolder());
  dialog.setObjectName(save ? QStringLiteral("SaveDialog1") : QStringLiteral("OpenDialog1"));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilters(filters);
  if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
  if (save) {
    // A name typed without an extension gets the chosen type's.
    dialog.setDefaultSuffix(SuffixOf(filters.value(0)));
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog](const QString& filter) { dialog.setDefaultSuffix(SuffixOf(filter)); });
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  if (chosenFilter != nullptr)
    *chosenFilter = std::max(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
  QString file = dialog.selectedFiles().front();
  // The platform's own dialog may leave the extension to us.
  if (save && QFileInfo(file).suffix().isEmpty()) {
    const QString suffix = SuffixOf(dialog.selectedNameFilter());
    if (!suffix.isEmpty()) file += QLatin1Char('.') + suffix;
  }
  return file;
}

}  // namespace rct::ui
