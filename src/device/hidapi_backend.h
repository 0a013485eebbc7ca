#pragma once
// The HidBackend over hidapi's hidraw implementation: the real remote.
//
// hidapi 0.13 has no hot-plug call, so plug and play compares the enumeration
// once a second (and at once after a device reported that it is gone).
// Report lengths come from the device's report descriptor in sysfs; hidraw
// hands unnumbered input reports over without their ID byte, which is put back
// here so that callers always see report ID first.

#include <memory>

#include "device/hid_backend.h"

namespace rct::device {

inline constexpr int kDefaultPollIntervalMs = 1000;

std::shared_ptr<HidBackend> MakeHidapiBackend(int pollIntervalMs = kDefaultPollIntervalMs);

}  // namespace rct::device
