#pragma once
// The editor of the key grid's own-name cells. Every change of the text is
// handed to the editor as a pending key-name edit at once, so that a slot
// button or a mode change that comes before the cell is committed stores it
// into the key it was typed for; the commit stores what is still pending.

#include <QStyledItemDelegate>

namespace rct::ui {

class EditorController;

class KeyNameDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kMaxNameLength = 12;

  KeyNameDelegate(EditorController& controller, QObject* parent = nullptr);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 private:
  EditorController& controller_;
};

}  // namespace rct::ui
