#pragma once
// The three fixed-size records of a protocol tree, byte-exact as stored in the
// protocol library. Integers are little-endian; string[n] is a length byte and
// n character bytes (ANSI code page). Bytes marked "--" are not interpreted:
// they are written as zeros and ignored on reading, as are the character
// bytes after a string's length.
//
// TProtocolRec, 442 bytes (root):
//
//   0   --          1
//   1   Name        string[7]    "PID" + four digits
//   9   Title       string[30]
//   40  Carrier     u32          Hz; <= 1000 = sent without carrier
//   44  TimeUnit    u16          microseconds per symbol unit
//   46  Symbols     16 x string[20], entry i at 46 + 21*i (duration lists)
//   382 DigitOrder  i32          non-zero: least significant digit first
//   386 --          56
//
// TFrameRec, 98 bytes (level 1):
//
//   0   ID          i32          unique among the frames
//   4   Name        string[12]
//   17  SameAs      i32          frame ID whose parts this frame repeats, or -1
//   21  InverseOf   i32          frame ID whose parts this frame inverts, or -1
//   25  LastZero    string[30]   replaces symbol 0 for the frame's last digit
//   56  LastOne     string[30]   replaces symbol 1 for the frame's last digit
//   87  Span        i32          written by synthesis: the frame's duration sum
//   91  KeepLast    u8           0 = LastZero/LastOne replace, else keep
//   92  Total       i32          frame length in microseconds (fill reference)
//   96  --          1
//   97  Repeated    u8           non-zero = sent once per repetition
//
// TCodePartRec, 136 bytes (level 2):
//
//   0   ID          i32          unique among the code parts
//   4   Name        string[10]
//   15  Text        string[30]   fixed part: durations (us, "|" alternatives);
//                                data part: its digit count
//   46  IsData      u8
//   47  SameAs      i32          code part ID whose value this part repeats, or -1
//   51  InverseOf   i32          code part ID whose value this part inverts, or -1
//   55  DigitRange  string[5]    "lo-hi" or "n"; empty = all digits
//   61  Kind        u8           4 = toggle part, 6 = never a parameter
//   62  Value       i64
//   70  IsParam     u8
//   71  Formula     string[60]
//   132 Span        i32          written by synthesis: the part's duration sum

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "app/byte_layout.h"

namespace rct::protocol {

using app::ShortString;

inline constexpr std::size_t kProtocolRecSize = 442;
inline constexpr std::size_t kFrameRecSize = 98;
inline constexpr std::size_t kCodePartRecSize = 136;
inline constexpr std::size_t kSymbolCount = 16;

// Special values of TCodePartRec::kind.
inline constexpr std::uint8_t kKindToggle = 4;
inline constexpr std::uint8_t kKindNeverParam = 6;

// "No link" in the SameAs and InverseOf fields.
inline constexpr std::int32_t kNoLink = -1;

// The member defaults are those of a freshly added node: no links, KeepLast
// set (no last-digit replacement). Parsing zero bytes gives zeros instead.
//
// Texts compare by their counted characters only (ShortString's ==).
template <std::size_t N>
bool SameText(const ShortString<N>& a, const ShortString<N>& b) {
  return a == b;
}

struct TProtocolRec {
  ShortString<7> name;
  ShortString<30> title;
  std::uint32_t carrier = 0;   // Hz
  std::uint16_t timeUnit = 0;  // microseconds
  std::array<ShortString<20>, kSymbolCount> symbols{};
  std::int32_t digitOrder = 0;  // non-zero: least significant digit first

  bool operator==(const TProtocolRec&) const = default;
};

struct TFrameRec {
  std::int32_t id = 0;
  ShortString<12> name;
  std::int32_t sameAs = kNoLink;
  std::int32_t inverseOf = kNoLink;
  ShortString<30> lastZero;
  ShortString<30> lastOne;
  std::int32_t span = 0;
  std::uint8_t keepLast = 1;
  std::int32_t total = 0;  // microseconds
  std::uint8_t repeated = 0;

  bool operator==(const TFrameRec&) const = default;
};

struct TCodePartRec {
  std::int32_t id = 0;
  ShortString<10> name;
  ShortString<30> text;
  std::uint8_t isData = 0;
  std::int32_t sameAs = kNoLink;
  std::int32_t inverseOf = kNoLink;
  ShortString<5> digitRange;
  std::uint8_t kind = 0;
  std::int64_t value = 0;
  std::uint8_t isParam = 0;
  ShortString<60> formula;
  std::int32_t span = 0;

  bool IsLinked() const { return sameAs != kNoLink || inverseOf != kNoLink; }
  bool operator==(const TCodePartRec&) const = default;
};

// string[N] at `p` (N + 1 bytes, bounds checked by the caller), as
// app::ShortString reads and writes it: a stored length beyond N reads as N,
// characters after the length are not kept, the padding is written as zeros.
template <std::size_t N>
ShortString<N> LoadShortString(const std::uint8_t* p) {
  return ShortString<N>::Load(p);
}
template <std::size_t N>
void StoreShortString(std::uint8_t* p, std::string_view text) {
  ShortString<N>(text).Store(p);
}

// Parsing takes exactly the record's size in bytes; the caller bounds-checks.
// The two-argument forms overwrite every field of an existing record in place.
void ParseProtocolRec(std::span<const std::uint8_t, kProtocolRecSize> bytes, TProtocolRec& rec);
void ParseFrameRec(std::span<const std::uint8_t, kFrameRecSize> bytes, TFrameRec& rec);
void ParseCodePartRec(std::span<const std::uint8_t, kCodePartRecSize> bytes, TCodePartRec& rec);
TProtocolRec ParseProtocolRec(std::span<const std::uint8_t, kProtocolRecSize> bytes);
TFrameRec ParseFrameRec(std::span<const std::uint8_t, kFrameRecSize> bytes);
TCodePartRec ParseCodePartRec(std::span<const std::uint8_t, kCodePartRecSize> bytes);

std::array<std::uint8_t, kProtocolRecSize> SerializeProtocolRec(const TProtocolRec& rec);
std::array<std::uint8_t, kFrameRecSize> SerializeFrameRec(const TFrameRec& rec);
std::array<std::uint8_t, kCodePartRecSize> SerializeCodePartRec(const TCodePartRec& rec);

}  // namespace rct::protocol
