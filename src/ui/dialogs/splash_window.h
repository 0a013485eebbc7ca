#pragma once
// The splash window shown while the data files load: borderless, 644 × 299,
// centred on the screen, the splash picture stretched over it, no input.
// It is painted as soon as it is shown, before the loading starts.

#include <QWidget>

namespace rct::app {
class AppPaths;
}

namespace rct::ui {

class SplashWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 644;
  static constexpr int kClientHeight = 299;

  // The picture is the user's "help/images/splash.*" when there is one,
  // else the built-in one.
  explicit SplashWindow(const app::AppPaths& paths);
  // Shows, centres and paints the window at once.
  void showNow();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
};

}  // namespace rct::ui
