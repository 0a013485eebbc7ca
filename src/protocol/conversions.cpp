/*
 * Converts between short texts, integers and digit strings, and changes numbers by way of their
 * digits. ParseIntText is the one integer parser: StrToInt32 and StrToInt64 give it their limits,
 * and lists and ranges reach it item by item through StrToIntList. On the digit side,
 * ExtractDigits and ReverseDigits write a value as digits, cut or turn the text, and read it back
 * with RadixToInt. No state is kept between calls, and digit sums run on unsigned 64-bit values,
 * where wrapping is defined.
 */
#include "protocol/conversions.h"

#include <algorithm>
#include <limits>

namespace rct::protocol {
namespace {

constexpr bool IsBlankChar(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

constexpr char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Position of `c` in the digit alphabet (any letter case), -1 outside it.
constexpr int DigitValue(char c) {
  c = UpperAscii(c);
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// The integer text rule with the target range [minValue, maxValue].
std::optional<std::int64_t> ParseIntText(std::string_view text, std::int64_t minValue,
                                         std::uint64_t maxMagnitude) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned base = 10;
  // The sign comes before the prefix, so "-$10" reads as -16. A prefix with no digit after it,
  // such as "x" or "0x", fails at the end-of-text test below.
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) return std::nullopt;
  // The negative limit is one larger than the positive one.
  const std::uint64_t limit =
      negative ? static_cast<std::uint64_t>(-(minValue + 1)) + 1 : maxMagnitude;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int d = DigitValue(text[i]);
    if (d < 0 || static_cast<unsigned>(d) >= base) return std::nullopt;
    // Tests before multiplying, so the magnitude never passes the limit or wraps. With limit
    // 2147483647, "2147483648" arrives here with magnitude 214748364 and d = 8; (2147483647 - 8) /
    // 10 is 214748363, which is smaller, so the text is rejected. A last digit of 7 gives
    // 214748364 and passes.
    if (magnitude > (limit - static_cast<unsigned>(d)) / base) return std::nullopt;
    magnitude = magnitude * base + static_cast<unsigned>(d);
  }
  if (negative) {
    // Subtracting 1 before the cast and again after the negation reaches INT64_MIN: a magnitude of
    // 2^63 does not fit in int64_t, but 2^63 - 1 does. Zero is split off because magnitude - 1
    // would wrap.
    return magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
  }
  return static_cast<std::int64_t>(magnitude);
}

// The fill tests come first, since the integer rule would take "x" as a hexadecimal prefix without
// digits and fail. They need an exact match, so " x" with a leading space does not convert.
std::optional<std::int32_t> ParseListItem(std::string_view item) {
  if (item == "x" || item == "X") return kMarkFill;
  if (item == "-x" || item == "-X") return kGapFill;
  return StrToInt32(item);
}

template <bool kTrim>
TStrArray Split(std::string_view text, char separator) {
  TStrArray pieces;
  if (kTrim) text = TrimBlanks(text);
  if (IsBlank(text)) return pieces;
  std::size_t start = 0;
  // At the cap the loop ends and the remaining text is dropped without notice. Below it, "a||"
  // gives "a" and "": the piece after the last separator is blank and is left out.
  while (pieces.size() < kMaxSplitPieces) {
    const std::size_t cut = text.find(separator, start);
    if (cut == std::string_view::npos) {
      const std::string_view last = text.substr(start);
      if (!IsBlank(last)) pieces.emplace_back(last);
      break;
    }
    pieces.emplace_back(text.substr(start, cut - start));
    start = cut + 1;
  }
  return pieces;
}

// Digits of a non-negative value, least significant first, into `out`.
void AppendDigitsLsbFirst(std::uint8_t radix, std::int32_t width, std::int64_t value,
                          std::string& out) {
  if (value < 0 || radix < 2 || radix > 36) return;
  auto rest = static_cast<std::uint64_t>(value);
  std::int32_t produced = 0;
  while (rest != 0 && (width <= 0 || produced < width)) {
    out.push_back(kDigitAlphabet[rest % radix]);
    rest /= radix;
    ++produced;
  }
}

std::int64_t RadixDigitsToInt(std::string_view msbFirst, std::uint8_t radix) {
  std::uint64_t value = 0;
  for (char c : msbFirst) {
    // Going through int64_t sign-extends digit -1 to 2^64 - 1, so adding it subtracts 1 in the
    // modular sum: "1?" in radix 16 gives 16 - 1 = 15.
    value = value * radix + static_cast<std::uint64_t>(static_cast<std::int64_t>(DigitValue(c)));
  }
  return static_cast<std::int64_t>(value);
}

// Significant binary digits of the 64-bit pattern, at least one.
int BitLength(std::uint64_t v) {
  int n = 1;
  while (n < 64 && (v >> n) != 0) ++n;
  return n;
}

// IntToBinStr(width, value) with every bit flipped and read back, as a
// 64-bit pattern. Digits beyond bit 63 carry weight 2^64 = 0.
std::uint64_t InvertedBinary(std::int32_t width, std::int64_t value) {
  const auto v = static_cast<std::uint64_t>(value);
  const int digits = width > 0 ? width : BitLength(v);
  // Only the written digits are flipped: value 5 without a width has three digits, mask 7 and
  // result 2; with width 8 the mask is 255 and the result 250. The full mask is a separate case
  // because a shift by 64 is undefined.
  const std::uint64_t mask = digits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << digits) - 1;
  return ~v & mask;
}

}  // namespace

bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsBlankChar);
}

std::string_view TrimBlanks(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlankChar(text[begin])) ++begin;
  while (end > begin && IsBlankChar(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::optional<std::int32_t> StrToInt32(std::string_view text) {
  const auto v = ParseIntText(text, std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max());
  if (!v) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

std::optional<std::int64_t> StrToInt64(std::string_view text) {
  return ParseIntText(text, std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max());
}

IndentSplit SkipIndent(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && (text[n] == ' ' || text[n] == '\t')) ++n;
  return {text.substr(n), static_cast<int>(n)};
}

bool StrToIntList(std::string_view text, char separator, UserStrArray& values) {
  values.clear();
  if (IsBlank(text)) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t cut = text.find(separator, start);
    const bool last = cut == std::string_view::npos;
    const std::string_view item = last ? text.substr(start) : text.substr(start, cut - start);
    if (IsBlank(item)) {
      // "1,2," succeeds with two values, while "1,,2" stops here with only the 1 stored.
      if (last) return true;  // a trailing separator
      return false;
    }
    if (values.size() == kMaxIntListValues) return false;
    const auto v = ParseListItem(item);
    if (!v) return false;
    values.push_back(*v);
    if (last) return true;
    start = cut + 1;
  }
}

std::optional<IntRange> StrToRange(std::string_view text) {
  UserStrArray values;
  // A successful parse holds at least one value, so front() and back() exist and are the same
  // element for a single integer. "7-3" gives 3..7, "5-" gives 5..5, and "-5" fails because its
  // first item is blank.
  if (!StrToIntList(text, '-', values) || values.size() > 2) return std::nullopt;
  const std::int32_t a = values.front();
  const std::int32_t b = values.back();
  return IntRange{std::min(a, b), std::max(a, b)};
}

int IntListCount(std::string_view text, UserStrArray& values) {
  if (IsBlank(text)) return 0;
  return StrToIntList(text, ',', values) ? static_cast<int>(values.size()) : 0;
}

TStrArray SplitStr(std::string_view text, char separator) {
  return Split<true>(text, separator);
}

TStrArray SplitStrRaw(std::string_view text, char separator) {
  return Split<false>(text, separator);
}

std::string StripParens(std::string_view text) {
  std::string s(text);
  std::replace_if(
      s.begin(), s.end(), [](char c) { return c == '(' || c == ')'; }, ' ');
  return std::string(TrimBlanks(s));
}

std::int32_t PidNumber(std::string_view text) {
  if (text.size() != 7) return -1;
  for (std::size_t i = 0; i < 3; ++i) {
    if (UpperAscii(text[i]) != "PID"[i]) return -1;
  }
  return StrToInt32(text.substr(3)).value_or(-1);
}

std::string IntToRadix(std::uint8_t radix, std::int32_t width, std::int64_t value) {
  std::string s;
  AppendDigitsLsbFirst(radix, width, value, s);
  if (s.empty()) s.push_back('0');
  // Padding comes before the reversal, so zeros appended here end up on the left: 5 in radix 2
  // with width 4 goes from "101" to "1010" and then "0101".
  if (width > 0 && s.size() < static_cast<std::size_t>(width)) {
    s.append(static_cast<std::size_t>(width) - s.size(), '0');
  }
  std::reverse(s.begin(), s.end());
  return s;
}

std::string IntToRadixRev(std::uint8_t radix, std::int32_t width, std::int64_t value) {
  std::string s;
  AppendDigitsLsbFirst(radix, width, value, s);
  if (s.empty()) s.push_back('0');
  if (width > 0 && s.size() < static_cast<std::size_t>(width)) {
    s.append(static_cast<std::size_t>(width) - s.size(), '0');
  }
  return s;
}

std::int64_t RadixToInt(std::string_view text, std::uint8_t radix) {
  // A text of exactly 256 characters has remainder 0 and gives 0; one of 258 uses its last two.
  return RadixDigitsToInt(text.substr(text.size() - text.size() % 256), radix);
}

std::int64_t RadixToIntRev(std::string_view text, std::uint8_t radix) {
  std::string reversed(text.substr(0, text.size() % 256));
  std::reverse(reversed.begin(), reversed.end());
  return RadixDigitsToInt(reversed, radix);
}

bool IsRadixStr(std::string_view text, std::uint8_t radix) {
  return std::all_of(text.begin(), text.end(), [radix](char c) {
    const int d = DigitValue(c);
    return d >= 0 && d < radix;
  });
}

std::string IntToBinStr(std::int32_t width, std::int64_t value) {
  const auto v = static_cast<std::uint64_t>(value);
  const int significant = BitLength(v);
  std::string s;
  if (width > 0) {
    s.reserve(static_cast<std::size_t>(width));
    for (std::int32_t i = width - 1; i >= 0; --i) {
      s.push_back(i < 64 && ((v >> i) & 1U) != 0 ? '1' : '0');
    }
  } else {
    for (int i = significant - 1; i >= 0; --i) s.push_back(((v >> i) & 1U) != 0 ? '1' : '0');
  }
  return s;
}

std::int64_t BinStrToInt(std::string_view text) {
  std::uint64_t value = 0;
  std::size_t k = 0;
  for (std::size_t i = text.size(); i-- > 0; ++k) {
    const char c = text[i];
    if (c < '0' || c > '9') break;
    // Digits left of bit 63 weigh a multiple of 2^64, which is 0 here, so they add nothing and the
    // undefined shift is avoided. "12" gives 2 + 1 * 2 = 4.
    if (k < 64) value += static_cast<std::uint64_t>(c - '0') << k;
  }
  return static_cast<std::int64_t>(value);
}

std::int32_t InvertBits(std::int64_t value, std::int32_t width, bool invert) {
  const auto v = invert ? InvertedBinary(width, value) : static_cast<std::uint64_t>(value);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

std::int64_t InvertBits64(std::int32_t width, bool invert, std::int64_t value) {
  return invert ? static_cast<std::int64_t>(InvertedBinary(width, value)) : value;
}

std::int64_t ExtractDigits(std::string_view rangeText, std::int32_t width, std::uint8_t radix,
                           std::int32_t& count, std::int64_t value) {
  const auto range = StrToRange(rangeText);
  // Passing this test means width is at least 1, so IntToRadix returns exactly `width` characters
  // and the index below cannot go negative. For value 210 in radix 2, width 8 and "4-7", the text
  // is "11010010", first is 0 and length is 4, so "1101" is read back as 13.
  if (!range || range->low < 0 || range->high > width - 1) return value;
  const std::string digits = IntToRadix(radix, width, value);
  // Digit i (from the least significant) sits at text index size - 1 - i.
  const std::size_t first = digits.size() - 1 - static_cast<std::size_t>(range->high);
  const auto length = static_cast<std::size_t>(range->high - range->low + 1);
  count = range->high - range->low + 1;
  return RadixToInt(std::string_view(digits).substr(first, length), radix);
}

std::int64_t ReverseDigits(std::int32_t width, std::uint8_t radix, bool keep, std::int64_t value) {
  if (keep) return value;
  // Writing the least significant digit first and reading it as the most significant is the
  // reversal: 1 in radix 2 with width 4 becomes "1000", which reads as 8.
  return RadixToInt(IntToRadixRev(radix, width, value), radix);
}

std::string_view TwoBitStr(int n) {
  static constexpr std::array<std::string_view, 4> kPairs = {"00", "01", "10", "11"};
  return kPairs[static_cast<unsigned>(n) & 3U];
}

bool IsMultipleOf(std::int64_t a, std::int64_t b) {
  if (b == 0) return false;
  if (b == -1) return true;  // avoids INT64_MIN % -1
  return a % b == 0;
}

bool BitIsSet(std::int64_t value, int n) {
  if (n < 0 || n > 63) return false;
  return ((static_cast<std::uint64_t>(value) >> n) & 1U) != 0;
}

// Worked case: -100, 500, 300, -200, 0, -50, 400, -900 gives 800, -250, 400. The leading gap is
// skipped, the zero does not split the gap run of -200 and -50, and the last gap is dropped.
void MergeDurations(std::span<const std::int32_t> list, std::size_t n, UserStrArray& out) {
  if (n == 0) return;
  n = std::min(n, list.size());
  std::size_t i = 0;
  while (i < n && list[i] <= 0) ++i;
  if (i == n) i = 0;

  // Built apart from `out`, because `list` may view the same vector and is still being read.
  UserStrArray merged;
  auto push = [&merged](std::int64_t total) {
    static constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    static constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    merged.push_back(static_cast<std::int32_t>(std::clamp(total, kMin, kMax)));
  };
  std::int64_t sum = n > 0 ? list[i] : 0;
  bool haveRun = n > 0;
  for (std::size_t j = i + 1; j < n; ++j) {
    const std::int32_t v = list[j];
    if (v == 0) continue;
    if ((v > 0) == (sum > 0)) {
      sum += v;
    } else {
      push(sum);
      sum = v;
    }
  }
  // A negative sum here is a final gap. A sum of 0 is stored, so a list of zeros gives one 0,
  // while an empty list with n above 0 has no run and leaves `out` empty.
  if (haveRun && sum >= 0) push(sum);
  out = std::move(merged);
}

}  // namespace rct::protocol
