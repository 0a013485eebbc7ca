// The frame decoder: tolerances, repetitions, end-of-signal rules, checked
// (linked and formula) parts, symbol choice, lead gap, alternatives, trailing
// frames and signals without carrier.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "waveform/identification.h"
#include "waveform/ir_decoding.h"
#include "waveform/tolerance.h"
#include "waveform_fixtures.h"

namespace rct::waveform::test {
namespace {

using protocol::TMyClientGs;
using protocol::TMyClientGsList;
using protocol::TTrueParaArray;

// Checks a frame decoder by round trip: a protocol entry and parameter values are synthesised into
// a signal, AsLearned turns that into the form a receiver would deliver, and DecodeSignal must
// bring back the same values. Most tests then damage the signal or change the limits and check the
// repetition count or the part at which matching stopped. Signals are signed durations in tenths
// of a microsecond, marks positive and gaps negative. The decoder keeps its protocol, repetition
// limit and alternative index between calls, and decoding writes values into the entry's tree, so
// entries are passed as mutable references.
struct Decoded {
  bool ok = false;
  TTrueParaArray params;
  int repetitions = 0;
  DecodeFailure failure;
};

// Copies the entry's timing facts into a DecodeInput and runs one decode. The protocol and the
// repetition limit are set on every call because the same decoder also synthesises the test
// signals. Count and failure are fetched right after Decode, since they describe the decoder's
// latest run.
Decoded DecodeSignal(TIRDecoding& decoder, TMyClientGs& entry,
                     std::span<const std::int32_t> learned,
                     DecodeTolerances tol = {0.5F, 0.15F, 0.15F}, int maxRepetitions = 4) {
  decoder.SetProtocol(&entry.tree);
  decoder.SetMaxRepetitions(maxRepetitions);
  // A carrier at or below kMaxUnmodulatedHz counts as none. Only then are the learned periods
  // (mark plus following gap) computed; for a modulated protocol the list stays empty.
  const bool modulated = entry.tree.Protocol().carrier > kMaxUnmodulatedHz;
  const std::vector<std::int64_t> periods =
      modulated ? std::vector<std::int64_t>{} : LearnedPeriods(learned);
  DecodeInput in;
  in.learned = learned;
  in.learnedPeriods = periods;
  in.markFirst = entry.markFirst;
  in.leadGap = entry.leadGap;
  in.hasLeadGap = entry.hasLeadGap;
  in.modulated = modulated;
  in.tolerances = tol;
  Decoded d;
  d.ok = decoder.Decode(in, d.params);
  d.repetitions = decoder.RepetitionCount();
  d.failure = decoder.LastFailure();
  return d;
}

// Leaves toggles out, so a test can compare the result directly with the values it synthesised.
std::vector<std::int64_t> Values(const TTrueParaArray& params) {
  std::vector<std::int64_t> out;
  for (const auto& p : params) {
    if (p.isToggle == 0) out.push_back(p.value);
  }
  return out;
}

// The allowance is strict: 15 % of 560 rounds to 84, so 477 (83 away) passes and 476 (84 away)
// fails. The last two columns hold the mark and gap tolerance, and the sign of the durations
// decides which applies: with 20 and 30, +580 fails at a distance of 20 while -589 passes at 29.
TEST(Tolerance, RelativeAndAbsoluteAllowances) {
  struct Case {
    double learned, synthesised;
    float mark, gap;
    bool within;
  };
  const Case cases[] = {
      {477, 560, 0.15F, 0.15F, true},   {476, 560, 0.15F, 0.15F, false},  // round(84), strict
      {643, 560, 0.15F, 0.15F, true},   {644, 560, 0.15F, 0.15F, false},
      {-477, -560, 0.15F, 0.15F, true}, {477, -560, 0.5F, 0.5F, false},  // opposite signs
      {579, 560, 20, 30, true},         {580, 560, 20, 30, false},       // absolute mark: 20
      {-589, -560, 20, 30, true},                                        // absolute gap: 30
      {-590, -560, 20, 30, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithinTolerance(c.learned, c.synthesised, c.mark, c.gap), c.within)
        << c.learned << " vs " << c.synthesised;
  }
  // Exact halves go to the even neighbour, so 2.5 falls to 2 but 3.5 rises to 4. The sign makes no
  // difference.
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
}

// The limit is what varies here: one frame under a limit of 4 gives 1, three frames under a limit
// of 3 give 3, and the same three under a limit of 2 give 2.
TEST(Decode, RepeatedFrameCountsRepetitionsUpToTheMaximum) {
  TMyClientGsList lib = LoadTestLibrary();
  TMyClientGs& sony = Entry(lib, "PID0020");
  TIRDecoding decoder;
  const std::vector<std::int64_t> values = {21, 1};
  const auto one = AsLearned(Synthesize(decoder, sony, values, 1));
  const auto three = AsLearned(Synthesize(decoder, sony, values, 3));

  Decoded d = DecodeSignal(decoder, sony, one);
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.repetitions, 1);
  EXPECT_EQ(Values(d.params), values);

  // The empty braces select the default values of DecodeTolerances itself, not the 0.5, 0.15, 0.15
  // that DecodeSignal uses when the argument is omitted.
  d = DecodeSignal(decoder, sony, three, {}, 3);
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.repetitions, 3);

  d = DecodeSignal(decoder, sony, three, {}, 2);  // "still going on" counts as found
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.repetitions, 2);
  EXPECT_EQ(Values(d.params), values);
}

// The frame is not marked as repeated, which is what lets the tests below treat a second copy as
// an error. Parts count from 0: Lead, D, Stop.
constexpr std::string_view kSingleFrame = R"({
  "name": "PID0810", "carrier": 38000, "timeUnit": 560, "symbols": ["1,-1", "1,-3"],
  "digitOrder": "lsb-first",
  "frames": [ { "name": "F", "total": 60000, "parts": [
    { "name": "Lead", "text": "9000,-4500" },
    { "name": "D", "digits": 8, "param": true },
    { "name": "Stop", "text": "560,-x" } ] } ] })";

TEST(Decode, EndOfSignalRules) {
  TMyClientGsList lib = LibraryFromJson({kSingleFrame});
  TIRDecoding decoder;
  const std::vector<std::int64_t> values = {0x5A};
  const auto frame = AsLearned(Synthesize(decoder, lib[0], values, 1));

  Decoded d = DecodeSignal(decoder, lib[0], frame);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(Values(d.params), values);

  // The signal goes on, but nothing repeats.
  std::vector<std::int32_t> longer = frame;
  // A 50 ms gap followed by a second, identical frame. The first frame matches completely, so the
  // failure must come from what follows it and not from a part.
  longer.push_back(-500000);
  longer.insert(longer.end(), frame.begin(), frame.end());
  d = DecodeSignal(decoder, lib[0], longer);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.failure.result, kMatchNothingRepeats);

  // One mark short: the stop mark has nothing to match.
  std::vector<std::int32_t> shorter(frame.begin(), frame.end() - 2);
  d = DecodeSignal(decoder, lib[0], shorter);
  EXPECT_FALSE(d.ok);
  // Index 2 is Stop, so Lead and all eight digits of D were accepted before the signal ran out.
  EXPECT_EQ(d.failure.part, 2);
}

TEST(Decode, InverseOfPartIsCheckedAgainstTheDecodedValue) {
  TMyClientGsList lib = LoadTestLibrary();
  TMyClientGs& nec = Entry(lib, "PID0001");
  TIRDecoding decoder;
  const std::vector<std::int64_t> values = {0x04, 0xFB, 0x08};
  auto learned = AsLearned(Synthesize(decoder, nec, values, 0));
  ASSERT_TRUE(DecodeSignal(decoder, nec, learned).ok);
  // Child 3 is the part F that the last value, 0x08, was decoded into. The inverse check on the
  // next part needs this value.
  EXPECT_EQ(nec.tree.FrameNode(0).Child(3).CodePart().value, 0x08);  // written into the tree

  // Flip the first bit of the complement byte (entries 2 + 2 * 24 onward).
  learned[2 + 2 * 24 + 1] = learned[2 + 2 * 24 + 1] == -5600 ? -16800 : -5600;
  // The flipped gap is still a valid symbol, so timing alone cannot refuse it. 0x08 requires 0xF7
  // as its complement, and the changed digit breaks that.
  const Decoded d = DecodeSignal(decoder, nec, learned);
  EXPECT_FALSE(d.ok);
  // The result code carries the position too: it is the negated base plus the part index, here 4.
  EXPECT_EQ(d.failure.result, -(kMatchPartFailedBase + 4));
  EXPECT_EQ(d.failure.part, 4);
  // Fatal on purpose, because the next line dereferences the pointer.
  ASSERT_NE(d.failure.partNode, nullptr);
  EXPECT_EQ(d.failure.partNode->CodePart().name.View(), "F'");
}

TEST(Decode, ChecksumIsComputedAndChecked) {
  TMyClientGsList lib = LoadTestLibrary();
  TMyClientGs& sum = Entry(lib, "PID0903");
  TIRDecoding decoder;
  const std::vector<std::int64_t> values = {200, 100};
  auto learned = AsLearned(Synthesize(decoder, sum, values, 1));
  Decoded d = DecodeSignal(decoder, sum, learned);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(Values(d.params), values);  // the checksum is no parameter
  // 200 + 100 is 300, and masking with 255 leaves 44. The computed checksum is stored in the tree
  // although it is not returned as a parameter.
  EXPECT_EQ(sum.tree.FrameNode(0).Child(3).CodePart().value, (200 + 100) & 255);

  // The lead takes entries 0 and 1 and the two 8-digit values take 2 to 33, so C starts at 34. Its
  // second digit is mark 36 and gap 37. Exchanging the two legal gap lengths changes the digit
  // while keeping the timing valid.
  learned[2 + 2 * 16 + 3] = learned[2 + 2 * 16 + 3] == -4200 ? -12600 : -4200;  // second C bit
  d = DecodeSignal(decoder, sum, learned);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.failure.part, 3);
}

// Both symbols have a 100 us mark and differ only in the gap, 200 or 400 us. In learned units that
// is -2000 for symbol 0 and -4000 for symbol 1.
constexpr std::string_view kTwoGaps = R"({
  "name": "PID0811", "carrier": 38000, "timeUnit": 100, "symbols": ["1,-2", "1,-4"],
  "frames": [ { "name": "F", "parts": [
    { "name": "Lead", "text": "1000,-500" },
    { "name": "V", "digits": 1, "param": true },
    { "name": "End", "text": "100" } ] } ] })";

TEST(Decode, BestFittingSymbolWinsAndTiesGoToTheLowerOne) {
  TMyClientGsList lib = LibraryFromJson({kTwoGaps});
  TIRDecoding decoder;
  struct Case {
    std::int32_t gap;
    DecodeTolerances tol;
    std::int64_t value;
  };
  // The same gap of -3000 gives different answers by kind of tolerance. Absolute, it lies 1000
  // from both symbols and the tie goes to 0. Relative, it is off by 1000/2000 = 0.5 from symbol 0
  // and 1000/4000 = 0.25 from symbol 1, so 1 wins.
  const Case cases[] = {
      {-3000, {0.5F, 200, 1500}, 0},  // 1000 from either: equal, the lower symbol
      {-3500, {0.5F, 200, 1500}, 1},  // nearer to symbol 1
      {-2900, {0.5F, 200, 1500}, 0},
      {-3000, {0.5F, 0.6F, 0.6F}, 1},  // relative: 0.5 against 0.25
  };
  for (const Case& c : cases) {
    const std::vector<std::int32_t> learned = {10000, -5000, 1000, c.gap, 1000};
    const Decoded d = DecodeSignal(decoder, lib[0], learned, c.tol);
    ASSERT_TRUE(d.ok) << c.gap;
    EXPECT_EQ(Values(d.params), std::vector<std::int64_t>{c.value}) << c.gap;
  }
}

TEST(Decode, MissingLeadGapIsPutBackInFront) {
  TMyClientGsList lib = LoadTestLibrary();
  TMyClientGs& gapFirst = Entry(lib, "PID0901");
  ASSERT_TRUE(gapFirst.hasLeadGap);
  EXPECT_EQ(gapFirst.leadGap, -5000);
  TIRDecoding decoder;
  const std::vector<std::int64_t> values = {0x35, 0x9};  // A starts with a 0: gap first
  auto wave = AsLearned(Synthesize(decoder, gapFirst, values, 1));
  // Guards the setup: without a gap in front, the erase below would remove a real mark.
  ASSERT_LT(wave.front(), 0);
  wave.erase(wave.begin());  // a receiver starts at the first mark

  Decoded d = DecodeSignal(decoder, gapFirst, wave);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(Values(d.params), values);

  // The counter-check: the same signal fails once the entry no longer announces a lead gap, so the
  // success above did depend on it. Only this test's own library is changed.
  gapFirst.hasLeadGap = false;
  d = DecodeSignal(decoder, gapFirst, wave);
  EXPECT_FALSE(d.ok);
}

TEST(Decode, AlternativeThatMatchedBecomesTheAlternativeIndex) {
  TMyClientGsList lib = LoadTestLibrary();
  TMyClientGs& twoAlt = Entry(lib, "PID0904");
  TIRDecoding decoder;
  const std::vector<std::int64_t> values = {0xC3, 0x5E};
  for (const std::uint8_t alternative : {1, 0}) {
    decoder.SetAlternativeIndex(alternative);
    const auto learned = AsLearned(Synthesize(decoder, twoAlt, values, 1));
    // Sets the index to the other alternative before decoding. Otherwise the index left over from
    // synthesis would satisfy the check below even if decoding never set it.
    decoder.SetAlternativeIndex(alternative == 1 ? 0 : 1);
    const Decoded d = DecodeSignal(decoder, twoAlt, learned);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(decoder.AlternativeIndex(), alternative);
    EXPECT_EQ(Values(d.params), values);
  }
}

TEST(Decode, TrailingFramesFollowTheRepetitions) {
  TMyClientGsList lib = LoadTestLibrary();
  TMyClientGs& trailing = Entry(lib, "PID0906");
  TIRDecoding decoder;
  const std::vector<std::int64_t> values = {0x11, 0xEE};
  const auto learned = AsLearned(Synthesize(decoder, trailing, values, 3));
  Decoded d = DecodeSignal(decoder, trailing, learned);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.repetitions, 3);
  EXPECT_EQ(Values(d.params), values);

  // Fewer repetitions allowed than sent: accepted at the maximum.
  d = DecodeSignal(decoder, trailing, learned, {}, 2);
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.repetitions, 2);
}

TEST(Decode, SignalWithoutCarrierComparesPeriods) {
  TMyClientGsList lib = LoadTestLibrary();
  TMyClientGs& noCarrier = Entry(lib, "PID0902");
  TIRDecoding decoder;
  const std::vector<std::int64_t> values = {0xA7, 0x3C};
  const auto learned = AsLearned(Synthesize(decoder, noCarrier, values, 2));
  const Decoded d = DecodeSignal(decoder, noCarrier, learned);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(Values(d.params), values);
  EXPECT_EQ(d.repetitions, 2);
  // A period's mark and gap may trade length: only their sum counts.
  std::vector<std::int32_t> traded = learned;
  // Gaps are negative, so adding 1000 to both lengthens the mark and shortens the gap by 100 us.
  // For example 4000, -8000 becomes 5000, -7000, and the period stays 12000.
  traded[2] += 1000;
  traded[3] += 1000;
  EXPECT_TRUE(DecodeSignal(decoder, noCarrier, traded).ok);
}

// Bi-phase without carrier: a digit's last gap joins the next digit's first
// gap, so the last period of a trial is still growing when it is compared.
// (From a single frame the last digit cannot be told from the periods alone:
// the signal's final mark has no period. Two frames settle it.)
constexpr std::string_view kBiphaseWithoutCarrier = R"({
  "name": "PID0812", "carrier": 0, "timeUnit": 400, "symbols": ["1,-1", "-1,1"],
  "frames": [ { "name": "Frame", "total": 30000, "repeated": true, "parts": [
    { "name": "Start", "text": "400,-400,400" },
    { "name": "D", "digits": 4, "param": true },
    { "name": "F", "digits": 6, "param": true },
    { "name": "Tail", "text": "-x" } ] } ] })";

TEST(Decode, BiphaseWithoutCarrierDecodesFromItsPeriods) {
  TMyClientGsList lib = LibraryFromJson({kBiphaseWithoutCarrier});
  ASSERT_FALSE(lib[0].markFirst);
  TIRDecoding decoder;
  // D has 4 digits (0 to 15) and F has 6 (0 to 63), so the sets include both extremes. 10 and 21
  // are 1010 and 010101: wherever a 0 is followed by a 1, two 400 us gaps join into one of 800 us,
  // whereas equal neighbours never join.
  const std::vector<std::vector<std::int64_t>> sets = {{5, 33},  {0, 0},  {15, 63},
                                                       {10, 21}, {1, 32}, {6, 2}};
  for (const auto& values : sets) {
    const auto learned = AsLearned(Synthesize(decoder, lib[0], values, 2));
    const Decoded d = DecodeSignal(decoder, lib[0], learned);
    ASSERT_TRUE(d.ok) << values[0] << " " << values[1];
    EXPECT_EQ(Values(d.params), values);
    EXPECT_EQ(d.repetitions, 2);
  }
}

TEST(Decode, CopiedFrameAndLinkedPartsAreCheckedNotDecoded) {
  TMyClientGsList lib = LoadTestLibrary();
  TMyClientGs& halves = Entry(lib, "PID0905");
  TIRDecoding decoder;
  const std::vector<std::int64_t> values = {0x13, 0xA5};
  const auto learned = AsLearned(Synthesize(decoder, halves, values, 2));
  Decoded d = DecodeSignal(decoder, halves, learned);
  ASSERT_TRUE(d.ok);
  // Compares the whole list, so a copied or linked part that showed up as an extra parameter would
  // fail here.
  EXPECT_EQ(Values(d.params), values);
  EXPECT_EQ(d.repetitions, 2);
}

// SetProtocol is never called, so Decode has no tree to match against and must return false.
TEST(Decode, NothingToDecodeWithoutATree) {
  TIRDecoding decoder;
  TTrueParaArray params;
  const std::vector<std::int32_t> learned = {9000, -4500, 560};
  EXPECT_FALSE(decoder.Decode(learned, {}, true, 0, false, true, params, 0.5F, 0.2F, 0.2F));
}

}  // namespace
}  // namespace rct::waveform::test
