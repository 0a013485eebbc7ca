#pragma once
// TMyHIDUSBMange: the one HID device manager. It finds the remote among the
// HID devices (product string "usb test", trimmed, any letter case; vendor and
// product IDs are not examined), keeps `Connected` current across plugging,
// gives the transfer thread a report write and a timed report read, and, while
// listening, decodes the learned-signal frames the remote sends into durations
// and a carrier frequency.
//
// Threads:
//   - Start, SetListening, SetConnected and DeviceChange may be called from
//     any thread; they are serialised inside. The backend calls DeviceChange on
//     its own plug-and-play thread.
//   - WriteReport and ReadReport are called by the transfer thread and, for the
//     learn-arm packet, by the manager itself. They are not serialised against
//     each other: while a transfer runs, listening must be off (SetListening
//     (false) returns only after the background read thread has stopped) and
//     ReceiveEnabled false.
//   - OnLearnedSignal runs on the background read thread, which exists only
//     while both Connected and Listening are true. The reports of the remote
//     wait while it runs. A window marshals it onto the GUI thread with a
//     queued (non-blocking) call: the read thread must never wait for a thread
//     that may be inside SetListening or DeviceChange, as those wait for the
//     read thread to stop. For the same reason the handler itself must not
//     call SetListening, SetConnected or DeviceChange.
//   - Connected, Listening and ReceiveEnabled can be read from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "device/hid_backend.h"
#include "device/report_codec.h"

namespace rct::device {

struct HidManagerOptions {
  int replyTimeoutMs = 200;  // ReadReport's wait for one input report
  int readLoopWaitMs = 50;   // background read thread: wait granularity
  // After a decoded frame the remote needs a moment before it can learn again.
  int rearmPauseMs = 500;
};

// What the last detection saw of the remote, for status lines and for telling
// the user how to fix missing permissions.
struct DetectionReport {
  bool found = false;          // a device with the remote's product string is plugged in
  bool accessDenied = false;   // ... but none of them could be opened for reading and writing
  std::string path;            // of the device chosen, or of the one refused
  std::string productString;   // as the device reports it
  std::uint16_t vendorId = 0;  // for the udev rule; not used to detect the remote
  std::uint16_t productId = 0;
};

// The product-string test of detection: "usb test" after trimming blanks and
// control characters at both ends, compared without letter case.
bool IsRemoteProductString(std::string_view productString);

// A message for the user when the remote is present but not accessible, naming
// the udev rule that fixes it; empty when there is nothing to fix.
std::string PermissionFixText(const DetectionReport& report);

// TMyHIDUSBMange: the HID manager. Finds the remote among the HID devices,
// opens it, writes reports and reads replies or learned-signal frames.
class TMyHIDUSBMange {
 public:
  using LearnedSignalHandler = std::function<void(
      const std::vector<std::int32_t>& durationsTenthsUs, std::int32_t carrierHz)>;

  explicit TMyHIDUSBMange(std::shared_ptr<HidBackend> backend, HidManagerOptions options = {});
  ~TMyHIDUSBMange();
  TMyHIDUSBMange(const TMyHIDUSBMange&) = delete;
  TMyHIDUSBMange& operator=(const TMyHIDUSBMange&) = delete;

  // Attaches plug-and-play notification and runs the first detection.
  void Start();

  HidBackend& Backend() { return *backend_; }
  const HidManagerOptions& Options() const { return options_; }

  bool Connected() const { return connected_.load(); }
  bool Listening() const { return listening_.load(); }
  bool ReceiveEnabled() const { return receiveEnabled_.load(); }
  void SetReceiveEnabled(bool on) { receiveEnabled_.store(on); }

  // Learning mode on or off. Switching on while connected starts the
  // background read thread and sends learn-arm; switching off stops the thread
  // (and waits for it).
  void SetListening(bool on);

  // Assigned once, before listening starts.
  void SetOnLearnedSignal(LearnedSignalHandler handler);

  // Sends one report (report ID first). Returns the packet bytes written (8 for
  // a complete report); 0 for an empty report, without a device or while not
  // Connected; -errno when the write failed.
  int WriteReport(std::span<const std::uint8_t> report);

  // Waits up to the reply timeout for one input report. Returns the bytes
  // received, report ID included (9 for a complete report), with the first 9
  // in `report`; 0 when nothing arrived in time, without a device, or when the
  // read failed.
  int ReadReport(Report& report);
  int ReadReport(Report& report, int timeoutMs);

  // Drops input reports that are already waiting (a late reply to an earlier
  // request must not be taken for the reply to the next one). Returns how many.
  int DiscardPendingInput();

  // Plug and play: releases the current device, reports disconnected and
  // detects again.
  void DeviceChange();
  void SetConnected(bool value);

  DetectionReport LastDetection() const;
  // The last learned signal decoded (empty before the first).
  LearnedSignal LastLearnedSignal() const;

  // The input handler: the bytes of one input report after the report ID.
  // Called by the background read thread; one caller at a time. `stop` ends
  // the pause before re-arming early (and then skips the re-arm).
  void HandleInputReport(std::span<const std::uint8_t> payload, std::stop_token stop = {});

 private:
  void SetConnectedLocked(bool value);
  void StartReadLoopLocked();
  void StopReadLoopLocked();
  void DetectLocked();
  void LearnArm();
  std::shared_ptr<HidDevice> CurrentDevice(HidDeviceInfo* info = nullptr) const;

  std::shared_ptr<HidBackend> backend_;
  const HidManagerOptions options_;

  std::atomic<bool> connected_{false};
  std::atomic<bool> listening_{false};
  std::atomic<bool> receiveEnabled_{true};

  // Serialises the state changes (Start, SetListening, SetConnected,
  // DeviceChange). Never taken by the read thread or the transfer thread.
  mutable std::mutex stateMutex_;
  bool armed_ = false;
  std::unique_ptr<HidReadLoop> readLoop_;
  DetectionReport detection_;

  // Guards the current device, which the transfer and read threads copy.
  mutable std::mutex deviceMutex_;
  std::shared_ptr<HidDevice> device_;
  HidDeviceInfo deviceInfo_;

  mutable std::mutex signalMutex_;
  LearnedSignalHandler onLearnedSignal_;
  LearnedSignal lastSignal_;

  LearnedFrameAssembler assembler_;  // used by the input handler only
};

}  // namespace rct::device
