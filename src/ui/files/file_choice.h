#pragma once
// The file dialogs of the main window. The folder used last comes back the
// next time; a file saved without an extension gets the one of the type
// chosen (so that the type's filter shows it when it is opened again); and
// the files saved or opened last are offered again under File › Recent files.
// Both are kept in config.ini, section [Files]: lastFolder, and recent1 to
// recent8 as "<filter>|<path>" (the open filter the file is read with, 1-based).

#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

namespace rct::app {
class Settings;
}

namespace rct::ui {

class FileChoice {
 public:
  static constexpr int kRecentFiles = 8;
  struct Recent {
    QString path;
    int filter = 1;
  };

  explicit FileChoice(const app::Settings& settings) : settings_(settings) {}

  // A modal file dialog over `parent` with the filters ("Name (*.ext)");
  // empty when cancelled. `chosenFilter` receives the index of the filter
  // chosen (0-based).
  QString save(QWidget* parent, const QString& title, const QStringList& filters,
               int* chosenFilter = nullptr) const;
  QString open(QWidget* parent, const QString& title, const QStringList& filters,
               int* chosenFilter = nullptr) const;

  QString lastFolder() const;
  // Newest first; files that no longer exist are left out.
  std::vector<Recent> recent() const;
  // The file's folder becomes the last folder and the file the newest recent one.
  void remember(const QString& file, int filter) const;

  // "URC File (*.txt)" -> "txt"; empty when the filter names no single extension.
  static QString SuffixOf(const QString& filter);

 private:
  QString run(QWidget* parent, const QString& title, const QStringList& filters, bool save,
              int* chosenFilter) const;

  const app::Settings& settings_;
};

}  // namespace rct::ui
