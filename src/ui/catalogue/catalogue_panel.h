#pragma once
// The catalogue panel of the main window: type filter, brand filter, brand
// list, model search with Search and Reset, the model grid and the
// cross-reference grid. The lists are views over table models fed by the
// catalogue browser; every user action goes to the controller.

#include <QObject>
#include <QRect>
#include <QSize>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QTableView;
class QWidget;

namespace rct::ui {

class BrandListModel;
class CheckedComboBox;
class CrossRefModel;
class EditorController;
class ModelTableModel;
class VtSpButton;

class CataloguePanel : public QObject {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 18;

  CataloguePanel(EditorController& controller, QWidget* panel);

  CheckedComboBox* typeFilter() const { return typeFilter_; }
  QLineEdit* brandFilter() const { return brandFilter_; }
  QListView* brandList() const { return brandList_; }
  QLineEdit* modelSearch() const { return modelSearch_; }
  VtSpButton* searchButton() const { return searchButton_; }
  VtSpButton* resetButton() const { return resetButton_; }
  QTableView* modelGrid() const { return modelGrid_; }
  QTableView* crossRefGrid() const { return crossRefGrid_; }
  ModelTableModel* modelModel() const { return modelModel_; }

  // Positions and columns of tools mode (false) or catalogue mode (true), in
  // a client area `extra` larger than the smallest one.
  void applyLayout(bool catalogueMode, QSize extra = {});
  void setEnabled(bool enabled);
  // The model grid's pop-up menu in tools mode (none in catalogue mode).
  void setModelPopup(QMenu* menu);
  // Headings and the type filter's empty text, from the messages.
  void retranslate();
  // The model-grid row under the selection, or -1.
  int currentModelRow() const;
  // What the empty model grid says when the search text matches no model
  // ("%1" = the search text), and what it says now (empty when nothing).
  void setNoMatchText(const QString& text);
  QString noMatchNote() const;

 Q_SIGNALS:
  // The user pressed a mouse button on a list of the panel.
  void listPressed();
  // A model-grid row was double-clicked.
  void modelActivated(int row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refillTypes();
  void refreshBrands();
  void refreshModels();
  void brandClicked();
  void refreshNoMatch();
  void placeNoMatch();

  EditorController& controller_;
  CheckedComboBox* typeFilter_ = nullptr;
  QLineEdit* brandFilter_ = nullptr;
  QListView* brandList_ = nullptr;
  QLineEdit* modelSearch_ = nullptr;
  VtSpButton* searchButton_ = nullptr;
  VtSpButton* resetButton_ = nullptr;
  QTableView* modelGrid_ = nullptr;
  QTableView* crossRefGrid_ = nullptr;
  BrandListModel* brandModel_ = nullptr;
  ModelTableModel* modelModel_ = nullptr;
  CrossRefModel* crossRefModel_ = nullptr;
  QMenu* modelPopup_ = nullptr;
  QLabel* noMatch_ = nullptr;
  QString noMatchText_;
  bool catalogueMode_ = false;
  bool filling_ = false;
};

}  // namespace rct::ui
