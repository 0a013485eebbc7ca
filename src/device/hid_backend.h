#pragma once
// The transport tier: the few HID operations the device manager relies on,
// behind one small interface. Two implementations exist: the hidapi backend
// (hidapi_backend.h, real hardware through hidraw) and the simulated remote
// (simulated_remote.h, a firmware model for tests and demos).
//
// Return values follow one rule everywhere: a byte count >= 0 (0 = nothing
// arrived in time, never an error), or a negated errno value on failure.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace rct::device {

struct HidDeviceInfo {
  std::string path;           // what Open() takes; stable while the device stays plugged
  std::string productString;  // UTF-8, as the device reports it (untrimmed)
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  bool readWriteAccess = false;  // the device can be opened for reading and writing
  int inputReportLength = 0;     // bytes, report ID included
  int outputReportLength = 0;    // bytes, report ID included

  bool operator==(const HidDeviceInfo&) const = default;
};

// One opened device. Write, Read and CancelRead may be called from different
// threads; the device stays valid as long as a shared_ptr to it is held, even
// after it was unplugged (calls then fail with -ENODEV).
class HidDevice {
 public:
  virtual ~HidDevice() = default;

  // Writes one output report (report ID first). Returns the bytes written,
  // report ID included, or -errno.
  virtual int Write(std::span<const std::uint8_t> report) = 0;

  // Waits up to `timeoutMs` (0 = only what is already there) for one input
  // report and copies it, report ID first, into `report`. Returns the bytes
  // received, report ID included; 0 when nothing arrived in time or the wait
  // was cancelled; -errno on failure.
  virtual int Read(std::span<std::uint8_t> report, int timeoutMs) = 0;

  // Makes a Read waiting in another thread return 0 at once.
  virtual void CancelRead() = 0;
};

struct OpenResult {
  std::shared_ptr<HidDevice> device;  // null on failure
  int error = 0;                      // errno value when device is null (EACCES: no permission)
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;

  // Short name for status lines: "hidapi" or "simulated".
  virtual std::string Name() const = 0;

  // Every HID device currently plugged in.
  virtual std::vector<HidDeviceInfo> Enumerate() = 0;

  virtual OpenResult Open(const HidDeviceInfo& info) = 0;

  // Plug and play: `onChange` is called on a thread of the backend after
  // devices were added or removed; an empty function stops the notifications.
  // Stopping waits for a notification that is running to return, so it must
  // not be called from inside `onChange`.
  virtual void SetDeviceChangeHandler(std::function<void()> onChange) = 0;
};

// The background read loop used while learning: keeps one timed read pending
// on its own thread and hands every report (report ID first) to the handler,
// on that thread. The handler gets the loop's stop token so that long waits in
// it end when the loop is stopped. Destroying the loop stops it and waits for
// the handler to return, unless that happens on the loop's own thread (then
// the thread is left to finish by itself).
class HidReadLoop {
 public:
  using Handler = std::function<void(std::span<const std::uint8_t> report, std::stop_token stop)>;

  // `waitMs` is the read granularity: how long one read waits before the loop
  // checks for a stop request again.
  HidReadLoop(std::shared_ptr<HidDevice> device, Handler handler, int waitMs);
  ~HidReadLoop();
  HidReadLoop(const HidReadLoop&) = delete;
  HidReadLoop& operator=(const HidReadLoop&) = delete;

  void RequestStop();

 private:
  std::shared_ptr<HidDevice> device_;
  std::jthread thread_;
};

}  // namespace rct::device
