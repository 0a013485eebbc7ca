#include "editor/remote_link.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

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

RemoteLink::RemoteLink(std::shared_ptr<device::HidBackend> backend,
                       device::HidManagerOptions options)
    : manager_(std::make_unique<device::TMyHIDUSBMange>(std::move(backend), options)) {
  manager_->Start();
}

RemoteLink::~RemoteLink() {
  manager_->SetListening(false);
}

device::TransferOutcome RemoteLink::Run(device::TransferDirection direction,
                                        std::span<const std::uint8_t> image,
                                        std::chrono::milliseconds timeout,
                                        device::TransferObserver* observer,
                                        std::stop_token callerStop) {
  std::stop_source stop;
  // The caller's request to stop reaches the transfer's own stop source.
  std::stop_callback forward(callerStop, [&stop] { stop.request_stop(); });
  std::mutex mutex;
  std::condition_variable_any finished;
  bool done = false;
  // Stops the transfer when the time is up.
  std::jthread watchdog([&](std::stop_token own) {
    std::unique_lock lock(mutex);
    if (!finished.wait_for(lock, own, timeout, [&] { return done; })) stop.request_stop();
  });
  SilentObserver silent;
  device::TransferOutcome outcome = device::RunTransfer(*manager_, observer ? *observer : silent,
                                                        direction, image, {}, stop.get_token());
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_all();
  watchdog.join();
  return outcome;
}

device::TransferOutcome RemoteLink::Write(std::span<const std::uint8_t> image,
                                          std::chrono::milliseconds timeout,
                                          device::TransferObserver* observer,
                                          std::stop_token stop) {
  return Run(device::TransferDirection::kWrite, image, timeout, observer, std::move(stop));
}

device::TransferOutcome RemoteLink::Read(std::chrono::milliseconds timeout,
                                         device::TransferObserver* observer, std::stop_token stop) {
  return Run(device::TransferDirection::kRead, {}, timeout, observer, std::move(stop));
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
