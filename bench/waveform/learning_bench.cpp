// The learning cascade on real-looking signals, with the data set's library:
//
//   BM_LearnDevSlice          the development slice of real captures, when
//                             ../shared/decode-dev/dev.jsonl (or the file named
//                             by RCT_DEV_SLICE) is there; read into memory at
//                             start, skipped otherwise
//   BM_LearnDistorted         every protocol rendered and put through the
//                             receiver model (waveform/distortion.h)
//   BM_LearnClean             the same renders undistorted: the nominal
//                             attempts identify them, the timing attempt must
//                             cost nothing ...
//   BM_LearnClean_NominalOnly ... against the cascade without it
//   BM_IdentifyAllNecDataSet  IdentifyAll on a clean NEC signal
//
// Each reports signals per second (items_per_second).
// Report medians: --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "protocol/library.h"
#include "protocol/tree.h"
#include "waveform/distortion.h"
#include "waveform/identification.h"
#include "waveform/learning.h"
#include "waveform/library_source.h"

namespace rct::waveform {
namespace {

namespace fs = std::filesystem;
using protocol::TMyClientGsList;

fs::path SourceRoot() {
  return fs::path(__FILE__).parent_path() / ".." / "..";
}

struct LearnedSignal {
  std::vector<std::int32_t> tenths;
  std::uint32_t carrier = kUnknownCarrier;
};

struct Fixture {
  TMyClientGsList library;
  std::vector<LearnedSignal> dev;
  std::vector<LearnedSignal> clean;
  std::vector<LearnedSignal> distorted;
  std::vector<std::int32_t> nec;

  Fixture() {
    const std::string error =
        LoadLibraryFromDefinitionFolder(SourceRoot() / "data" / "protocols", library);
    if (!error.empty()) throw std::runtime_error(error);
    ReadDevSlice();
    Render();
  }

  void ReadDevSlice() {
    fs::path file = SourceRoot() / ".." / "shared" / "decode-dev" / "dev.jsonl";
    if (const char* named = std::getenv("RCT_DEV_SLICE")) file = named;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_discarded() || !j.contains("durations")) continue;
      LearnedSignal s;
      s.carrier = j.contains("carrier") && j["carrier"].is_number()
                      ? j["carrier"].get<std::uint32_t>()
                      : 38000;
      for (const auto& d : j["durations"]) s.tenths.push_back(d.get<std::int32_t>() * 10);
      // The capture's last gap is the recorder's: a receiver ends on the last mark.
      while (!s.tenths.empty() && s.tenths.back() < 0) s.tenths.pop_back();
      dev.push_back(std::move(s));
    }
  }

  void Render() {
    std::mt19937 model(1);
    std::mt19937_64 values(2);
    for (std::size_t i = 0; i < library.size(); ++i) {
      const protocol::TMyClientGs& entry = library[i];
      if (entry.kind != 1 && entry.kind != 2) continue;
      protocol::TMyTeeView copy;
      protocol::CopyTree(entry.tree, copy);
      const auto params = protocol::GetTrueParams(copy, false);
      TIRDecoding synth;
      synth.SetProtocol(&copy);
      for (int n = 0; n < 3; ++n) {
        std::vector<std::int64_t> v;
        for (const auto& p : params ? *params : protocol::TTrueParaArray{}) {
          const int bits = std::min<int>(p.digits * std::max(synth.BitsPerSymbol(), 1), 62);
          v.push_back(static_cast<std::int64_t>(values() & ((std::uint64_t{1} << bits) - 1)));
        }
        synth.SetParamValues(v, static_cast<std::int32_t>(v.size()) - 1, false);
        synth.SetRepetitionCount(static_cast<std::uint8_t>(1 + n % 2));
        synth.BuildWave();
        LearnedSignal s;
        s.carrier = entry.tree.Protocol().carrier;
        for (const std::int32_t d : synth.Durations()) {
          if (d == 0) continue;
          if (!s.tenths.empty() && (s.tenths.back() > 0) == (d > 0)) {
            s.tenths.back() += d;
          } else {
            s.tenths.push_back(d);
          }
        }
        while (!s.tenths.empty() && s.tenths.back() < 0) s.tenths.pop_back();
        if (!s.tenths.empty() && s.tenths.front() < 0) s.tenths.erase(s.tenths.begin());
        LearnedSignal d;
        d.carrier = s.carrier;
        d.tenths = Distort(s.tenths, RandomDistortion(model), model);
        if (entry.tree.Protocol().name.View() == "PID0001" && nec.empty()) nec = s.tenths;
        clean.push_back(std::move(s));
        distorted.push_back(std::move(d));
      }
    }
  }
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

void Learn(benchmark::State& state, const std::vector<LearnedSignal>& signals, bool timing) {
  if (signals.empty()) {
    state.SkipWithError("no signals (the development slice is not there)");
    return;
  }
  SignalIdentifier identifier(Data().library);
  std::size_t identified = 0;
  for (auto _ : state) {
    identified = 0;
    for (const LearnedSignal& s : signals) {
      LearnRequest request;
      request.durations = s.tenths;
      request.carrier = s.carrier;
      request.timingAttempt = timing;
      const LearnResult r = RunLearningCascade(identifier, request);
      identified += r.Chosen() != nullptr ? 1 : 0;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * signals.size()));
  state.counters["signals"] = static_cast<double>(signals.size());
  state.counters["identified"] = static_cast<double>(identified);
}

void BM_LearnDevSlice(benchmark::State& s) {
  Learn(s, Data().dev, true);
}
void BM_LearnDevSlice_NominalOnly(benchmark::State& s) {
  Learn(s, Data().dev, false);
}
void BM_LearnDistorted(benchmark::State& s) {
  Learn(s, Data().distorted, true);
}
void BM_LearnClean(benchmark::State& s) {
  Learn(s, Data().clean, true);
}
void BM_LearnClean_NominalOnly(benchmark::State& s) {
  Learn(s, Data().clean, false);
}

void BM_IdentifyAllNecDataSet(benchmark::State& state) {
  SignalIdentifier identifier(Data().library);
  identifier.Decoder().SetMaxRepetitions(LearnAttemptRepetitions(1));
  protocol::TMyParamsListArr results;
  for (auto _ : state) {
    identifier.IdentifyAll(Data().nec, results, 38000, LearnAttemptTolerances(1));
    benchmark::DoNotOptimize(results.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["candidates"] = static_cast<double>(results.size());
}

BENCHMARK(BM_LearnDevSlice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LearnDevSlice_NominalOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LearnDistorted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LearnClean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LearnClean_NominalOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentifyAllNecDataSet)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rct::waveform
