#pragma once
// Options of the verbs that talk to the remote (device, slots): numbers,
// --timeout, and the signals the simulated remote plays when it learns.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/app_paths.h"
#include "cli.h"
#include "device/device_backend.h"
#include "device/hid_manager.h"
#include "device/simulated_remote.h"
#include "editor/remote_link.h"

namespace rct::cli {

// The simulated remote delivers a learned signal this long after learning starts,
// as if a key were pressed a moment later.
inline constexpr auto kSimulatedLearnDelay = std::chrono::milliseconds(300);

// A whole decimal number (sign allowed), nothing else.
bool ParseInt(std::string_view text, int& value);

// "<carrier>:<us>,<us>,..." (marks positive, gaps negative) -> a signal in
// tenths of a microsecond. False on anything else.
bool ParseSimSignal(std::string_view text, device::SimulatedSignal& signal);

// Takes every "--sim-signal <carrier>:<us>,..." from `args` into `script`.
// False, with the reason on io.err, when one is not a signal the remote can
// deliver.
bool TakeSimSignals(Args& args, std::vector<device::SimulatedSignal>& script, Io& io);

// Takes every "--simulate <press>" from `args` ("random", or a protocol of the
// library of the application folder and its values, see
// editor::ParseKeyPress) into `script`, each as the simulated remote learns
// it, and prints what each press is. False, with the reason on io.err, when
// one cannot be made.
bool TakeSimulatedPresses(Args& args, const app::AppPaths& paths,
                          std::vector<device::SimulatedSignal>& script, Io& io);

// Takes "--timeout <seconds>" (default `defaultSeconds`). False, with the
// reason on io.err, when it is not a positive number.
bool TakeTimeout(Args& args, int defaultSeconds, int& seconds, Io& io);

// A demo key press: a 9 ms / 4.5 ms lead-in, 32 pulse-distance bits (address,
// command and their complements, least significant bit first), a closing mark.
device::SimulatedSignal DemoSignal(std::uint8_t address, std::uint8_t command);

// The simulated remote of the application folder: its memory kept in
// sim-remote.bin there, so a read in one run returns what a write in an
// earlier run stored; it learns the signals of `learnScript`.
device::SimulatedRemoteOptions SimulatedOptions(const app::AppPaths& paths,
                                                std::vector<device::SimulatedSignal> learnScript);

// The link to the remote of the application folder: the backend chosen by
// RCTOOLS_DEVICE or [Device] backend, the simulated remote as above.
struct DeviceLink {
  DeviceLink(const app::AppPaths& paths, std::vector<device::SimulatedSignal> learnScript);
  DeviceLink(device::DeviceBackendKind chosen, const std::shared_ptr<device::HidBackend>& backend);
  device::DeviceBackendKind kind;
  editor::RemoteLink link;
  // The simulated remote, when it is the backend (for why it refused a write).
  std::shared_ptr<device::SimulatedRemote> simulated;
};

// "remote not connected" on io.err, with what to do about it: for the USB
// backend, how to install the udev rule when the remote is there but may not
// be opened, else how to try the program with the simulated remote.
void PrintNotConnected(const DeviceLink& device, Io& io);

}  // namespace rct::cli
