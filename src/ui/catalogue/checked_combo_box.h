#pragma once
// The type filter: a box showing the checked items joined by commas (or the
// empty text when nothing is checked) and a drop-down list in which every
// item has a check box.
//
//   [ SAT,TV               |v]      the box; white while it has no focus
//   +-----------------------+
//   | [x] SAT               |       borderless list directly below the box
//   | [ ] TV                |       (above it near the bottom of the screen),
//   | [x] VCR               |       as wide as the box, 6 to 10 lines high;
//   +-----------------------+       its context menu: "&Select All",
//                                   "&DeSelect All"; Esc closes it
//
// The joined text of the checked items is limited to 255 characters: a check
// that would make it longer is refused with a message. Every change of the
// checked set updates the text and emits checkedChanged(). The "Items"
// property replaces the items (translations use it) and keeps the checks of
// the positions that remain.

#include <QFrame>
#include <QString>
#include <QStringList>
#include <vector>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolButton;
class QAction;

namespace rct::ui {

class CheckedComboBox : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QStringList Items READ items WRITE setItems)
  Q_PROPERTY(QString EmptyText READ emptyText WRITE setEmptyText)

 public:
  static constexpr int kMaxCheckedTextLength = 255;
  static constexpr int kMinPopupLines = 6;
  static constexpr int kMaxPopupLines = 10;
  // The list opens above the box when it would come closer than this to the
  // bottom of the screen.
  static constexpr int kScreenBottomMargin = 20;

  explicit CheckedComboBox(QWidget* parent = nullptr);
  ~CheckedComboBox() override;

  void clear();
  void addItem(const QString& text);
  int count() const;
  QString itemText(int index) const;
  QStringList items() const;
  void setItems(const QStringList& items);

  bool isChecked(int index) const;
  // False when the check was refused (index out of range, or the text limit).
  bool setChecked(int index, bool checked);
  void checkAll();    // "&Select All" (stops at the first item the limit refuses)
  void uncheckAll();  // "&DeSelect All"
  QStringList checkedItems() const;
  // The box's text: the checked items joined by commas, empty when none.
  QString checkedText() const;

  QString emptyText() const { return emptyText_; }
  void setEmptyText(const QString& text);
  // What the box shows (the checked text or the empty text).
  QString displayText() const;

  void showPopup();
  void hidePopup();
  bool isPopupVisible() const;
  QListWidget* popupList() const { return list_; }
  QAction* selectAllAction() const { return selectAll_; }
  QAction* deselectAllAction() const { return deselectAll_; }
  // The refusal text of the 255-character limit.
  QString limitMessage() const;

 Q_SIGNALS:
  void checkedChanged();
  // Focus entered the box (the main window's hint line follows it).
  void entered();
  // A check was refused because of the 255-character limit.
  void checkRefused(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // F4, Alt+Down and Space open the list, as a combo box does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void itemChanged(QListWidgetItem* item);
  void refreshText();
  void refreshBackground();
  QString joinedWith(int index) const;
  void refuse(int index);

  QLineEdit* box_ = nullptr;
  QToolButton* button_ = nullptr;
  QListWidget* list_ = nullptr;
  QAction* selectAll_ = nullptr;
  QAction* deselectAll_ = nullptr;
  QString emptyText_;
  bool updating_ = false;
};

}  // namespace rct::ui
