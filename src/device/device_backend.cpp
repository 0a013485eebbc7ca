/*
 * Picks the HID backend for a run and creates it. The settings overload gathers the two inputs and
 * leaves the decision to the overload that takes plain values, which reads nothing from outside.
 */
#include "device/device_backend.h"

#include <cstdlib>
#include <string>

#include "app/ini_file.h"
#include "device/hidapi_backend.h"

namespace rct::device {
namespace {

constexpr std::string_view kSimulatedName = "simulated";
constexpr std::string_view kHidapiName = "hidapi";

std::optional<DeviceBackendKind> KindOf(std::string_view name) {
  name = app::TrimBlanks(name);
  if (app::EqualsNoCase(name, kSimulatedName)) return DeviceBackendKind::kSimulated;
  if (app::EqualsNoCase(name, kHidapiName)) return DeviceBackendKind::kHidapi;
  return std::nullopt;
}

}  // namespace

DeviceBackendKind ChooseDeviceBackend(std::optional<std::string_view> environmentValue,
                                      std::optional<std::string_view> configValue) {
  // An unknown name does not end the search: with the variable set to "foo" and backend=simulated
  // in the settings, the result is the simulated remote.
  if (environmentValue) {
    if (const auto kind = KindOf(*environmentValue)) return *kind;
  }
  // An unknown name gives an empty optional, which compares unequal, so it ends at hidapi.
  if (configValue && KindOf(*configValue) == DeviceBackendKind::kSimulated)
    return DeviceBackendKind::kSimulated;
  return DeviceBackendKind::kHidapi;
}

DeviceBackendKind ChooseDeviceBackend(const app::Settings& settings) {
  // getenv needs a terminating zero, which a string_view does not promise.
  const std::string variable(kDeviceEnvVariable);
  const char* environment = std::getenv(variable.c_str());
  std::optional<std::string_view> environmentValue;
  // A null pointer must not reach the string_view, so an unset variable stays an empty optional.
  if (environment != nullptr) environmentValue = environment;
  const std::string config = settings.ReadString(kDeviceSection, kDeviceBackendKey);
  return ChooseDeviceBackend(environmentValue, config);
}

std::string_view DeviceBackendName(DeviceBackendKind kind) {
  return kind == DeviceBackendKind::kSimulated ? kSimulatedName : kHidapiName;
}

std::shared_ptr<HidBackend> MakeDeviceBackend(DeviceBackendKind kind,
                                              SimulatedRemoteOptions simulated) {
  // The options are used in this branch alone; for hidapi they are dropped.
  if (kind == DeviceBackendKind::kSimulated)
    return std::make_shared<SimulatedRemote>(std::move(simulated));
  return MakeHidapiBackend();
}

}  // namespace rct::device
