// Waveform engine figures: identification of a learned NEC signal against a
// 60-protocol library, the full learning cascade on a signal that matches
// nothing, and synthesis of an NEC frame. Every figure has a twin that parses
// symbol, fixed-part, digit and range texts on every use, to show what
// keeping the parsed texts buys.
//
// The library: the ten test protocols of tests/data/protocols, each also in
// four variants with timings scaled (0.7, 0.8, 1.3, 1.45; they fail at their
// leader, as most protocols of a real library do for a given signal) and one
// with only its carrier changed (it decodes as far as the original does).
//
// Report medians: --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "protocol/conversions.h"
#include "protocol/definition.h"
#include "protocol/library.h"
#include "waveform/identification.h"
#include "waveform/learning.h"
#include "waveform/library_source.h"

namespace rct::waveform {
namespace {

namespace fs = std::filesystem;
using protocol::TMyClientGs;
using protocol::TMyClientGsList;

fs::path ProtocolFolder() {
  if (const char* dir = std::getenv("RCT_TEST_DATA_DIR")) return fs::path(dir) / "protocols";
  return fs::path(__FILE__).parent_path() / ".." / ".." / "tests" / "data" / "protocols";
}

// Scales every duration of a list text ("9000,-4500|..."), fill values kept.
std::string ScaleText(std::string_view text, double factor) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(",|", start), text.size());
    const std::string_view item = text.substr(start, end - start);
    const auto v = protocol::StrToInt32(item);
    if (v && *v != protocol::kMarkFill && *v != protocol::kGapFill) {
      out += std::to_string(static_cast<std::int64_t>(*v * factor));
    } else {
      out += item;
    }
    if (end == text.size()) break;
    out += text[end];
    start = end + 1;
  }
  return out;
}

TMyClientGs Variant(const TMyClientGs& base, int number, double timing, double carrier) {
  TMyClientGs v;
  protocol::CopyTree(base.tree, v.tree);
  v.kind = base.kind;
  protocol::TProtocolRec& rec = v.tree.Protocol();
  rec.name.Assign("PID" + std::to_string(1000 + number));
  rec.carrier = static_cast<std::uint32_t>(rec.carrier * carrier);
  rec.timeUnit = static_cast<std::uint16_t>(rec.timeUnit * timing);
  for (auto& frame : v.tree.Frames()) {
    for (auto& part : frame.Children()) {
      auto& cp = part.CodePart();
      if (cp.isData == 0) cp.text.Assign(ScaleText(cp.text.View(), timing));
    }
  }
  return v;
}

struct Fixture {
  TMyClientGsList library;
  TMyClientGsList own;  // synthesises the signals
  std::vector<std::int32_t> nec;
  std::vector<std::int32_t> noMatch;

  Fixture() {
    protocol::DefinitionFolder read = protocol::ReadDefinitionFolder(ProtocolFolder());
    if (!read.ok()) throw std::runtime_error(read.errors.front().ToString());
    std::vector<TMyClientGs> entries;
    int number = 0;
    for (const TMyClientGs& base : read.protocols) {
      entries.push_back(Variant(base, number++, 1.0, 1.0));
      for (const double timing : {0.7, 0.8, 1.3, 1.45})
        entries.push_back(Variant(base, number++, timing, 1.0));
      entries.push_back(Variant(base, number++, 1.0, 0.95));
    }
    if (const std::string e = LoadLibraryFromEntries(entries, library).message; !e.empty())
      throw std::runtime_error(e);
    if (!LoadLibraryFromEntries(read.protocols, own).ok()) std::abort();

    // NEC: intro frame and two dittos, every duration within 5 %.
    TIRDecoding synth;
    const int index = protocol::FindProtocol(own, "PID0001");
    synth.SetProtocol(&own[static_cast<std::size_t>(index)].tree);
    synth.SetRepetitionCount(2);
    const std::vector<std::int64_t> values = {0x04, 0xFB, 0x08};
    synth.SetParamValues(values, 2, false);
    synth.BuildWave();
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> jitter(0.95, 1.05);
    for (const std::int32_t d : synth.Durations()) {
      nec.push_back(static_cast<std::int32_t>(d * jitter(rng)));
    }
    nec.pop_back();  // the final gap is never learned

    // JVC (not in the library): NEC1 and its variants stop at the leader.
    for (const int us : {8432, -4216, 527, -1581, 527, -1581, 527, -527,  527, -527, 527, -527,
                         527,  -527,  527, -1581, 527, -527,  527, -1581, 527, -527, 527, -1581,
                         527,  -1581, 527, -1581, 527, -527,  527, -527,  527, -527, 527}) {
      noMatch.push_back(us * 10);
    }
  }
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

void IdentifyNec(benchmark::State& state, bool parseEveryUse) {
  Fixture& f = Data();
  SignalIdentifier identifier(f.library);
  identifier.SetParseEveryUse(parseEveryUse);
  identifier.Decoder().SetMaxRepetitions(LearnAttemptRepetitions(1));
  protocol::TMyParamsListArr results;
  for (auto _ : state) {
    identifier.IdentifyAll(f.nec, results, 38000, LearnAttemptTolerances(1));
    benchmark::DoNotOptimize(results.data());
  }
  state.counters["candidates"] = static_cast<double>(results.size());
  state.counters["protocols"] = static_cast<double>(f.library.size());
}

void Cascade(benchmark::State& state, bool parseEveryUse) {
  Fixture& f = Data();
  SignalIdentifier identifier(f.library);
  identifier.SetParseEveryUse(parseEveryUse);
  LearnRequest request;
  request.durations = f.noMatch;
  request.carrier = 38000;
  for (auto _ : state) {
    const LearnResult r = RunLearningCascade(identifier, request);
    benchmark::DoNotOptimize(r.status);
  }
}

void BuildNec(benchmark::State& state, bool parseEveryUse) {
  Fixture& f = Data();
  TIRDecoding decoder;
  decoder.SetParseEveryUse(parseEveryUse);
  const int index = protocol::FindProtocol(f.own, "PID0001");
  decoder.SetProtocol(&f.own[static_cast<std::size_t>(index)].tree);
  decoder.SetRepetitionCount(1);
  for (auto _ : state) {
    decoder.BuildWave();
    benchmark::DoNotOptimize(decoder.Durations().data());
  }
}

void BM_IdentifyAllNec(benchmark::State& s) {
  IdentifyNec(s, false);
}
void BM_IdentifyAllNec_ParseEveryUse(benchmark::State& s) {
  IdentifyNec(s, true);
}
void BM_LearningCascadeNoMatch(benchmark::State& s) {
  Cascade(s, false);
}
void BM_LearningCascadeNoMatch_ParseEveryUse(benchmark::State& s) {
  Cascade(s, true);
}
void BM_BuildWaveNec(benchmark::State& s) {
  BuildNec(s, false);
}
void BM_BuildWaveNec_ParseEveryUse(benchmark::State& s) {
  BuildNec(s, true);
}

BENCHMARK(BM_IdentifyAllNec)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdentifyAllNec_ParseEveryUse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LearningCascadeNoMatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LearningCascadeNoMatch_ParseEveryUse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildWaveNec)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildWaveNec_ParseEveryUse)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rct::waveform
