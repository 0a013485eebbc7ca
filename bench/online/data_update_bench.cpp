// The data update of a whole data set from the reference server on loopback,
// against the bare transfer of the same files: the difference is the
// program's own work (reading the list, saving, checking, installing,
// recording dates).
//
// The data set is generated: a protocol library of 200 protocols (the test
// definitions, repeated), key data for 2000 code numbers of 40 keys each and
// a remote index of 5000 models.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "catalogue/key_data.h"
#include "catalogue/remote_index.h"
#include "online/data_update.h"
#include "online/http_client.h"
#include "protocol/definition.h"
#include "protocol/library.h"
#include "update_server.h"

namespace rct::online {
namespace {

namespace fs = std::filesystem;

// Publishes a generated data set in a temporary folder and serves it from an UpdateServer inside
// this process. Set() creates the folder and server on first use, and the three benchmarks share
// them. BM_DataUpdate drives a complete update into a home folder of its own, BM_TransferOnly
// fetches over the same server, and BM_CheckDataSet reads the published files straight from the
// folder. A setup step that reports an error throws.
constexpr int kProtocolCopies = 40;  // x 5 test definitions
constexpr int kCodes = 2000;
constexpr int kKeysPerCode = 40;
constexpr int kModels = 5000;
constexpr int kBrands = 50;

// The random suffix keeps runs apart. The caller owns the folder and has to remove it.
fs::path FreshFolder(const std::string& stem) {
  std::random_device random;
  const fs::path folder = fs::temp_directory_path() / (stem + std::to_string(random()));
  fs::create_directories(folder);
  return folder;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// can be read once this returns.
void Write(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void Publish(const fs::path& folder) {
  // Located from this source file's path as compiled in, so the source tree must still be there at
  // run time.
  const fs::path definitions = fs::path(__FILE__).parent_path() / "../../tests/data/protocols";
  std::vector<protocol::TMyClientGs> protocols;
  for (int copy = 0; copy < kProtocolCopies; ++copy) {
    // Read again for every copy because the loop below moves the definitions out; 40 copies of 5
    // give the 200 protocols.
    auto read = protocol::ReadDefinitionFolder(definitions);
    if (!read.ok()) throw std::runtime_error("test protocol definitions not found");
    for (auto& p : read.protocols) protocols.push_back(std::move(p));
  }
  const std::string error = protocol::WriteProtocolLibrary(folder / "sys02.lib", protocols,
                                                           protocol::kCompiledLibraryTitle)
                                .message;
  if (!error.empty()) throw std::runtime_error(error);

  catalogue::KeyDataSource keys;
  for (int code = 1; code <= kCodes; ++code) {
    catalogue::KeyDataItemSource item;
    item.codeNumber = static_cast<std::uint32_t>(code);
    for (int key = 0; key < kKeysPerCode; ++key) {
      catalogue::KeyDataRecord record{};
      record.protocolName.Assign("PID0045");
      record.keyNumber = static_cast<std::uint8_t>(key);
      // Gives all 80000 records different values: code 1 has 7919 for key 0 and 112648 for key 1.
      // Two records could only meet if their keys differed by a multiple of 7919, and keys stop at
      // 39. The largest value, 19922431, fits an int.
      record.SetParam(0, static_cast<std::uint32_t>(code * 7919 + key * 104729));
      item.records.push_back(record);
    }
    keys.items.push_back(std::move(item));
  }
  Write(folder / "keysData.rif", catalogue::BuildKeyDataFile(keys).bytes);

  catalogue::RemoteIndexSource index;
  index.deviceTypes = {"TV", "VCR", "SAT", "AUX"};
  for (int brand = 0; brand < kBrands; ++brand) {
    // Must agree with the brand number computed for each model below. At 100 models per brand,
    // brand 2 starts at model 200, and model 250 gives 250 / 100 = 2.
    index.brands.push_back({"Brand " + std::to_string(brand),
                            static_cast<std::uint32_t>(brand * (kModels / kBrands))});
  }
  for (int model = 0; model < kModels; ++model) {
    // The code is model % 2000 + 1, which stays within 1 to 2000, so every model refers to a code
    // that has key data above.
    index.models.push_back({static_cast<std::uint32_t>(model / (kModels / kBrands)),
                            "Model " + std::to_string(model * 31),
                            static_cast<std::uint16_t>(model % 4),
                            static_cast<std::uint16_t>(model % kCodes + 1)});
  }
  Write(folder / "remote.db", catalogue::BuildRemoteIndexFile(index).bytes);
  std::ofstream(folder / "publish.ini") << "[Publish]\r\nremoteCount=" << kModels
                                        << "\r\n[Files]\r\nsys02.lib=1\r\nkeysData.rif=1\r\n"
                                           "remote.db=1\r\n";
}

struct LoopbackSet {
  fs::path folder = FreshFolder("rct-bench-publish-");
  std::unique_ptr<updateserver::UpdateServer> server;
  LoopbackSet() {
    // The files are complete before the server starts, so no request can meet a half-written set.
    Publish(folder);
    updateserver::ServerOptions options;
    options.folder = folder;
    // Port 0 leaves the choice of a free port to the system, which is why the benchmarks ask the
    // server for its address.
    options.port = 0;
    server = std::make_unique<updateserver::UpdateServer>(options);
    std::string error;
    if (!server->Start(error)) throw std::runtime_error(error);
  }
  // The server stops before its folder is deleted, so files do not vanish under a running request.
  ~LoopbackSet() {
    server->Stop();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

LoopbackSet& Set() {
  static LoopbackSet set;
  return set;
}

void BM_DataUpdate(benchmark::State& state) {
  LoopbackSet& set = Set();
  const fs::path home = FreshFolder("rct-bench-home-");
  fs::create_directories(home / "Data");
  std::ofstream(home / "config.ini") << "[Server]\r\naddress=" << set.server->Address() << "\r\n";
  double ownWorkMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Opening the file truncates it, so each update starts from a config.ini with nothing but the
    // server address, whatever an earlier pass left there. The rewrite happens while timing is
    // paused.
    std::ofstream(home / "config.ini") << "[Server]\r\naddress=" << set.server->Address() << "\r\n";
    state.ResumeTiming();
    DataUpdate update{app::AppPaths(home)};
    update.Start();
    // The update advances through ProcessEvents, called here on the benchmark's thread, so the
    // loop has to keep calling it until Finished() reports the end.
    while (!update.Finished()) {
      update.WaitForEvents(std::chrono::milliseconds(20));
      update.ProcessEvents();
    }
    const DataUpdateView view = update.View();
    // Finishing is not enough: an update that ended otherwise or installed fewer files would give
    // a misleadingly short time.
    if (view.outcome != DataUpdateOutcome::kInstalled || view.installed.size() != 3) {
      state.SkipWithError("the update did not install the three files");
      break;
    }
    ownWorkMs += view.ownWorkMs;
  }
  // The sum over all passes is divided by the iteration count when reported, which gives the mean
  // per update.
  state.counters["own_work_ms"] = benchmark::Counter(ownWorkMs, benchmark::Counter::kAvgIterations);
  std::error_code ignored;
  fs::remove_all(home, ignored);
}
// Wall time is the measure because much of an update can be waiting, which the CPU time of this
// thread would not show.
BENCHMARK(BM_DataUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same four requests, kept in memory.
void BM_TransferOnly(benchmark::State& state) {
  LoopbackSet& set = Set();
  const std::string base = set.server->Address() + "/Vantrix/V1/";
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const char* name : {"up.txt", "sys02.lib", "keysData.rif", "remote.db"}) {
      HttpClient client;
      const HttpResponse response = client.Get(base + name);
      if (!response.ok()) {
        state.SkipWithError(response.errorText.c_str());
        return;
      }
      bytes += response.body.size();
    }
  }
  // Takes the total over all iterations, from which the library works out the transfer rate.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_TransferOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The checks alone, in memory: what installing costs beyond file copying.
void BM_CheckDataSet(benchmark::State& state) {
  LoopbackSet& set = Set();
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  for (const char* name : {"sys02.lib", "keysData.rif", "remote.db"}) {
    // Read into memory ahead of the loop so that disk access stays out of the figure.
    std::ifstream in(set.folder / name, std::ios::binary);
    files.emplace_back(name, std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
  }
  for (auto _ : state) {
    for (const auto& [name, bytes] : files) {
      if (!CheckDataFile(name, bytes)) state.SkipWithError("a check failed");
    }
  }
}
BENCHMARK(BM_CheckDataSet)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rct::online
