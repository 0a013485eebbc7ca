#include "ui/online/update_window.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/hand_over.h"
#include "ui/translation/form_translator.h"

namespace rct::ui {

QString FormatMessage(const QString& text, const QString& argument) {
  QString out = text;
  const qsizetype at = out.indexOf(QStringLiteral("%s"));
  if (at >= 0) out.replace(at, 2, argument);
  return out;
}

bool RunDataUpdate(const app::AppPaths& paths, Translator& translator, QWidget* mainWindow) {
  UpdateWindow window(paths, translator, mainWindow);
  if (window.exec() != QDialog::Accepted) return false;
  if (mainWindow != nullptr)
    QMetaObject::invokeMethod(mainWindow, &QWidget::close, Qt::QueuedConnection);
  return true;
}

online::DataUpdateOutcome RunDataUpdateWindow(const app::AppPaths& paths, Translator& translator,
                                              QWidget* parent) {
  UpdateWindow window(paths, translator, parent);
  online::DataUpdateOutcome outcome = online::DataUpdateOutcome::kNone;
  QObject::connect(&window, &UpdateWindow::updateFinished, &window,
                   [&outcome](online::DataUpdateOutcome o) { outcome = o; });
  window.exec();
  return outcome;
}

UpdateWindow::UpdateWindow(const app::AppPaths& paths, Translator& translator, QWidget* parent,
                           online::DataUpdateOptions options)
    : QDialog(parent),
      translator_(translator),
      update_(std::make_unique<online::DataUpdate>(paths, options)) {
  setObjectName(QStringLiteral("frmUpdate"));
  setWindowTitle(QStringLiteral("Update data"));
  setModal(true);
  setMinimumWidth(420);

  auto* layout = new QVBoxLayout(this);
  status_ = new QLabel(QStringLiteral("Please wait..."), this);
  status_->setObjectName(QStringLiteral("Label1"));
  status_->setWordWrap(true);
  layout->addWidget(status_);
  gauge_ = new QProgressBar(this);
  gauge_->setObjectName(QStringLiteral("Gauge_process"));
  gauge_->setTextVisible(true);
  gauge_->setVisible(false);
  layout->addWidget(gauge_);
  tips_ = new QLabel(this);
  tips_->setObjectName(QStringLiteral("labTips"));
  tips_->setWordWrap(true);
  layout->addWidget(tips_);
  auto* bevel = new QFrame(this);
  bevel->setObjectName(QStringLiteral("Bevel1"));
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  layout->addWidget(bevel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  abort_ = new QPushButton(QStringLiteral("&Abort"), this);
  abort_->setObjectName(QStringLiteral("BitBtn1"));
  abort_->setVisible(false);
  buttons->addWidget(abort_);
  layout->addLayout(buttons);
  connect(abort_, &QPushButton::clicked, this, &UpdateWindow::reject);

  startTimer_ = new QTimer(this);
  startTimer_->setObjectName(QStringLiteral("Timer1"));
  startTimer_->setSingleShot(true);
  startTimer_->setInterval(kStartDelayMs);
  connect(startTimer_, &QTimer::timeout, this, &UpdateWindow::startUpdate);

  translator_.translate(this, "frmUpdate");
  pleaseWait_ = status_->text();
  abortText_ = abort_->text();

  // Reports of the download thread wake this window on its own thread; a
  // wake still queued when the window goes is dropped with its hand-over.
  update_->SetWake(
      [this, handOver = new HandOver(this)] { handOver->post([this] { processEvents(); }); });
}

UpdateWindow::~UpdateWindow() {
  // Stop the download thread before the window's parts go.
  update_.reset();
}

void UpdateWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (startOnShow_) {
    startOnShow_ = false;
    startTimer_->start();
  }
}

void UpdateWindow::startUpdate() {
  startTimer_->stop();
  if (started_) return;
  started_ = true;
  update_->Start();
  refresh();
}

void UpdateWindow::processEvents() {
  if (update_ == nullptr) return;
  update_->ProcessEvents();
  refresh();
}

void UpdateWindow::refresh() {
  const online::DataUpdateView v = update_->View();
  if (v.outcome == online::DataUpdateOutcome::kUnreachable) {
    // No update list arrived: the server was not reached, which is no "up to date".
    status_->setText(translator_.windowText(
        "frmUpdate", "UnreachableText",
        QStringLiteral("The update server could not be reached. Check your internet connection "
                       "and proxy settings, then try again.")));
  } else {
    status_->setText(v.statusMessage > 0 ? translator_.message(v.statusMessage) : pleaseWait_);
  }
  gauge_->setVisible(v.gaugeVisible);
  gauge_->setMaximum(static_cast<int>(std::min<std::int64_t>(v.gaugeMax, INT32_MAX)));
  gauge_->setValue(static_cast<int>(std::min<std::int64_t>(v.gaugePos, gauge_->maximum())));
  tips_->setText(v.tipMessage > 0 ? FormatMessage(translator_.message(v.tipMessage),
                                                  QString::fromStdString(v.remoteCount))
                                  : QString());
  abort_->setVisible(v.abortVisible);
  abort_->setText(v.buttonMessage > 0 ? translator_.message(v.buttonMessage) : abortText_);
  if (v.phase == online::DataUpdatePhase::kFinished && !finishedReported_) {
    finishedReported_ = true;
    Q_EMIT updateFinished(v.outcome);
    if (v.outcome == online::DataUpdateOutcome::kInstallerStarted) accept();
  }
}

void UpdateWindow::reject() {
  // The abort button and closing the window: nothing more of this run is
  // installed. After the end it only closes.
  if (started_ && !update_->Finished()) update_->Abort();
  QDialog::reject();
}

}  // namespace rct::ui
