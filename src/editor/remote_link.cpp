#include "editor/remote_link.h"

#include <utility>

namespace rct::editor {

namespace {

// Progress and status are of no interest here; the outcome is returned.
class SilentObserver : public device::TransferObserver {
 public:
  void OnTransferStatus(std::span<const std::uint8_t>, int) override {}
  void OnProgress(const device::ProgressBars&) override {}
  void OnTransferDone(const device::TransferDone&) override {}
};

}  // namespace

// What the transfer thread hands to the thread waiting for it.
struct RunningTransfer::Shared {
  mutable std::mutex mutex;
  mutable std::condition_variable ended;
  bool done = false;
  device::TransferOutcome outcome;
};

RunningTransfer::~RunningTransfer() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

bool RunningTransfer::WaitFor(std::chrono::milliseconds wait) const {
  if (!shared_) return true;
  std::unique_lock lock(shared_->mutex);
  return shared_->ended.wait_for(lock, wait, [this] { return shared_->done; });
}

void RunningTransfer::RequestStop() {
  thread_.request_stop();
}

device::TransferOutcome RunningTransfer::Finish(TransferLimit limit) {
  if (!shared_ || !thread_.joinable()) return {};
  bool ended = true;
  {
    std::unique_lock lock(shared_->mutex);
    const auto done = [this] { return shared_->done; };
    if (limit) {
      ended = shared_->ended.wait_for(lock, *limit, done);
    } else {
      shared_->ended.wait(lock, done);
    }
  }
  if (!ended) thread_.request_stop();
  thread_.join();
  std::lock_guard lock(shared_->mutex);
  return std::move(shared_->outcome);
}

RemoteLink::RemoteLink(std::shared_ptr<device::HidBackend> backend,
                       device::HidManagerOptions options)
    : manager_(std::make_unique<device::TMyHIDUSBMange>(std::move(backend), options)) {
  manager_->Start();
}

RemoteLink::~RemoteLink() {
  manager_->SetListening(false);
}

RunningTransfer RemoteLink::Start(device::TransferDirection direction,
                                  std::span<const std::uint8_t> image,
                                  std::shared_ptr<device::TransferObserver> observer) {
  // The read thread of learning must not share the remote's reports with the
  // transfer; switching off waits for it to end.
  manager_->SetListening(false);
  if (!observer) observer = std::make_shared<SilentObserver>();
  RunningTransfer running;
  running.shared_ = std::make_shared<RunningTransfer::Shared>();
  running.thread_ = std::jthread(
      [shared = running.shared_, &manager = *manager_, observer = std::move(observer), direction,
       bytes = std::vector<std::uint8_t>(image.begin(), image.end())](std::stop_token stop) {
        device::TransferOutcome outcome =
            device::RunTransfer(manager, *observer, direction, bytes, {}, stop);
        {
          std::lock_guard lock(shared->mutex);
          shared->outcome = std::move(outcome);
          shared->done = true;
        }
        shared->ended.notify_all();
      });
  return running;
}

device::TransferOutcome RemoteLink::Run(device::TransferDirection direction,
                                        std::span<const std::uint8_t> image, TransferLimit limit,
                                        device::TransferObserver* observer,
                                        std::stop_token callerStop) {
  // The caller keeps the observer until this returns, which is after the
  // transfer's thread has ended.
  std::shared_ptr<device::TransferObserver> borrowed(std::shared_ptr<void>(), observer);
  RunningTransfer running = Start(direction, image, observer ? borrowed : nullptr);
  // The caller's request to stop reaches the transfer through a stop source
  // of its own (no object is shared between the two threads).
  std::stop_callback forward(callerStop,
                             [source = running.StopSource()]() mutable { source.request_stop(); });
  return running.Finish(limit);
}

device::TransferOutcome RemoteLink::Write(std::span<const std::uint8_t> image, TransferLimit limit,
                                          device::TransferObserver* observer,
                                          std::stop_token stop) {
  return Run(device::TransferDirection::kWrite, image, limit, observer, std::move(stop));
}

device::TransferOutcome RemoteLink::Read(TransferLimit limit, device::TransferObserver* observer,
                                         std::stop_token stop) {
  return Run(device::TransferDirection::kRead, {}, limit, observer, std::move(stop));
}

std::optional<device::LearnedSignal> RemoteLink::WaitForLearnedSignal(
    std::chrono::milliseconds timeout) {
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<device::LearnedSignal> signal;
  manager_->SetOnLearnedSignal(
      [&](const std::vector<std::int32_t>& durations, std::int32_t carrier) {
        std::lock_guard lock(mutex);
        if (!signal) signal = device::LearnedSignal{durations, carrier};
        arrived.notify_all();
      });
  manager_->SetListening(true);
  {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, timeout, [&] { return signal.has_value(); });
  }
  // Switching off waits for the read thread, so the handler is not called afterwards.
  manager_->SetListening(false);
  manager_->SetOnLearnedSignal({});
  std::lock_guard lock(mutex);
  return signal;
}

}  // namespace rct::editor
