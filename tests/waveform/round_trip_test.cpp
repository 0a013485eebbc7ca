// Seeded round trips over every test protocol: random parameters, synthesis,
// identification; the same with every duration jittered through the learning
// cascade. Identification with parsed texts kept must answer exactly as
// identification that parses every text on every use.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "protocol/tree.h"
#include "waveform/identification.h"
#include "waveform/learning.h"
#include "waveform_fixtures.h"

namespace rct::waveform::test {
namespace {

using protocol::TMyClientGsList;
using protocol::TMyParamsListArr;

constexpr int kSetsPerProtocol = 200;
constexpr std::uint32_t kSeed = 20240611;

struct Sent {
  std::vector<std::int64_t> values;    // every parameter, toggles included
  std::vector<std::int64_t> compared;  // the ones a decode must give back
  std::uint8_t alternative = 0;
  std::uint8_t repetitions = 1;
};

Sent RandomParameters(const TMyClientGsList& lib, std::size_t index, int bitsPerSymbol,
                      std::mt19937& rng) {
  Sent s;
  const auto params = protocol::GetTrueParams(lib[index].tree, true);
  EXPECT_TRUE(params.has_value());
  for (const auto& p : *params) {
    const int bits = std::min(62, p.digits * bitsPerSymbol);
    const std::int64_t v =
        std::uniform_int_distribution<std::int64_t>(0, (std::int64_t{1} << bits) - 1)(rng);
    s.values.push_back(v);
    if (p.isToggle == 0) s.compared.push_back(v);
  }
  s.alternative = static_cast<std::uint8_t>(rng() % 2);
  s.repetitions = static_cast<std::uint8_t>(1 + rng() % 2);
  return s;
}

std::vector<std::int32_t> SynthesizeSent(TIRDecoding& decoder, protocol::TMyClientGs& entry,
                                         const Sent& s) {
  decoder.SetProtocol(&entry.tree);
  decoder.SetAlternativeIndex(s.alternative);
  decoder.SetRepetitionCount(s.repetitions);
  decoder.SetParamValues(s.values, static_cast<std::int32_t>(s.values.size()) - 1, true);
  decoder.BuildWave();
  return AsLearned(decoder.Durations());
}

std::vector<std::int64_t> Compared(const protocol::TMyParamsList& r) {
  std::vector<std::int64_t> out;
  for (const auto& p : r.parameters) {
    if (p.isToggle == 0) out.push_back(p.value);
  }
  return out;
}

bool Found(const TMyParamsListArr& results, std::string_view name, const Sent& s) {
  for (const auto& r : results) {
    if (r.protocolName == name && Compared(r) == s.compared) return true;
  }
  return false;
}

// Everything but the time stamp.
void ExpectSameResults(const TMyParamsListArr& a, const TMyParamsListArr& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].protocolIndex, b[i].protocolIndex);
    EXPECT_EQ(a[i].repetitionCount, b[i].repetitionCount);
    EXPECT_EQ(a[i].parameters, b[i].parameters);
  }
}

std::uint32_t LearnedCarrier(const protocol::TMyClientGs& entry) {
  const std::uint32_t c = entry.tree.Protocol().carrier;
  return c > kMaxUnmodulatedHz ? c : 0;
}

TEST(RoundTrip, EveryTestProtocolIdentifiesItsOwnSignal) {
  TMyClientGsList lib = LoadTestLibrary();
  TMyClientGsList referenceLib = LoadTestLibrary();
  ASSERT_GE(lib.size(), 10U);
  SignalIdentifier identifier(lib);
  SignalIdentifier reference(referenceLib);
  reference.SetParseEveryUse(true);
  identifier.Decoder().SetMaxRepetitions(LearnAttemptRepetitions(1));
  reference.Decoder().SetMaxRepetitions(LearnAttemptRepetitions(1));
  // Signals are synthesised from trees of their own: identification writes
  // decoded values into the library's.
  TMyClientGsList own = LoadTestLibrary();
  TIRDecoding synth;
  std::mt19937 rng(kSeed);

  for (std::size_t index = 0; index < lib.size(); ++index) {
    const std::string name(lib[index].tree.Protocol().name.View());
    synth.SetProtocol(&lib[index].tree);
    const int bits = synth.BitsPerSymbol();
    int misses = 0;
    for (int set = 0; set < kSetsPerProtocol; ++set) {
      const Sent s = RandomParameters(lib, index, bits, rng);
      const auto learned = SynthesizeSent(synth, own[index], s);
      TMyParamsListArr results;
      TMyParamsListArr referenceResults;
      identifier.IdentifyAll(learned, results, LearnedCarrier(lib[index]),
                             LearnAttemptTolerances(1));
      reference.IdentifyAll(learned, referenceResults, LearnedCarrier(lib[index]),
                            LearnAttemptTolerances(1));
      ExpectSameResults(results, referenceResults);
      if (!Found(results, name, s) && ++misses <= 3) {
        ADD_FAILURE() << name << " set " << set << " not identified (" << results.size()
                      << " candidates)";
      }
    }
    EXPECT_EQ(misses, 0) << name;
  }
}

TEST(RoundTrip, LearningCascadeFindsJitteredSignals) {
  TMyClientGsList lib = LoadTestLibrary();
  SignalIdentifier identifier(lib);
  TMyClientGsList own = LoadTestLibrary();
  TIRDecoding synth;
  std::mt19937 rng(kSeed + 1);
  constexpr double kJitter = 0.10;

  for (std::size_t index = 0; index < lib.size(); ++index) {
    const std::string name(lib[index].tree.Protocol().name.View());
    synth.SetProtocol(&lib[index].tree);
    const int bits = synth.BitsPerSymbol();
    int misses = 0;
    for (int set = 0; set < kSetsPerProtocol; ++set) {
      const Sent s = RandomParameters(lib, index, bits, rng);
      const auto learned = Jitter(SynthesizeSent(synth, own[index], s), kJitter, rng);
      LearnRequest request;
      request.durations = learned;
      request.carrier = LearnedCarrier(lib[index]);
      const LearnResult result = RunLearningCascade(identifier, request);
      const protocol::TMyParamsList* chosen = result.Chosen();
      const bool ok =
          chosen != nullptr && chosen->protocolName == name && Compared(*chosen) == s.compared;
      if (!ok && ++misses <= 3) {
        ADD_FAILURE() << name << " set " << set << ": " << result.candidates.size()
                      << " candidates, chosen " << (chosen ? chosen->protocolName : "none");
      }
    }
    EXPECT_EQ(misses, 0) << name;
  }
}

// Decoding garbage fails the same way with parsed texts kept or parsed anew,
// and leaves the same traces (durations, failure position).
TEST(RoundTrip, ParsedTextsGiveTheSameAnswersOnAnySignal) {
  TMyClientGsList lib = LoadTestLibrary();
  TMyClientGsList referenceLib = LoadTestLibrary();
  SignalIdentifier identifier(lib);
  SignalIdentifier reference(referenceLib);
  reference.SetParseEveryUse(true);
  std::mt19937 rng(kSeed + 2);
  TMyClientGsList own = LoadTestLibrary();
  TIRDecoding synth;
  for (int round = 0; round < 300; ++round) {
    // A real signal with a few entries damaged, or plain noise.
    std::vector<std::int32_t> learned;
    const std::size_t index = rng() % lib.size();
    if (round % 2 == 0) {
      synth.SetProtocol(&lib[index].tree);
      Sent s = RandomParameters(lib, index, synth.BitsPerSymbol(), rng);
      learned = SynthesizeSent(synth, own[index], s);
      for (int k = 0; k < 3 && !learned.empty(); ++k) {
        learned[rng() % learned.size()] *= (rng() % 2) ? 2 : -1;
      }
    } else {
      learned.resize(rng() % 80);
      for (std::size_t i = 0; i < learned.size(); ++i) {
        const auto v = static_cast<std::int32_t>(1000 + rng() % 40000);
        learned[i] = i % 2 == 0 ? v : -v;
      }
    }
    const std::uint32_t carriers[] = {kUnknownCarrier, 0, 38000};
    const std::uint32_t carrier = carriers[round % 3];
    for (std::size_t i = 0; i < lib.size(); ++i) {
      TMyParamsListArr a;
      TMyParamsListArr b;
      identifier.IdentifyOne(learned, a, carrier, static_cast<std::int32_t>(i),
                             LearnAttemptTolerances(2));
      reference.IdentifyOne(learned, b, carrier, static_cast<std::int32_t>(i),
                            LearnAttemptTolerances(2));
      ExpectSameResults(a, b);
      EXPECT_TRUE(std::equal(
          identifier.Decoder().Durations().begin(), identifier.Decoder().Durations().end(),
          reference.Decoder().Durations().begin(), reference.Decoder().Durations().end()));
      EXPECT_EQ(identifier.Decoder().ErrorIndex(), reference.Decoder().ErrorIndex());
      EXPECT_EQ(identifier.Decoder().LastFailure().errorIndex,
                reference.Decoder().LastFailure().errorIndex);
    }
  }
}

}  // namespace
}  // namespace rct::waveform::test
