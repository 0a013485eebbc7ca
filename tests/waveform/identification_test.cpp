// Identification against a library: the carrier filter, Kind, library order,
// the single-protocol entry and the explanation of a signal nobody decodes.

#include "waveform/identification.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "waveform_fixtures.h"

namespace rct::waveform::test {
namespace {

using protocol::TMyClientGsList;
using protocol::TMyParamsListArr;

TEST(CarrierFilter, LearnedCarrierSelectsProtocols) {
  struct Case {
    std::uint32_t learned, protocol;
    double tolerance;
    bool passes;
  };
  const Case cases[] = {
      {38000, 36000, 0.8, true},    // allowance round(36000 x 0.8) = 28800
      {38000, 0, 0.8, false},       // without carrier
      {38000, 36000, 0.05, false},  // allowance 1800: 38000 is outside
      {38000, 36000, 3000, true},   // absolute Hz
      {kUnknownCarrier, 0, 0.2, true},
      {kUnknownCarrier, 56000, 0.2, true},
      {500, 0, 0.8, true},
      {500, 1000, 0.8, true},
      {500, 38000, 0.8, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PassesCarrierFilter(c.learned, c.protocol, c.tolerance), c.passes)
        << c.learned << " " << c.protocol << " " << c.tolerance;
  }
}

std::string Named(std::string_view json, std::string_view name, int kind) {
  std::string text(json);
  text.replace(text.find("PID0000"), 7, name);
  text.replace(text.find("\"kind\": 1"), 9, "\"kind\": " + std::to_string(kind));
  return text;
}

constexpr std::string_view kNecLike = R"({
  "name": "PID0000", "carrier": 38000, "timeUnit": 560, "symbols": ["1,-1", "1,-3"],
  "digitOrder": "lsb-first", "directory": { "kind": 1 },
  "frames": [ { "name": "F", "total": 108000, "repeated": true, "parts": [
    { "name": "Lead", "text": "9000,-4500" },
    { "name": "D", "digits": 8, "param": true },
    { "name": "Stop", "text": "560,-x" } ] } ] })";

TEST(Identify, EveryDecodingProtocolInLibraryOrderKindZeroLeftOut) {
  TMyClientGsList lib =
      LibraryFromJson({Named(kNecLike, "PID0710", 2), Named(kNecLike, "PID0711", 0),
                       Named(kNecLike, "PID0712", 1)});
  TIRDecoding synth;
  TMyClientGsList own = LibraryFromJson({Named(kNecLike, "PID0710", 1)});
  const std::vector<std::int64_t> values = {0x42};
  const auto learned = AsLearned(Synthesize(synth, own[0], values, 2));

  SignalIdentifier identifier(lib);
  TMyParamsListArr results;
  EXPECT_TRUE(identifier.IdentifyAll(learned, results, 38000, {}));
  ASSERT_EQ(results.size(), 2U);
  EXPECT_EQ(results[0].protocolName, "PID0710");
  EXPECT_EQ(results[1].protocolName, "PID0712");
  EXPECT_EQ(results[1].protocolIndex, 2);
  EXPECT_EQ(results[0].learnedCarrier, 38000U);
  EXPECT_EQ(results[0].repetitionCount, 2);
  ASSERT_EQ(results[0].parameters.size(), 1U);
  EXPECT_EQ(results[0].parameters[0].value, 0x42);
  EXPECT_EQ(results[0].parameters[0].digits, 8);
  EXPECT_GT(results[0].timeStamp, 40000.0);  // days since 1899: some time after 2009

  // The Kind 0 protocol decodes when asked for by itself.
  EXPECT_TRUE(identifier.IdentifyOne(learned, results, 38000, 1, {}));
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0].protocolName, "PID0711");
  // A carrier the filter rejects: false, nothing decoded.
  EXPECT_FALSE(identifier.IdentifyOne(learned, results, 500, 1, {}));
  EXPECT_TRUE(results.empty());
  // Filter passed, decoding failed: true with no result.
  const std::vector<std::int32_t> noise = {5000, -5000, 5000};
  EXPECT_TRUE(identifier.IdentifyOne(noise, results, 38000, 1, {}));
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(identifier.IdentifyOne(learned, results, 38000, 7, {}));  // no such protocol
}

// The candidate index: a signal is decoded only by protocols whose lead-in,
// frame length and durations it can fit; the answers are the ones full
// matching gives.
TEST(CandidateIndex, DecodesOnlyProtocolsTheSignalCanFit) {
  auto variant = [](std::string_view name, std::string_view from, std::string_view to) {
    std::string text = Named(kNecLike, name, 1);
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  TMyClientGsList lib = LibraryFromJson({
      variant("PID0720", "\"digits\": 8", "\"digits\": 16"),          // a longer frame
      variant("PID0721", "9000,-4500", "4500,-4500"),                 // another leader
      variant("PID0722", "\"timeUnit\": 560", "\"timeUnit\": 1000"),  // other symbols
      Named(kNecLike, "PID0723", 1),
      variant("PID0724", "9000,-4500", "9000,-2250"),  // another leader gap
  });
  TIRDecoding synth;
  const auto learned = AsLearned(Synthesize(synth, lib[3], std::vector<std::int64_t>{0x5A}, 2));

  SignalIdentifier identifier(lib);
  const ProtocolSignature& sig = identifier.Signature(3);
  EXPECT_TRUE(sig.usable);
  ASSERT_EQ(sig.lead, 2);
  EXPECT_EQ(sig.leadIn[0], 90000);
  EXPECT_EQ(sig.leadIn[1], -45000);
  EXPECT_EQ(sig.frameRuns, 2 + 2 * 8 + 2);  // leader, 8 digits, stop mark and the closing gap

  for (int attempt = 1; attempt <= 2; ++attempt) {
    const IdentifyTolerances tol{0.8, 0.5, attempt == 1 ? 0.15 : 0.3, attempt == 1 ? 0.15 : 0.3};
    TMyParamsListArr with;
    TMyParamsListArr without;
    identifier.SetUseIndex(false);
    identifier.IdentifyAll(learned, without, 38000, tol);
    EXPECT_EQ(identifier.DecodedCount(), 5U);
    identifier.SetUseIndex(true);
    identifier.IdentifyAll(learned, with, 38000, tol);
    EXPECT_EQ(identifier.DecodedCount(), 1U) << "attempt " << attempt;
    ASSERT_EQ(with.size(), 1U);
    ASSERT_EQ(without.size(), 1U);
    EXPECT_EQ(with[0].protocolName, "PID0723");
    EXPECT_EQ(with[0].parameters[0].value, without[0].parameters[0].value);
  }
  // A protocol without a signature is always tried: the index does not
  // describe protocols sent without carrier.
  TMyClientGsList unmodulated = LibraryFromJson({variant("PID0725", "38000", "0")});
  SignalIdentifier plain(unmodulated);
  EXPECT_FALSE(plain.Signature(0).usable);
}

// The index's table follows the library: a protocol put in an entry's place
// (another tree, another Kind) between identifications is selected by its
// own lead-in, not the one the entry had before.
TEST(CandidateIndex, FollowsAProtocolPutInAnEntrysPlace) {
  std::string other = Named(kNecLike, "PID0731", 1);
  other.replace(other.find("9000,-4500"), 10, "4500,-4500");
  TMyClientGsList lib = LibraryFromJson({Named(kNecLike, "PID0730", 1)});
  TMyClientGsList replacement = LibraryFromJson({other});
  TIRDecoding synth;
  const auto learned =
      AsLearned(Synthesize(synth, replacement[0], std::vector<std::int64_t>{0x33}, 1));

  SignalIdentifier identifier(lib);
  TMyParamsListArr results;
  identifier.IdentifyAll(learned, results, 38000, {});
  EXPECT_TRUE(results.empty());  // the 4500 us leader is not PID0730's
  lib[0] = std::move(replacement[0]);
  identifier.IdentifyAll(learned, results, 38000, {});
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0].protocolName, "PID0731");
  EXPECT_EQ(results[0].parameters[0].value, 0x33);
  lib[0].kind = 0;  // out of identification
  identifier.IdentifyAll(learned, results, 38000, {});
  EXPECT_TRUE(results.empty());
}

// Check digits and repetitions: a protocol whose constant or repeated digits
// the signal breaks, or whose next frame opens otherwise than the signal's,
// is refused before decoding, with the answers full matching gives.
TEST(CandidateIndex, RefusesBrokenCheckDigitsAndRepetitionLeads) {
  auto frame = [](std::string_view name, std::string_view check, std::string_view ditto) {
    std::string text = R"({"name": ")" + std::string(name) +
                       R"(", "carrier": 38000, "timeUnit": 560, "symbols": ["1,-1", "1,-3"],
      "digitOrder": "lsb-first", "directory": { "kind": 1 }, "frames": [
      { "name": "F", "total": 108000, "repeated": )" +
                       (ditto.empty() ? "true" : "false") + R"(, "parts": [
        { "name": "Lead", "text": "9000,-4500" },
        { "name": "D", "digits": 8, "param": true }, )" +
                       std::string(check) + R"(,
        { "name": "Stop", "text": "560,-x" } ] })";
    if (!ditto.empty()) {
      text += R"(, { "name": "R", "total": 108000, "repeated": true, "parts": [
        { "name": "Lead2", "text": ")" +
              std::string(ditto) + R"(" }, { "name": "Stop2", "text": "560,-x" } ] })";
    }
    return text + "] }";
  };
  const std::string inverse = R"({ "name": "E", "digits": 8, "inverseOf": "D" })";
  TMyClientGsList lib = LibraryFromJson({
      frame("PID0730", inverse, ""),  // the whole frame again where the signal has a ditto
      frame("PID0731", R"({ "name": "E", "digits": 8, "sameAs": "D" })", "9000,-2250"),
      frame("PID0732", R"({ "name": "E", "digits": 8, "value": 90 })", "9000,-2250"),
      frame("PID0733", inverse, "9000,-2250"),  // the sender: frame and ditto
  });
  TIRDecoding synth;
  const auto learned = AsLearned(Synthesize(synth, lib[3], std::vector<std::int64_t>{0x3C}, 1));

  SignalIdentifier identifier(lib);
  EXPECT_EQ(identifier.Signature(0).digitRules.size(), 8U);
  EXPECT_EQ(identifier.Signature(0).repeatLead, 2);
  EXPECT_EQ(identifier.Signature(1).digitRules.size(), 8U);
  EXPECT_EQ(identifier.Signature(2).digitRules.size(), 8U);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const IdentifyTolerances tol{0.8, 0.5, attempt == 1 ? 0.15 : 0.3, attempt == 1 ? 0.15 : 0.3};
    identifier.Decoder().SetMaxRepetitions(2);
    TMyParamsListArr with;
    TMyParamsListArr without;
    identifier.SetUseIndex(false);
    identifier.IdentifyAll(learned, without, 38000, tol);
    EXPECT_EQ(identifier.DecodedCount(), 4U);
    identifier.SetUseIndex(true);
    identifier.IdentifyAll(learned, with, 38000, tol);
    EXPECT_EQ(identifier.DecodedCount(), 1U) << "attempt " << attempt;
    ASSERT_EQ(with.size(), 1U);
    ASSERT_EQ(without.size(), 1U);
    EXPECT_EQ(with[0].protocolName, "PID0733");
    EXPECT_EQ(with[0].parameters[0].value, 0x3C);
  }
  // One repetition allowed: the decoder takes the first frame alone, so the
  // next frame's lead-in refuses nothing.
  identifier.Decoder().SetMaxRepetitions(1);
  TMyParamsListArr single;
  identifier.IdentifyAll(learned, single, 38000, {});
  EXPECT_EQ(identifier.DecodedCount(), 2U);
}

TEST(Identify, UnknownCarrierTriesProtocolsWithAndWithoutCarrier) {
  TMyClientGsList lib = LoadTestLibrary();
  TMyClientGsList own = LoadTestLibrary();
  TIRDecoding synth;
  SignalIdentifier identifier(lib);
  const std::vector<std::int64_t> values = {0x21, 0x43};
  const auto unmodulated = AsLearned(Synthesize(synth, Entry(own, "PID0902"), values, 1));
  const auto modulated = AsLearned(Synthesize(synth, Entry(own, "PID0906"), values, 1));

  auto names = [&](std::span<const std::int32_t> learned, std::uint32_t carrier) {
    TMyParamsListArr results;
    identifier.IdentifyAll(learned, results, carrier, {});
    std::vector<std::string> out;
    for (const auto& r : results) out.push_back(r.protocolName);
    return out;
  };
  EXPECT_EQ(names(unmodulated, kUnknownCarrier), std::vector<std::string>{"PID0902"});
  EXPECT_EQ(names(unmodulated, 500), std::vector<std::string>{"PID0902"});
  EXPECT_EQ(names(unmodulated, 1000), std::vector<std::string>{"PID0902"});
  EXPECT_TRUE(names(unmodulated, 38000).empty());
  EXPECT_EQ(names(modulated, kUnknownCarrier), std::vector<std::string>{"PID0906"});
  EXPECT_TRUE(names(modulated, 500).empty());
}

TEST(Explain, SaysWhereTheClosestProtocolsStopped) {
  TMyClientGsList lib = LoadTestLibrary();
  TMyClientGsList own = LoadTestLibrary();
  TIRDecoding synth;
  const std::vector<std::int64_t> values = {0x04, 0xFB, 0x08};
  auto learned = AsLearned(Synthesize(synth, Entry(own, "PID0001"), values, 1));
  learned[2 + 2 * 24 + 1] = -30000;  // a complement bit nobody sends

  SignalIdentifier identifier(lib);
  TMyParamsListArr results;
  identifier.IdentifyAll(learned, results, 38000, {});
  EXPECT_TRUE(results.empty());

  const ExplainResult why = identifier.Explain(learned, 38000, {}, 3);
  EXPECT_EQ(why.carrierRejected, 1U);  // the protocol without carrier
  ASSERT_EQ(why.closest.size(), 3U);
  const DecodeExplanation& best = why.closest.front();
  EXPECT_EQ(best.protocolName, "PID0001");
  EXPECT_EQ(best.frameName, "Intro");
  EXPECT_EQ(best.partName, "F'");
  EXPECT_EQ(best.failure.errorIndex, 51);
  EXPECT_EQ(best.failure.learned, -30000);
  EXPECT_EQ(best.failure.expected, -16800);
  EXPECT_GT(best.failure.errorIndex, why.closest[1].failure.errorIndex);
  const std::string line = FormatExplanation(best);
  EXPECT_NE(line.find("part F'"), std::string::npos) << line;
  EXPECT_NE(line.find("learned[51]: -3000 us, expected -1680 us"), std::string::npos) << line;
}

}  // namespace
}  // namespace rct::waveform::test
