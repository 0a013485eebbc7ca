#pragma once
// Shared by the user-data fuzzers: the test protocol library (found beside
// the sources, or in $RCT_TEST_DATA_DIR), a remote with the four-slot layout
// of 43 keys per half, and a way to make stored size fields agree with the
// input so that the fuzzer gets past them.

#include <cstdint>
#include <span>
#include <vector>

#include "device/current_remote.h"
#include "device/key_layout.h"
#include "fuzz_common.h"
#include "userdata/user_file.h"

namespace rct::userdata::fuzz {

inline protocol::TMyClientGsList& Library() {
  return rct::fuzz::TestLibrary();
}

inline device::TCurrCodeInfo Remote() {
  device::TCurrCodeInfo remote;
  device::TKeyTitle header;
  header.slotNames = {"TV", "VCR", "SAT", "AUX"};
  std::vector<device::TNetKeyInfoItem> keys(static_cast<std::size_t>(device::kKeysPerHalf));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    keys[i].keyNumber = static_cast<std::uint8_t>(i + 1);
    keys[i].name = i == 0 ? "Power" : "K";
  }
  device::ApplyKeyLayout(remote, header, std::move(keys));
  for (int s = 0; s < 4; ++s) device::RecreateSlotKeys(remote, s);
  return remote;
}

// The input without its first byte; when that byte is odd, the 32-bit size
// field at `sizeAt` is set to the real size.
inline std::vector<std::uint8_t> WithSizeField(const std::uint8_t* data, std::size_t size,
                                               std::size_t sizeAt) {
  if (size == 0) return {};
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  if ((data[0] & 1) != 0 && bytes.size() >= sizeAt + 4) {
    app::StoreLe32(bytes.data() + sizeAt, static_cast<std::uint32_t>(bytes.size()));
  }
  return bytes;
}

}  // namespace rct::userdata::fuzz
