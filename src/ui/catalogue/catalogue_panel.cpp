#include "ui/catalogue/catalogue_panel.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTableView>

#include "ui/catalogue/catalogue_models.h"
#include "ui/catalogue/checked_combo_box.h"
#include "ui/editor_controller.h"
#include "ui/notices.h"
#include "ui/widgets/vt_sp_button.h"

namespace rct::ui {

namespace {

constexpr int kMsgTypeHeading = 33;  // 33..36: the model grid's headings
constexpr int kMsgAllTypes = 49;

void SetupGrid(QTableView* grid) {
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setAlternatingRowColors(true);
  grid->setWordWrap(false);
  // Fixed row heights: the view never measures rows, whatever their number.
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->verticalHeader()->setDefaultSectionSize(CataloguePanel::kRowHeight);
  grid->verticalHeader()->setMinimumSectionSize(CataloguePanel::kRowHeight);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setHighlightSections(false);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

}  // namespace

CataloguePanel::CataloguePanel(EditorController& controller, QWidget* panel)
    : QObject(panel), controller_(controller) {
  editor::CatalogueBrowser& browser = controller.Browser();
  brandModel_ = new BrandListModel(browser, this);
  modelModel_ = new ModelTableModel(browser, this);
  crossRefModel_ = new CrossRefModel(browser, this);

  typeFilter_ = new CheckedComboBox(panel);
  typeFilter_->setObjectName(QStringLiteral("CheckedComboBox1"));
  typeFilter_->setAccessibleName(tr("Device types"));
  connect(typeFilter_, &CheckedComboBox::checkedChanged, this, [this] {
    if (!filling_) controller_.setCheckedTypes(typeFilter_->checkedItems());
  });
  connect(typeFilter_, &CheckedComboBox::entered, this,
          [this] { controller_.panelEntered(editor::PanelPart::kTypeFilter); });

  brandFilter_ = new QLineEdit(panel);
  brandFilter_->setObjectName(QStringLiteral("Edit5"));
  brandFilter_->setAccessibleName(tr("Brand filter"));
  brandFilter_->installEventFilter(this);
  connect(brandFilter_, &QLineEdit::textEdited, &controller, &EditorController::setBrandFilter);

  brandList_ = new QListView(panel);
  brandList_->setObjectName(QStringLiteral("ListBox1"));
  brandList_->setModel(brandModel_);
  brandList_->setUniformItemSizes(true);
  brandList_->setSelectionMode(QAbstractItemView::SingleSelection);
  brandList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  brandList_->setAccessibleName(tr("Brands"));
  brandList_->installEventFilter(this);
  brandList_->viewport()->installEventFilter(this);
  connect(brandList_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { brandClicked(); });

  modelSearch_ = new QLineEdit(panel);
  modelSearch_->setObjectName(QStringLiteral("Edit6"));
  modelSearch_->setAccessibleName(tr("Model search"));
  {
    QPalette p = modelSearch_->palette();
    p.setColor(QPalette::Base, QColor(255, 255, 160));
    modelSearch_->setPalette(p);
  }
  modelSearch_->installEventFilter(this);
  connect(modelSearch_, &QLineEdit::textEdited, &controller, &EditorController::setModelSearch);
  connect(modelSearch_, &QLineEdit::returnPressed, &controller, &EditorController::search);

  searchButton_ = new VtSpButton(tr("Search"), VtSpButton::Symbol::Search, panel);
  searchButton_->setObjectName(QStringLiteral("VtSpBton7"));
  searchButton_->setKind(VtSpButton::Kind::NoTitle);
  searchButton_->setFocusPolicy(Qt::StrongFocus);
  searchButton_->setToolTip(tr("List the models whose names contain the search text"));
  connect(searchButton_, &VtSpButton::clicked, &controller, &EditorController::search);
  resetButton_ = new VtSpButton(tr("Reset"), VtSpButton::Symbol::Reset, panel);
  resetButton_->setObjectName(QStringLiteral("VtSpBton8"));
  resetButton_->setKind(VtSpButton::Kind::NoTitle);
  resetButton_->setFocusPolicy(Qt::StrongFocus);
  resetButton_->setToolTip(tr("Clear the model search"));
  connect(resetButton_, &VtSpButton::clicked, this, [this] {
    modelSearch_->clear();
    controller_.reset();
  });

  modelGrid_ = new QTableView(panel);
  modelGrid_->setObjectName(QStringLiteral("tsGrid1"));
  modelGrid_->setModel(modelModel_);
  modelGrid_->setAccessibleName(tr("Models"));
  modelGrid_->setToolTip(
      tr("Double-click a model (or press Enter) to put it into the selected slot; right-click "
         "for more"));
  SetupGrid(modelGrid_);
  modelGrid_->setColumnHidden(ModelTableModel::kModelIndexColumn, true);
  modelGrid_->setContextMenuPolicy(Qt::CustomContextMenu);
  modelGrid_->installEventFilter(this);
  modelGrid_->viewport()->installEventFilter(this);
  connect(modelGrid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (!filling_) controller_.selectModelRow(current.isValid() ? current.row() : -1);
          });
  connect(modelGrid_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { Q_EMIT modelActivated(index.row()); });
  connect(modelGrid_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
    if (!modelPopup_) return;
    const QModelIndex index = modelGrid_->indexAt(at);
    if (index.isValid()) modelGrid_->selectRow(index.row());
    modelPopup_->popup(modelGrid_->viewport()->mapToGlobal(at));
  });

  // Said over the empty model grid when the search text matches no model.
  noMatch_ = new QLabel(modelGrid_->viewport());
  noMatch_->setObjectName(QStringLiteral("NoMatchLabel"));
  noMatch_->setAlignment(Qt::AlignCenter);
  noMatch_->setWordWrap(true);
  noMatch_->hide();
  noMatchText_ = QStringLiteral("No model matches \u201c%1\u201d.");

  crossRefGrid_ = new QTableView(panel);
  crossRefGrid_->setObjectName(QStringLiteral("tsGrid2"));
  crossRefGrid_->setModel(crossRefModel_);
  crossRefGrid_->setAccessibleName(tr("Cross references"));
  SetupGrid(crossRefGrid_);
  crossRefGrid_->hide();

  connect(&controller, &EditorController::typeFilterFilled, this, &CataloguePanel::refillTypes);
  connect(&controller, &EditorController::brandsChanged, this, &CataloguePanel::refreshBrands);
  connect(&controller, &EditorController::modelsChanged, this, &CataloguePanel::refreshModels);
  connect(&controller, &EditorController::crossReferencesChanged, this, [this] {
    if (catalogueMode_) {
      crossRefModel_->refresh();
    } else if (crossRefModel_->rowCount() > 0) {
      crossRefModel_->clear();
    }
  });
  connect(&controller, &EditorController::catalogueSourceChanged, this, [this] {
    const QSignalBlocker a(brandFilter_);
    const QSignalBlocker b(modelSearch_);
    brandFilter_->clear();
    modelSearch_->clear();
  });
  retranslate();
}

void CataloguePanel::retranslate() {
  const Notices& n = controller_.notices();
  modelModel_->setHeadings({n.message(kMsgTypeHeading), n.message(kMsgTypeHeading + 1),
                            n.message(kMsgTypeHeading + 2), n.message(kMsgTypeHeading + 3)});
  crossRefModel_->setHeadings({n.message(kMsgTypeHeading + 1), n.message(kMsgTypeHeading + 2)});
  typeFilter_->setEmptyText(n.message(kMsgAllTypes));
}

void CataloguePanel::refillTypes() {
  filling_ = true;
  typeFilter_->clear();
  for (const std::string& type : controller_.Browser().TypeFilterItems())
    typeFilter_->addItem(QString::fromStdString(type));
  filling_ = false;
}

void CataloguePanel::refreshBrands() {
  filling_ = true;
  brandModel_->refresh();
  // The browser's selected brand, if any, is the current item.
  const int selected = controller_.Browser().SelectedBrandIndex();
  const auto& rows = controller_.Browser().BrandList();
  for (std::size_t i = 0; selected >= 0 && i < rows.size(); ++i) {
    if (rows[i].brandIndex == selected) {
      brandList_->setCurrentIndex(brandModel_->index(static_cast<int>(i)));
      break;
    }
  }
  filling_ = false;
}

void CataloguePanel::refreshModels() {
  filling_ = true;
  modelModel_->refresh();
  const bool any = modelModel_->rowCount() > 0;
  if (any) modelGrid_->selectRow(0);
  filling_ = false;
  controller_.Browser().SelectModelRow(any ? 0 : -1);
  refreshNoMatch();
}

void CataloguePanel::setNoMatchText(const QString& text) {
  noMatchText_ = text;
  refreshNoMatch();
}

QString CataloguePanel::noMatchNote() const {
  return noMatch_->isVisibleTo(modelGrid_) ? noMatch_->text() : QString();
}

void CataloguePanel::refreshNoMatch() {
  const QString search = QString::fromStdString(controller_.Browser().ModelSearch()).trimmed();
  // A search text and nothing listed for it: no brand has such a model, or
  // the selected brand has none.
  const bool none = !search.isEmpty() && modelModel_->rowCount() == 0;
  noMatch_->setText(none ? QString(noMatchText_).replace(QStringLiteral("%1"), search) : QString());
  noMatch_->setVisible(none);
  placeNoMatch();
}

void CataloguePanel::placeNoMatch() {
  noMatch_->setGeometry(modelGrid_->viewport()->rect().adjusted(8, 8, -8, -8));
}

void CataloguePanel::brandClicked() {
  if (filling_) return;
  const QModelIndex current = brandList_->currentIndex();
  controller_.selectBrand(current.isValid() ? current.row() : -1);
}

int CataloguePanel::currentModelRow() const {
  const QModelIndex current = modelGrid_->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void CataloguePanel::setModelPopup(QMenu* menu) {
  modelPopup_ = menu;
}

void CataloguePanel::setEnabled(bool enabled) {
  for (QWidget* w :
       std::initializer_list<QWidget*>{typeFilter_, brandFilter_, brandList_, modelSearch_,
                                       searchButton_, resetButton_, modelGrid_}) {
    w->setEnabled(enabled);
  }
}

void CataloguePanel::applyLayout(bool catalogueMode, QSize extra) {
  catalogueMode_ = catalogueMode;
  // The positions are those of the smallest window; the room a larger one
  // adds goes to the model grid (width and height), the brand list and the
  // cross-reference grid (height).
  const int dw = std::max(0, extra.width());
  const int dh = std::max(0, extra.height());
  if (!catalogueMode) {
    typeFilter_->setGeometry(24, 246, 193, 22);
    brandFilter_->setGeometry(24, 280, 193, 22);
    brandList_->setGeometry(24, 304, 193, 313 + dh);
    // Search and Reset wide enough for their longest caption (German
    // "Zurücksetzen"); the search field gives them the room.
    modelSearch_->setGeometry(232, 246, 160, 22);
    searchButton_->setGeometry(398, 245, 78, 24);
    resetButton_->setGeometry(480, 245, 78, 24);
    modelGrid_->setGeometry(232, 280, 329 + dw, 337 + dh);
    modelGrid_->setColumnHidden(ModelTableModel::kCodeColumn, false);
    modelGrid_->setColumnWidth(0, 62);
    modelGrid_->setColumnWidth(1, 193 + dw);
    modelGrid_->setColumnWidth(ModelTableModel::kCodeColumn, 56);
    crossRefGrid_->hide();
    crossRefModel_->clear();
  } else {
    typeFilter_->setGeometry(14, 19, 192, 22);
    brandFilter_->setGeometry(14, 45, 192, 22);
    brandList_->setGeometry(14, 69, 192, 548 + dh);
    modelSearch_->setGeometry(222, 19, 160, 22);
    searchButton_->setGeometry(388, 19, 78, 24);
    resetButton_->setGeometry(470, 19, 78, 24);
    modelGrid_->setGeometry(222, 45, 327 + dw, 572 + dh);
    modelGrid_->setColumnHidden(ModelTableModel::kCodeColumn, true);
    modelGrid_->setColumnWidth(0, 60);
    modelGrid_->setColumnWidth(1, 262 + dw);
    crossRefGrid_->setGeometry(554 + dw, 152, 208, 465 + dh);
    crossRefGrid_->setColumnWidth(0, 130);
    crossRefGrid_->setColumnWidth(1, 60);
    if (crossRefGrid_->isHidden()) {
      crossRefGrid_->show();
      controller_.selectModelRow(currentModelRow());
    }
    crossRefGrid_->raise();
  }
  brandList_->raise();
  modelGrid_->raise();
  placeNoMatch();
}

bool CataloguePanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == brandList_) controller_.panelEntered(editor::PanelPart::kBrandList);
    if (watched == modelGrid_) controller_.panelEntered(editor::PanelPart::kModelGrid);
    if (watched == modelSearch_) controller_.panelEntered(editor::PanelPart::kModelSearch);
    if (watched == brandFilter_) controller_.panelEntered(editor::PanelPart::kBrandFilter);
  }
  // Enter on the model grid chooses the model as a double-click does.
  if (event->type() == QEvent::KeyPress && watched == modelGrid_) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && currentModelRow() >= 0) {
      Q_EMIT modelActivated(currentModelRow());
      return true;
    }
  }
  if (event->type() == QEvent::Resize && watched == modelGrid_->viewport()) placeNoMatch();
  if (event->type() == QEvent::MouseButtonPress &&
      (watched == brandList_->viewport() || watched == modelGrid_->viewport())) {
    Q_EMIT listPressed();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace rct::ui
