#include "ui/dialogs/splash_window.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScreen>

#include "app/app_paths.h"
#include "ui/art/art.h"

namespace rct::ui {

SplashWindow::SplashWindow(const app::AppPaths& paths)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("FrmLogin"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(kClientWidth, kClientHeight);
  picture_ =
      art::Load(paths, art::Picture::kSplash, {kClientWidth, kClientHeight}, devicePixelRatioF());
}

void SplashWindow::showNow() {
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  show();
  raise();
  repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void SplashWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(rect(), picture_);
}

}  // namespace rct::ui
