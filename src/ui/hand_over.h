#pragma once
// HandOver: the one way a worker thread (a transfer, the update check, the
// import scan, the remote's read thread) hands work to the GUI thread. post()
// may be called from any thread; the call runs later on the thread the
// HandOver lives on, in posting order with the thread's other queued events.
// Calls still queued when the HandOver is destroyed are dropped, so a window
// makes it its child and the worker's reports end with the window.
//
// Qt's event queue orders everything the poster wrote before post() ahead of
// the call. Qt itself is not built with the thread sanitizer, which cannot see
// the queue's lock; a tsan build therefore marks each posted call as released
// by the poster and acquired before it runs (or is dropped) on the receiving
// side: the order Qt gives, stated where the sanitizer sees it. Everything
// else both threads touch stays checked.

#include <QObject>
#include <functional>

namespace rct::ui {

class HandOver : public QObject {
 public:
  explicit HandOver(QObject* parent = nullptr);

  // Thread-safe. Queues `call` to run on this object's thread.
  void post(std::function<void()> call);

 protected:
  bool event(QEvent* event) override;
};

}  // namespace rct::ui
