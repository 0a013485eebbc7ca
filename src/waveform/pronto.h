#pragma once
// Pronto codes: hexadecimal words of four digits separated by single spaces.
//
//   raw code   W0 0000 (carrier) | 0100 (no carrier)
//              W1 carrier period in units of 0.241246 us
//              W2 O = burst pairs sent once, W3 R = burst pairs repeated
//              W4.. on/off times in carrier periods: O pairs, then R pairs
//
//   predefined W0 5000 RC5 (6 words)   -> "PID0045" [2, lo(W4), lo(W5)]
//              W0 5001 RC5x (8 words)  -> "PID0047" [2, lo(W4), lo(W5), lo(W6)]
//              W0 6000 RC6 (6 words)   -> "PID0176" [1, 0, lo(W4), lo(W5)]
//              W0 900A NEC (6 words)   -> "PID0295" [hi(W4), lo(W4), hi(W5), lo(W5)]
//
// A raw code becomes a duration list (once part, then the repeated part
// twice) and is identified against the library.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "protocol/conversions.h"
#include "waveform/identification.h"

namespace rct::waveform {

// Length of one Pronto carrier-period unit.
inline constexpr double kProntoPeriodUnitUs = 0.241246;

struct ProntoDurations {
  bool ok = false;
  protocol::UserStrArray durations;  // tenths of a microsecond
  std::uint32_t carrier = 0;         // Hz; 0 for a code without carrier
};

struct ProntoKey {
  bool ok = false;
  std::int32_t protocolIndex = -1;  // -1: a raw code that no protocol decodes
  std::array<std::int64_t, 8> values{};
};

ProntoDurations ProntoRawToDurations(std::string_view text);
// Converts a key's Pronto code. Raw codes are identified with `identifier`
// (its current maximum repetitions apply).
ProntoKey ProntoToKey(std::string_view text, SignalIdentifier& identifier);

// Identification tolerances of raw codes, and of the re-test among several.
IdentifyTolerances ProntoIdentifyTolerances();
IdentifyTolerances ProntoRetestTolerances();

// The raw Pronto code of a signal: `once` sent once, then `repeat` while the
// key is held (either may be empty, not both), in tenths of a microsecond, at
// `carrier` Hz (kUnknownCarrier or 1000 and less: written without carrier,
// on a 38 kHz time base). Runs of one sign are merged and a leading gap is
// left out; a section that ends with a mark gets a final gap of
// `finalGapTenthsUs`. Durations are rounded to whole carrier periods (at
// least one, at most 65535). Empty text when both sections are empty.
std::string DurationsToPronto(std::span<const std::int32_t> once,
                              std::span<const std::int32_t> repeat, std::uint32_t carrier,
                              std::int32_t finalGapTenthsUs = -1000000);

}  // namespace rct::waveform
