#pragma once
// The editor's notices as message boxes: message numbers become texts of the
// current language (an argument formatted into "%s" or appended), captions
// come by number or as fixed texts, questions are Yes/No boxes.
//
// Nothing covers a box: a please-wait window still shown is hidden before
// it opens. The text of every error box also goes to stderr as one line, so
// that logs and bug reports carry it.
//
// Every box shown is also recorded; a handler set by tests sees each box
// instead of the user and answers the questions.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/language.h"
#include "ui/editor_api.h"

namespace rct::ui {

struct ShownNotice {
  editor::NoticeKind kind = editor::NoticeKind::kInformation;
  int message = -1;  // the message number, -1 for a fixed text
  QString text;
  QString caption;
  // Written to stderr as well (error boxes, and questions that follow an error).
  bool error = false;
};

class Notices : public QObject {
  Q_OBJECT
 public:
  // What the program calls itself in captions that name no text.
  static constexpr const char* kApplicationTitle = "Remote Control Tools";

  explicit Notices(app::LanguageTables& language, QObject* parent = nullptr);

  // The window boxes are shown over (the main window, once it exists).
  void setOwner(QWidget* owner) { owner_ = owner; }
  // The window boxes marked "over the progress window" are shown over.
  void setProgressWindow(QWidget* window) { progressWindow_ = window; }

  QString message(int n) const;
  QString text(const editor::Notice& notice) const;
  QString caption(const editor::Notice& notice) const;

  // Shows one box; for a question, true when the user answered Yes.
  bool show(const editor::Notice& notice);
  // Every notice of a result, in order.
  void showAll(const std::vector<editor::Notice>& notices);
  // A box of a fixed text and caption (start-up errors, the window's own texts).
  void showText(editor::NoticeKind kind, const QString& text, const QString& caption,
                QWidget* over = nullptr);
  // A question that reports an error (a failed start that offers a remedy):
  // true when the user answered Yes.
  bool askAfterError(const QString& text, const QString& caption, QWidget* over = nullptr);

  // Tests: sees each box instead of the user; its answer answers questions.
  using Handler = std::function<bool(const ShownNotice&)>;
  void setHandler(Handler handler) { handler_ = std::move(handler); }
  const std::vector<ShownNotice>& shown() const { return shown_; }
  void clearShown() { shown_.clear(); }

 Q_SIGNALS:
  void noticeShown(const rct::ui::ShownNotice& notice);

 private:
  bool present(const ShownNotice& notice, QWidget* over);

  app::LanguageTables& language_;
  QPointer<QWidget> owner_;
  QPointer<QWidget> progressWindow_;
  Handler handler_;
  std::vector<ShownNotice> shown_;
};

}  // namespace rct::ui
