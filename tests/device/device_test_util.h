#pragma once
// Shared pieces of the device tests: fast timings, a recording transfer
// observer, and programming images with a sound header.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "device/hid_manager.h"
#include "device/simulated_remote.h"
#include "device/transfer.h"

namespace rct::device::test {

// Short waits so that fault cases run in milliseconds.
inline HidManagerOptions FastManagerOptions() {
  HidManagerOptions options;
  options.replyTimeoutMs = 20;
  options.readLoopWaitMs = 5;
  options.rearmPauseMs = 0;
  return options;
}

inline TransferTimings FastTimings() {
  TransferTimings timings;
  timings.wrongReplyPauseMs = 2;
  timings.writeUnpluggedWaitMs = 5;
  timings.readUnpluggedWaitMs = 5;
  timings.endOfReadGapMs = 1;
  timings.failedWriteRetryMs = 1;
  return timings;
}

// A remote and a started manager on it.
struct Link {
  explicit Link(SimulatedRemoteOptions remoteOptions = {},
                HidManagerOptions managerOptions = FastManagerOptions())
      : remote(std::make_shared<SimulatedRemote>(std::move(remoteOptions))),
        manager(std::make_unique<TMyHIDUSBMange>(remote, managerOptions)) {
    manager->Start();
  }
  std::shared_ptr<SimulatedRemote> remote;
  std::unique_ptr<TMyHIDUSBMange> manager;
};

class RecordingObserver : public TransferObserver {
 public:
  struct Status {
    std::vector<std::uint8_t> reply;  // empty: accepted
    int shownBytes = 0;
  };
  struct Done {
    TransferDirection direction;
    int byteCount;
    std::vector<std::uint8_t> data;
    std::int32_t readDataOffset;
  };

  explicit RecordingObserver(const TMyHIDUSBMange* manager = nullptr) : manager_(manager) {}

  void OnTransferStatus(std::span<const std::uint8_t> reply, int shownBytes) override {
    std::lock_guard lock(mutex_);
    statuses.push_back({{reply.begin(), reply.end()}, shownBytes});
    NoteReceive();
  }
  void OnProgress(const ProgressBars& bars) override {
    std::lock_guard lock(mutex_);
    progress.push_back(bars);
    NoteReceive();
  }
  void OnTransferDone(const TransferDone& done) override {
    std::lock_guard lock(mutex_);
    dones.push_back({done.direction,
                     done.byteCount,
                     {done.data.begin(), done.data.end()},
                     done.readDataOffset});
    NoteReceive();
  }

  std::size_t StatusCount() {
    std::lock_guard lock(mutex_);
    return statuses.size();
  }

  // Read these once the transfer has ended.
  std::vector<Status> statuses;
  std::vector<ProgressBars> progress;
  std::vector<Done> dones;
  bool receiveEnabledSeen = false;  // ReceiveEnabled was true during some event

 private:
  void NoteReceive() {
    if (manager_ != nullptr && manager_->ReceiveEnabled()) receiveEnabledSeen = true;
  }
  const TMyHIDUSBMange* manager_;
  std::mutex mutex_;
};

// A programming image with a header the read-back accepts:
//
//   0..31        header: [12..13] = [30..31] = text offset W, [14] = text length L,
//                [29] = group count g, [28] = 0xAB + sum of bytes 0..27
//   32..W-1      body (slot and group tables, programs, key tables)
//   W..W+L-1     description text
//   then 2g      group numbers, then 4 bytes of image sums
inline std::vector<std::uint8_t> MakeImage(std::size_t bodyBytes, std::uint8_t textLength,
                                           std::uint8_t groups, std::uint32_t seed = 7) {
  const std::size_t textOffset = 32 + bodyBytes;
  std::vector<std::uint8_t> image(textOffset + textLength + 2u * groups + 4u, 0);
  std::uint32_t state = seed;
  for (std::uint8_t& b : image) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 16);
  }
  for (std::size_t i = 20; i < 27; ++i) image[i] = 0xFF;
  image[12] = image[30] = static_cast<std::uint8_t>(textOffset & 0xFF);
  image[13] = image[31] = static_cast<std::uint8_t>(textOffset >> 8);
  image[14] = textLength;
  image[29] = groups;
  unsigned sum = 0xAB;
  for (std::size_t i = 0; i < 28; ++i) sum += image[i];
  image[28] = static_cast<std::uint8_t>(sum & 0xFF);
  return image;
}

}  // namespace rct::device::test
