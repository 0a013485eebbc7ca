#pragma once
// The data-update window: a status line, a gauge, a tip line and the abort
// button over the data update of src/online. The update starts once the
// window is shown; the download thread's reports arrive as queued calls.
//
//   Please wait... / Downloading... / up to date / done / failed   (Label1)
//   [=========                ]                          (Gauge_process)
//   1234 remotes in the new data                               (labTips)
//                                             [ &Abort ]        (BitBtn1)
//
// The button aborts a running update (nothing of the run is installed) and
// closes the window; after the end it is relabelled and just closes it. When
// the server announced a newer program and its installer verified and
// started, the window closes with Accepted and the program is to end.

#include <QDialog>
#include <memory>

#include "app/app_paths.h"
#include "online/data_update.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace rct::ui {

class Translator;

class UpdateWindow : public QDialog {
  Q_OBJECT
 public:
  // The delay between showing the window and starting the update.
  static constexpr int kStartDelayMs = 1000;

  UpdateWindow(const app::AppPaths& paths, Translator& translator, QWidget* parent = nullptr,
               online::DataUpdateOptions options = {});
  ~UpdateWindow() override;

  // Set by default: the update starts when the window is shown.
  void setStartOnShow(bool on) { startOnShow_ = on; }
  // Starts the update now (the timer's work).
  void startUpdate();
  bool started() const { return started_; }
  online::DataUpdateView view() const { return update_->View(); }

  void reject() override;

 Q_SIGNALS:
  // The update reached its end (whatever the outcome).
  void updateFinished(rct::online::DataUpdateOutcome outcome);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void processEvents();
  void refresh();

  Translator& translator_;
  std::unique_ptr<online::DataUpdate> update_;
  QLabel* status_ = nullptr;
  QProgressBar* gauge_ = nullptr;
  QLabel* tips_ = nullptr;
  QPushButton* abort_ = nullptr;
  QTimer* startTimer_ = nullptr;
  QString pleaseWait_;
  QString abortText_;
  bool startOnShow_ = true;
  bool started_ = false;
  bool finishedReported_ = false;
};

// The Update menu's command: the update window, modal, over `mainWindow`.
// True when a verified installer was started; the main window is then closed
// (the program ends so that the installer can replace it).
bool RunDataUpdate(const app::AppPaths& paths, Translator& translator, QWidget* mainWindow);
// The update window, modal over `parent` (or alone); how the update ended
// (kNone when the window was closed before it did).
online::DataUpdateOutcome RunDataUpdateWindow(const app::AppPaths& paths, Translator& translator,
                                              QWidget* parent);

// The message of the update window: number `n` of the language tables, with
// "%s" replaced by `argument`.
QString FormatMessage(const QString& text, const QString& argument);

}  // namespace rct::ui
