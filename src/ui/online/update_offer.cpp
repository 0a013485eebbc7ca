#include "ui/online/update_offer.h"

#include <QMessageBox>
#include <QWidget>

#include "online/data_update.h"
#include "ui/hand_over.h"
#include "ui/online/update_window.h"
#include "ui/translation/form_translator.h"

namespace rct::ui {

QString UpdateOfferText(Translator& translator, const QString& remoteCount) {
  return translator.message(online::kMsgOfferText) + QLatin1Char('\n') +
         FormatMessage(translator.message(online::kMsgRemoteCountTip), remoteCount);
}

bool AskUpdateOffer(QWidget* parent, Translator& translator, const QString& remoteCount) {
  return QMessageBox::question(parent, translator.message(online::kMsgOfferCaption),
                               UpdateOfferText(translator, remoteCount),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Yes) == QMessageBox::Yes;
}

UpdateOffer::UpdateOffer(const app::AppPaths& paths, Translator& translator, QWidget* window,
                         std::function<bool()> busy, online::AutoUpdateOptions options)
    : QObject(window),
      translator_(translator),
      window_(window),
      check_(std::make_unique<online::TIRAutoUpdate>(paths, translator.language(), options)) {
  ask_ = [this](const QString& remoteCount) {
    return AskUpdateOffer(window_, translator_, remoteCount);
  };
  check_->SetBusyQuery(std::move(busy));
  // The result runs on this object's thread; a step still queued when this
  // object goes is dropped with its hand-over, and the check never calls
  // after its end.
  check_->SetGuiPost([handOver = new HandOver(this)](std::function<void()> step) {
    handOver->post(std::move(step));
  });
  check_->SetResultEvent(
      [this](bool available, const std::string& remoteCount) { result(available, remoteCount); });
}

UpdateOffer::~UpdateOffer() {
  check_.reset();
}

void UpdateOffer::start() {
  check_->Start();
}

void UpdateOffer::result(bool available, const std::string& remoteCount) {
  const QString count = QString::fromStdString(remoteCount);
  Q_EMIT checked(available, count);
  if (available && ask_(count)) Q_EMIT startUpdate();
}

}  // namespace rct::ui
