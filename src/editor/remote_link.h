#pragma once
// The remote as every front end uses it: whole transfers and learned signals.
// This is the one way a transfer runs on a thread: Start runs it on a thread
// of its own and hands back a RunningTransfer to watch, stop or wait for; the
// window keeps it running while its progress window is open, the scripting
// front ends wait for it with a time limit (Write, Read).
//
// Threads: the RemoteLink and each RunningTransfer belong to the thread that
// made them; the transfer itself calls its observer on its own thread (see
// device::TransferObserver). A transfer needs the remote's reports to itself,
// so Start switches listening for learned signals off first.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

#include "device/hid_backend.h"
#include "device/hid_manager.h"
#include "device/report_codec.h"
#include "device/transfer.h"

namespace rct::editor {

// How long a transfer may take before it is stopped; std::nullopt: no limit
// (it ends by itself or when stopped).
using TransferLimit = std::optional<std::chrono::milliseconds>;
inline constexpr TransferLimit kNoTimeLimit = std::nullopt;

// One transfer on its own thread (RemoteLink::Start). Destroying it stops the
// transfer and waits for its thread.
class RunningTransfer {
 public:
  RunningTransfer() = default;
  RunningTransfer(RunningTransfer&&) noexcept = default;
  RunningTransfer& operator=(RunningTransfer&&) noexcept = default;
  ~RunningTransfer();

  // Waits up to `wait` for the transfer to end; true when it has.
  bool WaitFor(std::chrono::milliseconds wait) const;
  // Asks the transfer to stop; it ends at its next check (the observer hears
  // no more progress and no done event).
  void RequestStop();
  // A stop source of the transfer's own, for another thread to stop it with.
  std::stop_source StopSource() { return thread_.get_stop_source(); }
  // Waits for the end, stopping the transfer first when `limit` runs out;
  // the outcome (outcome.stopped when it was stopped). Once.
  device::TransferOutcome Finish(TransferLimit limit = kNoTimeLimit);

 private:
  friend class RemoteLink;
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::jthread thread_;
};

class RemoteLink {
 public:
  explicit RemoteLink(std::shared_ptr<device::HidBackend> backend,
                      device::HidManagerOptions options = {});
  ~RemoteLink();
  RemoteLink(const RemoteLink&) = delete;
  RemoteLink& operator=(const RemoteLink&) = delete;

  bool Connected() const { return manager_->Connected(); }
  device::TMyHIDUSBMange& Manager() { return *manager_; }
  // What the last search for the remote found (for "not connected" hints).
  device::DetectionReport LastDetection() const { return manager_->LastDetection(); }

  // Starts writing `image` (a copy is kept) or reading the remote's image on
  // a thread of its own. `observer`, when given, hears the transfer's
  // reports on that thread and is kept until the thread ends. The link must
  // outlive the transfer.
  [[nodiscard]] RunningTransfer Start(device::TransferDirection direction,
                                      std::span<const std::uint8_t> image,
                                      std::shared_ptr<device::TransferObserver> observer = {});

  // One transfer waited for to its end, or stopped after `limit` or when
  // `stop` is requested (outcome.stopped). `observer` as for Start; it must
  // stay until the call returns.
  device::TransferOutcome Write(std::span<const std::uint8_t> image, TransferLimit limit,
                                device::TransferObserver* observer = nullptr,
                                std::stop_token stop = {});
  device::TransferOutcome Read(TransferLimit limit, device::TransferObserver* observer = nullptr,
                               std::stop_token stop = {});

  // Switches learning on, waits for one learned signal and switches it off
  // again; nothing when none arrived in time.
  std::optional<device::LearnedSignal> WaitForLearnedSignal(std::chrono::milliseconds timeout);

 private:
  device::TransferOutcome Run(device::TransferDirection direction,
                              std::span<const std::uint8_t> image, TransferLimit limit,
                              device::TransferObserver* observer, std::stop_token stop);

  std::unique_ptr<device::TMyHIDUSBMange> manager_;
};

}  // namespace rct::editor
