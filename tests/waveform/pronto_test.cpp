// Pronto codes: raw codes to durations, the four predefined formats, and raw
// codes identified against the library.

#include "waveform/pronto.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "waveform_fixtures.h"

namespace rct::waveform::test {
namespace {

using protocol::TMyClientGsList;

std::string Protocol(std::string_view name, std::uint32_t carrier = 38000) {
  return std::string(R"({"name": ")") + std::string(name) + R"(", "carrier": )" +
         std::to_string(carrier) + R"(, "timeUnit": 560,
    "symbols": ["1,-1", "1,-3"], "digitOrder": "lsb-first",
    "frames": [ { "name": "F", "total": 108000, "repeated": true, "parts": [
      { "name": "Lead", "text": "9000,-4500" },
      { "name": "D", "digits": 8, "param": true },
      { "name": "F", "digits": 8, "param": true },
      { "name": "Stop", "text": "560,-x" } ] } ] })";
}

TEST(ProntoRaw, PeriodCarrierAndBursts) {
  ProntoDurations p = ProntoRawToDurations("0000 006D 0001 0000 0010 0020");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.carrier, 38029U);
  EXPECT_EQ(p.durations, (std::vector<std::int32_t>{4210}));  // the final gap dropped
  p = ProntoRawToDurations("  0100 006D 0001 0000 0010 0020 ");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.carrier, 0U);
  EXPECT_EQ(p.durations, (std::vector<std::int32_t>{4210}));
  // Once part, then the repeated part twice.
  p = ProntoRawToDurations("0000 006D 0001 0001 0010 0020 0008 0010");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.durations, (std::vector<std::int32_t>{4210, -8410, 2100, -4210, 2100}));
}

TEST(ProntoRaw, MalformedCodesFail) {
  for (const char* text : {
           "",                                // nothing
           "0000 006D 0002 0000 0010 0020",   // asks for more words than it has
           "0000 006D 0000 0000 0010 0020",   // no burst pairs
           "0000 006D 0001 0000 0010",        // fewer than six words
           "0000 006D 0001 0000 0010 00200",  // a word of five digits
           "0000 006D 0001 0000 0010  0020",  // an empty word
           "0000 006D 0001 0000 0010 00G0",   // not hexadecimal
           "0000 0000 0001 0000 0010 0020",   // a zero carrier period
           "5000 0073 0000 0001 0001 0001",   // not a raw code
       }) {
    EXPECT_FALSE(ProntoRawToDurations(text).ok) << text;
  }
}

TEST(ProntoKey, PredefinedFormatsFillTheirProtocols) {
  TMyClientGsList lib = LibraryFromJson(
      {Protocol("PID0045"), Protocol("PID0047"), Protocol("PID0176"), Protocol("PID0295")});
  SignalIdentifier identifier(lib);
  struct Case {
    const char* text;
    bool ok;
    std::int32_t index;
    std::array<std::int64_t, 8> values;
  };
  const Case cases[] = {
      {"900A 0000 0000 0000 1234 ABCD", true, 3, {0x12, 0x34, 0xAB, 0xCD}},
      {"900A 006C 0000 0001 0CF3 38C7", true, 3, {12, 243, 56, 199}},
      {"5000 0073 0000 0001 0001 0001", true, 0, {2, 1, 1}},
      {"5001 0073 0000 0002 0001 0002 0003 0000", true, 1, {2, 1, 2, 3}},
      {"6000 0073 0000 0001 0001 0003", true, 2, {1, 0, 1, 3}},
      {"5000 0073 0000 0001 0001", false, -1, {}},
      {"5000 0073 0000 0001 0001 0001 0001", false, -1, {}},
      {"900A 0000 0000 0000 12 ABCD", true, 3, {0, 0x12, 0xAB, 0xCD}},  // short words padded
      {"7000 0000 0000 0000 1234 ABCD", false, -1, {}},
      {"X000 0000 0000 0000 1234 ABCD", false, -1, {}},
  };
  for (const Case& c : cases) {
    const ProntoKey key = ProntoToKey(c.text, identifier);
    EXPECT_EQ(key.ok, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(key.protocolIndex, c.index) << c.text;
      EXPECT_EQ(key.values, c.values) << c.text;
    }
  }
  // Without "PID0045" in the library, an RC5 code has nowhere to go.
  TMyClientGsList other = LibraryFromJson({Protocol("PID0295")});
  SignalIdentifier otherIdentifier(other);
  EXPECT_FALSE(ProntoToKey("5000 0073 0000 0001 0001 0001", otherIdentifier).ok);
}

TEST(ProntoKey, RawCodeIsIdentifiedWithToggleLeftOut) {
  TMyClientGsList lib = LoadTestLibrary();
  TMyClientGsList own = LoadTestLibrary();
  TIRDecoding synth;
  auto& rc5 = Entry(own, "PID0043");
  const std::vector<std::int64_t> values = {1, 5, 33};  // T, D, F
  synth.SetProtocol(&rc5.tree);
  synth.SetRepetitionCount(1);
  synth.SetParamValues(values, 2, true);
  synth.BuildWave();
  const std::string text = DurationsToPronto({}, synth.Durations(), 36000);

  SignalIdentifier identifier(lib);
  const ProntoKey key = ProntoToKey(text, identifier);
  ASSERT_TRUE(key.ok) << text;
  EXPECT_EQ(key.protocolIndex, protocol::FindProtocol(lib, "PID0043"));
  EXPECT_EQ(key.values, (std::array<std::int64_t, 8>{5, 33}));

  // A raw code nobody decodes: success, no protocol.
  const ProntoKey unknown = ProntoToKey("0000 006D 0001 0000 0010 0020", identifier);
  EXPECT_TRUE(unknown.ok);
  EXPECT_EQ(unknown.protocolIndex, -1);
}

TEST(ProntoKey, SeveralCandidatesPreferPid0045WhenTheFirstFailsTheRetest) {
  // Three protocols decode the signal at the loose tolerances; its gaps are
  // 20 % long, too much for the re-test.
  TMyClientGsList lib =
      LibraryFromJson({Protocol("PID0701"), Protocol("PID0702"), Protocol("PID0045")});
  TMyClientGsList own = LibraryFromJson({Protocol("PID0701")});
  TIRDecoding synth;
  const std::vector<std::int64_t> values = {0x31, 0x7E};
  std::vector<std::int32_t> signal = Synthesize(synth, own[0], values, 1);
  for (std::int32_t& d : signal) {
    if (d < 0) d = d * 6 / 5;
  }
  SignalIdentifier identifier(lib);
  const ProntoKey key = ProntoToKey(DurationsToPronto(signal, {}, 38000), identifier);
  ASSERT_TRUE(key.ok);
  EXPECT_EQ(key.protocolIndex, 2);
  EXPECT_EQ(key.values, (std::array<std::int64_t, 8>{0x31, 0x7E}));

  // Exact timing: the first candidate passes the re-test and is taken.
  const std::vector<std::int32_t> exact = Synthesize(synth, own[0], values, 1);
  EXPECT_EQ(ProntoToKey(DurationsToPronto(exact, {}, 38000), identifier).protocolIndex, 0);
}

TEST(ProntoWriter, WritesWhatTheReaderReadsBack) {
  const std::vector<std::int32_t> once = {90000, -45000, 5600, -16900, 5600};
  const std::vector<std::int32_t> repeat = {90000, -22500, 5600, -961900};
  const std::string text = DurationsToPronto(once, repeat, 38000);
  const ProntoDurations back = ProntoRawToDurations(text);
  ASSERT_TRUE(back.ok);
  EXPECT_NEAR(back.carrier, 38000, 50);
  std::vector<std::int32_t> want = once;
  want.push_back(-1000000);  // the once part's final gap
  for (int i = 0; i < 2; ++i) want.insert(want.end(), repeat.begin(), repeat.end());
  want.pop_back();
  ASSERT_EQ(back.durations.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(back.durations[i], want[i], 140) << i;  // half a carrier period
  }
  EXPECT_EQ(DurationsToPronto({}, {}, 38000), "");
}

}  // namespace
}  // namespace rct::waveform::test
