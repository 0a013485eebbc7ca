// Timing of real learned signals: the estimate of mark excess and clock ratio,
// the correction, the fit, and the receiver model they are tested against.

#include "waveform/timing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "waveform/distortion.h"
#include "waveform/learning.h"
#include "waveform_fixtures.h"

namespace rct::waveform::test {
namespace {

// An NEC-shaped frame (tenths of a microsecond): leader, 32 bits of both
// kinds, stop mark.
std::vector<std::int32_t> NecLike() {
  std::vector<std::int32_t> d = {90240, -45120};
  for (int bit = 0; bit < 32; ++bit) {
    d.push_back(5640);
    d.push_back(bit % 3 == 0 ? -16920 : -5640);
  }
  d.push_back(5640);
  return d;
}

constexpr NominalTiming kNec = {564, 564, 1128};

TEST(Timing, EstimateRecoversExcessAndClockThroughTheReceiverModel) {
  struct Case {
    double step, excess, clock;
  };
  const Case cases[] = {{100, 200, 1.0}, {50, 120, 0.96}, {200.0 / 3.0, 250, 1.05}, {100, 0, 1.0}};
  std::mt19937 random(7);
  for (const Case& c : cases) {
    Distortion model;
    model.step = c.step;
    model.markExcess = c.excess;
    model.clockRatio = c.clock;
    model.jitter = 30;
    const std::vector<std::int32_t> learned = Distort(NecLike(), model, random);
    const SignalTiming signal = MeasureSignal(learned);
    ASSERT_TRUE(signal.usable);
    EXPECT_NEAR(signal.quantum, c.step, 0.01) << c.step;
    const TimingEstimate e = EstimateTiming(signal, kNec);
    ASSERT_TRUE(e.valid) << c.excess;
    EXPECT_NEAR(e.markExcess, c.excess, 40) << c.step << " " << c.excess;
    EXPECT_NEAR(e.clockRatio, c.clock, 0.06) << c.step << " " << c.excess;

    // Corrected, every duration lies near its nominal value again.
    std::vector<std::int32_t> corrected;
    NormaliseTiming(learned, e, corrected);
    const std::vector<std::int32_t> nominal = NecLike();
    ASSERT_EQ(corrected.size(), nominal.size());
    for (std::size_t i = 2; i < nominal.size(); ++i) {
      EXPECT_NEAR(corrected[i], nominal[i], 0.2 * std::abs(nominal[i]) + 10 * c.step) << i;
    }

    // The fit over the whole signal is closer still, and passes.
    const TimingFit fit = FitTiming(learned, nominal, signal.quantum);
    EXPECT_TRUE(fit.ok) << fit.worst;
    EXPECT_NEAR(fit.timing.markExcess, c.excess, 30);
    EXPECT_NEAR(fit.timing.clockRatio, c.clock, 0.01);
  }
}

TEST(Timing, FitRefusesAnotherProtocolsTiming) {
  std::mt19937 random(3);
  Distortion model;
  model.step = 100;
  model.markExcess = 150;
  model.jitter = 30;
  const std::vector<std::int32_t> learned = Distort(NecLike(), model, random);
  // The same shape with one-bit gaps of 2.5 units instead of 3: the sums no
  // longer agree with any one excess and clock.
  std::vector<std::int32_t> other = NecLike();
  for (std::int32_t& d : other) {
    if (d == -16920) d = -14100;
  }
  EXPECT_FALSE(FitTiming(learned, other, 100).ok);
  EXPECT_TRUE(FitTiming(learned, NecLike(), 100).ok);
}

TEST(Timing, SignalsWithoutBothKindsOrWithoutSenseGiveNoEstimate) {
  const std::vector<std::vector<std::int32_t>> signals = {
      {},
      {5600},                       // one duration
      {5600, 5600, 5600},           // all marks
      {-5600, -5600},               // all gaps
      {0, 0, 0, 0},                 // zeros
      {5600, 0, -5600, 0, 5600},    // zeros between (no gap measured after the last mark)
      {10, -10, 10},                // 1 us each: an excess beyond any receiver's
      {2147483647, -2147483647, 1}  // extremes
  };
  for (const auto& s : signals) {
    const SignalTiming signal = MeasureSignal(s);
    const TimingEstimate e = EstimateTiming(signal, kNec);
    if (!signal.usable) {
      EXPECT_FALSE(e.valid) << s.size();
    }
    EXPECT_FALSE(EstimateTiming(signal, NominalTiming{}).valid) << "a zero nominal divides";
    std::vector<std::int32_t> out;
    NormaliseTiming(s, e, out);
    EXPECT_EQ(out.size(), s.size());
    // A signal against itself: no excess, no clock error, whatever its shape.
    const TimingFit fit = FitTiming(s, s, signal.quantum);
    if (fit.timing.valid) {
      EXPECT_NEAR(fit.timing.markExcess, 0, 1e-3);
      EXPECT_NEAR(fit.timing.clockRatio, 1, 1e-6);
    }
  }
  // An estimate that would scale by zero leaves the signal as it is.
  TimingEstimate broken;
  broken.valid = true;
  broken.clockRatio = 0;
  std::vector<std::int32_t> out;
  NormaliseTiming(NecLike(), broken, out);
  EXPECT_EQ(out, NecLike());
}

TEST(Timing, CorrectionKeepsSignsAndAtLeastOneMicrosecond) {
  TimingEstimate e;
  e.valid = true;
  e.markExcess = 400;  // more than a short mark holds
  e.clockRatio = 1.0;
  std::vector<std::int32_t> out;
  NormaliseTiming(std::vector<std::int32_t>{3000, -2000, 0, 6000}, e, out);
  EXPECT_EQ(out, (std::vector<std::int32_t>{10, -6000, 0, 2000}));
}

TEST(Distortion, ModelKeepsSignsStepsAndCutsTheFinalGap) {
  std::mt19937 random(11);
  Distortion model;
  model.step = 100;
  model.markExcess = 250;
  model.clockRatio = 0.95;
  model.jitter = 30;
  model.dropFinalGap = false;
  std::vector<std::int32_t> nominal = NecLike();
  nominal.push_back(-400000);
  const std::vector<std::int32_t> out = Distort(nominal, model, random);
  ASSERT_EQ(out.size(), nominal.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i] > 0, nominal[i] > 0) << i;
    EXPECT_EQ(out[i] % 1000, 0) << i;  // multiples of 100 us
    EXPECT_GE(std::abs(out[i]), 1000) << i;
  }
  EXPECT_LT(-out.back(), 31000);  // cut short
  model.dropFinalGap = true;
  EXPECT_EQ(Distort(nominal, model, random).size(), nominal.size() - 1);

  // Edges are sampled, not durations: a mark and the gap after it share
  // their middle edge, so their sum keeps the clock's length within one
  // step plus the two outer edges' jitter, whatever the excess.
  const std::vector<std::int32_t> plain = NecLike();
  const std::vector<std::int32_t> learned = Distort(plain, model, random);
  for (std::size_t i = 0; i + 1 < learned.size(); i += 2) {
    const double sum = (learned[i] - learned[i + 1]) / 10.0;
    const double expected = 0.95 * (plain[i] - plain[i + 1]) / 10.0;
    EXPECT_NEAR(sum, expected, 100 + 30) << i;
  }
}

TEST(Timing, SharedMarksGiveWhatTheyHaveMoreOrLessToTheirGaps) {
  struct Case {
    const char* what;
    double shared;
    std::vector<std::int32_t> in, out;
  };
  const Case cases[] = {
      {"symbol marks set, pairs kept; the leader and the last mark left",
       167,
       {5000, -2000, 2500, -1500, 1000, -4500, 2000},
       {5000, -2000, 1670, -2330, 1670, -3830, 2000}},
      {"a gap never drops below 1 us", 167, {1000, -500}, {1670, -10}},
      {"no shared mark: unchanged", 0, {2500, -1500}, {2500, -1500}},
  };
  for (const Case& c : cases) {
    std::vector<std::int32_t> d = c.in;
    ShareMarksWithGaps(d, c.shared);
    EXPECT_EQ(d, c.out) << c.what;
  }
}

TEST(Timing, FitOfMarksWithTheirGapsIgnoresTheEdgeBetweenThem) {
  // Every edge between a mark and its gap 150 us early or late, the others
  // where they belong: each duration alone is far off, each pair is not.
  std::vector<std::int32_t> learned = NecLike();
  for (std::size_t i = 2; i + 1 < learned.size(); i += 2) {
    const std::int32_t shift = (i / 2) % 2 == 0 ? 1500 : -1500;
    learned[i] += shift;
    learned[i + 1] += shift;  // gaps are negative: the gap shrinks as the mark grows
  }
  const TimingFit fit = FitTiming(learned, NecLike(), 50);
  EXPECT_FALSE(fit.ok);
  EXPECT_TRUE(fit.pairsOk) << fit.worstPair;
  EXPECT_GT(fit.largest, 140);
  EXPECT_LT(fit.largestPair, 30);  // the fitted clock absorbs a little
  // A leader split 1000 us otherwise, its sum kept, is no edge's jitter.
  std::vector<std::int32_t> split = learned;
  split[0] -= 10000;
  split[1] -= 10000;
  EXPECT_FALSE(FitTiming(split, NecLike(), 50).pairsOk);
  // A gap of another symbol is off in its pair as well.
  learned[5] -= 11280;
  EXPECT_FALSE(FitTiming(learned, NecLike(), 50).pairsOk);
}

// Signals no receiver would deliver reach the timing attempt too: it finds
// nothing and fails on none of them.
TEST(Timing, LearningAttemptSurvivesSignalsOfNoSense) {
  protocol::TMyClientGsList library = LoadTestLibrary();
  SignalIdentifier identifier(library);
  std::vector<std::int32_t> longest;
  for (int i = 0; i < 50000; ++i) {
    longest.push_back(5600);
    longest.push_back(-5600);
  }
  struct Case {
    const char* what;
    std::vector<std::int32_t> durations;
    std::uint32_t carrier;
  };
  const std::vector<Case> cases = {
      {"one duration", {5600}, 38000},
      {"100 000 durations", longest, 38000},
      {"zeros", {0, 0, 0, 0, 0}, 38000},
      {"zeros between", {5600, 0, -5600, 0, 5600, 0, -16800, 0, 5600}, 38000},
      {"carrier 0", {90000, -45000, 5600, -5600, 5600}, 0},
      {"carrier 10 MHz", {90000, -45000, 5600, -5600, 5600}, 10000000},
      {"all marks", {5600, 5600, 5600, 5600}, 38000},
      {"all gaps", {-5600, -5600, -5600}, 38000},
      {"extremes", {2147483647, -2147483647, 2147483647, -2147483647, 1}, 38000},
  };
  for (const Case& c : cases) {
    LearnRequest request;
    request.durations = c.durations;
    request.carrier = c.carrier;
    const LearnResult r = RunLearningCascade(identifier, request);
    EXPECT_EQ(r.Chosen(), nullptr) << c.what;
    EXPECT_NE(r.status, LearnStatus::kError) << c.what;
  }
}

}  // namespace
}  // namespace rct::waveform::test
