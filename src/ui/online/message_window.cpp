#include "ui/online/message_window.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "online/messages.h"
#include "ui/translation/form_translator.h"

namespace rct::ui {

MessageWindow::MessageWindow(const app::AppPaths& paths, Translator& translator, QWidget* parent)
    : QDialog(parent), paths_(paths), translator_(translator) {
  setObjectName(QStringLiteral("FrmMessage"));
  setWindowTitle(QStringLiteral("Message"));
  resize(520, 320);

  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("ListBox1"));
  list_->addItem(QStringLiteral("Benvenuti/Welcome"));
  list_->setMaximumWidth(150);
  list_->setAccessibleName(QStringLiteral("Messages"));
  row->addWidget(list_);
  textBox_ = new QPlainTextEdit(this);
  textBox_->setObjectName(QStringLiteral("Memo1"));
  textBox_->setReadOnly(true);
  textBox_->setAccessibleName(QStringLiteral("Message text"));
  row->addWidget(textBox_, 1);
  layout->addLayout(row, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  close->setObjectName(QStringLiteral("BitBtn1"));
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(close, &QPushButton::clicked, this, &MessageWindow::accept);
  connect(list_, &QListWidget::itemClicked, this, &MessageWindow::showMessage);
  connect(list_, &QListWidget::currentRowChanged, this, &MessageWindow::showMessage);

  translator_.translate(this, "FrmMessage");
  list_->setCurrentRow(0);
  showMessage();
}

void MessageWindow::showMessage() {
  textBox_->setPlainText(
      QString::fromStdString(online::MessageWindowText(paths_, translator_.language())));
}

QString MessageWindow::text() const {
  return textBox_->toPlainText();
}

}  // namespace rct::ui
