#include "ui/keys/key_name_delegate.h"

#include <QLineEdit>

#include "ui/editor_controller.h"

namespace rct::ui {

KeyNameDelegate::KeyNameDelegate(EditorController& controller, QObject* parent)
    : QStyledItemDelegate(parent), controller_(controller) {}

QWidget* KeyNameDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    line->setMaxLength(kMaxNameLength);
    connect(line, &QLineEdit::textEdited, &controller_, &EditorController::editKeyName);
  }
  return editor;
}

void KeyNameDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                   const QModelIndex& index) const {
  // Nothing pending: the name was stored already (or never changed).
  if (!controller_.Editor().KeyNameEditPending()) return;
  controller_.endKeyNameEdit(index.row() + 1);
  Q_EMIT model->dataChanged(index, index);
  (void)editor;
}

}  // namespace rct::ui
