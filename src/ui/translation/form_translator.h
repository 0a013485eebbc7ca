#pragma once
// Form translation: a language's window section ("0_frmCat", "1_FrmConfigure"
// ...) applied to a window's widget tree. Entries address the window itself
// ("Caption") or a component by its object name ("Label1.Caption"); the
// design's property names are mapped onto Qt's in one table (PropertyTable):
//
//   Caption   window -> window title; label, button, action -> text;
//             group box, menu -> title
//   Hint      tool tip
//   Items     combo box / list widget items, the selection kept; a widget
//             with an "Items" property (the checked combo box) gets the list
//   Text      line edit / label / button text
//   Left, Top, Width, Height   the geometry
//   anything else: the Qt property of that name (or with its first letter
//   in lower case) when it is an integer, 64-bit integer or text property
//   FONT.NAME the font name of the window and of every component that has a
//             font of its own; FONT.Size the window's font size in points
//
// Entries that name no component, no property, a property of another kind or
// a number that does not convert change nothing and report nothing.

#include <QObject>
#include <QPointer>
#include <QString>
#include <string_view>
#include <vector>

#include "app/language.h"

class QWidget;

namespace rct::ui {

// How one design property name is applied; see the table above.
enum class PropertyTarget {
  kCaption,   // window title / text / title, by the kind of object
  kToolTip,   // Hint
  kItems,     // Items
  kText,      // Text
  kGeometry,  // Left, Top, Width, Height
  kGeneric,   // Qt's property system
};
PropertyTarget PropertyTable(std::string_view designName);

// Applies entries whose values are already UTF-8 to `window` and its children.
// Returns the number of entries that changed something.
int ApplyWindowEntries(QWidget* window, const std::vector<app::WindowEntry>& entries);

// The program's language and the windows that follow it. setLanguage()
// translates every attached window again; windows detach when destroyed.
class Translator : public QObject {
  Q_OBJECT

 public:
  explicit Translator(app::LanguageTables& tables, QObject* parent = nullptr);

  app::LanguageTables& Tables() { return tables_; }
  int language() const { return tables_.CurrentLanguage(); }
  // 1-based; does nothing when it is already the current language.
  void setLanguage(int language);

  // Applies the current language's section `windowName` to `window` once.
  void translate(QWidget* window, std::string_view windowName) const;
  // Translates now and again after every language change.
  void attach(QWidget* window, std::string_view windowName);

  // Message n of the current language, as display text.
  QString message(int n) const;
  // The current language's window-level entry `property` of section
  // `windowName` (a text used outside the window itself, such as a result
  // box's wording); `fallback` when the language has none.
  QString windowText(std::string_view windowName, std::string_view property,
                     const QString& fallback) const;
  // The language names for the configuration dialog's list.
  QStringList languageNames() const;

 Q_SIGNALS:
  void languageChanged(int language);

 private:
  struct Attached {
    QPointer<QWidget> window;
    std::string name;
  };
  app::LanguageTables& tables_;
  std::vector<Attached> attached_;
};

}  // namespace rct::ui
