// The synthesiser: published vectors of the test protocols and the rules of
// digit forms, frame order, fill values, digit ranges, links and formulas.

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "waveform/ir_decoding.h"
#include "waveform_fixtures.h"

namespace rct::waveform::test {
namespace {

using protocol::TMyClientGsList;

std::int64_t SumOfMagnitudes(std::span<const std::int32_t> list) {
  return std::accumulate(list.begin(), list.end(), std::int64_t{0},
                         [](std::int64_t s, std::int32_t d) { return s + std::abs(d); });
}

// Published figures are the nominal ones; our definitions may round a unit
// (1680 for 1690): allow 1 %.
void ExpectNear(std::span<const std::int32_t> got, std::span<const std::int32_t> want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i], want[i], std::abs(want[i]) / 100 + 1) << "entry " << i;
  }
}

TEST(PublishedVectors, NecFrameAndDitto) {
  TMyClientGsList lib = LoadTestLibrary();
  TIRDecoding decoder;
  const std::vector<std::int64_t> values = {0x04, 0xFB, 0x08};  // D, S = ~D, F
  const auto wave = Synthesize(decoder, Entry(lib, "PID0001"), values, 1);

  std::vector<std::int32_t> want = Tenths({9000, -4500});
  for (const int byte : {0x04, 0xFB, 0x08, 0xF7}) {
    for (int bit = 0; bit < 8; ++bit) {
      want.push_back(5600);
      want.push_back((byte >> bit) & 1 ? -16900 : -5600);
    }
  }
  want.push_back(5600);
  const std::int64_t frame = SumOfMagnitudes(want);
  want.push_back(-static_cast<std::int32_t>(1080000 - frame));  // filled to 108 ms
  const std::vector<std::int32_t> ditto = Tenths({9000, -2250, 560, -(108000 - 11810)});

  ASSERT_EQ(wave.size(), want.size() + ditto.size());
  ExpectNear(std::span(wave).first(want.size() - 1), std::span(want).first(want.size() - 1));
  // Both frames last exactly 108 ms whatever the rounding of the bit gaps.
  EXPECT_EQ(SumOfMagnitudes(std::span(wave).first(want.size())), 1080000);
  EXPECT_EQ(std::vector<std::int32_t>(wave.begin() + static_cast<std::ptrdiff_t>(want.size()),
                                      wave.end()),
            ditto);
}

TEST(PublishedVectors, SonyTwelvePowerRepeatsEvery45Ms) {
  TMyClientGsList lib = LoadTestLibrary();
  TIRDecoding decoder;
  const std::vector<std::int64_t> values = {21, 1};  // F, D
  const auto wave = AsLearned(Synthesize(decoder, Entry(lib, "PID0020"), values, 3));

  std::vector<std::int32_t> frame = Tenths({2400, -600});
  for (int bit = 0; bit < 7; ++bit) {
    frame.push_back((21 >> bit) & 1 ? 12000 : 6000);
    frame.push_back(-6000);
  }
  for (int bit = 0; bit < 5; ++bit) {
    frame.push_back((1 >> bit) & 1 ? 12000 : 6000);
    frame.push_back(-6000);
  }
  frame.back() -= static_cast<std::int32_t>(450000 - SumOfMagnitudes(frame));
  // The public vector: ... +600, -25800 at the end of each 45 ms frame.
  EXPECT_EQ(frame.back(), -258000);
  std::vector<std::int32_t> want;
  for (int i = 0; i < 3; ++i) want.insert(want.end(), frame.begin(), frame.end());
  want.pop_back();  // the last gap is never learned
  EXPECT_EQ(wave, want);
}

TEST(PublishedVectors, Rc5SystemZeroCommandTwelve) {
  TMyClientGsList lib = LoadTestLibrary();
  const auto& rc5 = Entry(lib, "PID0043");
  EXPECT_EQ(rc5.tree.Protocol().carrier, 36000U);
  TIRDecoding decoder;
  const std::vector<std::int64_t> values = {0, 12};  // D, F (toggle 0)
  const auto wave = AsLearned(Synthesize(decoder, Entry(lib, "PID0043"), values, 1));

  // Bi-phase from the public description: start bits 1 1, toggle 0, five
  // system bits, six command bits; 1 = gap then mark, 0 = mark then gap, each
  // half 889 us; the silent first half of the first start bit is not seen.
  std::vector<int> bits = {1, 1, 0};
  for (int i = 4; i >= 0; --i) bits.push_back((0 >> i) & 1);
  for (int i = 5; i >= 0; --i) bits.push_back((12 >> i) & 1);
  std::vector<std::int32_t> halves;
  for (const int b : bits) {
    halves.push_back(b ? -8890 : 8890);
    halves.push_back(b ? 8890 : -8890);
  }
  halves.erase(halves.begin());
  EXPECT_EQ(wave, AsLearned(halves));
}

// ----- rules of the synthesiser, on small protocols written inline

constexpr std::string_view kThreeSymbols = R"({
  "name": "PID0801", "carrier": 38000, "timeUnit": 100,
  "symbols": ["1,-1", "1,-2", "1,-3"],
  "frames": [ { "name": "F", "parts": [
    { "name": "Lead", "text": "5000" },
    { "name": "V", "digits": 2, "value": 6 } ] } ] })";

TEST(Synthesis, ThreeSymbolsCountAsTwoYetDigitsAreBaseFour) {
  TMyClientGsList lib = LibraryFromJson({kThreeSymbols});
  TIRDecoding decoder;
  decoder.SetProtocol(&lib[0].tree);
  EXPECT_EQ(decoder.SymbolCount(), 2);
  EXPECT_EQ(decoder.BitsPerSymbol(), 1);
  decoder.BuildWave();
  // 6 = "12" in base 4: symbol 1, then symbol 2.
  const std::vector<std::int32_t> want = {50000, 1000, -2000, 1000, -3000};
  EXPECT_EQ(std::vector<std::int32_t>(decoder.Durations().begin(), decoder.Durations().end()),
            want);
}

TEST(Synthesis, SymbolFiguresFollowTheSymbolTable) {
  struct Case {
    std::string_view symbols;
    int count, bits, shape;
  };
  const Case cases[] = {
      {R"(["1,-1", "1,-3"])", 2, 1, 2},
      {R"(["1,-1", "1,-2", "1,-3", "1,-4"])", 4, 2, 0},          // only gaps differ
      {R"(["1,-1", "2,-1", "3,-1", "4,-1"])", 4, 2, 1},          // only marks differ
      {R"(["1,-1", "2,-2", "3,-1", "1,-4", "1,-5"])", 5, 4, 2},  // both differ
      {R"(["1,-1", "", "1,-3"])", 1, 1, 2},                      // stops at the first blank
  };
  for (const Case& c : cases) {
    const std::string json =
        std::string(R"({"name": "PID0802", "carrier": 38000, "timeUnit": 1, "symbols": )") +
        std::string(c.symbols) +
        R"(, "frames": [ { "name": "F", "parts": [ { "name": "X", "text": "100" } ] } ] })";
    TMyClientGsList lib = LibraryFromJson({json});
    TIRDecoding decoder;
    decoder.SetProtocol(&lib[0].tree);
    EXPECT_EQ(decoder.SymbolCount(), c.count) << c.symbols;
    EXPECT_EQ(decoder.BitsPerSymbol(), c.bits) << c.symbols;
    EXPECT_EQ(decoder.SymbolShape(), c.shape) << c.symbols;
  }
}

constexpr std::string_view kThreeFrames = R"({
  "name": "PID0803", "carrier": 38000, "timeUnit": 100, "symbols": ["1,-1", "1,-2"],
  "frames": [
    { "name": "A", "repeated": true, "parts": [ { "name": "a", "text": "1000,-100" } ] },
    { "name": "B", "parts": [ { "name": "b", "text": "2000,-100" } ] },
    { "name": "C", "repeated": true, "parts": [ { "name": "c", "text": "3000,-100" } ] } ] })";

TEST(Synthesis, RepeatedFramesGoTogetherAtTheFirstOne) {
  TMyClientGsList lib = LibraryFromJson({kThreeFrames});
  TIRDecoding decoder;
  decoder.SetProtocol(&lib[0].tree);
  auto marks = [&] {
    std::vector<std::int32_t> out;
    for (const std::int32_t d : decoder.Durations()) {
      if (d > 0) out.push_back(d / 10000);
    }
    return out;
  };
  decoder.SetRepetitionCount(3);
  decoder.BuildWave();
  EXPECT_EQ(marks(), (std::vector<std::int32_t>{1, 3, 1, 3, 1, 3, 2}));
  decoder.SetRepetitionCount(0);
  decoder.BuildWave();
  EXPECT_EQ(marks(), (std::vector<std::int32_t>{1, 2, 3}));
}

constexpr std::string_view kFill = R"({
  "name": "PID0804", "carrier": 38000, "timeUnit": 100, "symbols": ["1,-1", "1,-2"],
  "frames": [
    { "name": "A", "total": 10800, "parts": [
      { "name": "Pre", "text": "9000" }, { "name": "Fill", "text": "900,-450,56,-x" } ] },
    { "name": "B", "total": 10800, "repeated": true, "inverseOf": "A" } ] })";

TEST(Synthesis, FillValueTakesTheRestOfTheFrameAndInversionFlipsSigns) {
  TMyClientGsList lib = LibraryFromJson({kFill});
  TIRDecoding decoder;
  decoder.SetProtocol(&lib[0].tree);
  decoder.SetRepetitionCount(1);
  decoder.BuildWave();
  const std::vector<std::int32_t> want = {90000,  9000,  -4500, 560,  -3940,
                                          -90000, -9000, 4500,  -560, 3940};
  EXPECT_EQ(std::vector<std::int32_t>(decoder.Durations().begin(), decoder.Durations().end()),
            want);
  EXPECT_EQ(lib[0].tree.FrameNode(0).Frame().span, 10800);
  EXPECT_EQ(lib[0].tree.FrameNode(0).Child(1).CodePart().span, 1800);
}

std::string RangeProtocol(std::string_view order, std::string_view range) {
  return std::string(R"({"name": "PID0805", "carrier": 38000, "timeUnit": 100,
    "symbols": ["1,-1", "1,-2"], "digitOrder": ")") +
         std::string(order) + R"(",
    "frames": [ { "name": "F", "parts": [
      { "name": "V", "digits": 8, "value": 165, "digitRange": ")" +
         std::string(range) + R"(" }, { "name": "End", "text": "100,-1000" } ] } ] })";
}

// The digits a wave sends, read back from its gaps (symbol 0 = -100, 1 = -200).
std::string SentDigits(std::span<const std::int32_t> wave) {
  std::string out;
  for (const std::int32_t d : wave) {
    if (d == -1000) out += '0';
    if (d == -2000) out += '1';
  }
  return out;
}

TEST(Synthesis, DigitRangeSelectsTheLeastSignificantDigits) {
  struct Case {
    std::string_view order, range, sent;
  };
  // 0xA5 = 1010 0101: digits 0-3 are the low nibble 0101.
  const Case cases[] = {
      {"msb-first", "0-3", "0101"}, {"lsb-first", "0-3", "1010"}, {"msb-first", "", "10100101"},
      {"msb-first", "6-12", "10"},  // clipped to the part's eight digits
      {"msb-first", "9-12", ""},    // outside the part: nothing
      {"msb-first", "2", "1"},
  };
  for (const Case& c : cases) {
    TMyClientGsList lib = LibraryFromJson({RangeProtocol(c.order, c.range)});
    TIRDecoding decoder;
    decoder.SetProtocol(&lib[0].tree);
    decoder.BuildWave();
    EXPECT_EQ(SentDigits(decoder.Durations()), c.sent) << c.order << " " << c.range;
  }
}

constexpr std::string_view kAlternation = R"({
  "name": "PID0806", "carrier": 38000, "timeUnit": 100,
  "symbols": ["1,-1", "1,-2", "", "1,-5"],
  "frames": [ { "name": "F", "parts": [
    { "name": "A", "digits": 2, "value": 3 },
    { "name": "B", "digits": 2, "value": 3 },
    { "name": "End", "text": "100,-1000" } ] } ] })";

TEST(Synthesis, OnesAlternateBetweenSymbolThreeAndOneAcrossTheFrame) {
  TMyClientGsList lib = LibraryFromJson({kAlternation});
  TIRDecoding decoder;
  decoder.SetProtocol(&lib[0].tree);
  decoder.BuildWave();
  std::vector<std::int32_t> gaps;
  for (const std::int32_t d : decoder.Durations()) {
    if (d < 0) gaps.push_back(d / 1000);
  }
  EXPECT_EQ(gaps, (std::vector<std::int32_t>{-5, -2, -5, -2, -10}));
}

constexpr std::string_view kInverse = R"({
  "name": "PID0807", "carrier": 38000, "timeUnit": 100, "symbols": ["1,-1", "1,-2"],
  "frames": [ { "name": "F", "parts": [
    { "name": "V", "digits": 8, "value": 26 },
    { "name": "NotV", "digits": 8, "inverseOf": "V" },
    { "name": "End", "text": "100,-1000" } ] } ] })";

TEST(Synthesis, InverseOfSendsTheComplement) {
  TMyClientGsList lib = LibraryFromJson({kInverse});
  TIRDecoding decoder;
  decoder.SetProtocol(&lib[0].tree);
  decoder.BuildWave();
  EXPECT_EQ(SentDigits(decoder.Durations()),
            "00011010"
            "11100101");  // 0x1A, 0xE5
}

constexpr std::string_view kLastDigit = R"({
  "name": "PID0808", "carrier": 38000, "timeUnit": 100, "symbols": ["1,-1", "1,-2"],
  "frames": [ { "name": "F", "lastZero": "1,-7", "lastOne": "1,-9", "parts": [
    { "name": "V", "digits": 3, "value": 5 } ] } ] })";

TEST(Synthesis, LastDigitOfTheFrameUsesLastZeroAndLastOne) {
  TMyClientGsList lib = LibraryFromJson({kLastDigit});
  TIRDecoding decoder;
  decoder.SetProtocol(&lib[0].tree);
  decoder.BuildWave();
  const std::vector<std::int32_t> want = {1000, -2000, 1000, -1000, 1000, -9000};
  EXPECT_EQ(std::vector<std::int32_t>(decoder.Durations().begin(), decoder.Durations().end()),
            want);
  lib[0].tree.FrameNode(0).Child(0).CodePart().value = 4;
  decoder.BuildWave();
  EXPECT_EQ(decoder.Durations().back(), -7000);
}

constexpr std::string_view kFormula = R"({
  "name": "PID0809", "carrier": 38000, "timeUnit": 100, "symbols": ["1,-1", "1,-2", "1,-3", "1,-4"],
  "frames": [ { "name": "F", "parts": [
    { "id": 10, "name": "A", "digits": 4, "value": 27, "param": true },
    { "id": 11, "name": "B", "digits": 2, "value": 5, "param": true },
    { "id": 12, "name": "Sum", "digits": 4, "formula": "10:+11:" },
    { "id": 13, "name": "Dig", "digits": 1, "formula": "10:1" },
    { "id": 14, "name": "Bad", "digits": 1, "formula": "99:+1" },
    { "id": 15, "name": "Err", "digits": 1, "formula": "10: MOD 0" } ] } ] })";

TEST(Synthesis, FormulasResolvePartReferences) {
  TMyClientGsList lib = LibraryFromJson({kFormula});
  TIRDecoding decoder;
  decoder.SetProtocol(&lib[0].tree);
  auto part = [&](int i) -> const protocol::TCodePartRec& {
    return lib[0].tree.FrameNode(0).Child(static_cast<std::size_t>(i)).CodePart();
  };
  EXPECT_EQ(decoder.EvalFormula(part(2)), 32);
  // 27 = "0123" in base 4 (the symbol count): digit 1 from the right is 2.
  EXPECT_EQ(decoder.EvalFormula(part(3)), 2);
  EXPECT_EQ(decoder.EvalFormula(part(4)), 0);  // no part 99
  EXPECT_EQ(decoder.EvalFormula(part(5)), 0);
  EXPECT_EQ(decoder.LastFormulaStatus(), protocol::EvalStatus::kDivisionByZero);

  decoder.BuildWave();  // writes the formula values into the tree
  EXPECT_EQ(part(2).value, 32);
  EXPECT_EQ(part(3).value, 2);
}

TEST(Synthesis, ParameterValuesGoToParameterPartsInOrder) {
  TMyClientGsList lib = LoadTestLibrary();
  auto& rc5 = Entry(lib, "PID0043");
  TIRDecoding decoder;
  decoder.SetProtocol(&rc5.tree);
  auto value = [&](int i) {
    return rc5.tree.FrameNode(0).Child(static_cast<std::size_t>(i)).CodePart().value;
  };
  const std::vector<std::int64_t> values = {1, 2, 3};
  decoder.SetParamValues(values, 2, false);  // T is a toggle: skipped
  EXPECT_EQ(value(1), 0);
  EXPECT_EQ(value(2), 1);
  EXPECT_EQ(value(3), 2);
  decoder.SetParamValues(values, 1, true);  // toggles included, only indexes 0..1
  EXPECT_EQ(value(1), 1);
  EXPECT_EQ(value(2), 2);
  EXPECT_EQ(value(3), 2);
}

TEST(Synthesis, RepeatedSynthesisReusesTheList) {
  TMyClientGsList lib = LoadTestLibrary();
  TIRDecoding decoder;
  const std::vector<std::int64_t> values = {0x12, 0x34, 0x56};
  const auto first = Synthesize(decoder, Entry(lib, "PID0001"), values, 1);
  decoder.BuildWave();
  EXPECT_EQ(std::vector<std::int32_t>(decoder.Durations().begin(), decoder.Durations().end()),
            first);
  decoder.ClearWave();
  EXPECT_EQ(decoder.DurationCount(), 0);
}

}  // namespace
}  // namespace rct::waveform::test
