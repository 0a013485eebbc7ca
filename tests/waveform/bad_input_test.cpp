// Any duration list is something identification must survive: empty, one
// value, only gaps, zeros, the extremes of 32 bits, very long lists, and
// protocol definitions at their own extremes.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "waveform/learning.h"
#include "waveform/pronto.h"
#include "waveform_fixtures.h"

namespace rct::waveform::test {
namespace {

using protocol::TMyClientGsList;
using protocol::TMyParamsListArr;

// Durations are signed 32-bit values, marks positive and gaps negative. The two extremes are not
// mirror images: kMin has no positive counterpart, so plain 32-bit negation of it overflows.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// No list here may match a protocol of the test library, because the first test expects empty
// results for each one. A new entry must keep to that.
std::vector<std::vector<std::int32_t>> HostileSignals() {
  std::vector<std::vector<std::int32_t>> out = {
      {},
      {5600},
      {-5600},
      {0},
      {0, 0, 0, 0},
      {-1000, -2000, -3000},
      {kMax},
      {kMin},
      {kMax, kMin, kMax, kMin, kMax},
      {kMin, kMax, kMin},
      {1, -1, 1, -1, 1},
  };
  std::vector<std::int32_t> longAlternating(100000);
  for (std::size_t i = 0; i < longAlternating.size(); ++i) {
    longAlternating[i] = i % 2 == 0 ? 5600 : -5600;
  }
  out.push_back(longAlternating);
  std::vector<std::int32_t> longRandom(100000);
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  // The cast spreads the values over the whole 32-bit range. Signs do not alternate, so several
  // marks or gaps can follow each other.
  for (auto& d : longRandom) d = static_cast<std::int32_t>(rng());
  out.push_back(longRandom);
  return out;
}

TEST(BadInput, IdentificationSurvivesAnyDurationList) {
  TMyClientGsList lib = LoadTestLibrary();
  SignalIdentifier identifier(lib);
  for (const auto& signal : HostileSignals()) {
    for (const std::uint32_t carrier : {kUnknownCarrier, 0U, 38000U, 0xFFFFFFFEU}) {
      TMyParamsListArr results;
      // True does not mean that something was found: the call returns it here while the result
      // list stays empty.
      EXPECT_TRUE(identifier.IdentifyAll(signal, results, carrier, LearnAttemptTolerances(2)));
      EXPECT_TRUE(results.empty()) << signal.size() << " values, carrier " << carrier;
      const ExplainResult why = identifier.Explain(signal, carrier, {}, 3);
      EXPECT_LE(why.closest.size(), 3U);
    }
    LearnRequest request;
    request.durations = signal;
    // The cascade runs on the identifier that has just handled this signal with four carriers, so
    // state left over from those calls is exercised too.
    const LearnResult r = RunLearningCascade(identifier, request);
    EXPECT_EQ(r.status, LearnStatus::kNotIdentified);
  }
}

TEST(BadInput, LongSignalOfRealFramesWithManyRepetitionsAllowed) {
  TMyClientGsList lib = LoadTestLibrary();
  TMyClientGsList own = LoadTestLibrary();
  TIRDecoding synth;
  const std::vector<std::int64_t> values = {21, 1};
  const auto learned = AsLearned(Synthesize(synth, Entry(own, "PID0020"), values, 255));
  // Guards the test's premise: 6000 values over 255 repetitions is about 23.5 each, so a signal
  // cut short would fail here first.
  ASSERT_GT(learned.size(), 6000U);
  SignalIdentifier identifier(lib);
  identifier.Decoder().SetMaxRepetitions(1000);  // clamped to 255
  EXPECT_EQ(identifier.Decoder().MaxRepetitions(), 255);
  TMyParamsListArr results;
  identifier.IdentifyAll(learned, results, 40000, {});
  // All repetitions must be gathered into one result, and no other protocol may match. The
  // assertion also guards the access to results[0].
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0].repetitionCount, 255);
  identifier.Decoder().SetMaxRepetitions(0);  // at least one attempt
  EXPECT_EQ(identifier.Decoder().MaxRepetitions(), 1);
}

constexpr std::string_view kExtremeDefinition = R"({
  "name": "PID0890", "carrier": 38000, "timeUnit": 65535,
  "symbols": ["2147483647,-99999", "1,-1"],
  "frames": [ { "name": "F", "total": 2147483647, "repeated": true, "parts": [
    { "name": "Big", "text": "2147483647,-x,x" },
    { "name": "V", "digits": 64, "param": true, "value": -1 },
    { "name": "R", "digits": 64, "digitRange": "0-999", "value": -9223372036854775808 },
    { "name": "Alt", "text": "1|2|3|-x" } ] } ] })";

TEST(BadInput, ExtremeDefinitionsSynthesiseAndDecodeWithoutOverflow) {
  TMyClientGsList lib = LibraryFromJson({kExtremeDefinition});
  ASSERT_EQ(lib.size(), 1U);
  TIRDecoding decoder;
  decoder.SetProtocol(&lib[0].tree);
  // The last part offers four alternatives, so only indexes 0 to 3 exist.
  decoder.SetAlternativeIndex(200);  // beyond the alternatives: back to 0
  decoder.SetRepetitionCount(2);
  decoder.BuildWave();
  EXPECT_EQ(decoder.AlternativeIndex(), 0);
  for (const std::int32_t d : decoder.Durations()) {
    EXPECT_TRUE(d >= kMin && d <= kMax);
  }
  SignalIdentifier identifier(lib);
  TMyParamsListArr results;
  for (const auto& signal : HostileSignals()) {
    identifier.IdentifyAll(signal, results, kUnknownCarrier, LearnAttemptTolerances(2));
  }
  const std::vector<std::int32_t> own(decoder.Durations().begin(), decoder.Durations().end());
  // No match is asserted for these calls; the test only needs them to finish.
  identifier.IdentifyAll(AsLearned(own), results, 38000, LearnAttemptTolerances(1));
}

TEST(BadInput, ProntoTextsOfAnyShape) {
  TMyClientGsList lib = LoadTestLibrary();
  SignalIdentifier identifier(lib);
  struct Case {
    const char* text;
    bool ok;  // converted (a raw code nobody decodes has protocol index -1)
  };
  // Several headers promise more than the text holds: 8000 8000 announces 32768 pairs in each
  // sequence, but one pair follows. The accepted texts carry exactly the pairs they announce.
  const Case cases[] = {
      {"", false},
      {" ", false},
      {"0000", false},
      {"0000 FFFF FFFF FFFF", false},
      {"0000 0001 0001 0000 FFFF FFFF", true},
      {"0100 FFFF 0001 0001 FFFF FFFF FFFF FFFF", true},
      {"900A", false},
      {"5000 5000 5000 5000 zz zz", false},
      {"6000 0 0 0 0 0", false},  // no "PID0176" in the test library
      {"0000 006D 8000 8000 0010 0020", false},
  };
  for (const Case& c : cases) {
    const ProntoKey key = ProntoToKey(c.text, identifier);
    EXPECT_EQ(key.ok, c.ok) << c.text;
    if (key.ok) {
      EXPECT_EQ(key.protocolIndex, -1) << c.text;
    }
  }
  const ProntoDurations p = ProntoRawToDurations("0000 0001 0001 0000 FFFF FFFF");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.durations.front(), 158100);  // round(65535 x 0.241246) us, x 10
  const ProntoDurations huge = ProntoRawToDurations("0100 FFFF 0001 0000 FFFF FFFF");
  ASSERT_TRUE(huge.ok);
  // 65535 x 65535 x 0.241246 is about 1.04e9 us, which still fits 32 bits; the step to tenths
  // makes it about 1.04e10, beyond kMax.
  EXPECT_EQ(huge.durations.front(), kMax);  // saturated
}

}  // namespace
}  // namespace rct::waveform::test
