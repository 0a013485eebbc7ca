#include "ui/dialogs/please_wait.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cmath>

namespace rct::ui {

namespace {
constexpr int kSpokes = 8;
constexpr int kStepMs = 100;
}  // namespace

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Animate1"));
  setFixedSize(16, 16);
  timer_ = new QTimer(this);
  timer_->setInterval(kStepMs);
  connect(timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % kSpokes;
    update();
  });
}

void BusyIndicator::start() {
  timer_->start();
}
void BusyIndicator::stop() {
  timer_->stop();
}
bool BusyIndicator::isRunning() const {
  return timer_->isActive();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(width() / 2.0, height() / 2.0);
  const QColor base = palette().color(QPalette::WindowText);
  for (int i = 0; i < kSpokes; ++i) {
    QColor colour = base;
    const int age = (step_ - i + kSpokes) % kSpokes;
    colour.setAlphaF(1.0 - 0.11 * age);
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    const double angle = i * 2 * M_PI / kSpokes;
    painter.drawLine(QPointF(3 * std::cos(angle), 3 * std::sin(angle)),
                     QPointF(7 * std::cos(angle), 7 * std::sin(angle)));
  }
}

PleaseWaitWindow::PleaseWaitWindow(QWidget* over)
    : QDialog(over, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmmsg"));
  setWindowTitle(QStringLiteral("Infomation"));
  setModal(false);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 4, 12, 4);
  layout->setSpacing(10);
  indicator_ = new BusyIndicator(this);
  layout->addWidget(indicator_);
  label_ = new QLabel(tr("Please wait..."), this);
  label_->setObjectName(QStringLiteral("Label1"));
  layout->addWidget(label_, 1);
  setFixedSize(kClientWidth, kClientHeight);
}

QString PleaseWaitWindow::text() const {
  return label_->text();
}

void PleaseWaitWindow::showMessage(const QString& text, int seconds) {
  indicator_->start();
  if (!text.isEmpty()) label_->setText(text);
  QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  const QRect area = owner != nullptr      ? owner->frameGeometry()
                     : screen() != nullptr ? screen()->availableGeometry()
                                           : QRect(0, 0, 800, 600);
  move(area.center() - QPoint(width() / 2, height() / 2));
  show();
  raise();
  repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  if (seconds > 0) {
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    indicator_->stop();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    hide();
  }
}

void PleaseWaitWindow::hideMessage() {
  indicator_->stop();
  hide();
}

void PleaseWaitWindow::HideAll() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* wait = qobject_cast<PleaseWaitWindow*>(w); wait != nullptr && wait->isVisible())
      wait->hideMessage();
  }
}

PleaseWait::PleaseWait(QWidget* over, const QString& text) : window_(new PleaseWaitWindow(over)) {
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  window_->showMessage(text);
}

PleaseWait::~PleaseWait() {
  window_->hideMessage();
  delete window_;
}

}  // namespace rct::ui
