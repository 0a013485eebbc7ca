#pragma once
// The transfer window TfrmDownProc: borderless, on top of the main window,
// 474 × 233. It shows whether the remote is connected, waits for it without
// blocking, runs one transfer (write the programming image, or read the
// remote's image) through the TransferBridge and shows its progress on two
// bars, wrong replies as "Error Code:" and the end of a write. After a read
// it hands the bytes on and closes itself.
//
// The status line (Label3) rests at the language's "Synchronising"; it shows
// a wrong reply while one is being answered, and the window's FinishedStatus
// text (a property the language files set) once a write has been confirmed.

#include <QByteArray>
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;
class QPushButton;

namespace rct::ui {

class EditorController;
class Notices;
class TransferBridge;

class ProgressWindow : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString FinishedStatus READ finishedStatus WRITE setFinishedStatus)

 public:
  static constexpr int kClientWidth = 474;
  static constexpr int kClientHeight = 233;
  static constexpr int kStartDelayMs = 200;
  static constexpr int kAnimationMs = 800;
  static constexpr int kConnectPollMs = 20;

  enum class State { kHidden, kWaitingForRemote, kTransferring, kFinished, kFailed };

  ProgressWindow(EditorController& controller, QWidget* parent = nullptr);
  ~ProgressWindow() override;

  // Set before open(): true writes the editor's image, false reads the remote.
  void setWriteDirection(bool write) { write_ = write; }
  bool writeDirection() const { return write_; }
  // Shows the window and starts the transfer 200 ms later.
  void open();
  // Stops a running transfer and closes the window.
  void stopAndClose();
  State state() const { return state_; }
  // The texts of the window that come from the messages (after a language change).
  void retranslate();
  QString finishedStatus() const { return finishedStatus_; }
  void setFinishedStatus(const QString& text);

 Q_SIGNALS:
  void readFinished(const QByteArray& bytes, int readDataOffset);
  void writeFinished();
  void visibilityChanged(bool visible);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void startTransfer();
  void animate();
  void showConnection();
  void onStatus(const QByteArray& reply);
  void onProgress(int aMax, int aPos, int bMax, int bPos);
  void onFinished(bool write, int byteCount, const QByteArray& bytes, int readDataOffset);
  void setStatusPicture(int which);
  // Shows what the transfer's state calls for in the status line.
  void showStatus();

  EditorController& controller_;
  Notices& notices_;
  TransferBridge* bridge_ = nullptr;
  QLabel* signalLabel_ = nullptr;
  QProgressBar* barA_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  QProgressBar* barB_ = nullptr;
  QLabel* statusLine_ = nullptr;
  QLabel* connectionLine_ = nullptr;
  QLabel* statusPicture_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  QTimer* startTimer_ = nullptr;
  QTimer* animationTimer_ = nullptr;
  QTimer* waitTimer_ = nullptr;
  QString savedStatus_;
  QString errorStatus_;
  QString finishedStatus_;
  bool showingError_ = false;
  bool write_ = false;
  bool started_ = false;
  bool closing_ = false;
  int shownPicture_ = 1;
  State state_ = State::kHidden;
};

}  // namespace rct::ui
