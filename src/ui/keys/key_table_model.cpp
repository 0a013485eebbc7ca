#include "ui/keys/key_table_model.h"

#include "ui/editor_controller.h"
#include "ui/notices.h"

namespace rct::ui {

namespace {
constexpr int kMsgCodedHeading = 39;  // "Coded", then 40 "Learned"
}  // namespace

KeyTableModel::KeyTableModel(EditorController& controller, QObject* parent)
    : QAbstractTableModel(parent), controller_(controller) {
  headings_ = {QStringLiteral("No."),   QStringLiteral("Key"),     QStringLiteral("Own name"),
               QStringLiteral("Coded"), QStringLiteral("Learned"), QStringLiteral("Protocol")};
}

int KeyTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(controller_.Editor().KeyRows().size());
}

int KeyTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant KeyTableModel::data(const QModelIndex& index, int role) const {
  const auto& rows = controller_.Editor().KeyRows();
  if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole) return {};
  const editor::KeyRow& row = rows[static_cast<std::size_t>(index.row())];
  if (role == Qt::ToolTipRole) return QString::fromStdString(row.protocol);
  switch (index.column()) {
    case 0:
      return row.number;
    case 1:
      return QString::fromStdString(row.keyName);
    case kOwnNameColumn:
      return QString::fromStdString(row.customName);
    case 3:
      // The state in the user's language: the words of the two headings.
      if (row.state == "Coded") return controller_.notices().message(kMsgCodedHeading);
      if (row.state == "Learned") return controller_.notices().message(kMsgCodedHeading + 1);
      return QString::fromStdString(row.state);
    case 4:
      return QString::fromStdString(row.result);
    case kProtocolColumn:
      return QString::fromStdString(row.protocol);
    default:
      return {};
  }
}

bool KeyTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != kOwnNameColumn || role != Qt::EditRole) return false;
  controller_.setCustomKeyName(index.row() + 1, value.toString());
  Q_EMIT dataChanged(index, index);
  return true;
}

Qt::ItemFlags KeyTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.column() == kOwnNameColumn) f |= Qt::ItemIsEditable;
  return f;
}

QVariant KeyTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  return section >= 0 && section < headings_.size() ? headings_[section] : QVariant();
}

void KeyTableModel::setHeadings(const QStringList& headings) {
  for (int i = 0; i < headings.size() && i < headings_.size(); ++i) headings_[i] = headings[i];
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

void KeyTableModel::refresh() {
  beginResetModel();
  endResetModel();
}

}  // namespace rct::ui
