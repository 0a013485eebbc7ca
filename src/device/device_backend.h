#pragma once
// Which HidBackend a program run uses: the real remote through hidapi, or the
// simulated remote. Chosen at start-up from the environment variable
// RCTOOLS_DEVICE and the setting [Device] backend in config.ini:
//
//   RCTOOLS_DEVICE=simulated | hidapi   decides when set to one of these names
//   [Device] backend=simulated          otherwise selects the simulated remote
//   anything else                       hidapi
//
// Names compare without letter case and surrounding blanks.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "app/settings.h"
#include "device/hid_backend.h"
#include "device/simulated_remote.h"

namespace rct::device {

enum class DeviceBackendKind { kHidapi, kSimulated };

inline constexpr std::string_view kDeviceEnvVariable = "RCTOOLS_DEVICE";
inline constexpr std::string_view kDeviceSection = "Device";
inline constexpr std::string_view kDeviceBackendKey = "backend";
// The simulated remote's memory, in the application folder.
inline constexpr std::string_view kSimulatedMemoryFileName = "sim-remote.bin";

DeviceBackendKind ChooseDeviceBackend(std::optional<std::string_view> environmentValue,
                                      std::optional<std::string_view> configValue);
// Reads RCTOOLS_DEVICE and config.ini (at each call; nothing is cached).
DeviceBackendKind ChooseDeviceBackend(const app::Settings& settings);

std::string_view DeviceBackendName(DeviceBackendKind kind);

// The backend of `kind`; `simulated` configures the simulated remote.
std::shared_ptr<HidBackend> MakeDeviceBackend(DeviceBackendKind kind,
                                              SimulatedRemoteOptions simulated = {});

}  // namespace rct::device
