#pragma once
// The protocol compiler: one protocol of the library together with every key
// of the four slots that uses it (a protocol group) becomes the remote's
// protocol program and the few key bytes of each key.
//
// Protocol program, little-endian, at most 255 bytes (byte 0 is its length):
//
//   0   length        1   structure: frame-structure nibble << 4 | coding nibble
//   2   carrier value round(2 000 000 / Hz - 1); pulse-form programs: 30
//   3   repeat start  1-based position of the first code of the repeated frames, 0 = none
//   4   repeat end    1-based position of their last code (n when none)
//   5   second frame  0-based position of the first code of the tree's second frame (n when none)
//   6   timing area   8 x u16 chip values (below)
//   22  n             number of part codes
//   23  n part codes  1010 dddd  toggle data part, dddd = digits - 1
//                     100c dddd  one chunk of a data part, c = 1: its byte is in the
//                                constant area, c = 0: in the key bytes
//                     00ii iiii  fixed pair, pair-table entry i
//                     01ii iiii  fixed pair whose gap fills the frame to its Total
//   23+n  m x 5       pair table: mark (u16 chip value), gap code (u24)
//   23+n+5m  ...      constant area: the bytes of the constant chunks, in code order
//
// Chip value: |round(us / 6)| (the remote counts in steps of 6 us); a stored
// 16- or 24-bit value whose low byte would be 0 gets low byte 1 instead.
// Gap code: tag << 20 | magnitude, the magnitude in us before storing (then
// div 6): tag 0 = plain gap, 1 = mark alone, 2 = gap before the mark, 4 = gap
// alone, 8 = fixed part with two alternatives.
//
// Timing area by symbol count N: N = 2: the first symbol's durations at 6..12,
// the second's at 14..20 (the first symbol is symbol 1 when the swap flag is
// set); N = 4: two durations per symbol in order; N >= 5: symbol 0's durations
// then the step between symbols 1 and 0.
//
// Data values are stored least significant digit first, b bits per digit
// (1 for N = 2, 2 for N = 3 or 4, 4 above), in chunks of one byte: the remote
// sends a chunk's digits from bit 0 upward.
//
// Keys get bytes only for the chunks whose value differs between the keys of
// the group: the parameters that are not constant over the group, parts of
// Kind 6 and computed parts whose value differs between keys.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/conversions.h"
#include "protocol/library.h"
#include "protocol/tree.h"

namespace rct::waveform {

class TIRDecoding;

inline constexpr std::size_t kGroupParams = 8;        // parameter values per key
inline constexpr std::size_t kMaxPartCodes = 255;     // its count is a byte
inline constexpr std::size_t kMaxPairs = 64;          // a pair index has six bits
inline constexpr std::size_t kProgramArea = 2048;     // the compiler's work area
inline constexpr std::size_t kMaxProgramBytes = 255;  // the length byte
// A compiled program of this length or less is no program.
inline constexpr std::int32_t kMinProgramBytes = 11;
inline constexpr int kChipStepUs = 6;
inline constexpr std::uint32_t kPulseCarrierHz = 63987;
inline constexpr std::int32_t kGapTagUnit = 1 << 20;
inline constexpr std::int32_t kGapMagnitudeMask = kGapTagUnit - 1;
inline constexpr std::int32_t kTagMarkAlone = 1;
inline constexpr std::int32_t kTagGapBeforeMark = 2;
inline constexpr std::int32_t kTagGapAlone = 4;
inline constexpr std::int32_t kTagAlternatives = 8;

// Protocols with their own handling by name.
inline constexpr std::string_view kRefusedProtocolName = "PID0119";    // never compiled
inline constexpr std::string_view kRawBytesProtocolName = "PID0292";   // coding nibble 1010
inline constexpr std::string_view kShortCodeProtocolName = "PID0338";  // coding nibble 1001

// Program byte offsets.
inline constexpr std::size_t kProgLength = 0;
inline constexpr std::size_t kProgStructure = 1;
inline constexpr std::size_t kProgCarrier = 2;
inline constexpr std::size_t kProgRepeatStart = 3;
inline constexpr std::size_t kProgRepeatEnd = 4;
inline constexpr std::size_t kProgSecondFrame = 5;
inline constexpr std::size_t kProgTiming = 6;
inline constexpr std::size_t kProgCodeCount = 22;
inline constexpr std::size_t kProgCodes = 23;
inline constexpr std::size_t kPairBytes = 5;

// One key of a group.
struct TGSKeyValue {
  std::int32_t slot = 0;                            // device slot 0..3
  std::int32_t keyNumber = 0;                       // the key's number in its slot
  std::array<std::int64_t, kGroupParams> values{};  // parameter order, toggles excluded
  protocol::TSSByteArray keyBytes;                  // compiled (CompileKeyData)
};

// TAnlsysStru, a protocol group: one protocol used by the slots, with its
// keys, compiled for the remote.
struct TAnlsysStru {
  std::int32_t protocolIndex = -1;  // position in the library list
  std::string protocolName;         // at most 8 characters
  std::uint8_t paramCount = 0;      // GetTrueParams without toggles, at most 8 counted
  protocol::TSSByteArray program;   // compiled (CompileProgram)
  std::int32_t keyCount = 0;
  std::array<std::uint8_t, kGroupParams> paramDigits{};
  // -1: every key has the same value for the parameter; 0: per key.
  std::array<std::int32_t, kGroupParams> paramConstant{};
  std::vector<TGSKeyValue> keys;
};
using TAnlsyDataLists = std::vector<TAnlsysStru>;

// One code part occurrence of the tree walk.
struct TTransCodeRec {
  std::uint8_t isData = 0;
  // Data: a toggle part (Kind 4). Fixed: the Text holds "|" alternatives.
  std::uint8_t toggleOrAlternatives = 0;
  std::uint8_t repeated = 0;    // the frame is repeated
  std::uint8_t frameIndex = 0;  // position of the frame in the tree
  std::uint8_t constant = 0;    // data: the value lives in the program
  std::uint8_t digits = 0;      // data: digits sent
  std::int32_t total = 0;       // fixed: Total of the frame it is sent in (us)
  std::string text;             // fixed: its Text
  std::uint8_t sequence = 0;    // 0-based count of occurrences so far
  std::int64_t value = 0;       // data: the value (of the first key)

  // How the synthesiser sends the digits (data records).
  std::int32_t definition = -1;  // the part whose value is sent (parse index)
  std::int32_t partDigits = 0;   // that part's digit count
  std::int32_t low = 0;          // digit positions walked, as the synthesiser walks them
  std::int32_t high = -1;
  std::uint8_t inversion = 0;     // digits sent inverted (InverseOf)
  std::int32_t digitsBefore = 0;  // digits of earlier data parts of the frame
  std::int32_t sentPart = -1;     // the part that is sent (parse index)
};

// What the program's shape tells the key bytes.
struct ProgramShape {
  bool swap = false;  // binary digits complemented (the remote's first symbol is symbol 1)
  std::int32_t bitsPerSymbol = 1;
  std::int32_t symbolCount = 0;
};

enum class CompileError {
  kNone = 0,
  kRefusedProtocol,  // the protocol that is never compiled
  kNoProtocol,       // protocol index outside the library
  kBadTree,          // the tree cannot be copied, or a parameter's digit count is no number
  kPulseForm,        // the pulse form of a protocol without carrier does not fit its texts
  kUnsupported,      // CompileProgram -1: a structure or symbol layout the remote has no code for
  kTooFewSymbols,    // CompileProgram -2
  kLimits,           // more than the format can hold
  kTooShort,         // a program of 10 bytes or less
};

struct [[nodiscard]] CompileResult {
  CompileError error = CompileError::kNone;
  std::string reason;  // why, for a person; empty on success
  bool ok() const { return error == CompileError::kNone; }
};

// Compiles one group: its program and every key's key bytes. The library tree
// is not changed (the compiler works on a copy). `synthesiser` evaluates the
// formulas (the compiler's own TIRDecoding instance).
CompileResult CompileGroup(TAnlsysStru& group, const protocol::TMyClientGsList& library,
                           TIRDecoding& synthesiser);

// The program of `tree` (already in pulse form when it has no carrier) into
// group.program. Returns its length, -1 for a layout the remote cannot take
// or a limit of the format, -2 for fewer than two symbols. `reason`, when
// given, says why on failure. The tree's Values are written by synthesis.
std::int32_t CompileProgram(protocol::TMyTeeView& tree, bool alternatingOne, TAnlsysStru& group,
                            TIRDecoding& synthesiser, ProgramShape& shape,
                            std::string* reason = nullptr);

// The key bytes of every key of the group. The per-key decisions are the
// ones CompileProgram made for the same tree and group.
bool CompileKeyData(protocol::TMyTeeView& tree, bool alternatingOne, const ProgramShape& shape,
                    TAnlsysStru& group, TIRDecoding& synthesiser);

// The carrier byte for `hz`: round(2 000 000 / hz - 1); -1 when it does not
// fit a byte (below about 7.8 kHz) or hz is 0.
std::int32_t CarrierValue(std::uint32_t hz);

// |round(us / 6)| with the low-byte rule; -1 when it does not fit 16 bits.
std::int32_t ChipValue16(double us);

// The tree converted to the pulse form that the remote sends protocols
// without carrier in: every mark becomes a 12 us pulse and the gap after it
// takes the rest of the mark's time, less 10 us. False when a text would not
// fit its field.
bool ConvertToPulseForm(protocol::TMyTeeView& tree);

}  // namespace rct::waveform
