// Random text and numbers through the conversion helpers: nothing may read
// out of bounds, and the round trips and documented invariants must hold.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "protocol/conversions.h"

namespace {

using namespace rct::protocol;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Changes ASCII letters only, whatever the locale, to match the case in which IntToRadix writes
// its digits.
std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Three selector bytes and an eight-byte value come first; the text after them may be empty.
  if (size < 11) return 0;
  // Gives 2 to 36: a byte of 34 makes radix 36, and 35 wraps round to 2.
  const auto radix = static_cast<std::uint8_t>(2 + data[0] % 35);
  // 0 to 71, so widths beyond the 64 binary digits of the value are tried too.
  const std::int32_t width = data[1] % 72;
  static constexpr char kSeparators[] = {',', '-', '|', ' '};
  const char separator = kSeparators[data[2] % 4];
  std::int64_t value = 0;
  std::memcpy(&value, data + 3, sizeof value);
  const std::string_view text(reinterpret_cast<const char*>(data + 11), size - 11);

  UserStrArray values;
  if (StrToIntList(text, separator, values)) Check(!values.empty());
  // The limit must hold even when the parse fails, so it stands outside the condition.
  Check(values.size() <= kMaxIntListValues);
  if (const auto range = StrToRange(text)) Check(range->low <= range->high);
  UserStrArray counted;
  const int count = IntListCount(text, counted);
  Check(count == 0 || static_cast<std::size_t>(count) == counted.size());

  for (const TStrArray& pieces : {SplitStr(text, separator), SplitStrRaw(text, separator)}) {
    Check(pieces.size() <= kMaxSplitPieces);
    for (const std::string& piece : pieces) Check(piece.find(separator) == std::string::npos);
  }
  const std::string stripped = StripParens(text);
  Check(stripped.find_first_of("()") == std::string::npos);
  (void)PidNumber(text);
  (void)SkipIndent(text);
  (void)StrToInt64(text);

  // Digit strings read back to the number they were written from.
  const std::int64_t parsed = RadixToInt(text, radix);
  (void)RadixToIntRev(text, radix);
  // Twelve digits is the longest text that fits at every radix: 36^12 is about 4.7e18, under the
  // int64 limit of about 9.2e18, while 36^13 is over it. Passing the text's length as the width
  // keeps leading zeros.
  if (IsRadixStr(text, radix) && !text.empty() && text.size() <= 12) {
    Check(IntToRadix(radix, static_cast<std::int32_t>(text.size()), parsed) == Upper(text));
  }
  const std::string digits = IntToRadix(radix, width, value);
  if (width > 0) Check(digits.size() == static_cast<std::size_t>(width));
  std::string reversed = IntToRadixRev(radix, width, value);
  std::reverse(reversed.begin(), reversed.end());
  Check(reversed == digits);
  if (value >= 0) Check(RadixToInt(IntToRadix(radix, 0, value), radix) == value);
  Check(BinStrToInt(IntToBinStr(0, value)) == value);
  Check(InvertBits64(64, true, InvertBits64(64, true, value)) == value);
  (void)InvertBits(value, width, true);
  (void)BinStrToInt(text);

  // The -1 is a marker: if it is still there after the call, the fallback value must have come
  // back unchanged.
  std::int32_t digitCount = -1;
  const std::int64_t extracted = ExtractDigits(text, width, radix, digitCount, value);
  if (digitCount == -1) Check(extracted == value);
  if (value >= 0 && width > 0 && width <= 12) {
    // The value may need more digits than the width holds, so it is first cut to one that fits;
    // only then can two reversals restore it.
    const std::int64_t fitted = RadixToInt(IntToRadix(radix, width, value), radix);
    Check(ReverseDigits(width, radix, false, ReverseDigits(width, radix, false, fitted)) == fitted);
  }
  (void)IsMultipleOf(value, static_cast<std::int64_t>(data[1]) - 128);
  (void)BitIsSet(value, data[1] - 4);
  (void)TwoBitStr(data[0]);

  // Merged durations alternate in sign and never end on a gap.
  UserStrArray durations;
  // One to three leftover bytes are dropped, and memcpy avoids an unaligned read.
  for (std::size_t i = 0; i + 4 <= text.size(); i += 4) {
    std::int32_t d = 0;
    std::memcpy(&d, text.data() + i, 4);
    durations.push_back(d);
  }
  UserStrArray merged;
  MergeDurations(durations, durations.size(), merged);
  // Zero counts as not positive here, so it may only stand next to positive durations.
  for (std::size_t i = 1; i < merged.size(); ++i) Check((merged[i] > 0) != (merged[i - 1] > 0));
  if (!merged.empty()) Check(merged.back() >= 0);
  return 0;
}
