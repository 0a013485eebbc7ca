#include "ui/transfer/progress_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "ui/art/art.h"
#include "ui/editor_controller.h"
#include "ui/notices.h"
#include "ui/transfer/transfer_bridge.h"

namespace rct::ui {

namespace {
constexpr int kMsgConnected = 5;
constexpr int kMsgNotConnected = 6;
constexpr int kMsgWriteFinished = 41;
constexpr int kMsgClose = 42;
constexpr const char* kErrorCode = "Error Code:";
}  // namespace

ProgressWindow::ProgressWindow(EditorController& controller, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      controller_(controller),
      notices_(controller.notices()),
      bridge_(new TransferBridge(this)) {
  setObjectName(QStringLiteral("frmDownProc"));
  setFixedSize(kClientWidth, kClientHeight);
  setAttribute(Qt::WA_DeleteOnClose, false);

  auto label = [this](const char* name, const QString& text, QRect where) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(where);
    return l;
  };
  statusPicture_ = label("Image2", {}, {16, 14, 73, 65});
  statusPicture_->setScaledContents(true);
  connectionLine_ = label("Label4", {}, {102, 10, 356, 78});
  connectionLine_->setWordWrap(true);
  connectionLine_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  signalLabel_ = label("Label1", tr("Signal strength"), {16, 92, 300, 18});
  barA_ = new QProgressBar(this);
  barA_->setObjectName(QStringLiteral("ProgressBar1"));
  barA_->setGeometry(16, 112, 442, 18);
  barA_->setTextVisible(false);
  progressLabel_ = label("Label2", tr("Progress"), {16, 136, 300, 18});
  barB_ = new QProgressBar(this);
  barB_->setObjectName(QStringLiteral("ProgressBar2"));
  barB_->setGeometry(16, 156, 442, 18);
  barB_->setTextVisible(false);
  statusLine_ = label("Label3", tr("Synchronising"), {16, 190, 340, 22});
  closeButton_ = new QPushButton(this);
  closeButton_->setObjectName(QStringLiteral("btnClose"));
  closeButton_->setGeometry(372, 188, 86, 28);
  connect(closeButton_, &QPushButton::clicked, this, &ProgressWindow::stopAndClose);
  for (QLabel* l : {connectionLine_, signalLabel_, progressLabel_, statusLine_}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
  }
  QFont bold = connectionLine_->font();
  bold.setBold(true);
  connectionLine_->setFont(bold);

  startTimer_ = new QTimer(this);
  startTimer_->setSingleShot(true);
  startTimer_->setInterval(kStartDelayMs);
  connect(startTimer_, &QTimer::timeout, this, &ProgressWindow::startTransfer);
  animationTimer_ = new QTimer(this);
  animationTimer_->setInterval(kAnimationMs);
  connect(animationTimer_, &QTimer::timeout, this, &ProgressWindow::animate);
  waitTimer_ = new QTimer(this);
  waitTimer_->setInterval(kConnectPollMs);
  connect(waitTimer_, &QTimer::timeout, this, &ProgressWindow::startTransfer);

  connect(bridge_, &TransferBridge::status, this, &ProgressWindow::onStatus);
  connect(bridge_, &TransferBridge::progress, this, &ProgressWindow::onProgress);
  connect(bridge_, &TransferBridge::finished, this, &ProgressWindow::onFinished);
  savedStatus_ = statusLine_->text();
  finishedStatus_ = tr("Transfer complete");
  retranslate();
}

ProgressWindow::~ProgressWindow() {
  bridge_->stop();
}

void ProgressWindow::retranslate() {
  closeButton_->setText(notices_.message(kMsgClose));
  // The form translation has just set the status line to the new language's
  // resting text (unless the language has none): that is the text to return
  // to; what the transfer shows now is shown again over it.
  const QString line = statusLine_->text();
  if (line != errorStatus_ && line != finishedStatus_) savedStatus_ = line;
  showStatus();
  if (isVisible()) showConnection();
}

void ProgressWindow::setFinishedStatus(const QString& text) {
  // The line changes only where it shows the old text: the form translation
  // may just have given it the new language's resting text, which
  // retranslate() is still to pick up.
  if (statusLine_->text() == finishedStatus_) statusLine_->setText(text);
  finishedStatus_ = text;
}

void ProgressWindow::showStatus() {
  if (showingError_) {
    statusLine_->setText(errorStatus_);
  } else if (state_ == State::kFinished && write_) {
    statusLine_->setText(finishedStatus_);
  } else {
    statusLine_->setText(savedStatus_);
  }
}

void ProgressWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = rect();
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(24, 52, 96));
  g.setColorAt(1, QColor(8, 22, 48));
  painter.fillRect(r, g);
  painter.setPen(QColor(120, 160, 220));
  painter.drawRect(r.adjusted(0, 0, -1, -1));
}

void ProgressWindow::setStatusPicture(int which) {
  static constexpr art::Picture kPictures[] = {
      art::Picture::kStatusDisconnected, art::Picture::kStatusConnectedA,
      art::Picture::kStatusConnectedB, art::Picture::kStatusFinished};
  statusPicture_->setPixmap(art::Load(controller_.Context().Paths(), kPictures[which],
                                      statusPicture_->size(), devicePixelRatioF()));
  statusPicture_->setProperty("picture", which);
}

void ProgressWindow::showConnection() {
  editor::RemoteLink* link = controller_.link();
  const bool connected = link && link->Connected();
  QString line = notices_.message(connected ? kMsgConnected : kMsgNotConnected);
  if (connected && controller_.simulated()) {
    line += controller_.fellBack() ? tr(" (simulated remote: no remote is plugged in)")
                                   : tr(" (simulated remote)");
  }
  if (!connected) {
    if (const QString fix = controller_.permissionFix(); !fix.isEmpty()) {
      line = fix;
      connectionLine_->setFont([&] {
        QFont f = connectionLine_->font();
        f.setPointSizeF(std::max(7.0, font().pointSizeF() - 1));
        return f;
      }());
    }
  }
  if (state_ == State::kFinished && write_) line = notices_.message(kMsgWriteFinished);
  connectionLine_->setText(line);
}

void ProgressWindow::open() {
  if (isVisible()) return;
  closing_ = false;
  show();
}

void ProgressWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  state_ = State::kWaitingForRemote;
  started_ = false;
  showingError_ = false;
  showStatus();
  editor::RemoteLink* link = controller_.link();
  setStatusPicture(link && link->Connected() ? 1 : 0);
  showConnection();
  barA_->setValue(0);
  barB_->setValue(0);
  startTimer_->start();
  animationTimer_->start();
  controller_.setProgressVisible(true);
  Q_EMIT visibilityChanged(true);
}

void ProgressWindow::startTransfer() {
  if (closing_ || !isVisible()) {
    waitTimer_->stop();
    return;
  }
  editor::RemoteLink* link = controller_.link();
  if (!link || !link->Connected()) {
    // Waits for the remote; the window stays responsive meanwhile.
    state_ = State::kWaitingForRemote;
    showConnection();
    if (!waitTimer_->isActive()) waitTimer_->start();
    return;
  }
  waitTimer_->stop();
  showConnection();
  barA_->setValue(0);
  // A write sends the image the Program decision was made for.
  const QByteArray image = write_ ? controller_.programImage() : QByteArray();
  state_ = State::kTransferring;
  bridge_->start(*link, write_, image);
  started_ = true;
}

void ProgressWindow::animate() {
  editor::RemoteLink* link = controller_.link();
  if (link && link->Connected()) {
    showConnection();
    if (started_ && state_ == State::kTransferring) {
      shownPicture_ = shownPicture_ == 1 ? 2 : 1;
      setStatusPicture(shownPicture_);
    }
  } else {
    showConnection();
    setStatusPicture(0);
  }
}

void ProgressWindow::onStatus(const QByteArray& reply) {
  if (reply.isEmpty()) {
    showingError_ = false;
    showStatus();
    return;
  }
  if (reply.size() > 32) return;
  showingError_ = true;
  QString text = QString::fromLatin1(kErrorCode);
  for (const char byte : reply) {
    text += QStringLiteral("%1 ")
                .arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0'))
                .toUpper();
  }
  errorStatus_ = text;
  showStatus();
}

void ProgressWindow::onProgress(int aMax, int aPos, int bMax, int bPos) {
  barA_->setMaximum(std::max(aMax, 1));
  barA_->setValue(aPos);
  barB_->setMaximum(std::max(bMax, 1));
  barB_->setValue(bPos);
}

void ProgressWindow::onFinished(bool write, int byteCount, const QByteArray& bytes,
                                int readDataOffset) {
  if (byteCount == 0) {
    // A failed transfer changes nothing: the window keeps its last status.
    state_ = State::kFailed;
    return;
  }
  state_ = State::kFinished;
  if (write) {
    animationTimer_->stop();
    setStatusPicture(3);
    showingError_ = false;
    showStatus();
    showConnection();
    Q_EMIT writeFinished();
    return;
  }
  Q_EMIT readFinished(bytes.left(byteCount), readDataOffset);
  QMetaObject::invokeMethod(this, &ProgressWindow::stopAndClose, Qt::QueuedConnection);
}

void ProgressWindow::stopAndClose() {
  closing_ = true;
  startTimer_->stop();
  waitTimer_->stop();
  animationTimer_->stop();
  bridge_->stop();
  started_ = false;
  if (isVisible()) hide();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
  stopAndClose();
  event->accept();
}

void ProgressWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  closing_ = true;
  startTimer_->stop();
  waitTimer_->stop();
  animationTimer_->stop();
  bridge_->stop();
  if (state_ != State::kFinished && state_ != State::kFailed) state_ = State::kHidden;
  controller_.setProgressVisible(false);
  Q_EMIT visibilityChanged(false);
}

}  // namespace rct::ui
