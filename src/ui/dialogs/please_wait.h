#pragma once
// The please-wait window shown around lengthy operations: a small turning
// animation and a label ("Please wait..." unless told otherwise), always on
// top, centred on the window it covers, without buttons.
//
// It must be on screen before the work starts and gone on every way out, so
// use the guard:
//
//   {
//     PleaseWait wait(this, translator.message(15));  // shown and painted now
//     ... the work; a return or an exception hides it ...
//   }

#include <QDialog>
#include <QString>

class QLabel;
class QTimer;

namespace rct::ui {

// The small "busy" animation (16 × 16), drawn with QPainter.
class BusyIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit BusyIndicator(QWidget* parent = nullptr);
  void start();
  void stop();
  bool isRunning() const;
  int step() const { return step_; }
  QSize sizeHint() const override { return {16, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* timer_ = nullptr;
  int step_ = 0;
};

class PleaseWaitWindow : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 233;
  static constexpr int kClientHeight = 38;

  explicit PleaseWaitWindow(QWidget* over = nullptr);

  // Starts the animation, sets the label, shows the window over its owner
  // and has it painted before returning. With seconds > 0 it stays that long
  // (the events of the program keep being handled) and hides again.
  void showMessage(const QString& text, int seconds = 0);
  // Stops the animation and hides the window.
  void hideMessage();
  // Hides every please-wait window shown: a message box is about to open and
  // nothing may cover it.
  static void HideAll();

  QString text() const;
  BusyIndicator* indicator() const { return indicator_; }

 private:
  BusyIndicator* indicator_ = nullptr;
  QLabel* label_ = nullptr;
};

// Shows a please-wait window for its lifetime.
class PleaseWait {
 public:
  PleaseWait(QWidget* over, const QString& text);
  ~PleaseWait();
  PleaseWait(const PleaseWait&) = delete;
  PleaseWait& operator=(const PleaseWait&) = delete;

  PleaseWaitWindow* window() const { return window_; }

 private:
  PleaseWaitWindow* window_ = nullptr;
};

}  // namespace rct::ui
