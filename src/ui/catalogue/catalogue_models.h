#pragma once
// Table models over the catalogue browser's rows: the brand list, the model
// grid and the cross-reference grid. They hold no copy of the rows; a refill
// of the browser is announced with refresh(), and the views ask only for the
// cells they draw, so a list of 100 000 models costs no more than a short one.

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

#include "ui/editor_api.h"

namespace rct::ui {

class BrandListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit BrandListModel(const editor::CatalogueBrowser& browser, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  void refresh();

 private:
  const editor::CatalogueBrowser& browser_;
};

// Columns: type, model, code number, model index (hidden).
class ModelTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kColumns = 4;
  static constexpr int kCodeColumn = 2;
  static constexpr int kModelIndexColumn = 3;

  explicit ModelTableModel(const editor::CatalogueBrowser& browser, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void setHeadings(const QStringList& headings);
  void refresh();

 private:
  const editor::CatalogueBrowser& browser_;
  QStringList headings_;
};

// Columns: code-list name, code. Rows are taken from the browser at refresh().
class CrossRefModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit CrossRefModel(const editor::CatalogueBrowser& browser, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void setHeadings(const QStringList& headings);
  void refresh();
  void clear();

 private:
  const editor::CatalogueBrowser& browser_;
  std::vector<editor::CrossRefRow> rows_;
  QStringList headings_;
};

}  // namespace rct::ui
