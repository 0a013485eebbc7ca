// Importing a folder with the shape of the public collection of .ir files
// (8 901 files in <type>/<brand>/ folders): CPU time of the scan and the
// process's peak memory, against reading and parsing the same files in the
// same run (BM_FlipperReadBaseline).
//
// The files are made from the .ir files in $RCT_IR_SAMPLES, taken in turn
// (parsed signals get addresses of their own file so that few files are
// duplicates); without it, from a built-in shape of parsed and raw signals.
// The data set comes from the staged application folder, as in
// importer_bench.cpp.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "device/key_layout.h"
#include "editor/importer.h"
#include "protocol/library.h"
#include "userdata/ir_signal_file.h"
#include "userdata/user_file.h"

namespace {

namespace fs = std::filesystem;
using namespace rct;

// Writes a tree of .ir files once, on first use, and walks it in both benchmarks. Templates()
// supplies the file texts, WithAddress() varies them, and FlipperFolder spreads the results over
// type and brand folders and removes them at exit. The baseline only reads and parses, while the
// scan benchmark first loads the protocol library and key layout and then runs IrImporter over the
// same root.
constexpr std::size_t kFlipperFiles = 8901;

// A non-empty RCTOOLS_HOME wins. Otherwise the path is derived from the running program:
// /b/bench/prog leads to /b/app.
fs::path DataHome() {
  if (const char* home = std::getenv("RCTOOLS_HOME"); home != nullptr && *home != '\0') return home;
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path().parent_path() / "app";
}

// Linux reports ru_maxrss in KiB, so 204800 becomes 200 MiB. The value is a high-water mark for
// the whole process and does not fall again, so it includes everything that ran earlier, such as
// making the files and the baseline.
double PeakMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Returns whole file texts, and at least one of them, since the caller takes an index modulo the
// count. An error during the walk ends it and keeps what was read so far.
std::vector<std::string> Templates() {
  std::vector<std::string> out;
  const char* samples = std::getenv("RCT_IR_SAMPLES");
  if (samples != nullptr && *samples != '\0') {
    std::error_code error;
    for (fs::recursive_directory_iterator it(samples, error), end; !error && it != end;
         it.increment(error)) {
      if (!it->is_regular_file() || it->path().extension() != ".ir") continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      out.push_back(text.str());
    }
  }
  // Also reached when the variable is set but its folder yields no .ir file.
  if (out.empty()) {
    std::string t = "Filetype: IR signals file\nVersion: 1\n";
    for (int k = 0; k < 12; ++k) {
      char block[160];
      std::snprintf(block, sizeof block,
                    "#\nname: Key%d\ntype: parsed\nprotocol: NEC\naddress: 00 00 00 00\n"
                    "command: %02X 00 00 00\n",
                    k, k);
      t += block;
    }
    t += "#\nname: Power\ntype: raw\nfrequency: 38000\nduty_cycle: 0.33\ndata: 9000 4500";
    // Bits go out lowest first, a one as 560 1690 and a zero as 560 560. With the two header times
    // before and the closing 560 after, the line holds 2 + 64 + 1 = 67 durations.
    for (int bit = 0; bit < 32; ++bit) t += (0x0DF20000u >> bit & 1u) ? " 560 1690" : " 560 560";
    out.push_back(t + " 560\n");
  }
  return out;
}

// `text` with every parsed address's first byte replaced by `a`.
std::string WithAddress(const std::string& text, unsigned a) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  char hex[3];
  // The mask keeps the number to two digits, which with the terminator fill hex exactly.
  std::snprintf(hex, sizeof hex, "%02X", a & 0xFF);
  while (true) {
    const std::size_t at = text.find("address: ", pos);
    if (at == std::string::npos || at + 11 > text.size()) break;
    out.append(text, pos, at + 9 - pos);
    out += hex;
    pos = at + 11;
  }
  out.append(text, pos);
  return out;
}

struct FlipperFolder {
  fs::path root;
  FlipperFolder() {
    root = fs::temp_directory_path() / ("rct-flipper-bench-" + std::to_string(::getpid()));
    const std::vector<std::string> templates = Templates();
    for (std::size_t i = 0; i < kFlipperFiles; ++i) {
      // The two remainders repeat together after 2100 files, the least common multiple of 30 and
      // 700, so file 2100 joins file 0 in Type_0/Brand_0.
      const fs::path dir =
          root / ("Type_" + std::to_string(i % 30)) / ("Brand_" + std::to_string(i % 700));
      fs::create_directories(dir);
      std::ofstream out(dir / ("Model_" + std::to_string(i) + ".ir"), std::ios::binary);
      // The address rises by one after each round of templates. With 10 templates, file 25 uses
      // template 5 with address 2.
      out << WithAddress(templates[i % templates.size()],
                         static_cast<unsigned>(i / templates.size()));
    }
  }
  ~FlipperFolder() {
    std::error_code error;
    fs::remove_all(root, error);
  }
};

FlipperFolder& TheFolder() {
  static FlipperFolder folder;
  return folder;
}

void BM_FlipperReadBaseline(benchmark::State& state) {
  FlipperFolder& folder = TheFolder();
  for (auto _ : state) {
    std::size_t signals = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder.root)) {
      if (!entry.is_regular_file()) continue;
      std::error_code error;
      const auto bytes = userdata::ReadUserFile(entry.path(), 4 << 20, error);
      // A file that cannot be read adds nothing to the count and does not stop the pass.
      if (bytes) signals += userdata::ParseIrSignalFile(*bytes).file.signals.size();
    }
    benchmark::DoNotOptimize(signals);
  }
}

void BM_FlipperImportScan(benchmark::State& state) {
  FlipperFolder& folder = TheFolder();
  const app::AppPaths paths(DataHome());
  protocol::TMyClientGsList library;
  device::TCurrCodeInfo layout;
  if (protocol::LoadProtocolLibrary(paths.Resolve("data\\sys02.lib"), library) !=
          protocol::kLibraryLoaded ||
      device::LoadKeyLayout(layout, paths.Resolve("data")) != device::KeyLayoutLoad::kLoaded) {
    state.SkipWithError("no data set: build rct_stage_data or set RCTOOLS_HOME");
    return;
  }
  // The database path lies inside the temporary tree, so the importer is not pointed at a database
  // in the data set.
  editor::IrImporter importer(std::move(library), layout, folder.root / "MyDatabase.dat");
  std::size_t entries = 0, skipped = 0;
  for (auto _ : state) {
    const editor::ImportScan scan = importer.Scan(folder.root);
    entries = scan.candidates.size();
    skipped = scan.skipped.size();
  }
  state.counters["files"] = static_cast<double>(kFlipperFiles);
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["skipped"] = static_cast<double>(skipped);
  state.counters["peak_MiB"] = PeakMiB();
}

// One iteration is already a full pass over the tree. CPU time is taken for the whole process, so
// work done on other threads would count too.
BENCHMARK(BM_FlipperReadBaseline)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_FlipperImportScan)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime();

}  // namespace
