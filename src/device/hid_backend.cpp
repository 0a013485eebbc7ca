#include "device/hid_backend.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace rct::device {
namespace {

// Larger than any report the remote or a common HID device sends.
constexpr std::size_t kReadBufferBytes = 64;

void SleepUnlessStopped(std::stop_token stop, int ms) {
  std::mutex mutex;
  std::condition_variable_any cv;
  std::unique_lock lock(mutex);
  cv.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
}

}  // namespace

HidReadLoop::HidReadLoop(std::shared_ptr<HidDevice> device, Handler handler, int waitMs)
    : device_(std::move(device)) {
  // The thread owns copies of what it uses, so that it can outlive this object
  // when the loop is ended from inside its own handler.
  thread_ = std::jthread([device = device_, handler = std::move(handler),
                          waitMs](std::stop_token stop) {
    std::array<std::uint8_t, kReadBufferBytes> buffer{};
    while (!stop.stop_requested()) {
      buffer.fill(0);
      const int received = device->Read(buffer, waitMs);
      if (stop.stop_requested()) break;
      if (received > 0) {
        handler(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(received)),
                stop);
      } else if (received < 0) {
        // The device is gone or failing; the device-change handling will end
        // this loop. Until then, do not spin.
        SleepUnlessStopped(stop, waitMs);
      }
    }
  });
}

HidReadLoop::~HidReadLoop() {
  thread_.request_stop();
  device_->CancelRead();
  if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) thread_.detach();
  // Otherwise the jthread joins here.
}

void HidReadLoop::RequestStop() {
  thread_.request_stop();
  device_->CancelRead();
}

}  // namespace rct::device
