// Random input report streams into the device manager's input handler: learn
// status detection, frame assembly and learned-signal decoding.
//
// Input: a sequence of reports, each one length byte (taken mod 10, so 0..9
// bytes including short ones) followed by that many payload bytes. The whole
// input is also decoded as one frame.

#include <cstddef>
#include <cstdint>
#include <span>

#include "device/hid_manager.h"
#include "device/report_codec.h"

namespace {

using namespace rct::device;

// A machine without HID devices: the learn-arm writes go nowhere.
class NoDevices : public HidBackend {
 public:
  std::string Name() const override { return "none"; }
  std::vector<HidDeviceInfo> Enumerate() override { return {}; }
  OpenResult Open(const HidDeviceInfo&) override { return {nullptr, 19}; }
  void SetDeviceChangeHandler(std::function<void()>) override {}
};

void CheckSignal(const std::vector<std::int32_t>& durations, std::int32_t carrier) {
  // Pairs of mark and gap, at least three, then the trailing mark.
  if (durations.size() < 7 || durations.size() % 2 == 0 || carrier < 0) __builtin_trap();
  for (std::size_t i = 0; i < durations.size(); ++i) {
    if (i % 2 == 0 ? durations[i] < 0 : durations[i] > 0) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  if (const auto signal = DecodeLearnedFrame(input))
    CheckSignal(signal->durationsTenthsUs, signal->carrierHz);

  HidManagerOptions options;
  options.rearmPauseMs = 0;
  TMyHIDUSBMange manager(std::make_shared<NoDevices>(), options);
  manager.SetOnLearnedSignal(CheckSignal);
  std::size_t at = 0;
  while (at < size) {
    const std::size_t length = std::min<std::size_t>(input[at] % 10, size - at - 1);
    manager.HandleInputReport(input.subspan(at + 1, length));
    at += 1 + length;
  }
  return 0;
}
