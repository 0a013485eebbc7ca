/*
 * Connects the HID interface to hidapi and watches for plugging by polling. A poll thread compares
 * successive enumerations and calls the change handler when they differ. Devices and backend share
 * a PollWake: a device whose I/O fails as if it were gone wakes the poll early, which then calls
 * the handler even if the list is unchanged. Report lengths and numbering come from the descriptor
 * in sysfs, and the numbering decides whether Read has to put the report ID in front itself.
 */
#include "device/hidapi_backend.h"

#include <hidapi/hidapi.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "app/text_codec.h"
#include "device/hid_report_descriptor.h"
#include "device/report_codec.h"

namespace rct::device {
namespace {

// A pending read wakes this often to notice CancelRead.
constexpr int kReadSliceMs = 10;

// A device without a product string gives a null pointer, which becomes an empty string.
std::string ToUtf8(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (; *text != L'\0'; ++text) app::text::AppendUtf8(out, static_cast<char32_t>(*text));
  return out;
}

// "/dev/hidraw3" -> the descriptor in sysfs. When it cannot be read, the
// remote's own lengths are assumed: the product string still decides.
ReportLengths LengthsOf(const std::string& devicePath) {
  const ReportLengths fallback{static_cast<int>(kReportLength), static_cast<int>(kReportLength),
                               false};
  const std::size_t slash = devicePath.rfind('/');
  const std::string node = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
  if (node.rfind("hidraw", 0) != 0) return fallback;
  std::ifstream in("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
  if (!in) return fallback;
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const std::optional<ReportLengths> parsed = ParseReportDescriptor(bytes);
  return parsed ? *parsed : fallback;
}

// Wakes the plug-and-play poll early, from a device that found itself gone.
struct PollWake {
  std::mutex mutex;
  std::condition_variable_any cv;
  bool requested = false;

  void Request() {
    {
      std::lock_guard lock(mutex);
      requested = true;
    }
    cv.notify_all();
  }
};

// Callers set errno to 0 before the hidapi call, so a nonzero value is not left over from earlier
// work; the fallback covers failures that set none.
int ErrnoOr(int fallback) {
  return errno != 0 ? errno : fallback;
}

class HidapiDevice : public HidDevice {
 public:
  HidapiDevice(hid_device* handle, bool numbered, std::shared_ptr<PollWake> wake)
      : handle_(handle), numbered_(numbered), wake_(std::move(wake)) {}
  ~HidapiDevice() override { hid_close(handle_); }
  HidapiDevice(const HidapiDevice&) = delete;
  HidapiDevice& operator=(const HidapiDevice&) = delete;

  int Write(std::span<const std::uint8_t> report) override {
    if (report.empty()) return -EINVAL;
    errno = 0;
    const int written = hid_write(handle_, report.data(), report.size());
    if (written >= 0) return written;
    return Failed(ErrnoOr(EIO));
  }

  int Read(std::span<std::uint8_t> report, int timeoutMs) override {
    // An unnumbered report needs one byte for the ID and at least one for data.
    if (report.size() < 2) return -EINVAL;
    // hidraw leaves out the ID of unnumbered reports; it is 0 and goes first.
    std::span<std::uint8_t> target = numbered_ ? report : report.subspan(1);
    // A counter instead of a flag needs no reset: only a cancel that arrives after this point ends
    // this read, and earlier ones are ignored.
    const std::uint64_t cancelAtStart = cancelCount_.load();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      const auto leftMs =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      // The wait is cut into slices of at most 10 ms. With a timeout of 0, or less than a
      // millisecond left, the slice is 0: one last look at what is already there, then return.
      const int sliceMs = static_cast<int>(std::clamp<long long>(leftMs, 0, kReadSliceMs));
      errno = 0;
      const int received = hid_read_timeout(handle_, target.data(), target.size(), sliceMs);
      if (received < 0) return Failed(ErrnoOr(ENODEV));
      if (received > 0) {
        if (numbered_) return received;
        report[0] = kReportId;
        // Counts the ID that was put in front: 8 bytes from an unnumbered device are returned as
        // 9.
        return received + 1;
      }
      if (cancelCount_.load() != cancelAtStart || sliceMs == 0) return 0;
      if (std::chrono::steady_clock::now() >= deadline) return 0;
    }
  }

  void CancelRead() override { ++cancelCount_; }

 private:
  int Failed(int error) {
    // These errors suggest an unplugged device, so the poll is asked to detect again at once
    // instead of after its interval.
    if (error == ENODEV || error == EIO || error == ENOENT) wake_->Request();
    return -error;
  }

  hid_device* handle_;
  const bool numbered_;
  std::shared_ptr<PollWake> wake_;
  std::atomic<std::uint64_t> cancelCount_{0};
};

class HidapiBackend : public HidBackend {
 public:
  explicit HidapiBackend(int pollIntervalMs) : pollIntervalMs_(pollIntervalMs) {
    static std::once_flag initOnce;
    // Runs once per process, however many backends are created.
    std::call_once(initOnce, [] { hid_init(); });
  }
  // Joins the poll thread while the members it uses still exist.
  ~HidapiBackend() override { SetDeviceChangeHandler({}); }

  std::string Name() const override { return "hidapi"; }

  std::vector<HidDeviceInfo> Enumerate() override {
    // The poll thread and a thread running detection may enumerate at the same time; they take
    // turns here.
    std::lock_guard lock(enumerateMutex_);
    std::vector<HidDeviceInfo> devices;
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* d = list; d != nullptr; d = d->next) {
      if (d->path == nullptr) continue;
      HidDeviceInfo info;
      info.path = d->path;
      if (std::any_of(devices.begin(), devices.end(),
                      [&](const HidDeviceInfo& seen) { return seen.path == info.path; }))
        continue;  // one entry per hidraw node
      info.productString = ToUtf8(d->product_string);
      info.vendorId = d->vendor_id;
      info.productId = d->product_id;
      // Only a probe for the list; Open still reports its own error.
      info.readWriteAccess = ::access(d->path, R_OK | W_OK) == 0;
      const ReportLengths lengths = LengthsOf(info.path);
      info.inputReportLength = lengths.inputReportLength;
      info.outputReportLength = lengths.outputReportLength;
      devices.push_back(std::move(info));
    }
    // Freed only after the loop, since every entry's strings are copied from this list.
    hid_free_enumeration(list);
    return devices;
  }

  OpenResult Open(const HidDeviceInfo& info) override {
    errno = 0;
    hid_device* handle = hid_open_path(info.path.c_str());
    if (handle == nullptr) return {nullptr, ErrnoOr(ENODEV)};
    return {std::make_shared<HidapiDevice>(handle, LengthsOf(info.path).numberedReports, wake_), 0};
  }

  void SetDeviceChangeHandler(std::function<void()> onChange) override {
    // Must come before the new thread is started, so that two polls never run side by side.
    poll_ = {};  // stops and joins a running poll
    if (!onChange) return;
    poll_ = std::jthread(
        [this, onChange = std::move(onChange)](std::stop_token stop) { Poll(stop, onChange); });
  }

 private:
  void Poll(std::stop_token stop, const std::function<void()>& onChange) {
    // A device that failed with "gone" is released and detected again even when
    // the enumeration looks the same (a quick unplug and replug keeps the path);
    // such requests are honoured at most this often.
    constexpr auto kMinForcedGap = std::chrono::milliseconds(100);
    // Devices present in this first list are not reported as changes; the caller has to detect
    // them itself.
    std::vector<HidDeviceInfo> last = Enumerate();
    while (!stop.stop_requested()) {
      bool forced = false;
      {
        std::unique_lock lock(wake_->mutex);
        wake_->cv.wait_for(lock, stop, std::chrono::milliseconds(pollIntervalMs_),
                           [&] { return wake_->requested; });
        forced = wake_->requested;
        // Cleared under the lock and before enumerating, so a failure reported from here on
        // triggers another round.
        wake_->requested = false;
      }
      if (stop.stop_requested()) break;
      std::vector<HidDeviceInfo> now = Enumerate();
      // The comparison covers every field, so a change in access rights alone, as after a new udev
      // rule, also leads to a new detection.
      if (forced || now != last) {
        last = std::move(now);
        // Called without the wake mutex held: a device that fails during the handler calls
        // Request, which locks it.
        onChange();
      }
      if (forced) {
        std::mutex gapMutex;
        std::condition_variable_any gap;
        std::unique_lock gapLock(gapMutex);
        // Limits forced rounds when a device keeps failing. A request made during the gap stays
        // set and is served right after it; a stop ends the gap early.
        gap.wait_for(gapLock, stop, kMinForcedGap, [] { return false; });
      }
    }
  }

  const int pollIntervalMs_;
  std::mutex enumerateMutex_;
  std::shared_ptr<PollWake> wake_ = std::make_shared<PollWake>();
  std::jthread poll_;
};

}  // namespace

std::shared_ptr<HidBackend> MakeHidapiBackend(int pollIntervalMs) {
  return std::make_shared<HidapiBackend>(pollIntervalMs);
}

}  // namespace rct::device
