/*
 * Detection, learning and report traffic meet here in shared state: the current device with its
 * info, and the connected and listening flags. DeviceChange drops the device, enumerates again and
 * publishes what it could open; becoming connected while listening starts the read loop and sends
 * learn-arm. Input reports travel from that loop through HandleInputReport into the frame
 * assembler and on to the learned-signal handler, after which the remote is armed again. Functions
 * ending in Locked expect the caller to hold stateMutex_; deviceMutex_ is taken inside it, not the
 * other way round.
 */
#include "device/hid_manager.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>

namespace rct::device {
namespace {

// Must stay in lower case, since IsRemoteProductString lowers only the device's string.
constexpr std::string_view kRemoteProductString = "usb test";
// Larger than any input report a HID device may declare to us.
constexpr std::size_t kMaxReportBytes = 64;
// Bound on reports dropped in one go, so a device that keeps sending cannot
// hold the caller forever.
constexpr int kMaxDiscardedReports = 64;

// Tests the unsigned value because char may be signed: a UTF-8 byte such as 0xC3 would otherwise
// be negative, count as <= 0x20 and be trimmed.
bool IsBlankOrControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u == 0x7F;
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Waits `ms` or until `stop` is requested; true when the full time passed.
bool PauseUnlessStopped(std::stop_token stop, int ms) {
  if (ms <= 0) return !stop.stop_requested();
  std::mutex mutex;
  std::condition_variable_any cv;
  std::unique_lock lock(mutex);
  // The predicate stays false, so wait_for returns false after a timeout and after a stop alike;
  // stop_requested() alone tells the two apart.
  return !cv.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; }) &&
         !stop.stop_requested();
}

}  // namespace

// " USB Test\n" trims to eight characters and matches; "usb test 2" fails on length before a
// letter is compared, as does a string of blanks, which trims to nothing.
bool IsRemoteProductString(std::string_view productString) {
  while (!productString.empty() && IsBlankOrControl(productString.front()))
    productString.remove_prefix(1);
  while (!productString.empty() && IsBlankOrControl(productString.back()))
    productString.remove_suffix(1);
  if (productString.size() != kRemoteProductString.size()) return false;
  for (std::size_t i = 0; i < productString.size(); ++i) {
    if (AsciiLower(productString[i]) != kRemoteProductString[i]) return false;
  }
  return true;
}

std::string PermissionFixText(const DetectionReport& report) {
  if (!report.found || !report.accessDenied) return {};
  return "The remote was found at " + report.path +
         ", but this user may not open it. Install the udev rule 70-rctools.rules into "
         "/etc/udev/rules.d/ (see packaging/README.md), run \"sudo udevadm control --reload-rules "
         "&& "
         "sudo udevadm trigger\", then unplug the remote and plug it in again.";
}

TMyHIDUSBMange::TMyHIDUSBMange(std::shared_ptr<HidBackend> backend, HidManagerOptions options)
    : backend_(std::move(backend)), options_(options) {}

// Notifications stop first, and before stateMutex_ is taken: that call waits for a running
// DeviceChange, which needs the same mutex. The read loop ends before deviceMutex_ is taken
// because its thread locks that mutex whenever it sends learn-arm.
TMyHIDUSBMange::~TMyHIDUSBMange() {
  backend_->SetDeviceChangeHandler({});
  std::lock_guard lock(stateMutex_);
  StopReadLoopLocked();
  std::lock_guard deviceLock(deviceMutex_);
  device_.reset();
}

// The first detection may overlap one on the backend's thread; stateMutex_ makes one wait for the
// other.
void TMyHIDUSBMange::Start() {
  backend_->SetDeviceChangeHandler([this] { DeviceChange(); });
  DeviceChange();
}

void TMyHIDUSBMange::SetOnLearnedSignal(LearnedSignalHandler handler) {
  std::lock_guard lock(signalMutex_);
  onLearnedSignal_ = std::move(handler);
}

DetectionReport TMyHIDUSBMange::LastDetection() const {
  std::lock_guard lock(stateMutex_);
  return detection_;
}

LearnedSignal TMyHIDUSBMange::LastLearnedSignal() const {
  std::lock_guard lock(signalMutex_);
  return lastSignal_;
}

// Copies device and info under one lock so that they belong together. The caller then does its I/O
// without the lock, and its shared_ptr keeps the device alive if DeviceChange drops it meanwhile.
std::shared_ptr<HidDevice> TMyHIDUSBMange::CurrentDevice(HidDeviceInfo* info) const {
  std::lock_guard lock(deviceMutex_);
  if (info != nullptr) *info = deviceInfo_;
  return device_;
}

// --- plug and play ---------------------------------------------------------------

void TMyHIDUSBMange::DeviceChange() {
  std::lock_guard lock(stateMutex_);
  StopReadLoopLocked();
  {
    std::lock_guard deviceLock(deviceMutex_);
    device_.reset();
    deviceInfo_ = {};
  }
  // Passing through disconnected matters even if the same remote is found again:
  // SetConnectedLocked ignores an unchanged value, so the read loop would not restart and
  // learn-arm would not be sent.
  SetConnectedLocked(false);
  DetectLocked();
}

// Walks the list backwards and keeps the first device that opens. If the last entry is refused and
// an earlier one opens, accessDenied is set and then cleared; refusals met after a device was
// chosen leave the report alone.
void TMyHIDUSBMange::DetectLocked() {
  const std::vector<HidDeviceInfo> devices = backend_->Enumerate();
  DetectionReport report;
  std::shared_ptr<HidDevice> chosen;
  HidDeviceInfo chosenInfo;
  // Of several qualifying devices the one enumerated last wins.
  for (auto it = devices.rbegin(); it != devices.rend(); ++it) {
    if (!IsRemoteProductString(it->productString)) continue;
    if (!report.found) {
      report.found = true;
      report.path = it->path;
      report.productString = it->productString;
      report.vendorId = it->vendorId;
      report.productId = it->productId;
    }
    if (!it->readWriteAccess) {
      if (!chosen) {
        report.accessDenied = true;
        report.path = it->path;
      }
      continue;
    }
    // Without an output report the device cannot take packets, so it is passed over.
    if (it->outputReportLength == 0 || chosen) continue;
    OpenResult opened = backend_->Open(*it);
    if (!opened.device) {
      // Only permission errors set accessDenied; other open failures must not lead to the udev
      // advice.
      if (opened.error == EACCES || opened.error == EPERM) {
        report.accessDenied = true;
        report.path = it->path;
      }
      continue;
    }
    chosen = std::move(opened.device);
    chosenInfo = *it;
    report.accessDenied = false;
    report.path = it->path;
    report.productString = it->productString;
    report.vendorId = it->vendorId;
    report.productId = it->productId;
  }
  detection_ = report;
  {
    // Published before SetConnectedLocked, which may start the read loop and send learn-arm, both
    // through CurrentDevice.
    std::lock_guard deviceLock(deviceMutex_);
    device_ = chosen;
    deviceInfo_ = chosenInfo;
  }
  SetConnectedLocked(chosen != nullptr);
}

void TMyHIDUSBMange::SetConnected(bool value) {
  std::lock_guard lock(stateMutex_);
  SetConnectedLocked(value);
}

void TMyHIDUSBMange::SetConnectedLocked(bool value) {
  if (value == connected_.load()) return;
  // Stored before LearnArm runs, because WriteReport sends nothing while connected_ is false.
  connected_.store(value);
  if (value) {
    if (listening_.load()) {
      StartReadLoopLocked();
      if (!armed_) {
        LearnArm();
        armed_ = true;
      }
    }
  } else {
    armed_ = false;
  }
}

// --- learning ---------------------------------------------------------------------

void TMyHIDUSBMange::SetListening(bool on) {
  std::lock_guard lock(stateMutex_);
  // A repeated call with the same value must not send a second learn-arm. Switching on without a
  // device only records the wish; SetConnectedLocked acts on it once a remote connects.
  if (on == listening_.load()) return;
  listening_.store(on);
  if (on && connected_.load()) {
    StartReadLoopLocked();
    LearnArm();
    armed_ = true;
  } else {
    StopReadLoopLocked();
  }
}

void TMyHIDUSBMange::StartReadLoopLocked() {
  if (readLoop_) return;
  std::shared_ptr<HidDevice> device = CurrentDevice();
  if (!device) return;
  // The loop delivers the report ID first and the handler wants only what follows, so 9 bytes
  // become 8. A report with nothing after the ID is dropped.
  readLoop_ = std::make_unique<HidReadLoop>(
      std::move(device),
      [this](std::span<const std::uint8_t> report, std::stop_token stop) {
        if (report.size() > 1) HandleInputReport(report.subspan(1), stop);
      },
      options_.readLoopWaitMs);
}

void TMyHIDUSBMange::StopReadLoopLocked() {
  // Blocks until the read thread has finished, with stateMutex_ held, so nothing on that thread
  // may wait for stateMutex_.
  readLoop_.reset();
}

void TMyHIDUSBMange::LearnArm() {
  const Report report = MakeReport(LearnArmPacket());
  // WriteReport's count leaves out the report ID, hence the comparison with the packet length. A
  // failed or partial write leaves a waiting read undisturbed.
  if (WriteReport(report) == static_cast<int>(kPacketLength)) {
    if (std::shared_ptr<HidDevice> device = CurrentDevice()) device->CancelRead();
  }
}

void TMyHIDUSBMange::HandleInputReport(std::span<const std::uint8_t> payload,
                                       std::stop_token stop) {
  if (!receiveEnabled_.load()) return;
  // A status report carries no frame data, so it is kept away from the assembler and answered with
  // a new learn-arm while listening.
  if (IsLearnStatus(payload)) {
    if (listening_.load()) LearnArm();
    return;
  }
  const LearnedFrameAssembler::Result result = assembler_.Push(payload);
  if (result == LearnedFrameAssembler::Result::kNeedMore) return;
  if (result == LearnedFrameAssembler::Result::kFrame) {
    LearnedSignalHandler handler;
    {
      // Only the copies are made under signalMutex_. The handler runs after its release and can
      // therefore call LastLearnedSignal without locking itself out.
      std::lock_guard lock(signalMutex_);
      lastSignal_ = assembler_.Signal();
      handler = onLearnedSignal_;
    }
    if (handler) {
      try {
        handler(assembler_.Signal().durationsTenthsUs, assembler_.Signal().carrierHz);
      } catch (...) {
        // The handler's failure is its own; the HID side carries on.
      }
    }
  }
  // Valid or not, a complete frame ends the remote's learning: re-arm it after
  // the pause, unless listening was switched off (or the device went away)
  // meanwhile.
  if (!PauseUnlessStopped(stop, options_.rearmPauseMs)) return;
  LearnArm();
}

// --- reports --------------------------------------------------------------------------

int TMyHIDUSBMange::WriteReport(std::span<const std::uint8_t> report) {
  if (report.empty()) return 0;
  HidDeviceInfo info;
  std::shared_ptr<HidDevice> device = CurrentDevice(&info);
  if (!device || !connected_.load()) return 0;
  // The report goes out with the device's output report length: shorter ones
  // are padded with zeros.
  std::array<std::uint8_t, kMaxReportBytes> buffer{};
  const std::size_t length = static_cast<std::size_t>(
      std::clamp(info.outputReportLength, 1, static_cast<int>(kMaxReportBytes)));
  // A report longer than the device's output length is cut to it, which also keeps the copy inside
  // the buffer.
  std::copy_n(report.begin(), std::min(report.size(), length), buffer.begin());
  const int written = device->Write(std::span<const std::uint8_t>(buffer.data(), length));
  if (written < 0) return written;
  // Takes the report ID off the count: 9 bytes written are returned as 8. A count of 0 stays 0
  // instead of turning into -1, which would read as an errno.
  return std::max(written - 1, 0);
}

int TMyHIDUSBMange::ReadReport(Report& report) {
  return ReadReport(report, options_.replyTimeoutMs);
}

int TMyHIDUSBMange::ReadReport(Report& report, int timeoutMs) {
  report.fill(0);
  HidDeviceInfo info;
  std::shared_ptr<HidDevice> device = CurrentDevice(&info);
  if (!device) return 0;
  std::array<std::uint8_t, kMaxReportBytes> buffer{};
  const std::size_t length = static_cast<std::size_t>(
      std::clamp(info.inputReportLength, 1, static_cast<int>(kMaxReportBytes)));
  const int received = device->Read(std::span<std::uint8_t>(buffer.data(), length), timeoutMs);
  // Failures and timeouts both become 0, so callers cannot tell them apart here.
  if (received <= 0) return 0;
  // Copies from the zeroed buffer, so after a short report the remaining bytes are 0.
  std::copy_n(buffer.begin(), std::min<std::size_t>(report.size(), length), report.begin());
  return received;
}

// Reads with a timeout of 0, so it does not wait for new input; an empty queue, a missing device
// or a failed read ends the loop.
int TMyHIDUSBMange::DiscardPendingInput() {
  Report report;
  int dropped = 0;
  while (dropped < kMaxDiscardedReports && ReadReport(report, 0) > 0) ++dropped;
  return dropped;
}

}  // namespace rct::device
