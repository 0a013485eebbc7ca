#pragma once
// The offer of a data update: the automatic check (src/online) runs its
// thread; when it reports newer data and the user agrees, startUpdate() is
// emitted and the main window opens the update window. The offer is never
// made while the remote is being programmed or read: the check asks
// busy() and waits.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "app/app_paths.h"
#include "online/auto_update.h"

class QWidget;

namespace rct::ui {

class Translator;

// The question: caption message 44, text message 27 and below it message 30
// with the remote count. True for Yes.
bool AskUpdateOffer(QWidget* parent, Translator& translator, const QString& remoteCount);
// Its text alone.
QString UpdateOfferText(Translator& translator, const QString& remoteCount);

class UpdateOffer : public QObject {
  Q_OBJECT
 public:
  // `busy` runs on the check's thread: it must only read thread-safe state
  // (the main window keeps an atomic flag of its progress window).
  UpdateOffer(const app::AppPaths& paths, Translator& translator, QWidget* window,
              std::function<bool()> busy, online::AutoUpdateOptions options = {});
  ~UpdateOffer() override;

  // Starts the check (once).
  void start();
  // Replaces the question box (tests, or a window of another kind).
  void setAsk(std::function<bool(const QString& remoteCount)> ask) { ask_ = std::move(ask); }

 Q_SIGNALS:
  // The check ended; `available` tells whether an update was offered.
  void checked(bool available, const QString& remoteCount);
  // The user accepted the offer.
  void startUpdate();

 private:
  void result(bool available, const std::string& remoteCount);

  Translator& translator_;
  QWidget* window_;
  std::function<bool(const QString&)> ask_;
  std::unique_ptr<online::TIRAutoUpdate> check_;
};

}  // namespace rct::ui
