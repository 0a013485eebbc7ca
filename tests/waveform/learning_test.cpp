// The learning cascade: attempts, look-alikes, the split and the choice among
// several results.

#include "waveform/learning.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "waveform/distortion.h"
#include "waveform_fixtures.h"

namespace rct::waveform::test {
namespace {

using protocol::TMyClientGsList;

std::string Protocol(std::string_view name, std::uint32_t carrier,
                     std::string_view leader = "9000,-4500") {
  return std::string(R"({"name": ")") + std::string(name) + R"(", "carrier": )" +
         std::to_string(carrier) + R"(, "timeUnit": 560,
    "symbols": ["1,-1", "1,-3"], "digitOrder": "lsb-first",
    "frames": [ { "name": "F", "total": 108000, "repeated": true, "parts": [
      { "name": "Lead", "text": ")" +
         std::string(leader) + R"(" },
      { "name": "D", "digits": 8, "param": true },
      { "name": "Stop", "text": "560,-x" } ] } ] })";
}

std::vector<std::int32_t> Signal(std::uint32_t carrier, std::uint8_t repetitions = 2,
                                 std::string_view leader = "9000,-4500") {
  TMyClientGsList own = LibraryFromJson({Protocol("PID0700", carrier, leader)});
  TIRDecoding synth;
  const std::vector<std::int64_t> values = {0x6B};
  return AsLearned(Synthesize(synth, own[0], values, repetitions));
}

struct ChoiceCase {
  const char* what;
  std::vector<std::string> protocols;  // library
  std::size_t candidates;              // after look-alike resolution
  std::int32_t keyProtocol;
  std::int32_t lastChosen;
  std::int32_t chosenIndex;  // protocol index expected
  LearnChoice choice;
  std::int32_t lastChosenAfter;
};

TEST(LearningCascade, ChoiceAmongSeveralResults) {
  // Learned at 38 kHz: a 56 kHz protocol passes identification's carrier
  // filter (80 %) but not verification's (20 %).
  const ChoiceCase cases[] = {
      {"only the second passes verification",
       {Protocol("PID0720", 56000), Protocol("PID0721", 38000)},
       2,
       -1,
       -1,
       1,
       LearnChoice::kVerified,
       -1},
      {"none verified: the key's own protocol",
       {Protocol("PID0720", 56000), Protocol("PID0721", 56000)},
       2,
       1,
       -1,
       1,
       LearnChoice::kKeyProtocol,
       -1},
      // "PID0045" is a look-alike: resolution already leaves it alone.
      {"PID0045 among the results",
       {Protocol("PID0720", 56000), Protocol("PID0045", 56000)},
       1,
       -1,
       -1,
       1,
       LearnChoice::kOnlyResult,
       -1},
      {"none verified: the last chosen protocol",
       {Protocol("PID0720", 56000), Protocol("PID0721", 56000)},
       2,
       -1,
       1,
       1,
       LearnChoice::kLastChosen,
       1},
      {"none verified, nothing else: the first, remembered",
       {Protocol("PID0720", 56000), Protocol("PID0721", 56000)},
       2,
       -1,
       -1,
       0,
       LearnChoice::kFirstResult,
       0},
  };
  const auto learned = Signal(38000);
  for (const ChoiceCase& c : cases) {
    TMyClientGsList lib = LibraryFromJson({c.protocols[0], c.protocols[1]});
    SignalIdentifier identifier(lib);
    LearnRequest request;
    request.durations = learned;
    request.carrier = 38000;
    request.keyProtocolIndex = c.keyProtocol;
    request.lastChosenProtocol = c.lastChosen;
    const LearnResult r = RunLearningCascade(identifier, request);
    EXPECT_EQ(r.status, LearnStatus::kIdentified) << c.what;
    EXPECT_EQ(r.attempt, 1) << c.what;
    ASSERT_EQ(r.candidates.size(), c.candidates) << c.what;
    ASSERT_NE(r.Chosen(), nullptr) << c.what;
    EXPECT_EQ(r.Chosen()->protocolIndex, c.chosenIndex) << c.what;
    EXPECT_EQ(r.choice, c.choice) << c.what;
    EXPECT_EQ(r.lastChosenProtocol, c.lastChosenAfter) << c.what;
  }
}

TEST(LearningCascade, LaterAttemptsLoosenTolerancesAndRepetitions) {
  TMyClientGsList lib = LibraryFromJson({Protocol("PID0730", 38000)});
  SignalIdentifier identifier(lib);
  LearnRequest request;
  request.carrier = 38000;

  // A leader gap 25 % long: only the 30 % of attempt 2 accepts it.
  const auto loose = Signal(38000, 2, "9000,-5625");
  request.durations = loose;
  LearnResult r = RunLearningCascade(identifier, request);
  EXPECT_EQ(r.attempt, 2);
  EXPECT_EQ(r.choice, LearnChoice::kOnlyResult);

  // Two frames with a damaged second: only attempt 3, which looks at one
  // repetition, takes it.
  auto damaged = Signal(38000, 2);
  damaged[damaged.size() - 4] = -90000;
  request.durations = damaged;
  r = RunLearningCascade(identifier, request);
  EXPECT_EQ(r.attempt, 3);
  EXPECT_EQ(r.status, LearnStatus::kIdentified);

  // Nothing decodes (no protocol without carrier): the timings alone, split
  // by the wide gaps.
  const auto clean = Signal(38000, 2);
  request.durations = clean;
  request.carrier = 500;
  r = RunLearningCascade(identifier, request);
  EXPECT_EQ(r.status, LearnStatus::kNotIdentified);
  EXPECT_EQ(r.attempt, 0);
  EXPECT_EQ(r.Chosen(), nullptr);
  EXPECT_TRUE(r.splitFits);
  EXPECT_FALSE(r.split.repeat.empty());
}

TEST(LearningCascade, LookalikesNarrowToOne) {
  // Two bi-phase look-alikes decode the same signal; its timing and carrier
  // point to "PID0043".
  std::string rc5 = R"({"name": "PID0045", "carrier": 38000, "timeUnit": 889,
    "symbols": ["1,-1", "-1,1"], "frames": [ { "name": "Frame", "total": 113778, "repeated": true,
    "parts": [ { "name": "Start", "text": "889,-889,889" }, { "name": "D", "digits": 5, "param": true },
    { "name": "F", "digits": 7, "param": true }, { "name": "Tail", "text": "-x" } ] } ] })";
  std::string rc5at36 = rc5;
  rc5at36.replace(rc5at36.find("PID0045"), 7, "PID0043");
  rc5at36.replace(rc5at36.find("38000"), 5, "36000");
  TMyClientGsList lib = LibraryFromJson({rc5, rc5at36});
  TIRDecoding synth;
  const std::vector<std::int64_t> values = {3, 77};
  const auto learned = AsLearned(Synthesize(synth, lib[1], values, 1));
  SignalIdentifier identifier(lib);
  LearnRequest request;
  request.durations = learned;
  request.carrier = 36000;
  const LearnResult r = RunLearningCascade(identifier, request);
  ASSERT_EQ(r.candidates.size(), 1U);
  EXPECT_EQ(r.candidates[0].protocolName, "PID0043");
  EXPECT_EQ(r.choice, LearnChoice::kOnlyResult);
}

TEST(LearningCascade, CarrierBandDecidesBetweenOneFrameOnTwoCarriers) {
  // One frame sent on 36.7 kHz and, 3 % faster, on 57.6 kHz. A receiver's
  // mark excess (+116 us) leaves the short gaps 730 us: inside 15 % of the
  // faster protocol's 846 us, outside it of the slower one's 872 us.
  auto frame = [](std::string_view name, std::uint32_t carrier, int unit) {
    const std::string lead = std::to_string(4 * unit);
    return std::string(R"({"name": ")") + std::string(name) + R"(", "carrier": )" +
           std::to_string(carrier) + R"(, "timeUnit": )" + std::to_string(unit) +
           R"(, "symbols": ["1,-1", "1,-3"], "digitOrder": "lsb-first",
      "frames": [ { "name": "F", "repeated": true, "parts": [
        { "name": "Lead", "text": ")" +
           lead + ",-" + lead + R"(" },
        { "name": "D", "digits": 6, "param": true }, { "name": "F", "digits": 6, "param": true },
        { "name": "Stop", "text": ")" +
           std::to_string(unit) + ",-" + std::to_string(40 * unit) + R"(" } ] } ] })";
  };
  TMyClientGsList lib =
      LibraryFromJson({frame("PID0740", 36700, 872), frame("PID0741", 57600, 846)});
  TIRDecoding synth;
  const std::vector<std::int64_t> values = {44, 19};
  std::vector<std::int32_t> learned = AsLearned(Synthesize(synth, lib[1], values, 2));
  // Marks 116 us longer, gaps as much shorter.
  for (std::int32_t& d : learned) d += 1160;
  struct Case {
    std::uint32_t carrier;
    const char* chosen;
    std::int32_t attempt;
  };
  const Case cases[] = {
      {36000, "PID0740", kTimingAttempt},  // the learned band's protocol, by its timing
      {57600, "PID0741", 1},               // the nominal match agrees with the carrier
      {kUnknownCarrier, "PID0741", 1},     // nothing to tell them apart: as before
  };
  SignalIdentifier identifier(lib);
  for (const Case& c : cases) {
    LearnRequest request;
    request.durations = learned;
    request.carrier = c.carrier;
    const LearnResult r = RunLearningCascade(identifier, request);
    ASSERT_NE(r.Chosen(), nullptr) << c.carrier;
    EXPECT_EQ(r.Chosen()->protocolName, c.chosen) << c.carrier;
    EXPECT_EQ(r.attempt, c.attempt) << c.carrier;
    std::vector<std::int64_t> decoded;
    for (const auto& p : r.Chosen()->parameters) decoded.push_back(p.value);
    EXPECT_EQ(decoded, values) << c.carrier;
  }
}

TEST(LearningCascade, TimingAttemptTakesBiPhaseSignalsWhoseLeaderGapRunsLong) {
  // RC6 mode 0 as a 15 kHz recorder delivers it from a remote whose bits run
  // 5 % faster than its leader: corrected by the bits' clock, the leader's
  // gap runs long, and with the sampling step's allowance the start bit's
  // first half could pass as part of it, a digit the decoder does not go
  // back on.
  TMyClientGsList lib = LibraryFromJson({R"({"name": "PID0750", "carrier": 36000,
    "timeUnit": 444, "symbols": ["-1,1", "1,-1"], "frames": [ { "name": "Frame", "total": 107000,
    "repeated": true, "parts": [ { "name": "Leader", "text": "2664,-888" },
    { "name": "SB", "digits": 1, "param": true }, { "name": "M", "digits": 3, "param": true },
    { "name": "Trailer", "text": "-888,888|888,-888" }, { "name": "D", "digits": 8, "param": true },
    { "name": "F", "digits": 8, "param": true }, { "name": "Tail", "text": "-x" } ] } ] })"});
  TIRDecoding synth;
  const std::vector<std::int64_t> values = {1, 0, 4, 12};
  std::vector<std::int32_t> clean = AsLearned(Synthesize(synth, lib[0], values, 1));
  for (std::size_t i = 2; i < clean.size(); ++i) clean[i] = clean[i] / 20 * 19;
  SignalIdentifier identifier(lib);
  std::mt19937 random(5);
  for (const double excess : {60.0, 75.0, 90.0}) {
    Distortion model;
    model.step = 200.0 / 3.0;
    model.markExcess = excess;
    const std::vector<std::int32_t> learned = Distort(clean, model, random);
    LearnRequest request;
    request.durations = learned;
    request.carrier = 36000;
    const LearnResult r = RunLearningCascade(identifier, request);
    ASSERT_NE(r.Chosen(), nullptr) << excess;
    std::vector<std::int64_t> decoded;
    for (const auto& p : r.Chosen()->parameters) decoded.push_back(p.value);
    EXPECT_EQ(decoded, values) << excess << " attempt " << r.attempt;
  }
}

TEST(LearningCascade, RepeatSignalOfTheRemotesOwnIsNoPartOfTheCode) {
  // One whole frame, then what the remote sends while the key is held: its
  // leader and a mark, again and again. The timing attempt decodes the frame
  // and leaves the rest, without taking a frame that breaks off early.
  TMyClientGsList lib = LibraryFromJson({Protocol("PID0760", 38000)});
  SignalIdentifier identifier(lib);
  std::vector<std::int32_t> learned = Signal(38000, 1);
  for (int i = 0; i < 2; ++i) {
    for (const std::int32_t d : {-420000, 90000, -45000, 5600}) learned.push_back(d);
  }
  LearnRequest request;
  request.durations = learned;
  request.carrier = 38000;
  LearnResult r = RunLearningCascade(identifier, request);
  ASSERT_NE(r.Chosen(), nullptr);
  EXPECT_EQ(r.attempt, kTimingAttempt);
  ASSERT_EQ(r.Chosen()->parameters.size(), 1U);
  EXPECT_EQ(r.Chosen()->parameters[0].value, 0x6B);

  // The first frame itself broken off after its leader is not decoded as a
  // frame: it is a short leading burst, skipped, and said so.
  std::vector<std::int32_t> broken = {90000, -45000, 5600, -420000};
  broken.insert(broken.end(), learned.begin(), learned.end());
  request.durations = broken;
  r = RunLearningCascade(identifier, request);
  ASSERT_NE(r.Chosen(), nullptr);
  EXPECT_EQ(r.skippedDurations, 4U);
  EXPECT_EQ(r.Chosen()->parameters[0].value, 0x6B);
  // Without the frame after it, nothing.
  request.durations = std::span<const std::int32_t>(broken).first(4 + 7);
  r = RunLearningCascade(identifier, request);
  EXPECT_EQ(r.Chosen(), nullptr);
}

TEST(LearningCascade, TimingAttemptReadsNoSymbolsCloserThanTwoSamplingSteps) {
  // Four symbols 167 us apart: recorded at 20 kHz the timing attempt reads
  // them, at 10 kHz (every edge a step uncertain) it reads nothing rather
  // than a guess.
  TMyClientGsList lib = LibraryFromJson({R"({"name": "PID0770", "carrier": 36000,
    "timeUnit": 1, "symbols": ["167,-278", "167,-444", "167,-611", "167,-778"],
    "frames": [ { "name": "Frame", "total": 27778, "repeated": true, "parts": [
    { "name": "Leader", "text": "417,-278" }, { "name": "X", "digits": 8, "param": true },
    { "name": "Stop", "text": "167,-x" } ] } ] })"});
  TIRDecoding synth;
  const std::vector<std::int64_t> values = {0xB41E};
  const std::vector<std::int32_t> clean = AsLearned(Synthesize(synth, lib[0], values, 1));
  SignalIdentifier identifier(lib);
  std::mt19937 random(9);
  int read = 0;
  for (const double step : {50.0, 100.0}) {
    for (int seed = 0; seed < 6; ++seed) {
      Distortion model;
      model.step = step;
      model.markExcess = 120;
      model.jitter = 30;
      const std::vector<std::int32_t> learned = Distort(clean, model, random);
      LearnRequest request;
      request.durations = learned;
      request.carrier = 36000;
      const LearnResult r = RunLearningCascade(identifier, request);
      if (r.attempt != kTimingAttempt) continue;
      EXPECT_EQ(step, 50.0) << seed;
      EXPECT_EQ(r.Chosen()->parameters[0].value, values[0]) << step << " " << seed;
      ++read;
    }
  }
  EXPECT_GT(read, 0);
}

TEST(LearningCascade, OverlongSplitDoesNotFitAKey) {
  TMyClientGsList lib = LoadTestLibrary();
  SignalIdentifier identifier(lib);
  std::vector<std::int32_t> learned;
  for (int i = 0; i < 3000; ++i) learned.push_back(i % 2 == 0 ? 5000 : -5000);
  LearnRequest request;
  request.durations = learned;
  const LearnResult r = RunLearningCascade(identifier, request);
  EXPECT_EQ(r.status, LearnStatus::kNotIdentified);
  EXPECT_FALSE(r.splitFits);
}

}  // namespace
}  // namespace rct::waveform::test

namespace rct::waveform::test {
namespace {

// A short burst the receiver caught before the frame is skipped when nothing
// decodes the whole signal, and the result says what was skipped; a signal
// that decodes as it is, or whose first part is no short burst, is left
// alone.
TEST(LearningCascade, SkipsAShortLeadingBurstBeforeADecodableFrame) {
  TMyClientGsList lib = LibraryFromJson({Protocol("PID0700", 38000)});
  SignalIdentifier identifier(lib);
  const std::vector<std::int32_t> frame = Signal(38000);

  std::vector<std::int32_t> garbage = {4000, -3000, 2500, -80000};
  garbage.insert(garbage.end(), frame.begin(), frame.end());
  LearnRequest request;
  request.durations = garbage;
  request.carrier = 38000;
  const LearnResult r = RunLearningCascade(identifier, request);
  ASSERT_EQ(r.status, LearnStatus::kIdentified);
  EXPECT_EQ(r.Chosen()->parameters[0].value, 0x6B);
  EXPECT_EQ(r.skippedDurations, 4U);
  EXPECT_EQ(r.skippedUs, 400 + 300 + 250 + 8000);
  // The key keeps the frames without the burst.
  ASSERT_FALSE(r.split.repeat.empty());
  EXPECT_EQ(r.split.repeat.front(), frame.front());
  EXPECT_TRUE(r.split.once.empty());

  request.durations = frame;
  EXPECT_EQ(RunLearningCascade(identifier, request).skippedDurations, 0U);

  struct Case {
    const char* what;
    std::vector<std::int32_t> durations;
    std::size_t burst;
  };
  const std::vector<std::int32_t> tail(8, 5600);
  auto with = [&](std::vector<std::int32_t> head) {
    for (std::size_t i = 0; i < tail.size(); ++i) head.push_back(i % 2 == 0 ? tail[i] : -tail[i]);
    return head;
  };
  const Case cases[] = {
      {"one mark, 8 ms", with({3000, -80000}), 2},
      {"four marks", with({100, -100, 100, -100, 100, -100, 100, -60000}), 8},
      {"five marks are a frame", with({100, -100, 100, -100, 100, -100, 100, -100, 100, -60000}),
       0},
      {"a gap under 5 ms", with({3000, -45000}), 0},
      {"too little after it", {3000, -80000, 5600, -5600, 5600}, 0},
      {"starts with a gap", with({-3000, 3000, -80000}), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LeadingBurst(c.durations), c.burst) << c.what;
}

}  // namespace
}  // namespace rct::waveform::test
