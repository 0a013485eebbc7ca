#include "editor/device_session.h"

#include "device/device_backend.h"
#include "device/hid_manager.h"
#include "device/simulated_remote.h"

namespace rct::editor {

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
  us.push_back(560);
  for (const std::int32_t d : us) signal.durationsTenthsUs.push_back(d * 10);
  return signal;
}

namespace {

// The simulated remote learns this many demo key presses, one per learn-arm.
constexpr int kDemoKeyPresses = 4;

std::unique_ptr<RemoteLink> SimulatedLink(const context::AppContext& context,
                                          RemoteDeviceOptions& options,
                                          const device::HidManagerOptions& manager) {
  device::SimulatedRemoteOptions simulated;
  simulated.memoryFile = context.Paths().Resolve(kSimulatedRemoteFile);
  simulated.faults = device::ReadSimulatedFaults(context.Paths().Resolve("config.ini"));
  simulated.learnScript = std::move(options.learnScript);
  if (simulated.learnScript.empty()) {
    for (std::uint8_t command = 8; command < 8 + kDemoKeyPresses; ++command)
      simulated.learnScript.push_back(DemoKeyPress(4, command));
  }
  simulated.learnDelay = options.learnDelay;
  simulated.accessible = options.simulatedAccessible;
  return std::make_unique<RemoteLink>(
      device::MakeDeviceBackend(device::DeviceBackendKind::kSimulated, std::move(simulated)),
      manager);
}

}  // namespace

RemoteDevice OpenRemoteDevice(const context::AppContext& context, RemoteDeviceOptions options) {
  device::HidManagerOptions manager;
  manager.replyTimeoutMs = options.replyTimeoutMs;
  RemoteDevice device;
  if (device::ChooseDeviceBackend(context.Settings()) == device::DeviceBackendKind::kSimulated) {
    device.link = SimulatedLink(context, options, manager);
    device.simulated = true;
    return device;
  }
  device.link = std::make_unique<RemoteLink>(
      device::MakeDeviceBackend(device::DeviceBackendKind::kHidapi), manager);
  if (options.fallBackToSimulated && !device.link->Manager().LastDetection().found) {
    device.link = SimulatedLink(context, options, manager);
    device.simulated = true;
    device.fellBack = true;
  }
  return device;
}

std::string PermissionFix(RemoteLink& link) {
  return device::PermissionFixText(link.Manager().LastDetection());
}

}  // namespace rct::editor
