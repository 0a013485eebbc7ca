/*
 * Decides which remote the program talks to and builds the link to it. The settings pick the
 * simulated or the real one, and a real one that isn't found can be replaced by the simulated one.
 * The simulated remote is shared between the link and the returned device, so a key press injected
 * through the device reaches the remote the link is talking to.
 */
#include "editor/device_session.h"

#include "device/device_backend.h"
#include "device/hid_manager.h"
#include "device/simulated_remote.h"

namespace rct::editor {

// Positive durations are pulses, negative ones gaps. Each byte goes lowest bit first and is
// followed by its complement; the gap length carries the bit, so command 0x02 starts with gaps of
// 560, 1690, 560. Header, 32 bits and closing pulse make 67 durations.
device::SimulatedSignal DemoKeyPress(std::uint8_t address, std::uint8_t command) {
  device::SimulatedSignal signal;
  signal.carrierHz = 38000;
  std::vector<std::int32_t> us = {9000, -4500};
  const std::uint8_t bytes[] = {address, static_cast<std::uint8_t>(~address), command,
                                static_cast<std::uint8_t>(~command)};
  for (const std::uint8_t byte : bytes) {
    for (int bit = 0; bit < 8; ++bit) {
      us.push_back(560);
      us.push_back(((byte >> bit) & 1) ? -1690 : -560);
    }
  }
  // The last bit is told by its gap, which needs a pulse after it to end it.
  us.push_back(560);
  for (const std::int32_t d : us) signal.durationsTenthsUs.push_back(d * 10);
  return signal;
}

namespace {

void OpenSimulated(const context::AppContext& context, RemoteDeviceOptions& options,
                   const device::HidManagerOptions& manager, RemoteDevice& device) {
  device::SimulatedRemoteOptions simulated;
  simulated.memoryFile = context.Paths().Resolve(kSimulatedRemoteFile);
  simulated.faults = device::ReadSimulatedFaults(context.Paths().Resolve("config.ini"));
  // It learns nothing by itself: key presses come from the user.
  simulated.learnScript = std::move(options.learnScript);
  simulated.learnDelay = options.learnDelay;
  simulated.accessible = options.simulatedAccessible;
  device.simulatedRemote = std::make_shared<device::SimulatedRemote>(std::move(simulated));
  device.link = std::make_unique<RemoteLink>(device.simulatedRemote, manager);
  device.simulated = true;
}

}  // namespace

RemoteDevice OpenRemoteDevice(const context::AppContext& context, RemoteDeviceOptions options) {
  device::HidManagerOptions manager;
  manager.replyTimeoutMs = options.replyTimeoutMs;
  RemoteDevice device;
  if (device::ChooseDeviceBackend(context.Settings()) == device::DeviceBackendKind::kSimulated) {
    OpenSimulated(context, options, manager, device);
    return device;
  }
  device.link = std::make_unique<RemoteLink>(
      device::MakeDeviceBackend(device::DeviceBackendKind::kHidapi), manager);
  if (options.fallBackToSimulated && !device.link->Manager().LastDetection().found) {
    // The link to the real backend is destroyed before the simulated one is built.
    device.link.reset();
    OpenSimulated(context, options, manager, device);
    device.fellBack = true;
  }
  return device;
}

// The tests run left to right: the pointers are checked before use, and the signal is emitted only
// while the link is listening. With a real remote `simulatedRemote` is null and the result is
// false.
bool SimulateKeyPress(RemoteDevice& device, const device::SimulatedSignal& signal) {
  // A frame the program does not listen for would wait in the remote and be
  // taken for the next key press.
  return device.simulatedRemote && device.link && device.link->Manager().Listening() &&
         device.simulatedRemote->EmitLearnedSignal(signal);
}

std::string PermissionFix(RemoteLink& link) {
  return device::PermissionFixText(link.Manager().LastDetection());
}

}  // namespace rct::editor
