// Text and number conversions shared by the protocol and waveform engines.
//
// Protocol records keep durations, symbol definitions, digit ranges and
// formulas as short texts; synthesis, decoding and compilation move values
// between numbers and digit strings in radixes 2 to 36. Every function here is
// stateless and its edge behaviour is part of the contract: callers depend on
// fill values, trailing separators, over-radix digits and the length limits
// exactly as documented.
//
// Durations are signed: marks (carrier on) positive, gaps negative.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rct::protocol {

// Dynamic arrays shared across the engine.
using UserStrArray = std::vector<std::int32_t>;                // durations, parsed integer lists
using TStrArray = std::vector<std::string>;                    // split texts
using TSSByteArray = std::vector<std::uint8_t>;                // compiled program and key bytes
using TInt64Arr = std::vector<std::int64_t>;                   // parameter values
using TIRWORDArry = std::vector<std::uint16_t>;                // 16-bit words
using TTwoByteArr = std::vector<std::array<std::uint8_t, 2>>;  // byte pairs

// Fill values inside duration lists: "x"/"X" and "-x"/"-X". The synthesiser
// replaces them by the rest of the frame's total (a mark or a gap).
inline constexpr std::int32_t kMarkFill = 16777215;
inline constexpr std::int32_t kGapFill = -16777215;

inline constexpr std::size_t kMaxIntListValues = 10240;  // StrToIntList
inline constexpr std::size_t kMaxSplitPieces = 1024;     // SplitStr, SplitStrRaw
// RadixToInt uses at most the last (length mod 256) characters of its text.
inline constexpr std::size_t kMaxRadixTextLength = 255;

// Digit value of a character is its position here; radixes run from 2 to 36.
inline constexpr std::string_view kDigitAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// ---------------------------------------------------------------------------
// Single integers and blanks

// True when every character has code 32 or below (an empty text is blank).
bool IsBlank(std::string_view text);
// The text without characters of code 32 and below at both ends.
std::string_view TrimBlanks(std::string_view text);

// Integer text: optional leading spaces, an optional "+" or "-", then decimal
// digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X"; nothing may
// follow. Any other character, no digits, or a value outside the target range
// gives nullopt. Fill values are NOT recognised here (see StrToIntList).
std::optional<std::int32_t> StrToInt32(std::string_view text);
std::optional<std::int64_t> StrToInt64(std::string_view text);

// ---------------------------------------------------------------------------
// Text splitting and parsing

struct IndentSplit {
  std::string_view rest;  // the text after the indentation
  int count = 0;          // number of leading tab and space characters
};
IndentSplit SkipIndent(std::string_view text);

// A separator-separated list of integers. `values` is cleared first and then
// holds every value converted, also on failure (the values before the bad
// item). Returns false for a blank text, a blank item before the last one, an
// item that does not convert, or more than kMaxIntListValues values (the first
// kMaxIntListValues are kept). Items are not trimmed: leading spaces are
// allowed, trailing ones are not. A blank last item (trailing separator) is
// ignored. Items exactly "x"/"X" read as kMarkFill, "-x"/"-X" as kGapFill.
bool StrToIntList(std::string_view text, char separator, UserStrArray& values);

// Two integers joined by "-", or one integer; the pair is ordered. Negative
// numbers cannot be written. nullopt on a failed parse or more than two values.
struct IntRange {
  std::int32_t low = 0;
  std::int32_t high = 0;
  bool operator==(const IntRange&) const = default;
};
std::optional<IntRange> StrToRange(std::string_view text);

// A comma list: the number of values parsed, 0 on failure. A blank text
// returns 0 and leaves `values` untouched; otherwise `values` receives what
// StrToIntList parsed, also on failure.
int IntListCount(std::string_view text, UserStrArray& values);

// SplitStr trims the text (codes <= 32 at both ends) and cuts it at every
// separator. Pieces are stored untrimmed, empty ones included, except that the
// piece after the last separator is stored only when it is not blank. At most
// kMaxSplitPieces pieces; a blank text gives no pieces. SplitStrRaw does the
// same without trimming the text first.
TStrArray SplitStr(std::string_view text, char separator);
TStrArray SplitStrRaw(std::string_view text, char separator);

// Every "(" and ")" replaced by a space, then blanks trimmed at both ends.
std::string StripParens(std::string_view text);

// "PIDnnnn" (exactly 7 characters, "pid" in any letter case) -> the integer
// value of the last four characters; -1 for any other text or when they do not
// convert.
std::int32_t PidNumber(std::string_view text);

// ---------------------------------------------------------------------------
// Digit strings

// `value` in `radix` (2..36), most significant digit first, upper case.
// Negative values produce no digits. When width > 0 only the low `width`
// digits are kept and the text is padded with "0" on the left to `width`; an
// empty result is "0". A radix outside 2..36 produces no digits (all zeros).
// `width` is trusted: callers bound it.
std::string IntToRadix(std::uint8_t radix, std::int32_t width, std::int64_t value);
// The same digits least significant first, padded with "0" on the right.
std::string IntToRadixRev(std::uint8_t radix, std::int32_t width, std::int64_t value);

// Sum of digit(c_k) * radix^k, c_0 the last character. Letters in any case;
// a character outside the alphabet counts as digit -1 and digits not smaller
// than the radix are not rejected. Only the last (length mod 256) characters
// are used. Arithmetic is modulo 2^64, exact for every result that fits in
// 64-bit signed.
std::int64_t RadixToInt(std::string_view text, std::uint8_t radix);
// The same with c_0 the first character (uses the first (length mod 256)).
std::int64_t RadixToIntRev(std::string_view text, std::uint8_t radix);

// True when every character, upper-cased, is one of the first `radix`
// characters of the alphabet; an empty text is true.
bool IsRadixStr(std::string_view text, std::uint8_t radix);

// Binary digits of `value`, most significant first ("0" for 0). A negative
// value is written as its 64-bit two's-complement pattern. When width > 0 the
// text is padded with "0" on the left to `width`, or cut to its rightmost
// `width` characters.
std::string IntToBinStr(std::int32_t width, std::int64_t value);
// Sum of d(c_k) * 2^k, c_0 the last character, d the decimal digit value (any
// digit 0..9 counts). Scanning from the right, the first non-digit ends the
// conversion. Arithmetic is modulo 2^64.
std::int64_t BinStrToInt(std::string_view text);

// When `invert`, `value` written with IntToBinStr(width), every bit flipped
// and read back (low 32 bits); otherwise `value` itself (low 32 bits).
std::int32_t InvertBits(std::int64_t value, std::int32_t width, bool invert);
std::int64_t InvertBits64(std::int32_t width, bool invert, std::int64_t value);

// Digits low..high (numbered from the least significant, digit 0) of `value`
// written with IntToRadix(radix, width), read back as a number; `count`
// becomes high - low + 1. When `rangeText` is not a range with
// 0 <= low <= high <= width - 1, returns `value` and leaves `count` alone.
std::int64_t ExtractDigits(std::string_view rangeText, std::int32_t width, std::uint8_t radix,
                           std::int32_t& count, std::int64_t value);

// `value` with the order of its `width` digits in `radix` reversed; when
// `keep`, `value` itself.
std::int64_t ReverseDigits(std::int32_t width, std::uint8_t radix, bool keep, std::int64_t value);

// "00", "01", "10" or "11" for the low two bits of n.
std::string_view TwoBitStr(int n);

// ---------------------------------------------------------------------------
// Small predicates

// a mod b = 0; false when b is 0.
bool IsMultipleOf(std::int64_t a, std::int64_t b);
// Bit n (0 = least significant) of value; false for n outside 0..63.
bool BitIsSet(std::int64_t value, int n);

// ---------------------------------------------------------------------------
// Duration lists

// Normalises the first n durations of `list` into `out` (n is clipped to the
// list's size; n = 0 leaves `out` unchanged): durations before the first mark
// are skipped (none skipped when there is no mark), runs of the same sign are
// summed (zeros are skipped; a run is a mark run when its sum is positive),
// and a final gap run is dropped. Sums saturate at the 32-bit range. `out` may
// be the same vector as `list`.
void MergeDurations(std::span<const std::int32_t> list, std::size_t n, UserStrArray& out);

}  // namespace rct::protocol
