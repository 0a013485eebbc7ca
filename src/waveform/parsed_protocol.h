#pragma once
// The texts of one protocol tree, parsed once so that synthesis and decoding
// never parse in their loops.
//
// A protocol keeps its symbols, fixed parts, digit counts and digit ranges as
// short texts in its records. ParsedProtocol holds what those texts mean,
// together with the tree's structure resolved (which frame a copy sends, which
// code part a link names, which frame and position every code part has):
//
//   symbols[16]   duration lists in microseconds (already x TimeUnit)
//   frames[f]     own parts [firstPart, firstPart + partCount), source frame
//                 and inversion of a copy, LastZero / LastOne lists
//   parts[p]      node, frame, definition D and link inversion, digit count,
//                 DigitRange, fixed-part alternatives
//
// Records stay in the tree: values that synthesis and decoding write (Value,
// Span) or read as numbers (Total, KeepLast) are always taken from there.
// A ParsedProtocol is valid while the tree's shape and texts are unchanged;
// node pointers stay valid because tree nodes never move.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/tree.h"

namespace rct::waveform {

// A parsed duration list. A text that does not parse emits nothing.
struct ParsedDurations {
  bool ok = false;
  std::vector<std::int64_t> us;  // microseconds; symbol lists already x TimeUnit
};

struct ParsedSymbol {
  ParsedDurations durations;
  bool empty = true;  // the text has no characters
  bool blank = true;  // the text has nothing but blanks
};

struct ParsedDigitRange {
  bool present = false;  // the DigitRange text is not empty
  bool ok = false;       // it parsed
  std::int32_t low = 0;
  std::int32_t high = 0;
};

struct ParsedFixed {
  bool hasAlternatives = false;  // the Text contains "|"
  // The alternatives in order; exactly one entry when there is no "|".
  std::vector<ParsedDurations> alternatives;
  // The first duration of the text (first alternative) is a gap.
  bool startsWithGap = false;
};

struct ParsedPart {
  protocol::TMyTeeMode* node = nullptr;
  std::int32_t frame = 0;     // index of the frame holding this part
  std::int32_t position = 0;  // index within that frame
  bool lastInFrame = false;
  bool linked = false;             // SameAs or InverseOf set
  std::int32_t definition = 0;     // D: index into parts (itself when not linked), -1 = none
  std::uint8_t linkInversion = 0;  // 1 when linked by InverseOf
  // What this part is when it is a definition D.
  bool isData = false;
  bool hasFormula = false;
  bool isParam = false;
  std::int32_t digits = 0;  // data part: digit count, 0 when the Text is no number
  ParsedFixed fixed;        // fixed part: its texts
  // For a data part: the code part with ID + 1 is a fixed part that starts
  // with a gap (the decoder's last-digit retry).
  bool nextIsGapFixed = false;
  // What this part carries as the sent part P.
  ParsedDigitRange range;
};

struct ParsedFrame {
  protocol::TMyTeeMode* node = nullptr;
  std::int32_t firstPart = 0;  // own parts in ParsedProtocol::parts
  std::int32_t partCount = 0;
  std::int32_t source = 0;     // frame whose parts are sent (itself unless a copy)
  std::uint8_t inversion = 0;  // 1 when sent as InverseOf another frame
  bool copy = false;           // sends another frame's parts
  ParsedDurations lastZero;    // microseconds (x TimeUnit)
  ParsedDurations lastOne;
};

// Largest digit count a data part may have; a 64-bit value has at most 64
// binary digits, and longer parts would only send leading zeros.
inline constexpr std::int32_t kMaxPartDigits = 64;

class ParsedProtocol {
 public:
  enum class Texts : std::uint8_t {
    kParse,  // parse every text now (the normal case)
    kSkip,   // structure only: the user parses texts on every use
  };

  // Parses `tree`. The tree must outlive the result and keep its shape.
  static std::shared_ptr<const ParsedProtocol> Build(protocol::TMyTeeView& tree,
                                                     Texts texts = Texts::kParse);

  // True when this parse describes `tree` (same root node, same node count).
  bool Describes(const protocol::TMyTeeView& tree) const;

  protocol::TMyTeeView* tree = nullptr;
  const protocol::TMyTeeMode* root = nullptr;
  std::size_t nodeCount = 0;
  bool textsParsed = false;

  std::int64_t timeUnit = 0;
  bool lsbFirst = false;  // DigitOrder non-zero
  std::array<ParsedSymbol, protocol::kSymbolCount> symbols{};
  std::vector<ParsedFrame> frames;
  std::vector<ParsedPart> parts;

  // Derived once per protocol (SetProtocol's figures).
  std::int32_t symbolCount = 0;  // leading non-blank symbols, 3 counted as 2
  std::int32_t bitsPerSymbol = 1;
  std::int32_t symbolShape = 2;
};

// The parsing steps on their own, shared by ParsedProtocol and by the
// decoder's parse-on-every-use mode (which must give identical results).
void ParseDurationText(std::string_view text, std::int64_t factor, ParsedDurations& out);
void ParseSymbolText(std::string_view text, std::int64_t timeUnit, ParsedSymbol& out);
void ParseFixedText(std::string_view text, ParsedFixed& out);
std::int32_t ParseDigitCount(std::string_view text);
ParsedDigitRange ParseDigitRange(std::string_view text);
// One user parameter (GetTrueParams without toggles) and the values it can
// take: `digits` digits of the radix the protocol's data digits are sent in
// (the symbol count when symbol 4 is in use, 4 when symbol 2 is, else 2).
struct ParameterRange {
  std::string name;
  std::int32_t digits = 0;
  std::int32_t radix = 2;
  std::int64_t largest = 0;  // radix^digits - 1, at most INT64_MAX
};
// nullopt when GetTrueParams finds a parameter whose Text is not a number or
// the protocol has no frames.
std::optional<std::vector<ParameterRange>> ParameterRanges(protocol::TMyTeeView& tree);

// Whether the code part with ID `id` + 1 is a fixed part starting with a gap.
bool NextIsGapFixed(const protocol::TMyTeeView& tree, std::int32_t id);

}  // namespace rct::waveform
