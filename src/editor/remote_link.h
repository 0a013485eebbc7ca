#pragma once
// The remote as the editor's scripting front ends use it: whole transfers
// and learned signals, each waited for on the calling thread with a time
// limit. The window runs the same transfers on the progress window instead.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "device/hid_backend.h"
#include "device/hid_manager.h"
#include "device/report_codec.h"
#include "device/transfer.h"

namespace rct::editor {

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

  // One transfer on the calling thread to its end, or stopped after
  // `timeout` or when `stop` is requested (outcome.stopped). `observer`, when
  // given, hears the progress and status as the transfer thread reports them,
  // on the calling thread; a window runs this on a worker thread of its own.
  device::TransferOutcome Write(std::span<const std::uint8_t> image,
                                std::chrono::milliseconds timeout,
                                device::TransferObserver* observer = nullptr,
                                std::stop_token stop = {});
  device::TransferOutcome Read(std::chrono::milliseconds timeout,
                               device::TransferObserver* observer = nullptr,
                               std::stop_token stop = {});

  // Switches learning on, waits for one learned signal and switches it off
  // again; nothing when none arrived in time.
  std::optional<device::LearnedSignal> WaitForLearnedSignal(std::chrono::milliseconds timeout);

 private:
  device::TransferOutcome Run(device::TransferDirection direction,
                              std::span<const std::uint8_t> image,
                              std::chrono::milliseconds timeout, device::TransferObserver* observer,
                              std::stop_token stop);

  std::unique_ptr<device::TMyHIDUSBMange> manager_;
};

}  // namespace rct::editor
