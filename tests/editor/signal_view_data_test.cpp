// What the signal view draws for a key: the learned signal with its parts,
// the protocol's signal beside it, the Pronto text, and the explanation of a
// signal no protocol decodes.

#include "editor/signal_view_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <random>

#include "editor_fixture.h"
#include "waveform/distortion.h"
#include "waveform/pronto.h"

namespace rct::editor::test {
namespace {

class SignalViewDataTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    if (HasFatalFailure()) return;
    Editor().ResetSlots(4);
    Editor().SetMode(EditorMode::kLearning);
  }
};

TEST_F(SignalViewDataTest, LearnedNecKeyShowsItsPartsAndTheProtocolsSignal) {
  Editor().SelectRow(2);
  const std::vector<std::int32_t> learned = LearnedSignalOf("PID0001", {1, 2, 3}, 3);
  ASSERT_TRUE(Editor().OnLearnedSignal(learned, 38400).done);

  const SignalViewData view = MakeSignalViewData(Editor(), 0, 1);
  ASSERT_TRUE(view.keyExists);
  EXPECT_EQ(view.keyName, Editor().KeyRows()[1].keyName) << "the template's name, no own name";
  EXPECT_FALSE(view.keyName.empty());
  EXPECT_TRUE(view.coded);
  EXPECT_EQ(view.protocolText.rfind("PID0001", 0), 0u) << view.protocolText;
  EXPECT_NE(view.protocolText.find(": 1 2 3"), std::string::npos) << view.protocolText;
  EXPECT_TRUE(view.explanation.empty());
  EXPECT_FALSE(view.explained);
  EXPECT_EQ(view.carrierHz, 38400);

  // The learned parts are the key's three timing lists, in order.
  const auto& key = Editor().Remote().slotKeys[0][1];
  ASSERT_EQ(view.learned.partCounts[0], key.timingListsUs[0].size());
  EXPECT_EQ(view.learned.partCounts[1], key.timingListsUs[1].size());
  EXPECT_EQ(view.learned.partCounts[2], key.timingListsUs[2].size());
  EXPECT_GT(view.learned.partCounts[1], 0u) << "a held NEC key repeats its ditto";
  EXPECT_EQ(view.learned.PartOf(0), SignalPart::kOnce);
  EXPECT_EQ(view.learned.PartOf(view.learned.partCounts[0]), SignalPart::kRepeat);

  // NEC1 once: leader, 32 bits, stop mark and the frame's silence; one
  // repetition: the ditto frame (mark, gap, mark, silence).
  ASSERT_FALSE(view.synthesised.empty());
  EXPECT_EQ(view.synthesised.durationsUs[0], 9024);
  EXPECT_EQ(view.synthesised.durationsUs[1], -4512);
  EXPECT_EQ(view.synthesised.partCounts[0], 2u + 64u + 2u);
  EXPECT_EQ(view.synthesised.partCounts[1], 4u);
  // The learned once part starts like the protocol's (within the tolerance).
  EXPECT_NEAR(view.learned.durationsUs[0], 9024, 9024 * 0.15);
  EXPECT_EQ(view.synthesisedCarrierHz, 38400);

  // The Pronto text is the learned signal with its repeat: it decodes as NEC1 again.
  ASSERT_FALSE(view.prontoText.empty());
  EXPECT_EQ(view.prontoText.substr(0, 4), "0000");
  const waveform::ProntoDurations back = waveform::ProntoRawToDurations(view.prontoText);
  ASSERT_TRUE(back.ok);
  EXPECT_NEAR(static_cast<double>(back.carrier), 38400.0, 400.0);
}

TEST_F(SignalViewDataTest, UnknownSignalIsExplainedAndHasNoProtocolSignal) {
  Editor().SelectRow(4);
  const std::vector<std::int32_t> odd = {23000, -7000, 3100, -14000, 2500, -9000, 31000};
  ASSERT_TRUE(Editor().OnLearnedSignal(odd, 36000).done);
  const SignalViewData view = MakeSignalViewData(Editor(), 0, 3);
  EXPECT_FALSE(view.coded);
  EXPECT_TRUE(view.synthesised.empty());
  ASSERT_TRUE(view.explained);
  EXPECT_GT(view.protocolsTried, 10u);
  EXPECT_EQ(view.explanation.size(), kExplainedProtocols);
  EXPECT_NE(view.explanation[0].find("does not match"), std::string::npos) << view.explanation[0];
  EXPECT_EQ(view.learned.durationsUs.front(), 2300);
  EXPECT_EQ(view.learned.TotalUs(),
            std::accumulate(odd.begin(), odd.end(), std::int64_t{0},
                            [](std::int64_t s, std::int32_t d) { return s + std::abs(d); }) /
                10);
  EXPECT_FALSE(view.prontoText.empty());
}

TEST_F(SignalViewDataTest, TimingEstimateOfADistortedNecKeyIsTheDistortionApplied) {
  struct Case {
    double excess;
    double clock;
    double step;
  };
  const Case cases[] = {{0, 1.0, 0}, {150, 1.03, 50}, {60, 0.97, 100}, {220, 1.0, 66.7}};
  std::mt19937 random(16);
  int row = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.excess);
    waveform::Distortion model;
    model.markExcess = c.excess;
    model.clockRatio = c.clock;
    model.step = c.step;
    model.jitter = c.step > 0 ? 20 : 0;
    const std::vector<std::int32_t> nominal = LearnedSignalOf("PID0001", {1, 2, 3}, 2);
    const std::vector<std::int32_t> learned = waveform::Distort(nominal, model, random);
    Editor().SelectRow(row);
    ASSERT_TRUE(Editor().OnLearnedSignal(learned, 38000).done);
    const SignalViewData view = MakeSignalViewData(Editor(), 0, row - 1);
    ++row;
    ASSERT_TRUE(view.coded) << "the timing attempt decodes a distorted NEC signal";
    ASSERT_TRUE(view.timing.has_value());
    const TimingEstimate& t = *view.timing;
    EXPECT_TRUE(t.fitted);
    EXPECT_TRUE(t.fits);
    EXPECT_NEAR(t.markExcessUs, c.excess, 25);
    EXPECT_NEAR(t.clock, c.clock, 0.006);
    EXPECT_NEAR(t.quantumUs, c.step, 0.5);
    EXPECT_LE(t.largestDeviationUs, c.step / 2 + 20 + 0.06 * 9024);
  }
}

TEST_F(SignalViewDataTest, UnknownSignalGivesItsOwnMeasuredTiming) {
  Editor().SelectRow(4);
  // Marks of 500/1000 us and gaps of 700/1400 us sampled at 100 us.
  const std::vector<std::int32_t> odd = {5000,  -7000, 10000, -14000, 5000, -14000,
                                         10000, -7000, 5000,  -7000,  5000};
  ASSERT_TRUE(Editor().OnLearnedSignal(odd, 36000).done);
  const SignalViewData view = MakeSignalViewData(Editor(), 0, 3);
  ASSERT_FALSE(view.coded);
  ASSERT_TRUE(view.timing.has_value());
  EXPECT_FALSE(view.timing->fitted);
  EXPECT_NEAR(view.timing->shortMarkUs, 500, 1);
  EXPECT_NEAR(view.timing->shortGapUs, 700, 1);
  EXPECT_FALSE(view.explanation.empty());
}

// A key that holds part of a protocol's signal says so: a half the library
// names as a protocol of its own, and a capture cut off inside a frame, which
// no protocol decodes but whose protocol is named with what it lacks. A whole
// signal has no such note.
TEST_F(SignalViewDataTest, PartialCapturesAreNamedAsSuch) {
  Editor().SelectRow(2);
  ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0216", {5, 222}), 38000).done);
  const SignalViewData half = MakeSignalViewData(Editor(), 0, 1);
  ASSERT_TRUE(half.coded);
  EXPECT_EQ(half.captureNote, "a partial capture: frame 2 of Sharp on its own");

  Editor().SelectRow(4);
  std::vector<std::int32_t> cut = LearnedSignalOf("PID0001", {5, 6, 33});
  cut.resize(2 + 2 * 20);  // leader and 20 bits; the last gap is the receiver's
  cut.pop_back();
  ASSERT_TRUE(Editor().OnLearnedSignal(cut, 38400).done);
  const SignalViewData partial = MakeSignalViewData(Editor(), 0, 3);
  ASSERT_FALSE(partial.coded);
  EXPECT_EQ(partial.captureNote.rfind("partial match: NEC1 (PID0001)", 0), 0u)
      << partial.captureNote;
  EXPECT_NE(partial.captureNote.find("holds D=5 S=6; not received: F"), std::string::npos)
      << partial.captureNote;

  Editor().SelectRow(5);
  ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {1, 2, 3}), 38400).done);
  EXPECT_TRUE(MakeSignalViewData(Editor(), 0, 4).captureNote.empty());
}

TEST_F(SignalViewDataTest, KeysOutsideTheSlotAndUnlearnedKeys) {
  EXPECT_FALSE(MakeSignalViewData(Editor(), 0, 500).keyExists);
  EXPECT_FALSE(MakeSignalViewData(Editor(), -1, 0).keyExists);
  EXPECT_FALSE(MakeSignalViewData(Editor(), 9, 0).keyExists);
  EXPECT_FALSE(MakeSignalViewData(Editor(), 0, 0).keyExists) << "no keys before the first learn";
  Editor().SelectRow(4);
  ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {1, 2, 3}), 38400).done);
  const SignalViewData plain = MakeSignalViewData(Editor(), 0, 0);
  ASSERT_TRUE(plain.keyExists);
  EXPECT_TRUE(plain.learned.empty());
  EXPECT_TRUE(plain.prontoText.empty());
  EXPECT_TRUE(plain.explanation.empty());
  EXPECT_FALSE(plain.timing.has_value());
}

}  // namespace
}  // namespace rct::editor::test
