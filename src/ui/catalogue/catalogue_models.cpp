#include "ui/catalogue/catalogue_models.h"

namespace rct::ui {

namespace {

QString Text(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

BrandListModel::BrandListModel(const editor::CatalogueBrowser& browser, QObject* parent)
    : QAbstractListModel(parent), browser_(browser) {}

int BrandListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(browser_.BrandList().size());
}

QVariant BrandListModel::data(const QModelIndex& index, int role) const {
  const auto& rows = browser_.BrandList();
  if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) return {};
  const editor::BrandRow& row = rows[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) return Text(row.name);
  if (role == Qt::UserRole) return row.brandIndex;
  return {};
}

void BrandListModel::refresh() {
  beginResetModel();
  endResetModel();
}

ModelTableModel::ModelTableModel(const editor::CatalogueBrowser& browser, QObject* parent)
    : QAbstractTableModel(parent), browser_(browser) {
  headings_ = {QStringLiteral("Type"), QStringLiteral("Name"), QStringLiteral("Code"),
               QStringLiteral("remotorid")};
}

int ModelTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(browser_.ModelRows().size());
}

int ModelTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant ModelTableModel::data(const QModelIndex& index, int role) const {
  const auto& rows = browser_.ModelRows();
  if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) return {};
  if (role != Qt::DisplayRole && role != Qt::UserRole) return {};
  const editor::ModelRow& row = rows[static_cast<std::size_t>(index.row())];
  if (role == Qt::UserRole) return row.modelIndex;
  switch (index.column()) {
    case 0:
      return Text(row.type);
    case 1:
      return Text(row.model);
    case kCodeColumn:
      return row.codeNumber;
    case kModelIndexColumn:
      return row.modelIndex;
    default:
      return {};
  }
}

QVariant ModelTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  return section >= 0 && section < headings_.size() ? headings_[section] : QVariant();
}

void ModelTableModel::setHeadings(const QStringList& headings) {
  headings_ = headings;
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

void ModelTableModel::refresh() {
  beginResetModel();
  endResetModel();
}

CrossRefModel::CrossRefModel(const editor::CatalogueBrowser& browser, QObject* parent)
    : QAbstractTableModel(parent), browser_(browser) {
  headings_ = {QStringLiteral("Name"), QStringLiteral("Code")};
}

int CrossRefModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CrossRefModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant CrossRefModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole || index.row() >= static_cast<int>(rows_.size()))
    return {};
  const editor::CrossRefRow& row = rows_[static_cast<std::size_t>(index.row())];
  return index.column() == 0 ? QVariant(Text(row.list)) : QVariant(row.code);
}

QVariant CrossRefModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  return section >= 0 && section < headings_.size() ? headings_[section] : QVariant();
}

void CrossRefModel::setHeadings(const QStringList& headings) {
  headings_ = headings;
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, 1);
}

void CrossRefModel::refresh() {
  beginResetModel();
  rows_ = browser_.CrossReferences();
  endResetModel();
}

void CrossRefModel::clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

}  // namespace rct::ui
