#include "ui/hand_over.h"

#include <QCoreApplication>
#include <QEvent>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define RCT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RCT_THREAD_SANITIZER 1
#endif
#endif

#ifdef RCT_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace rct::ui {
namespace {

// The poster's writes happen before whatever runs after the acquire.
void MarkReleased([[maybe_unused]] void* token) {
#ifdef RCT_THREAD_SANITIZER
  __tsan_release(token);
#endif
}

void MarkAcquired([[maybe_unused]] void* token) {
#ifdef RCT_THREAD_SANITIZER
  __tsan_acquire(token);
#endif
}

const QEvent::Type kPostedCall = static_cast<QEvent::Type>(QEvent::registerEventType());

// Built completely on the posting thread, and released as the last step
// there. The receiving side acquires before it reads any part of it: in
// HandOver::event, and in the destructor for a call Qt deletes unrun.
class PostedCall : public QEvent {
 public:
  explicit PostedCall(std::function<void()> call) : QEvent(kPostedCall), call_(std::move(call)) {
    MarkReleased(this);
  }
  ~PostedCall() override { MarkAcquired(this); }
  PostedCall(const PostedCall&) = delete;
  PostedCall& operator=(const PostedCall&) = delete;

  void run() {
    if (call_) call_();
  }

 private:
  std::function<void()> call_;
};

}  // namespace

HandOver::HandOver(QObject* parent) : QObject(parent) {}

void HandOver::post(std::function<void()> call) {
  QCoreApplication::postEvent(this, new PostedCall(std::move(call)));
}

bool HandOver::event(QEvent* event) {
  // Before any part of the event is read: it may be a posted call (for any
  // other event this marks nothing).
  MarkAcquired(event);
  if (event->type() != kPostedCall) return QObject::event(event);
  static_cast<PostedCall*>(event)->run();
  return true;
}

}  // namespace rct::ui
