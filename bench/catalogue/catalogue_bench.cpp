// Load and lookup figures on a synthetic catalogue of 100 000 models, 2 000
// brands and 20 000 code numbers with 40 key records each, written with the
// catalogue writers. BM_InflateOnly is the baseline for the load: the same two
// files read and inflated by zlib alone into buffers of the known size.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "app/file_bytes.h"
#include "catalogue/key_data.h"
#include "catalogue/remote_index.h"

namespace rct::catalogue {
namespace {

// Generates the two files once in a process-specific temporary folder and times work over them.
// The four benchmarks reach the set through Data() ahead of their timed loops, so generating it is
// not part of a figure. DataSet also keeps the uncompressed sizes, which the zlib baseline needs
// for its buffers. The load benchmark reads both files in every pass, while the key record and
// search key benchmarks load once and then repeat a single step. A failed setup aborts the
// process.
constexpr std::size_t kModels = 100000;
constexpr std::size_t kBrands = 2000;
constexpr std::uint32_t kCodes = 20000;
constexpr std::size_t kKeysPerCode = 40;
// Codes run from 10000 to 29999, which fits the 16-bit code field of a model.
constexpr std::uint32_t kFirstCode = 10000;

struct DataSet {
  std::filesystem::path folder;
  std::filesystem::path remoteDb;
  std::filesystem::path keysData;
  std::size_t remotePayloadBytes = 0;
  std::size_t keysPayloadBytes = 0;

  DataSet() {
    folder =
        std::filesystem::temp_directory_path() / ("rctools-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    remoteDb = folder / "remote.db";
    keysData = folder / "keysData.rif";
    // The fixed seed gives the same sequence of numbers in every run, so figures from different
    // runs describe the same data.
    std::mt19937 gen(20240);

    RemoteIndexSource index;
    index.deviceTypes = {"TV", "VCR/DVD", "SAT", "AUX", "AMP", "CD", "PROJ", "FAN"};
    // 100000 / 2000 gives 50 models per brand. A brand stores the index of its first model, b *
    // 50, so brand 3 starts at model 150; this holds only while models are appended in brand
    // order.
    const std::size_t perBrand = kModels / kBrands;
    for (std::size_t b = 0; b < kBrands; ++b) {
      index.brands.push_back(
          {"Brand " + std::to_string(b), static_cast<std::uint32_t>(b * perBrand)});
      for (std::size_t m = 0; m < perBrand; ++m) {
        index.models.push_back({static_cast<std::uint32_t>(b),
                                "rm-" + std::to_string(gen() % 100000) + " x." + std::to_string(m),
                                static_cast<std::uint16_t>(gen() % 8),
                                static_cast<std::uint16_t>(kFirstCode + gen() % kCodes)});
      }
    }
    const BuildResult remote = BuildRemoteIndexFile(index);
    // Built a second time without the file wrapping, just to learn the size that InflateFile must
    // allocate.
    remotePayloadBytes = BuildRemoteIndexPayload(index).bytes.size();

    KeyDataSource keys;
    for (std::uint32_t c = 0; c < kCodes; ++c) {
      KeyDataItemSource item{kFirstCode + c, {}};
      // Drawn once per code, so the 40 records of a code share parameter 0 while the other two
      // parameters vary by key.
      const std::uint32_t device = gen() % 256;
      for (std::size_t k = 0; k < kKeysPerCode; ++k) {
        KeyDataRecord r;
        r.protocolName.Assign("PID" + std::to_string(1000 + gen() % 60));
        r.keyNumber = static_cast<std::uint8_t>(k);
        r.SetParam(0, device);
        r.SetParam(1, gen() % 256);
        r.SetParam(2, gen() % 2);
        item.records.push_back(r);
      }
      keys.items.push_back(std::move(item));
    }
    const BuildResult keyFile = BuildKeyDataFile(keys);
    keysPayloadBytes = BuildKeyDataPayload(keys).bytes.size();
    // The build results are tested first, so nothing is written when either build failed.
    if (!remote.ok() || !keyFile.ok() || !WriteFileBytes(remoteDb, remote.bytes) ||
        !WriteFileBytes(keysData, keyFile.bytes)) {
      std::abort();
    }
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~DataSet() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

const DataSet& Data() {
  static const DataSet data;
  return data;
}

// uncompress takes the buffer's capacity in size and replaces it with the number of bytes
// produced. A payloadBytes below the real size makes it fail, which aborts here just as an
// unreadable file does.
std::size_t InflateFile(const std::filesystem::path& file, std::size_t payloadBytes) {
  const auto bytes = ReadFileBytes(file);
  std::vector<std::uint8_t> out(payloadBytes);
  uLongf size = static_cast<uLongf>(out.size());
  if (!bytes ||
      uncompress(out.data(), &size, bytes->data(), static_cast<uLong>(bytes->size())) != Z_OK) {
    std::abort();
  }
  return size;
}

void BM_InflateOnly(benchmark::State& state) {
  const DataSet& data = Data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(InflateFile(data.remoteDb, data.remotePayloadBytes));
    benchmark::DoNotOptimize(InflateFile(data.keysData, data.keysPayloadBytes));
  }
}
BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond);

void BM_LoadRemoteIndexAndKeyData(benchmark::State& state) {
  const DataSet& data = Data();
  for (auto _ : state) {
    // Declared inside the loop so that every pass loads into new objects; constructing and
    // destroying them is part of the time.
    TMDFYFile tables;
    KeyDataWorkStream stream;
    TIRIntegerArr list;
    if (LoadRemoteIndex(data.remoteDb, tables, " -.") != kLoadOk ||
        stream.LoadCodeList(data.keysData, list) != 0 || list.size() != kCodes) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(tables.searchKeys.data());
  }
}
BENCHMARK(BM_LoadRemoteIndexAndKeyData)->Unit(benchmark::kMillisecond);

void BM_LoadKeyRecordsLastCode(benchmark::State& state) {
  KeyDataWorkStream stream;
  TIRIntegerArr list;
  // The code list has to be loaded first: it supplies the code to look up, and the same stream
  // then serves the record loads.
  if (stream.LoadCodeList(Data().keysData, list) != 0) std::abort();
  const std::int32_t code = list.back();
  TVNTRmtorKeyDataItems records;
  for (auto _ : state) {
    if (stream.LoadKeyRecords(code, records) != KeyRecordStatus::kLoaded) std::abort();
    benchmark::DoNotOptimize(records.data());
  }
  state.counters["records"] = static_cast<double>(records.size());
}
BENCHMARK(BM_LoadKeyRecordsLastCode)->Unit(benchmark::kMicrosecond);

void BM_BuildSearchKeys(benchmark::State& state) {
  TMDFYFile tables;
  if (LoadRemoteIndex(Data().remoteDb, tables, "") != kLoadOk) std::abort();
  for (auto _ : state) {
    BuildSearchKeys(" -.", tables);
    benchmark::DoNotOptimize(tables.searchKeys.data());
  }
  state.counters["models"] = static_cast<double>(tables.models.size());
}
BENCHMARK(BM_BuildSearchKeys)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rct::catalogue
