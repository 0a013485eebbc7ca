#include "ui/notices.h"

#include <QMessageBox>
#include <QWidget>
#include <cstdio>

#include "app/text_codec.h"
#include "ui/dialogs/please_wait.h"

namespace rct::ui {

Notices::Notices(app::LanguageTables& language, QObject* parent)
    : QObject(parent), language_(language) {}

QString Notices::message(int n) const {
  return QString::fromStdString(language_.MessageTextUtf8(n));
}

QString Notices::text(const editor::Notice& notice) const {
  if (notice.message < 0 && !notice.textKey.empty()) {
    // The editor's own wording: the main window's entry in the current language.
    QString body = QString::fromStdString(notice.text);
    const int language = language_.CurrentLanguage();
    for (const app::WindowEntry& entry : language_.WindowSection(language - 1, "frmCat")) {
      if (entry.kind != app::WindowEntryKind::kWindowProperty || entry.property != notice.textKey)
        continue;
      body = QString::fromStdString(
          app::text::AnsiCodec(language_.CodePageOf(language)).FromAnsi(entry.value));
      break;
    }
    return body.replace(QStringLiteral("%1"), QString::fromStdString(notice.argument));
  }
  if (notice.message < 0) return QString::fromStdString(notice.text);
  QString body = message(notice.message);
  if (notice.argument.empty()) return body;
  const QString argument = QString::fromStdString(notice.argument);
  const int at = body.indexOf(QStringLiteral("%s"));
  if (at >= 0) return body.replace(at, 2, argument);
  return body + argument;
}

QString Notices::caption(const editor::Notice& notice) const {
  if (notice.captionMessage >= 0) return message(notice.captionMessage);
  if (!notice.caption.empty()) return QString::fromStdString(notice.caption);
  return QString::fromLatin1(kApplicationTitle);
}

bool Notices::show(const editor::Notice& notice) {
  ShownNotice shown{notice.kind, notice.message, text(notice), caption(notice),
                    notice.kind == editor::NoticeKind::kError};
  QWidget* over = notice.overProgressWindow && progressWindow_ && progressWindow_->isVisible()
                      ? progressWindow_.data()
                      : owner_.data();
  return present(shown, over);
}

void Notices::showAll(const std::vector<editor::Notice>& notices) {
  for (const editor::Notice& n : notices) show(n);
}

void Notices::showText(editor::NoticeKind kind, const QString& text, const QString& caption,
                       QWidget* over) {
  present(ShownNotice{kind, -1, text, caption, kind == editor::NoticeKind::kError},
          over ? over : owner_.data());
}

bool Notices::askAfterError(const QString& text, const QString& caption, QWidget* over) {
  return present(ShownNotice{editor::NoticeKind::kQuestion, -1, text, caption, true},
                 over ? over : owner_.data());
}

bool Notices::present(const ShownNotice& notice, QWidget* over) {
  PleaseWaitWindow::HideAll();
  if (notice.error) {
    QString line = notice.text.simplified();
    if (!notice.caption.isEmpty()) line = notice.caption + QStringLiteral(": ") + line;
    std::fprintf(stderr, "rctools: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
  }
  shown_.push_back(notice);
  Q_EMIT noticeShown(notice);
  if (handler_) return handler_(notice);
  switch (notice.kind) {
    case editor::NoticeKind::kQuestion:
      return QMessageBox::question(over, notice.caption, notice.text,
                                   QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::Yes) == QMessageBox::Yes;
    case editor::NoticeKind::kError:
      QMessageBox::critical(over, notice.caption, notice.text);
      return false;
    case editor::NoticeKind::kInformation:
      break;
  }
  QMessageBox::information(over, notice.caption, notice.text);
  return false;
}

}  // namespace rct::ui
