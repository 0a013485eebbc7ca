// Loading a protocol library of 1 000 protocols, written by the library
// writer from generated definitions of varied shape (1-3 frames, 2-9 code
// parts, 2-16 symbols, links, toggles, formulas). BM_InflateOnly is the
// baseline: the same file inflated alone by the same container code.
// BM_LoadLibrary reports its time as a multiple of that baseline
// ("x_inflate", measured in the same run on the thread's CPU clock, so that
// other load on the machine does not skew the ratio).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "app/container.h"
#include "protocol/definition.h"
#include "protocol/library.h"

namespace rct::protocol {
namespace {

constexpr int kProtocols = 1000;

std::string Quote(const std::string& s) {
  return "\"" + s + "\"";
}

// CPU seconds used by this thread.
double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One definition; `gen` picks its shape.
std::string MakeDefinition(int index, std::mt19937& gen) {
  const auto pick = [&gen](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  char name[8];
  std::snprintf(name, sizeof name, "PID%04d", index);
  const int carriers[] = {0, 36000, 38000, 40000, 56000};
  const int symbolCounts[] = {2, 2, 4, 16};
  const int symbolCount = symbolCounts[pick(4)];
  std::string symbols;
  for (int s = 0; s < symbolCount; ++s) {
    symbols +=
        (s ? ", " : "") + Quote(std::to_string(1 + pick(2)) + ",-" + std::to_string(1 + s % 4));
  }
  std::string text = "{ \"name\": " + Quote(name) +
                     ", \"title\": " + Quote("Generated " + std::to_string(index)) +
                     ", \"carrier\": " + std::to_string(carriers[pick(5)]) +
                     ", \"timeUnit\": " + std::to_string(100 + pick(800)) + ", \"symbols\": [" +
                     symbols + "]" + (pick(2) ? ", \"digitOrder\": \"lsb-first\"" : "") +
                     ", \"directory\": { \"kind\": " + std::to_string(pick(3)) +
                     ", \"name\": " + Quote(std::string(name) + " family") + " }, \"frames\": [";
  const int frames = 1 + pick(3);
  int partId = 0;
  for (int f = 0; f < frames; ++f) {
    text += std::string(f ? ", " : "") + "{ \"name\": \"F" + std::to_string(f) +
            "\", \"total\": " + std::to_string(40000 + pick(80000)) +
            (f == frames - 1 && pick(2) ? ", \"repeated\": true" : "") +
            (pick(3) == 0 ? ", \"lastZero\": \"1,-5\", \"lastOne\": \"2,-5\"" : "") +
            ", \"parts\": [";
    text += "{ \"name\": \"Lead\", \"text\": \"" + std::to_string(2000 + pick(7000)) + ",-" +
            std::to_string(1000 + pick(4000)) + "\" }";
    ++partId;
    const int dataParts = 1 + pick(7);
    int lastData = -1;
    for (int d = 0; d < dataParts; ++d) {
      ++partId;
      const int kind = pick(10);
      text += ", { \"name\": \"P" + std::to_string(partId) +
              "\", \"digits\": " + std::to_string(1 + pick(16));
      if (kind == 0 && lastData > 0) {
        text += ", \"inverseOf\": " + std::to_string(lastData);
      } else if (kind == 1) {
        text += ", \"kind\": \"toggle\", \"param\": true";
      } else if (kind == 2 && lastData > 0) {
        text += ", \"formula\": \"(" + std::to_string(lastData) + ":+" + std::to_string(lastData) +
                ":) AND 255\"";
      } else {
        text += ", \"param\": true";
        lastData = partId;
      }
      text += " }";
    }
    ++partId;
    text +=
        ", { \"name\": \"Stop\", \"text\": \"" + std::to_string(300 + pick(600)) + ",-x\" } ] }";
  }
  return text + "] }";
}

struct LibraryFile {
  std::vector<std::uint8_t> bytes;
  std::size_t payloadBytes = 0;

  LibraryFile() {
    std::mt19937 gen(4242);
    std::vector<TMyClientGs> protocols;
    for (int i = 0; i < kProtocols; ++i) {
      DefinitionResult one = ParseProtocolDefinition(MakeDefinition(i + 1, gen), "generated");
      if (!one.ok()) {
        std::fprintf(stderr, "%s\n", one.error->ToString().c_str());
        std::abort();
      }
      protocols.push_back(std::move(one.protocol));
    }
    const app::BuildResult payload = BuildProtocolLibrary(protocols, kCompiledLibraryTitle);
    if (!payload.ok()) std::abort();
    payloadBytes = payload.bytes.size();
    bytes = app::CompressContainer(payload.bytes);
  }
};

const LibraryFile& File() {
  static const LibraryFile file;
  return file;
}

double InflateSeconds() {
  static const double seconds = [] {
    const auto& bytes = File().bytes;
    constexpr int kRuns = 51;
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
      const double start = ThreadSeconds();
      benchmark::DoNotOptimize(app::DecompressContainer(bytes));
      runs.push_back(ThreadSeconds() - start);
    }
    std::sort(runs.begin(), runs.end());
    return runs[kRuns / 2];
  }();
  return seconds;
}

void BM_InflateOnly(benchmark::State& state) {
  const LibraryFile& file = File();
  for (auto _ : state) {
    auto payload = app::DecompressContainer(file.bytes);
    if (!payload) std::abort();
    benchmark::DoNotOptimize(payload->data());
  }
  state.counters["payload_kB"] = static_cast<double>(file.payloadBytes) / 1024.0;
  state.counters["file_kB"] = static_cast<double>(file.bytes.size()) / 1024.0;
}
BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond);

void BM_LoadLibrary(benchmark::State& state) {
  const LibraryFile& file = File();
  const double inflate = InflateSeconds();
  double seconds = 0;
  std::size_t loaded = 0;
  for (auto _ : state) {
    TMyClientGsList list;  // freed after the timed part
    const double start = ThreadSeconds();
    if (LoadProtocolLibrary(std::span<const std::uint8_t>(file.bytes), list) != kLibraryLoaded) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(list.data());
    seconds += ThreadSeconds() - start;
    loaded = list.size();
  }
  state.counters["protocols"] = static_cast<double>(loaded);
  if (state.iterations() > 0) {
    state.counters["x_inflate"] = seconds / static_cast<double>(state.iterations()) / inflate;
  }
}
BENCHMARK(BM_LoadLibrary)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rct::protocol
