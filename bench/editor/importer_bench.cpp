// Importing a folder of a few thousand .ir files into the own database.
//
// The data set comes from $RCTOOLS_HOME/data, else from the staged
// application folder of the build (<build>/app/data beside <build>/bench).
//
//   BM_ReadAndParseFiles   baseline: every file read and parsed, nothing more
//   BM_ImportScan          the importer's scan of the same folder (parsed
//                          signals mapped, raw ones through the learning cascade)
//   BM_ImportCommit        appending the scanned entries in one write
//
// Each file holds ten parsed NEC signals and one raw NEC1 signal, with codes
// of its own so that none is a duplicate.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "app/app_paths.h"
#include "device/key_layout.h"
#include "editor/importer.h"
#include "protocol/library.h"
#include "userdata/ir_signal_file.h"
#include "userdata/user_file.h"
#include "waveform/ir_decoding.h"

namespace {

namespace fs = std::filesystem;
using namespace rct;

fs::path DataHome() {
  if (const char* home = std::getenv("RCTOOLS_HOME"); home != nullptr && *home != '\0') return home;
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path().parent_path() / "app";
}

// A raw NEC1 frame (address a, command c) as an .ir "data:" line.
std::string RawNec(unsigned a, unsigned c) {
  std::string line = "data: 9000 4500";
  const unsigned word = a | ((a ^ 0xFFu) << 8) | (c << 16) | ((c ^ 0xFFu) << 24);
  for (int bit = 0; bit < 32; ++bit) line += (word >> bit & 1u) ? " 560 1690" : " 560 560";
  return line + " 560\n";
}

struct Folder {
  fs::path root;
  std::size_t files = 0;
  Folder(std::size_t count) : files(count) {
    root = fs::temp_directory_path() / ("rct-import-bench-" + std::to_string(::getpid()));
    for (std::size_t i = 0; i < count; ++i) {
      const fs::path dir =
          root / ("Type" + std::to_string(i % 7)) / ("Brand" + std::to_string(i % 53));
      fs::create_directories(dir);
      std::ofstream out(dir / ("Model_" + std::to_string(i) + ".ir"), std::ios::binary);
      out << "Filetype: IR signals file\nVersion: 1\n";
      const unsigned address = static_cast<unsigned>(i % 256);
      const unsigned base = static_cast<unsigned>(i / 256) * 12;
      for (unsigned k = 0; k < 10; ++k) {
        char hex[64];
        std::snprintf(hex, sizeof hex, "address: %02X 00 00 00\ncommand: %02X 00 00 00\n", address,
                      (base + k) & 0xFF);
        out << "#\nname: " << k << "\ntype: parsed\nprotocol: NEC\n" << hex;
      }
      out << "#\nname: Power\ntype: raw\nfrequency: 38000\nduty_cycle: 0.33\n"
          << RawNec(address, (base + 10) & 0xFF);
    }
  }
  ~Folder() {
    std::error_code error;
    fs::remove_all(root, error);
  }
};

constexpr std::size_t kFiles = 3000;

Folder& TheFolder() {
  static Folder folder(kFiles);
  return folder;
}

std::unique_ptr<editor::IrImporter> MakeImporter(const fs::path& database) {
  // Entries go to a database of our own, not the data set's.
  const app::AppPaths paths(DataHome());
  protocol::TMyClientGsList library;
  device::TCurrCodeInfo layout;
  if (protocol::LoadProtocolLibrary(paths.Resolve("data\\sys02.lib"), library) !=
          protocol::kLibraryLoaded ||
      device::LoadKeyLayout(layout, paths.Resolve("data")) != device::KeyLayoutLoad::kLoaded) {
    return nullptr;
  }
  return std::make_unique<editor::IrImporter>(std::move(library), layout, database);
}

void BM_ReadAndParseFiles(benchmark::State& state) {
  Folder& folder = TheFolder();
  for (auto _ : state) {
    std::size_t signals = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder.root)) {
      if (!entry.is_regular_file()) continue;
      std::error_code error;
      const auto bytes = userdata::ReadUserFile(entry.path(), 1 << 20, error);
      if (bytes) signals += userdata::ParseIrSignalFile(*bytes).file.signals.size();
    }
    benchmark::DoNotOptimize(signals);
  }
  state.counters["files"] = static_cast<double>(folder.files);
}

void BM_ImportScan(benchmark::State& state) {
  Folder& folder = TheFolder();
  auto importer = MakeImporter(folder.root / "MyDatabase.dat");
  if (!importer) {
    state.SkipWithError("no data set: build rct_stage_data or set RCTOOLS_HOME");
    return;
  }
  std::size_t found = 0;
  for (auto _ : state) {
    const editor::ImportScan scan = importer->Scan(folder.root);
    found = scan.candidates.size();
  }
  state.counters["files"] = static_cast<double>(folder.files);
  state.counters["entries"] = static_cast<double>(found);
}

void BM_ImportCommit(benchmark::State& state) {
  Folder& folder = TheFolder();
  const fs::path database = folder.root / "MyDatabase.dat";
  auto importer = MakeImporter(database);
  if (!importer) {
    state.SkipWithError("no data set: build rct_stage_data or set RCTOOLS_HOME");
    return;
  }
  const editor::ImportScan scan = importer->Scan(folder.root);
  for (auto _ : state) {
    fs::remove(database);
    const editor::ImportCommit commit = importer->Commit(scan.candidates);
    benchmark::DoNotOptimize(commit.added.size());
  }
  fs::remove(database);
  state.counters["entries"] = static_cast<double>(scan.candidates.size());
}

BENCHMARK(BM_ReadAndParseFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportCommit)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
