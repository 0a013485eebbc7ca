#pragma once
// Which remote a window program talks to. The settings choose the real remote
// (hidapi) or the simulated one; a desktop program with no remote plugged in
// falls back to the simulated remote of its application folder, so that it can
// be tried without hardware, and says so. A remote that is plugged in but
// refused for lack of permission is kept, with the text that tells the user
// how to fix it.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "device/simulated_remote.h"
#include "editor/remote_link.h"

namespace rct::editor {

struct RemoteDeviceOptions {
  // Use the simulated remote when the real one was chosen but none is plugged in.
  bool fallBackToSimulated = true;
  int replyTimeoutMs = 200;
  // What the simulated remote plays when it learns, one signal per learn-arm
  // (tests); empty: it learns only the key presses the user simulates
  // (SimulateKeyPress).
  std::vector<device::SimulatedSignal> learnScript;
  std::chrono::milliseconds learnDelay{300};
  // False: the simulated remote is plugged in but may not be opened (as a
  // device node without the udev rule).
  bool simulatedAccessible = true;
};

struct RemoteDevice {
  std::unique_ptr<RemoteLink> link;
  bool simulated = false;  // the simulated remote answers
  bool fellBack = false;   // ... because no real remote was plugged in
  // The simulated remote itself, for key presses the user simulates; null
  // for the real remote.
  std::shared_ptr<device::SimulatedRemote> simulatedRemote;
};

// Has the simulated remote learn `signal` as if a key of another remote were
// pressed in front of it: false when there is no simulated remote or it is
// not waiting for a key press (learning is off, or the last press is still
// being handed over).
bool SimulateKeyPress(RemoteDevice& device, const device::SimulatedSignal& signal);

// The simulated remote's memory lives in this file of the application folder.
inline constexpr std::string_view kSimulatedRemoteFile = "sim-remote.bin";

RemoteDevice OpenRemoteDevice(const context::AppContext& context, RemoteDeviceOptions options = {});

// A demo key press of the NEC protocol as the remote learns it (tenths of a microsecond).
device::SimulatedSignal DemoKeyPress(std::uint8_t address, std::uint8_t command);

// The user's fix when the remote is plugged in but may not be opened; empty otherwise.
std::string PermissionFix(RemoteLink& link);

}  // namespace rct::editor
