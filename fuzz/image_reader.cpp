// Fuzzes the device image reader: ReadDeviceImage on an arbitrary image
// header, protocol list and key-data area, KeyToDurations on arbitrary
// programs, and the splitting of images and read results.
//
// Input: 32 header bytes, one byte P, P little-endian protocol numbers, then
// the key-data area. The same bytes are also split as a built image and as a
// read result.

#include "waveform/image_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "device/current_remote.h"
#include "device/key_layout.h"
#include "waveform/identification.h"
#include "waveform/library_source.h"

using namespace rct;

namespace {

namespace fs = std::filesystem;

// The test and image test protocols, loaded once, from the source tree's test
// data (or $RCT_TEST_DATA_DIR).
protocol::TMyClientGsList& FuzzLibrary() {
  static protocol::TMyClientGsList library = [] {
    fs::path data = RCT_FUZZ_DATA_DIR;
    if (const char* dir = std::getenv("RCT_TEST_DATA_DIR")) data = dir;
    std::vector<fs::path> files;
    for (const char* folder : {"protocols", "image_protocols"}) {
      for (const auto& entry : fs::directory_iterator(data / folder)) {
        if (entry.path().extension() == ".json") files.push_back(entry.path());
      }
    }
    protocol::TMyClientGsList list;
    if (!waveform::LoadLibraryFromDefinitions(files, list).ok() || list.empty()) std::abort();
    return list;
  }();
  return library;
}

// Four slots of the "4:1" layout, key numbers 9 .. 51 (shifted 65 .. 107).
device::TCurrCodeInfo FreshRemote() {
  static const device::TCurrCodeInfo base = [] {
    device::TCurrCodeInfo remote;
    device::TKeyTitle title;
    title.slotNames = {"TV", "VCR", "SAT", "AUX"};
    std::vector<device::TNetKeyInfoItem> keys(device::kKeysPerHalf);
    for (int i = 0; i < device::kKeysPerHalf; ++i) {
      keys[static_cast<std::size_t>(i)].keyNumber = static_cast<std::uint8_t>(9 + i);
      keys[static_cast<std::size_t>(i)].position = static_cast<std::uint8_t>(i + 1);
    }
    if (device::ApplyKeyLayout(remote, title, keys) != device::KeyLayoutLoad::kLoaded) std::abort();
    return remote;
  }();
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  waveform::SplitImage(input);
  waveform::SplitReadResult(input, size > 0 ? static_cast<std::int32_t>(data[0]) * 4 : 0);
  if (size < 33) return 0;

  const auto header = input.first(32);
  const std::size_t count = data[32];
  std::vector<std::uint16_t> numbers;
  std::size_t at = 33;
  for (std::size_t p = 0; p < count && at + 2 <= size; ++p, at += 2) {
    numbers.push_back(static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8)));
  }
  const auto keyData = input.subspan(at);

  // The rebuilding alone, on the key data taken as one key and one program.
  double tolerance = waveform::kReadTolerance;
  const std::size_t cut = keyData.size() / 3;
  waveform::KeyToDurations(keyData.first(cut), keyData.subspan(cut),
                           &FuzzLibrary().front().tree.Protocol(), tolerance);

  device::TCurrCodeInfo remote = FreshRemote();
  waveform::SignalIdentifier identifier(FuzzLibrary());
  waveform::ReadDeviceImage(numbers, keyData, header, remote, identifier);
  return 0;
}
