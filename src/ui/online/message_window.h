#pragma once
// The messages window: a list with one entry and a read-only text box. The
// entry shows the update server's last message in the current language (the
// message file the automatic check saved), else the message in any language,
// else the built-in welcome text. The entry is chosen when the window opens.

#include <QDialog>

#include "app/app_paths.h"

class QListWidget;
class QPlainTextEdit;

namespace rct::ui {

class Translator;

class MessageWindow : public QDialog {
  Q_OBJECT
 public:
  MessageWindow(const app::AppPaths& paths, Translator& translator, QWidget* parent = nullptr);

  // Fills the text box from the message files (the list entry's click).
  void showMessage();
  QString text() const;

 private:
  app::AppPaths paths_;
  Translator& translator_;
  QListWidget* list_ = nullptr;
  QPlainTextEdit* textBox_ = nullptr;
};

}  // namespace rct::ui
