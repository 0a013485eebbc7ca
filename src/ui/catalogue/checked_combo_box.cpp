#include "ui/catalogue/checked_combo_box.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QToolButton>

namespace rct::ui {

CheckedComboBox::CheckedComboBox(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  box_ = new QLineEdit(this);
  box_->setObjectName(QStringLiteral("checkedText"));
  box_->setReadOnly(true);
  box_->setFocusPolicy(Qt::NoFocus);
  box_->installEventFilter(this);
  layout->addWidget(box_, 1);

  button_ = new QToolButton(this);
  button_->setObjectName(QStringLiteral("dropDown"));
  button_->setArrowType(Qt::DownArrow);
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setAccessibleName(tr("Open the list"));
  layout->addWidget(button_);
  connect(button_, &QToolButton::clicked, this,
          [this] { isPopupVisible() ? hidePopup() : showPopup(); });

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("checkList"));
  list_->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  list_->setContextMenuPolicy(Qt::ActionsContextMenu);
  list_->installEventFilter(this);
  list_->hide();
  connect(list_, &QListWidget::itemChanged, this, &CheckedComboBox::itemChanged);

  selectAll_ = new QAction(tr("&Select All"), list_);
  selectAll_->setObjectName(QStringLiteral("SelectAll"));
  connect(selectAll_, &QAction::triggered, this, &CheckedComboBox::checkAll);
  deselectAll_ = new QAction(tr("&DeSelect All"), list_);
  deselectAll_->setObjectName(QStringLiteral("DeSelectAll"));
  connect(deselectAll_, &QAction::triggered, this, &CheckedComboBox::uncheckAll);
  list_->addAction(selectAll_);
  list_->addAction(deselectAll_);

  setFocusProxy(nullptr);
  refreshText();
  refreshBackground();
}

CheckedComboBox::~CheckedComboBox() = default;

void CheckedComboBox::clear() {
  const bool hadChecks = !checkedItems().isEmpty();
  updating_ = true;
  list_->clear();
  updating_ = false;
  refreshText();
  if (hadChecks) Q_EMIT checkedChanged();
}

void CheckedComboBox::addItem(const QString& text) {
  auto* item = new QListWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
  item->setCheckState(Qt::Unchecked);
  updating_ = true;
  list_->addItem(item);
  updating_ = false;
}

int CheckedComboBox::count() const {
  return list_->count();
}

QString CheckedComboBox::itemText(int index) const {
  const QListWidgetItem* item = list_->item(index);
  return item != nullptr ? item->text() : QString();
}

QStringList CheckedComboBox::items() const {
  QStringList out;
  for (int i = 0; i < count(); ++i) out << itemText(i);
  return out;
}

void CheckedComboBox::setItems(const QStringList& items) {
  std::vector<bool> checks;
  for (int i = 0; i < count(); ++i) checks.push_back(isChecked(i));
  const QString before = checkedText();
  updating_ = true;
  list_->clear();
  updating_ = false;
  for (int i = 0; i < items.size(); ++i) {
    addItem(items[i]);
    if (i < static_cast<int>(checks.size()) && checks[static_cast<std::size_t>(i)]) {
      updating_ = true;
      if (joinedWith(i).size() <= kMaxCheckedTextLength) list_->item(i)->setCheckState(Qt::Checked);
      updating_ = false;
    }
  }
  refreshText();
  if (checkedText() != before) Q_EMIT checkedChanged();
}

bool CheckedComboBox::isChecked(int index) const {
  const QListWidgetItem* item = list_->item(index);
  return item != nullptr && item->checkState() == Qt::Checked;
}

bool CheckedComboBox::setChecked(int index, bool checked) {
  QListWidgetItem* item = list_->item(index);
  if (item == nullptr) return false;
  if (checked && !isChecked(index) && joinedWith(index).size() > kMaxCheckedTextLength) {
    refuse(index);
    return false;
  }
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);  // itemChanged follows
  return true;
}

void CheckedComboBox::checkAll() {
  const QString before = checkedText();
  updating_ = true;
  int refused = -1;
  for (int i = 0; i < count(); ++i) {
    if (isChecked(i)) continue;
    if (joinedWith(i).size() > kMaxCheckedTextLength) {
      refused = i;
      break;
    }
    list_->item(i)->setCheckState(Qt::Checked);
  }
  updating_ = false;
  refreshText();
  if (checkedText() != before) Q_EMIT checkedChanged();
  if (refused >= 0) refuse(refused);
}

void CheckedComboBox::uncheckAll() {
  const QString before = checkedText();
  updating_ = true;
  for (int i = 0; i < count(); ++i) list_->item(i)->setCheckState(Qt::Unchecked);
  updating_ = false;
  refreshText();
  if (checkedText() != before) Q_EMIT checkedChanged();
}

QStringList CheckedComboBox::checkedItems() const {
  QStringList out;
  for (int i = 0; i < count(); ++i) {
    if (isChecked(i)) out << itemText(i);
  }
  return out;
}

QString CheckedComboBox::checkedText() const {
  return checkedItems().join(QLatin1Char(','));
}

void CheckedComboBox::setEmptyText(const QString& text) {
  emptyText_ = text;
  refreshText();
}

QString CheckedComboBox::displayText() const {
  const QString text = checkedText();
  return text.isEmpty() ? emptyText_ : text;
}

QString CheckedComboBox::limitMessage() const {
  return tr("The checked items cannot be longer than %1 characters.").arg(kMaxCheckedTextLength);
}

void CheckedComboBox::showPopup() {
  if (!isEnabled() || isPopupVisible()) return;
  const int rowHeight = qMax(list_->sizeHintForRow(0), fontMetrics().height() + 2);
  const int lines = qBound(kMinPopupLines, count(), kMaxPopupLines);
  const int height = lines * rowHeight + 2 * list_->frameWidth();
  QPoint below = mapToGlobal(QPoint(0, this->height()));
  const QScreen* screen = this->screen();
  if (screen != nullptr) {
    const QRect available = screen->availableGeometry();
    if (below.y() + height > available.bottom() - kScreenBottomMargin) {
      below = mapToGlobal(QPoint(0, -height));
    }
  }
  list_->setGeometry(below.x(), below.y(), width(), height);
  if (list_->currentRow() < 0 && count() > 0) list_->setCurrentRow(0);
  list_->show();
  list_->setFocus();
}

void CheckedComboBox::hidePopup() {
  list_->hide();
}

bool CheckedComboBox::isPopupVisible() const {
  return list_->isVisible();
}

bool CheckedComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
      hidePopup();
      return true;
    }
    if (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
        key->key() == Qt::Key_Enter) {
      const int row = list_->currentRow();
      if (row >= 0) setChecked(row, !isChecked(row));
      return true;
    }
  }
  if (watched == box_ && event->type() == QEvent::MouseButtonPress && isEnabled()) {
    setFocus(Qt::MouseFocusReason);
    isPopupVisible() ? hidePopup() : showPopup();
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

void CheckedComboBox::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::EnabledChange && !isEnabled()) hidePopup();
}

void CheckedComboBox::focusInEvent(QFocusEvent* event) {
  QFrame::focusInEvent(event);
  refreshBackground();
  Q_EMIT entered();
}

void CheckedComboBox::focusOutEvent(QFocusEvent* event) {
  QFrame::focusOutEvent(event);
  refreshBackground();
}

void CheckedComboBox::keyPressEvent(QKeyEvent* event) {
  const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
  if (event->key() == Qt::Key_F4 || event->key() == Qt::Key_Space || altDown) {
    showPopup();
    event->accept();
    return;
  }
  QFrame::keyPressEvent(event);
}

void CheckedComboBox::itemChanged(QListWidgetItem* item) {
  if (updating_) return;
  const int index = list_->row(item);
  if (item->checkState() == Qt::Checked) {
    // The text already includes the item: measure it as it now stands.
    if (checkedText().size() > kMaxCheckedTextLength) {
      updating_ = true;
      item->setCheckState(Qt::Unchecked);
      updating_ = false;
      refuse(index);
      return;
    }
  }
  refreshText();
  Q_EMIT checkedChanged();
}

void CheckedComboBox::refreshText() {
  box_->setText(checkedText());
  box_->setPlaceholderText(emptyText_);
  box_->setToolTip(displayText());
}

void CheckedComboBox::refreshBackground() {
  // White while the focus is elsewhere; the selection colour shows the focus.
  QPalette palette = box_->palette();
  palette.setColor(QPalette::Base, hasFocus()
                                       ? QApplication::palette().color(QPalette::AlternateBase)
                                       : QColor(Qt::white));
  box_->setPalette(palette);
}

QString CheckedComboBox::joinedWith(int index) const {
  QStringList parts;
  for (int i = 0; i < count(); ++i) {
    if (i == index || isChecked(i)) parts << itemText(i);
  }
  return parts.join(QLatin1Char(','));
}

void CheckedComboBox::refuse(int index) {
  Q_EMIT checkRefused(index);
  auto* box = new QMessageBox(QMessageBox::Information, QApplication::applicationName(),
                              limitMessage(), QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("checkLimitMessage"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace rct::ui
