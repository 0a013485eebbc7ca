#pragma once
// The key grid tsGrid3 as a table model over the editor's key rows: number,
// key name, own name (editable), state ("Coded"/"Learned"), result
// ("Successfull"), and the key's protocol with its values.

#include <QAbstractTableModel>
#include <QStringList>

namespace rct::ui {

class EditorController;

class KeyTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kColumns = 6;
  static constexpr int kOwnNameColumn = 2;
  static constexpr int kProtocolColumn = 5;

  explicit KeyTableModel(EditorController& controller, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void setHeadings(const QStringList& headings);
  void refresh();

 private:
  EditorController& controller_;
  QStringList headings_;
};

}  // namespace rct::ui
