// Programming image figures: building the image of four full slots (4 x 86
// coded keys over 8 protocols: grouping, compiling, layout) and reading the
// same image back (every key rebuilt and identified). The baseline in the same
// run is synthesising each of those 344 keys once, the least any build that
// evaluates the keys' formulas could cost.
//
// Targets: build under 5 ms median, read under 20 ms median.
// Report medians: --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "device/current_remote.h"
#include "device/key_layout.h"
#include "protocol/library.h"
#include "waveform/identification.h"
#include "waveform/image_builder.h"
#include "waveform/image_reader.h"
#include "waveform/ir_decoding.h"
#include "waveform/library_source.h"

namespace rct::waveform {
namespace {

namespace fs = std::filesystem;

constexpr int kSlots = 4;
constexpr int kKeysPerSlot = 86;
// Eight protocols of different shapes: pulse distance, bi-phase with a
// toggle, pulse width, a computed checksum, trailing frames, linked parts and
// a copied frame, four symbols, and a signal without carrier.
constexpr const char* kProtocols[] = {"PID0001", "PID0043", "PID0020", "PID0903",
                                      "PID0906", "PID0905", "PID0907", "PID0902"};

fs::path ProtocolFolder() {
  if (const char* dir = std::getenv("RCT_TEST_DATA_DIR")) return fs::path(dir) / "protocols";
  return fs::path(__FILE__).parent_path() / ".." / ".." / "tests" / "data" / "protocols";
}

protocol::TMyClientGsList& Library() {
  static protocol::TMyClientGsList library = [] {
    protocol::TMyClientGsList list;
    if (!LoadLibraryFromDefinitionFolder(ProtocolFolder(), list).ok()) std::abort();
    return list;
  }();
  return library;
}

// The "4:1" layout and four own-data slots, each key coded with one of two
// protocols and random values.
device::TCurrCodeInfo FullRemote() {
  device::TCurrCodeInfo remote;
  device::TKeyTitle title;
  std::vector<device::TNetKeyInfoItem> keys;
  for (int i = 0; i < device::kKeysPerHalf; ++i) {
    device::TNetKeyInfoItem& k = keys.emplace_back();
    k.keyNumber = static_cast<std::uint8_t>(9 + i);
    k.position = static_cast<std::uint8_t>(i + 1);
    k.name = "Key " + std::to_string(i + 1);
  }
  title.slotNames = {"TV", "VCR/DVD", "SAT", "AUX"};
  if (device::ApplyKeyLayout(remote, title, keys) != device::KeyLayoutLoad::kLoaded) std::abort();
  std::mt19937_64 rng(42);
  const protocol::TMyClientGsList& library = Library();
  for (int s = 0; s < kSlots; ++s) {
    device::RecreateSlotKeys(remote, s);
    remote.header.slots[static_cast<std::size_t>(s)].origin = device::SlotOrigin::kIrTextFile;
    remote.header.slots[static_cast<std::size_t>(s)].brand = "Brand";
    remote.header.slots[static_cast<std::size_t>(s)].model = "Model";
    for (int k = 0; k < kKeysPerSlot; ++k) {
      const char* name = kProtocols[2 * s + k % 2];
      device::TSrcKeyInfoItem& key =
          remote.slotKeys[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)];
      key.protocolIndex = protocol::FindProtocol(library, name);
      if (key.protocolIndex < 0) std::abort();
      key.protocolName = name;
      const auto params =
          protocol::GetTrueParams(library[static_cast<std::size_t>(key.protocolIndex)].tree, false);
      key.paramCount = static_cast<std::uint8_t>(params->size());
      for (std::size_t p = 0; p < params->size(); ++p) {
        // Base-4 parts take two bits per digit; values stay within the digits.
        const int bits =
            std::min(16, (*params)[p].digits * (std::string(name) == "PID0907" ? 2 : 1));
        key.params[p] = static_cast<std::int64_t>(rng() % (std::uint64_t{1} << bits));
      }
    }
  }
  return remote;
}

void BM_SynthesiseKeys(benchmark::State& state) {
  const device::TCurrCodeInfo remote = FullRemote();
  protocol::TMyClientGsList& library = Library();
  TIRDecoding synthesiser;
  for (auto _ : state) {
    for (const auto& slot : remote.slotKeys) {
      for (const device::TSrcKeyInfoItem& key : slot) {
        if (!key.IsCoded()) continue;
        synthesiser.SetProtocol(&library[static_cast<std::size_t>(key.protocolIndex)].tree);
        synthesiser.SetRepetitionCount(1);
        synthesiser.SetParamValues(key.params, 7, false);
        synthesiser.BuildWave();
        benchmark::DoNotOptimize(synthesiser.DurationCount());
      }
    }
  }
}
BENCHMARK(BM_SynthesiseKeys)->Unit(benchmark::kMillisecond);

void BM_BuildImage(benchmark::State& state) {
  device::TCurrCodeInfo remote = FullRemote();
  TIRDecoding synthesiser;
  std::int32_t length = 0;
  for (auto _ : state) {
    const ImageBuildResult r = BuildProgrammingImage(remote, Library(), synthesiser);
    if (!r.ok()) {
      state.SkipWithError(r.message.c_str());
      break;
    }
    length = r.length;
  }
  state.counters["bytes"] = length;
}
BENCHMARK(BM_BuildImage)->Unit(benchmark::kMillisecond);

void BM_ReadImage(benchmark::State& state) {
  device::TCurrCodeInfo remote = FullRemote();
  TIRDecoding synthesiser;
  if (!BuildProgrammingImage(remote, Library(), synthesiser).ok()) std::abort();
  const auto parts = SplitImage(remote.image);
  SignalIdentifier identifier(Library());
  device::TCurrCodeInfo back = FullRemote();
  for (auto& keys : back.slotKeys) keys.clear();
  bool ok = true;
  for (auto _ : state) {
    ok = ReadDeviceImage(parts->protocolNumbers, parts->keyData, parts->header, back, identifier) &&
         ok;
  }
  if (!ok) state.SkipWithError("a key was not identified");
}
BENCHMARK(BM_ReadImage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rct::waveform
