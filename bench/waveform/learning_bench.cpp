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
// The candidate index (waveform/candidate_index.h), in the same run:
//
//   BM_Index_NecDitto/index:0|1   the cascade on a clean NEC1 frame + ditto,
//                                 without and with the index
//   BM_Index_Mixed/index:0|1      clean RC5, Sony12, RC6 and NECx1 signals
//                                 (three renders each), without and with it
//   BM_Index_DevSlice/index:0|1   the development slice, without and with it
//   BM_Index_*Library/copies:0|1  with the index, on the library and on the
//                                 library doubled by copies of every protocol
//                                 renamed and with all durations x1.6 (a
//                                 library twice the size with no protocol
//                                 that decodes the same signals)
//
// Each reports signals per second (items_per_second).
// Report medians: --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>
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
  std::vector<LearnedSignal> necDitto;  // one NEC1 frame and its ditto
  std::vector<LearnedSignal> mixed;     // RC5, Sony12, RC6, NECx1
  TMyClientGsList doubled;              // the library and a shifted copy of each protocol

  Fixture() {
    const std::string error =
        LoadLibraryFromDefinitionFolder(SourceRoot() / "data" / "protocols", library).message;
    if (!error.empty()) throw std::runtime_error(error);
    ReadDevSlice();
    Render();
    Double();
  }

  // Every definition again, renamed "PID9nnn" and with its time unit, fixed
  // durations and frame periods x1.6, written to a scratch folder and loaded
  // after the originals.
  void Double() {
    const fs::path scratch =
        fs::temp_directory_path() / ("rct-bench-doubled-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(SourceRoot() / "data" / "protocols")) {
      if (e.path().extension() == ".json") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<fs::path> all = files;
    constexpr double kShift = 1.6;
    int n = 0;
    for (const fs::path& file : files) {
      std::ifstream in(file);
      nlohmann::json j = nlohmann::json::parse(in, nullptr, true, true);
      const std::string serial = std::to_string(1000 + n++);
      j["name"] = "PID9" + serial.substr(serial.size() - 3);
      j["title"] = j.value("title", std::string()) + " x1.6";
      j["timeUnit"] = std::lround(j["timeUnit"].get<double>() * kShift);
      for (auto& frame : j["frames"]) {
        if (frame.contains("total")) {
          frame["total"] = std::lround(frame["total"].get<double>() * kShift);
        }
        if (!frame.contains("parts")) continue;
        for (auto& part : frame["parts"]) {
          if (!part.contains("text")) continue;
          const std::string text = part["text"].get<std::string>();
          static const std::regex number("[0-9]+");
          std::string out;
          std::sregex_iterator it(text.begin(), text.end(), number);
          std::size_t last = 0;
          for (; it != std::sregex_iterator(); ++it) {
            out += text.substr(last, static_cast<std::size_t>(it->position()) - last);
            out += std::to_string(std::lround(std::stod(it->str()) * kShift));
            last = static_cast<std::size_t>(it->position() + it->length());
          }
          out += text.substr(last);
          part["text"] = out;
        }
      }
      const fs::path copy = scratch / ("9" + file.filename().string());
      std::ofstream(copy) << j.dump();
      all.push_back(copy);
    }
    const std::string error = LoadLibraryFromDefinitions(all, doubled).message;
    fs::remove_all(scratch);
    if (!error.empty()) throw std::runtime_error(error);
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
        if (entry.tree.Protocol().name.View() == "PID0001" && n == 1) necDitto.push_back(s);
        for (const char* name : {"PID0045", "PID0060", "PID0176", "PID0005"}) {
          if (entry.tree.Protocol().name.View() == name) mixed.push_back(s);
        }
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

void Learn(benchmark::State& state, const std::vector<LearnedSignal>& signals, bool timing,
           bool index = true, TMyClientGsList* library = nullptr) {
  if (signals.empty()) {
    state.SkipWithError("no signals (the development slice is not there)");
    return;
  }
  SignalIdentifier identifier(library != nullptr ? *library : Data().library);
  identifier.SetUseIndex(index);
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

void BM_Index_NecDitto(benchmark::State& s) {
  Learn(s, Data().necDitto, true, s.range(0) != 0);
}
void BM_Index_Mixed(benchmark::State& s) {
  Learn(s, Data().mixed, true, s.range(0) != 0);
}
void BM_Index_DevSlice(benchmark::State& s) {
  Learn(s, Data().dev, true, s.range(0) != 0);
}
void BM_Index_NecDittoLibrary(benchmark::State& s) {
  Learn(s, Data().necDitto, true, true, s.range(0) != 0 ? &Data().doubled : &Data().library);
  s.counters["protocols"] =
      static_cast<double>((s.range(0) != 0 ? Data().doubled : Data().library).size());
}
void BM_Index_DevSliceLibrary(benchmark::State& s) {
  Learn(s, Data().dev, true, true, s.range(0) != 0 ? &Data().doubled : &Data().library);
  s.counters["protocols"] =
      static_cast<double>((s.range(0) != 0 ? Data().doubled : Data().library).size());
}
void BM_Index_DistortedLibrary(benchmark::State& s) {
  Learn(s, Data().distorted, true, true, s.range(0) != 0 ? &Data().doubled : &Data().library);
}

BENCHMARK(BM_Index_NecDitto)->ArgName("index")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Index_Mixed)->ArgName("index")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Index_DevSlice)->ArgName("index")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Index_NecDittoLibrary)
    ->ArgName("copies")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Index_DevSliceLibrary)
    ->ArgName("copies")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Index_DistortedLibrary)
    ->ArgName("copies")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LearnDevSlice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LearnDevSlice_NominalOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LearnDistorted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LearnClean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LearnClean_NominalOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentifyAllNecDataSet)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rct::waveform
