/*
 * Checks, mostly through tables of inputs and expected results, how text becomes numbers and
 * lists, how numbers become digits in a radix and back, and how runs of durations are merged. Bad
 * input shows in what a function returns or leaves behind, such as an empty optional, false with
 * the values read so far, -1, or the value unchanged, and the tables fix which. Output arguments
 * often start at a marker such as 99, 77 or -1, so that clearing, overwriting and leaving alone
 * can be told apart. The tests share no state and can run in any order.
 */
#include "protocol/conversions.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace rct::protocol {
namespace {

TEST(IntegerText, FollowsTheIntegerTextRule) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> expected;
  };
  // The parts come in a fixed order: spaces, sign, hex prefix, digits. So "-$10" is -16, while
  // "00x10" fails because its prefix is not at the start. "$80000000" is 2^31 and is refused
  // rather than wrapped to a negative number.
  const Case cases[] = {
      {"12", 12},
      {"  -7", -7},
      {"+5", 5},
      {"$1F", 31},
      {"x1f", 31},
      {"X10", 16},
      {"0x10", 16},
      {"0X10", 16},
      {"-$10", -16},
      {" $ff", 255},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", std::nullopt},
      {"$80000000", std::nullopt},
      {"12 ", std::nullopt},  // nothing may follow
      {"", std::nullopt},
      {"-", std::nullopt},
      {"0x", std::nullopt},
      {"1a", std::nullopt},
      {"x", std::nullopt},  // fill values belong to lists only
      {"00x10", std::nullopt},
      {"\t1", std::nullopt},  // only spaces may lead
  };
  for (const Case& c : cases) EXPECT_EQ(StrToInt32(c.text), c.expected) << c.text;
  // The magnitude 2^63 fits only together with the minus sign, so the range cannot be judged from
  // the digits alone. The next line has the same magnitude without the sign and fails.
  EXPECT_EQ(StrToInt64("-$8000000000000000"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(StrToInt64("9223372036854775808"), std::nullopt);
}

TEST(StrToIntList, EdgeRules) {
  struct Case {
    const char* text;
    char separator;
    bool ok;
    UserStrArray values;
  };
  // A failure keeps the values read before the bad piece: "1,a,3" leaves {1}, and "1 ,2" leaves
  // nothing because its first piece is already bad. One separator at the end is allowed, even with
  // blanks after it, but an empty piece at the start or in the middle is not.
  const Case cases[] = {
      {"10,-x,5", ',', true, {10, kGapFill, 5}},
      {"x,X,-X", ',', true, {kMarkFill, kMarkFill, kGapFill}},
      {"1,2,", ',', true, {1, 2}},
      {"1,2,  ", ',', true, {1, 2}},
      {"1, 2", ',', true, {1, 2}},  // leading spaces are part of the integer text
      {"1 ,2", ',', false, {}},     // trailing ones are not
      {"1,,2", ',', false, {1}},
      {"1,a,3", ',', false, {1}},
      {"", ',', false, {}},
      {" \t ", ',', false, {}},
      {",1", ',', false, {}},
      {"5", ',', true, {5}},
      {"-5", ',', true, {-5}},
      {"-5", '-', false, {}},  // with "-" as separator there are no negatives
      {"900|-450", '|', true, {900, -450}},
  };
  for (const Case& c : cases) {
    // The old 99 must be gone in each case, including those that fail.
    UserStrArray values = {99};
    EXPECT_EQ(StrToIntList(c.text, c.separator, values), c.ok) << c.text;
    EXPECT_EQ(values, c.values) << c.text;
  }
}

TEST(StrToIntList, AcceptsAtMost10240Values) {
  std::string text;
  // Leaves a separator at the end, so the list is exactly full and still valid. The "2" added
  // later becomes one value too many: the call fails but the full list stays.
  for (std::size_t i = 0; i < kMaxIntListValues; ++i) text += "1,";
  UserStrArray values;
  EXPECT_TRUE(StrToIntList(text, ',', values));
  EXPECT_EQ(values.size(), kMaxIntListValues);
  text += "2";
  EXPECT_FALSE(StrToIntList(text, ',', values));
  EXPECT_EQ(values.size(), kMaxIntListValues);
}

TEST(StrToRange, OrdersOneOrTwoValues) {
  struct Case {
    const char* text;
    std::optional<IntRange> expected;
  };
  // The dash is the separator here, so "-5" is an empty piece followed by 5 and fails, while "5-"
  // merely ends in a separator and reads as 5. Bounds are put in order, so "7-3" gives 3 to 7.
  const Case cases[] = {
      {"7-3", IntRange{3, 7}}, {"5", IntRange{5, 5}},   {"0-0", IntRange{0, 0}},
      {"5-", IntRange{5, 5}},  {"1-2-3", std::nullopt}, {"-5", std::nullopt},
      {"", std::nullopt},      {"a-1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToRange(c.text), c.expected) << c.text;
}

TEST(IntListCount, BlankLeavesListAloneFailureCountsZero) {
  UserStrArray values = {42};
  EXPECT_EQ(IntListCount("  ", values), 0);
  EXPECT_EQ(values, UserStrArray{42});
  EXPECT_EQ(IntListCount("1,2,3", values), 3);
  EXPECT_EQ(values, (UserStrArray{1, 2, 3}));
  // A result of 0 does not mean an empty list: the failed parse leaves the 1 it had read, and the
  // blank text above left the old 42.
  EXPECT_EQ(IntListCount("1,,2", values), 0);
  EXPECT_EQ(values, UserStrArray{1});
}

TEST(SplitStr, PiecesAndTrailingSeparator) {
  struct Case {
    const char* text;
    TStrArray trimmed;
    TStrArray raw;
  };
  // Trimming applies to the whole text and not to each piece, so "  a | b  " gives "a " and " b"
  // with their inner blanks. A blank last piece is dropped by both functions, while empty pieces
  // elsewhere are kept.
  const Case cases[] = {
      {"a||b", {"a", "", "b"}, {"a", "", "b"}},
      {"a|b|  ", {"a", "b"}, {"a", "b"}},
      {"  a | b  ", {"a ", " b"}, {"  a ", " b  "}},
      {"|a", {"", "a"}, {"", "a"}},
      {"   ", {}, {}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitStr(c.text, '|'), c.trimmed) << c.text;
    EXPECT_EQ(SplitStrRaw(c.text, '|'), c.raw) << c.text;
  }
  std::string many;
  // Makes more pieces than the limit. The last one kept is an ordinary "p", so the rest of the
  // text is dropped and not attached to it.
  for (int i = 0; i < 1100; ++i) many += "p ";
  const TStrArray pieces = SplitStr(many, ' ');
  EXPECT_EQ(pieces.size(), kMaxSplitPieces);
  EXPECT_EQ(pieces.back(), "p");
}

TEST(TextHelpers, SkipIndentStripParensPidNumber) {
  // Tab, space and tab count as three characters, not as columns. The tab after the name stays.
  const IndentSplit indent = SkipIndent("\t \tName\t");
  EXPECT_EQ(indent.count, 3);
  EXPECT_EQ(indent.rest, "Name\t");
  EXPECT_EQ(SkipIndent("x").count, 0);

  EXPECT_EQ(StripParens(" ((12) "), "12");
  // The two inner parentheses leave two blanks, while those at the ends leave none.
  EXPECT_EQ(StripParens("(a)(b)"), "a  b");
  EXPECT_EQ(StripParens("()"), "");

  struct Case {
    const char* text;
    std::int32_t expected;
  };
  // Exactly four characters must follow the prefix, and they are read as integer text, so "$0FF"
  // gives 255. "PID45" is too short and "PID00450" too long.
  const Case pids[] = {{"PID0045", 45}, {"pid1234", 1234}, {"PiD$0FF", 255}, {"PID45", -1},
                       {"PIDABCD", -1}, {"XID0045", -1},   {"PID00450", -1}};
  for (const Case& c : pids) EXPECT_EQ(PidNumber(c.text), c.expected) << c.text;
}

TEST(Radix, IntToRadixForms) {
  struct Case {
    std::uint8_t radix;
    std::int32_t width;
    std::int64_t value;
    const char* forward;
    const char* reversed;
  };
  // A width pads with zeros or cuts to the low digits, and width 0 gives as many digits as needed,
  // at least one. 27 in radix 4 is 1*16 + 2*4 + 3, hence "123". Negative values and a radix
  // outside 2 to 36 give only zeros.
  const Case cases[] = {
      {16, 4, 255, "00FF", "FF00"},
      {2, 3, 13, "101", "101"},  // the low three digits of 1101
      {10, 0, 0, "0", "0"},
      {16, 2, -5, "00", "00"},
      {16, 0, -5, "0", "0"},
      {36, 0, 35, "Z", "Z"},
      {4, 0, 27, "123", "321"},
      {16, 0, std::numeric_limits<std::int64_t>::max(), "7FFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFF7"},
      {1, 3, 5, "000", "000"},  // no radix below 2
      {37, 0, 5, "0", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IntToRadix(c.radix, c.width, c.value), c.forward) << c.value;
    EXPECT_EQ(IntToRadixRev(c.radix, c.width, c.value), c.reversed) << c.value;
  }
}

TEST(Radix, RadixToIntForms) {
  struct Case {
    const char* text;
    std::uint8_t radix;
    std::int64_t forward;
    std::int64_t reversed;
  };
  // The reversed column reads the text from its end: "0101" becomes 1010, which is 10. Digits are
  // not checked against the radix, so "1-" is 16 - 1 = 15 forward.
  const Case cases[] = {
      {"ff", 16, 255, 255},
      {"FF00", 16, 0xFF00, 255},
      {"1G", 16, 32, 16 * 16 + 1},  // G is digit 16, not rejected
      {"1-", 16, 15, -16 + 1},      // "-" counts as -1
      {"", 10, 0, 0},
      {"0101", 2, 5, 10},
      {"7FFFFFFFFFFFFFFF", 16, std::numeric_limits<std::int64_t>::max(), -9},  // 2^64 - 9
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RadixToInt(c.text, c.radix), c.forward) << c.text;
    EXPECT_EQ(RadixToIntRev(c.text, c.radix), c.reversed) << c.text;
  }
}

TEST(Radix, OnlyTheLastLengthMod256CharactersCount) {
  EXPECT_EQ(RadixToInt(std::string(254, '0') + "1", 10), 1);        // 255: all used
  EXPECT_EQ(RadixToInt(std::string(256, '1'), 2), 0);               // 256 mod 256 = 0
  EXPECT_EQ(RadixToInt(std::string(255, '9') + "12", 10), 2);       // 257: the last one
  EXPECT_EQ(RadixToInt("7" + std::string(256, '0') + "3", 10), 3);  // 258: "03"
  // The text is turned round before it is cut. Its 258 characters then end in "03", which gives 3;
  // cutting first would leave "07" and give 70.
  EXPECT_EQ(RadixToIntRev("3" + std::string(256, '0') + "7", 10), 3);
}

TEST(Radix, IsRadixStr) {
  // An empty text passes, so callers that need a digit must check for that themselves.
  EXPECT_TRUE(IsRadixStr("", 2));
  EXPECT_TRUE(IsRadixStr("09afAF", 16));
  EXPECT_FALSE(IsRadixStr("0G", 16));
  EXPECT_FALSE(IsRadixStr("1 2", 16));
  EXPECT_FALSE(IsRadixStr("2", 2));
  EXPECT_TRUE(IsRadixStr("zZ", 36));
  EXPECT_TRUE(IsRadixStr("zZ", 200));  // only 36 characters to choose from
}

TEST(Binary, IntToBinStrAndBinStrToInt) {
  EXPECT_EQ(IntToBinStr(8, 5), "00000101");
  EXPECT_EQ(IntToBinStr(3, 13), "101");
  EXPECT_EQ(IntToBinStr(0, 13), "1101");
  EXPECT_EQ(IntToBinStr(0, 0), "0");
  // Negative values show their 64-bit pattern here, unlike IntToRadix, which gives zeros. A width
  // beyond 64 pads with zeros and does not repeat the sign.
  EXPECT_EQ(IntToBinStr(0, -1), std::string(64, '1'));
  EXPECT_EQ(IntToBinStr(66, -1), "00" + std::string(64, '1'));

  EXPECT_EQ(BinStrToInt("1a01"), 1);  // the letter ends it; right of it: "01"
  EXPECT_EQ(BinStrToInt("101"), 5);
  // 2*2 + 1 = 5.
  EXPECT_EQ(BinStrToInt("21"), 5);  // any decimal digit, weighted by position
  EXPECT_EQ(BinStrToInt(""), 0);
  EXPECT_EQ(BinStrToInt("1" + std::string(64, '0')), 0);  // 2^64 wraps away
}

TEST(Binary, InvertBits) {
  struct Case {
    std::int64_t value;
    std::int32_t width;
    bool invert;
    std::int32_t expected;
  };
  // 5 in four bits is 0101 and turns into 1010, which is 10. Bits above the width are dropped even
  // if set: 0x1FF at width 8 is eight ones and inverts to 0.
  const Case cases[] = {
      {5, 4, true, 10},      {5, 4, false, 5},
      {0x1A, 8, true, 0xE5}, {5, 0, true, 2},      // no width: the significant digits "101"
      {0, 0, true, 1},       {0x1FF, 8, true, 0},  // only the low width bits remain
      {0, 40, true, -1},                           // low 32 bits of forty ones
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InvertBits(c.value, c.width, c.invert), c.expected) << c.value << "/" << c.width;
  }
  // Takes width, flag and value, while InvertBits takes value, width and flag; mixing them up
  // would still compile. Forty ones remain whole here, where InvertBits returned -1.
  EXPECT_EQ(InvertBits64(40, true, 0), (std::int64_t{1} << 40) - 1);
  EXPECT_EQ(InvertBits64(64, true, 0), -1);
  EXPECT_EQ(InvertBits64(64, false, 7), 7);
  EXPECT_EQ(InvertBits64(70, true, -1), 0);
}

TEST(Digits, ExtractDigits) {
  struct Case {
    const char* range;
    std::int32_t width;
    std::uint8_t radix;
    std::int64_t value;
    std::int64_t expected;
    std::int32_t count;  // -1: left unchanged
  };
  // Positions count from the right, starting at 0: 0xA5 is 10100101, so "0-3" is 0101 and "4-7" is
  // 1010. The order of the bounds does not matter. A range that is empty or reaches past the width
  // returns the value unchanged and does not touch the count.
  const Case cases[] = {
      {"0-3", 8, 2, 0xA5, 5, 4},     {"3-0", 8, 2, 0xA5, 5, 4},       {"4-7", 8, 2, 0xA5, 0xA, 4},
      {"2", 8, 2, 0xA5, 1, 1},       {"1-2", 4, 16, 0x1234, 0x23, 2}, {"8-9", 8, 2, 0xA5, 0xA5, -1},
      {"0-8", 8, 2, 0xA5, 0xA5, -1}, {"", 8, 2, 0xA5, 0xA5, -1},      {"0", 0, 2, 7, 7, -1},
  };
  for (const Case& c : cases) {
    std::int32_t count = -1;
    EXPECT_EQ(ExtractDigits(c.range, c.width, c.radix, count, c.value), c.expected) << c.range;
    EXPECT_EQ(count, c.count) << c.range;
  }
}

TEST(Digits, ReverseDigitsAndSmallHelpers) {
  EXPECT_EQ(ReverseDigits(4, 2, false, 0b0011), 0b1100);
  EXPECT_EQ(ReverseDigits(2, 16, false, 0x1A), 0xA1);
  EXPECT_EQ(ReverseDigits(3, 4, false, 0b000110), 0b100100);  // digits 012 -> 210
  // With the flag set the value comes back as it is; reversing 0011 would have given 12.
  EXPECT_EQ(ReverseDigits(4, 2, true, 3), 3);

  EXPECT_EQ(TwoBitStr(0), "00");
  EXPECT_EQ(TwoBitStr(2), "10");
  EXPECT_EQ(TwoBitStr(3), "11");
  // Only the low two bits count: 6 is 110.
  EXPECT_EQ(TwoBitStr(6), "10");

  EXPECT_TRUE(IsMultipleOf(12, 4));
  EXPECT_FALSE(IsMultipleOf(13, 4));
  EXPECT_TRUE(IsMultipleOf(-12, 4));
  EXPECT_FALSE(IsMultipleOf(5, 0));
  // The remainder of this pair overflows in C++ and is undefined, so it needs its own path, as
  // does the divisor 0 above.
  EXPECT_TRUE(IsMultipleOf(std::numeric_limits<std::int64_t>::min(), -1));

  EXPECT_TRUE(BitIsSet(5, 0));
  EXPECT_FALSE(BitIsSet(5, 1));
  EXPECT_TRUE(BitIsSet(-1, 63));
  // Positions outside 0 to 63 answer false. Shifting a 64-bit value by them would be undefined.
  EXPECT_FALSE(BitIsSet(-1, 64));
  EXPECT_FALSE(BitIsSet(-1, -1));
}

TEST(MergeDurations, MergesRunsAndDropsTheFinalGap) {
  struct Case {
    UserStrArray list;
    std::size_t n;
    UserStrArray expected;
  };
  // In the first case the leading -5 is dropped, 3 + 4 + 0 makes 7, -2 and -1 make -3, 6 stays,
  // and the final -9 is dropped. Sums stop at the 32-bit limit: 4000000000 becomes 2147483647.
  const Case cases[] = {
      {{-5, 3, 4, 0, -2, -1, 6, -9}, 8, {7, -3, 6}},
      {{-5, 3, 4, 0, -2, -1, 6, -9}, 5, {7}},  // only the first n count
      {{3, -1, 2, 0}, 4, {3, -1, 2}},          // a final 0 is skipped, the mark stays
      {{-5, -3}, 2, {}},                       // no mark: one gap run, dropped
      {{0}, 1, {0}},                           // no mark: a final 0 stays
      {{0, -4}, 2, {}},
      {{1, 2}, 10, {3}},  // n beyond the list is clipped
      {{2000000000, 2000000000, -1}, 3, {std::numeric_limits<std::int32_t>::max()}},
  };
  for (const Case& c : cases) {
    UserStrArray out = {77};
    MergeDurations(c.list, c.n, out);
    EXPECT_EQ(out, c.expected);
  }
  UserStrArray untouched = {77};
  // With n = 0 the output is left alone, whereas a list of gaps alone empties it.
  MergeDurations(UserStrArray{1, 2}, 0, untouched);
  EXPECT_EQ(untouched, UserStrArray{77});

  // Input and output are the same array, so the output must not be cleared before the input has
  // been read.
  UserStrArray inPlace = {5, 5, -1, -1, 7};
  MergeDurations(inPlace, inPlace.size(), inPlace);
  EXPECT_EQ(inPlace, (UserStrArray{10, -2, 7}));
}

}  // namespace
}  // namespace rct::protocol
