#pragma once
// The user guide in a window of the program's own, for a desktop that cannot
// open the HTML file itself (no browser or launcher): a text browser over the
// help file, its links to other pages of the guide followed inside it, links
// to the web handed to the desktop. Not modal; Esc closes it.

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace rct::ui {

class Translator;

class HelpWindow : public QDialog {
  Q_OBJECT
 public:
  HelpWindow(const QString& file, Translator& translator, QWidget* parent = nullptr);

  QTextBrowser* browser() const { return browser_; }
  // Shows `file` (an HTML page of the guide).
  void showFile(const QString& file);

 private:
  QTextBrowser* browser_ = nullptr;
};

}  // namespace rct::ui
