// User-data figures.
//
// ReadPronto1000: reading a Pronto file of 1 000 raw codes into a slot; every
// code is identified against the protocol library (the default data set of
// data/protocols, else the test protocols). Target: under 2 s.
//
// AddToFullHistory: adding a remote to a history that holds ten entries of
// 4 x 86 keys (about 43 MB), which rewrites the whole file. Baseline in the
// same run: CopyHistoryBytes, reading the same file and writing its bytes to
// another file the same way (temporary file, flush, rename). Target: within
// 1.5 x the baseline.
//
// Report medians: --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/atomic_file.h"
#include "device/current_remote.h"
#include "device/key_layout.h"
#include "protocol/library.h"
#include "protocol/tree.h"
#include "userdata/history.h"
#include "userdata/ir_text.h"
#include "userdata/user_file.h"
#include "waveform/identification.h"
#include "waveform/ir_decoding.h"
#include "waveform/library_source.h"
#include "waveform/pronto.h"

namespace rct::userdata {
namespace {

namespace fs = std::filesystem;

constexpr int kProntoCodes = 1000;
constexpr int kSlots = 4;

fs::path SourceDir() {
  return fs::path(__FILE__).parent_path().parent_path().parent_path();
}

protocol::TMyClientGsList& Library() {
  static protocol::TMyClientGsList library = [] {
    protocol::TMyClientGsList list;
    if (!waveform::LoadLibraryFromDefinitionFolder(SourceDir() / "data" / "protocols", list)
             .message.empty() ||
        list.empty()) {
      if (!waveform::LoadLibraryFromDefinitionFolder(SourceDir() / "tests" / "data" / "protocols",
                                                     list)
               .message.empty()) {
        std::abort();
      }
    }
    return list;
  }();
  return library;
}

device::TCurrCodeInfo Remote() {
  device::TCurrCodeInfo remote;
  device::TKeyTitle header;
  header.slotNames = {"TV", "VCR/DVD", "SAT", "AUX"};
  std::vector<device::TNetKeyInfoItem> keys(static_cast<std::size_t>(device::kKeysPerHalf));
  for (std::size_t i = 0; i < keys.size(); ++i)
    keys[i].keyNumber = static_cast<std::uint8_t>(i + 1);
  device::ApplyKeyLayout(remote, header, std::move(keys));
  for (int s = 0; s < kSlots; ++s) device::RecreateSlotKeys(remote, s);
  return remote;
}

// A Pronto file of raw codes rendered from the modulated protocols of the
// library in turn, with random parameter values.
std::string ProntoFile(protocol::TMyClientGsList& library) {
  std::mt19937 rng(12345);
  waveform::TIRDecoding decoder;
  std::string text = "FileFormat=Pronto\r\nButton's counts=1000\r\n";
  int written = 0;
  for (std::size_t i = 0; written < kProntoCodes; i = (i + 1) % library.size()) {
    protocol::TMyClientGs& entry = library[i];
    const std::uint32_t carrier = entry.tree.Protocol().carrier;
    const auto params = protocol::GetTrueParams(entry.tree, false);
    if (carrier <= waveform::kMaxUnmodulatedHz || !params) continue;
    std::vector<std::int64_t> values;
    for (const auto& p : *params) {
      const int bits = std::min<int>(p.digits, 16);
      values.push_back(static_cast<std::int64_t>(rng() & ((1U << bits) - 1)));
    }
    decoder.SetProtocol(&entry.tree);
    decoder.SetRepetitionCount(1);
    decoder.SetParamValues(values, static_cast<std::int32_t>(values.size()) - 1, false);
    decoder.BuildWave();
    const auto d = decoder.Durations();
    const std::string code =
        waveform::DurationsToPronto(std::vector<std::int32_t>(d.begin(), d.end()), {}, carrier);
    if (code.empty()) continue;
    text += "Key" + std::to_string(written) + "=" + code + "\r\n";
    ++written;
  }
  decoder.SetProtocol(nullptr);
  return text;
}

void ReadPronto1000(benchmark::State& state) {
  protocol::TMyClientGsList& library = Library();
  const std::string text = ProntoFile(library);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  waveform::SignalIdentifier identifier(library);
  device::TCurrCodeInfo remote = Remote();
  int coded = 0;
  for (auto _ : state) {
    if (ReadProntoText(bytes, remote, 0, identifier) != kIrTextLoaded)
      state.SkipWithError("not loaded");
    coded = device::CountCodedKeysOfSlot(remote, 0);
  }
  state.counters["protocols"] = static_cast<double>(library.size());
  state.counters["keys_coded"] = coded;  // the slot holds 86 of the 1 000
}
BENCHMARK(ReadPronto1000)->Unit(benchmark::kMillisecond);

// A temporary folder holding a full history, removed at exit.
struct HistoryFolder {
  fs::path folder;
  fs::path file;
  HistoryFolder() {
    std::string pattern = (fs::temp_directory_path() / "rct-history-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    file = folder / "History.dat";
    for (int i = 0; i < kMaxHistoryEntries; ++i) {
      device::TCurrCodeInfo r = NextRemote();
      if (!AddToHistory(file, r).ok()) std::abort();
    }
  }
  ~HistoryFolder() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  // A new remote each time: four slots of 86 keys, one coded.
  device::TCurrCodeInfo NextRemote() {
    device::TCurrCodeInfo r = Remote();
    r.header.slots[0].model = "M" + std::to_string(serial++);
    r.slotKeys[0][0].protocolIndex = 0;
    return r;
  }
  int serial = 0;
};

HistoryFolder& History() {
  static HistoryFolder folder;
  return folder;
}

void AddToFullHistory(benchmark::State& state) {
  HistoryFolder& h = History();
  for (auto _ : state) {
    state.PauseTiming();
    device::TCurrCodeInfo r = h.NextRemote();
    state.ResumeTiming();
    if (!AddToHistory(h.file, r).ok()) state.SkipWithError("not added");
  }
  state.counters["file_MB"] = static_cast<double>(fs::file_size(h.file)) / 1e6;
}
BENCHMARK(AddToFullHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

void CopyHistoryBytes(benchmark::State& state) {
  HistoryFolder& h = History();
  const fs::path copy = h.folder / "copy.dat";
  for (auto _ : state) {
    std::error_code error;
    const auto bytes = ReadUserFile(h.file, 1ULL << 30, error);
    if (!bytes || app::AtomicWriteFile(copy, *bytes)) state.SkipWithError("copy failed");
  }
}
BENCHMARK(CopyHistoryBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace rct::userdata
