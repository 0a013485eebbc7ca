/*
 * Converts between Pronto hex codes and the durations or key values used here. A raw code is
 * expanded to signed durations in tenths of a microsecond, marks positive and gaps negative, which
 * the identifier then matches against the library. Codes with one of the predefined first words
 * skip identification and carry their values directly. DurationsToPronto goes the other way and
 * writes a raw code from a once and a repeat list. Burst words count carrier periods, so both
 * directions scale by the period word.
 */
#include "waveform/pronto.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "protocol/library.h"
#include "waveform/learning.h"

namespace rct::waveform {

namespace {

constexpr std::uint16_t kRawWithCarrier = 0x0000;
constexpr std::uint16_t kRawWithoutCarrier = 0x0100;
constexpr std::size_t kParamCount = 8;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Up to four hexadecimal digits, nothing else.
std::optional<std::uint16_t> HexWord(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  std::uint32_t v = 0;
  for (const char c : text) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return static_cast<std::uint16_t>(v);
}

// W0: the first four characters of the trimmed text.
std::optional<std::uint16_t> FirstWord(std::string_view trimmed) {
  // A first word shorter than four digits fails, because the blank after it falls within the four
  // characters.
  return HexWord(trimmed.substr(0, 4));
}

// One word of a split code, padded to four digits; its two bytes.
std::optional<std::uint16_t> Word(std::string_view piece) {
  return HexWord(protocol::TrimBlanks(piece));
}

// Converting a double outside the range of int32 is undefined, so the value is clamped before the
// cast.
std::int32_t Saturate32(double v) {
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(std::clamp(v, kMin, kMax));
}

// Verification among several candidates: the first decodes again strictly.
bool Retest(SignalIdentifier& identifier, const ProntoDurations& raw, std::int32_t index) {
  // The result goes to a scratch list, so the caller's candidates and its pointer into them stay
  // untouched.
  protocol::TMyParamsListArr scratch;
  return identifier.IdentifyOne(raw.durations, scratch, raw.carrier, index,
                                ProntoRetestTolerances()) &&
         !scratch.empty();
}

}  // namespace

IdentifyTolerances ProntoIdentifyTolerances() {
  return {0.5, 0.5, 0.2, 0.3};
}
IdentifyTolerances ProntoRetestTolerances() {
  return {0.2, 0.3, 0.1, 0.15};
}

ProntoDurations ProntoRawToDurations(std::string_view text) {
  ProntoDurations out;
  const std::string_view trimmed = protocol::TrimBlanks(text);
  const auto w0 = FirstWord(trimmed);
  if (!w0 || (*w0 != kRawWithCarrier && *w0 != kRawWithoutCarrier)) return out;
  const protocol::TStrArray pieces = protocol::SplitStr(trimmed, ' ');
  std::vector<std::uint16_t> words;
  words.reserve(pieces.size());
  for (const std::string& piece : pieces) {
    const auto w = Word(piece);
    if (!w) return out;
    words.push_back(*w);
  }
  if (words.size() < 6) return out;
  const std::size_t once = words[2];
  const std::size_t repeated = words[3];
  // Words 2 and 3 count burst pairs, so each pair needs two words after the four of the header:
  // one pair once and one repeated need 8 words. Words beyond that are ignored.
  if (once + repeated == 0 || words.size() < 4 + 2 * (once + repeated)) return out;
  // A zero period would make the carrier infinite and every duration zero.
  if (words[1] == 0) return out;

  const double period = words[1] * kProntoPeriodUnitUs;
  out.carrier =
      *w0 == kRawWithCarrier ? static_cast<std::uint32_t>(RoundHalfEven(1000000.0 / period)) : 0;
  // An even index is a mark and an odd one a gap. The time is rounded to a whole microsecond first
  // and then multiplied by 10 into tenths.
  auto burst = [&](std::size_t i) {
    const double us = RoundHalfEven(words[4 + i] * period);
    return Saturate32((i % 2 == 0 ? us : -us) * 10.0);
  };
  for (std::size_t i = 0; i < 2 * once; ++i) out.durations.push_back(burst(i));
  if (repeated > 0) {
    // The repeat section is written twice, so the identifier sees it recur. With 2 pairs once and
    // 1 repeated this makes 4 + 2 + 2 = 8 durations, or 7 once the closing gap is dropped below.
    for (int copy = 0; copy < 2; ++copy) {
      for (std::size_t i = 2 * once; i < 2 * (once + repeated); ++i) {
        out.durations.push_back(burst(i));
      }
    }
  }
  if (!out.durations.empty() && out.durations.back() < 0) out.durations.pop_back();
  out.ok = true;
  return out;
}

ProntoKey ProntoToKey(std::string_view text, SignalIdentifier& identifier) {
  ProntoKey key;
  const std::string_view trimmed = protocol::TrimBlanks(text);
  const auto w0 = FirstWord(trimmed);
  if (!w0) return key;

  struct Predefined {
    std::uint16_t w0;
    std::size_t words;
    std::string_view protocol;
  };
  static constexpr std::array<Predefined, 4> kPredefined = {{
      {0x5000, 6, "PID0045"},
      {0x5001, 8, "PID0047"},
      {0x6000, 6, "PID0176"},
      {0x900A, 6, "PID0295"},
  }};
  for (const Predefined& p : kPredefined) {
    if (*w0 != p.w0) continue;
    const protocol::TStrArray pieces = protocol::SplitStr(trimmed, ' ');
    // The word count must match exactly. Of the words after the first, only the data words read
    // below are checked as hexadecimal.
    if (pieces.size() != p.words) return key;
    auto word = [&](std::size_t i) { return Word(pieces[i]); };
    key.values.fill(0);
    switch (p.w0) {
      case 0x5000:
      case 0x5001:
        key.values[0] = 2;
        // RC5 fills from W4, W5; RC5x from W4, W5, W6 (its W7 is not read).
        for (std::size_t i = 4; i < (p.w0 == 0x5000 ? 6U : 7U); ++i) {
          const auto w = word(i);
          if (!w) return key;
          // W4 goes to values[1], W5 to values[2] and W6, if read, to values[3]; only the low byte
          // counts.
          key.values[i - 3] = *w & 0xFF;
        }
        break;
      case 0x6000:
        key.values[0] = 1;
        key.values[1] = 0;
        for (std::size_t i = 4; i < 6; ++i) {
          const auto w = word(i);
          if (!w) return key;
          key.values[i - 2] = *w & 0xFF;
        }
        break;
      default:  // 900A
        for (std::size_t i = 4; i < 6; ++i) {
          const auto w = word(i);
          if (!w) return key;
          // Each word holds two values, high byte first: W4 = 12AB puts 0x12 in values[0] and 0xAB
          // in values[1], and W5 fills values[2] and values[3].
          key.values[2 * (i - 4)] = *w >> 8;
          key.values[2 * (i - 4) + 1] = *w & 0xFF;
        }
        break;
    }
    key.protocolIndex = protocol::FindProtocol(identifier.Library(), p.protocol);
    // A well-formed predefined code still fails when the library lacks its protocol.
    key.ok = key.protocolIndex >= 0;
    return key;
  }
  if (*w0 != kRawWithCarrier && *w0 != kRawWithoutCarrier) return key;

  const ProntoDurations raw = ProntoRawToDurations(trimmed);
  if (!raw.ok) return key;
  protocol::TMyParamsListArr candidates;
  identifier.IdentifyAll(raw.durations, candidates, raw.carrier, ProntoIdentifyTolerances());
  // For a raw code `ok` means only that the durations could be read. It stays true when nothing is
  // identified, so callers must look at protocolIndex as well.
  key.ok = true;
  if (candidates.empty()) return key;

  const protocol::TMyParamsList* taken = &candidates.front();
  // The first candidate stands if it is alone or decodes again strictly. Otherwise "PID0045"
  // replaces it if present, and if not the first is kept after all.
  if (candidates.size() > 1 && !Retest(identifier, raw, candidates.front().protocolIndex)) {
    for (const auto& c : candidates) {
      if (c.protocolName == "PID0045") {
        taken = &c;
        break;
      }
    }
  }
  key.protocolIndex = taken->protocolIndex;
  const auto& tree = identifier.Library()[static_cast<std::size_t>(taken->protocolIndex)].tree;
  const protocol::TTrueParaArray layout =
      protocol::GetTrueParams(tree, true).value_or(protocol::TTrueParaArray{});
  std::size_t j = 0;
  for (std::size_t i = 0; i < taken->parameters.size() && j < kParamCount; ++i) {
    // The layout is requested with toggles so that its indices line up with the parameters. A
    // toggle is skipped without using up a slot: value, toggle, value fills values[0] and
    // values[1].
    if (i < layout.size() && layout[i].isToggle != 0) continue;
    key.values[j++] = taken->parameters[i].value;
  }
  return key;
}

std::string DurationsToPronto(std::span<const std::int32_t> once,
                              std::span<const std::int32_t> repeat, std::uint32_t carrier,
                              std::int32_t finalGapTenthsUs) {
  if (once.empty() && repeat.empty()) return {};
  const bool modulated = carrier > kMaxUnmodulatedHz && carrier != kUnknownCarrier;
  // Without carrier the words still need a time base; 38 kHz is the usual one.
  constexpr double kDefaultHz = 38000.0;
  const double hz = modulated ? carrier : kDefaultHz;
  const auto periodWord = static_cast<std::uint16_t>(
      std::clamp(RoundHalfEven(1e6 / hz / kProntoPeriodUnitUs), 1.0, 65535.0));
  // Bursts are divided by the period as rounded into the word, not by the exact one, because a
  // reader multiplies by that word.
  const double periodUs = periodWord * kProntoPeriodUnitUs;
  auto cycles = [&](std::int64_t tenths) {
    // The sign is dropped, and the lower limit of 1 keeps a very short burst from vanishing. With
    // a period of 25 us, -5000 tenths are 500 us, or 20 cycles.
    const double c = RoundHalfEven(std::fabs(static_cast<double>(tenths)) / 10.0 / periodUs);
    return static_cast<std::uint16_t>(std::clamp(c, 1.0, 65535.0));
  };
  // Bursts of one section: runs of one sign merged (a leading gap has no
  // place in a burst pair), whole pairs, so a last mark gets the final gap.
  auto section = [&](std::span<const std::int32_t> list) {
    std::vector<std::int64_t> runs;
    for (const std::int32_t d : list) {
      // Runs must alternate and start with a mark, since a word's place alone tells mark from gap.
      // Skipping zeros lets the marks on either side merge: -300, 90, 0, 10, -200 becomes 100,
      // -200.
      if (d == 0 || (runs.empty() && d < 0)) continue;
      if (!runs.empty() && (runs.back() > 0) == (d > 0)) {
        runs.back() += d;
      } else {
        runs.push_back(d);
      }
    }
    std::vector<std::uint16_t> words;
    for (const std::int64_t d : runs) words.push_back(cycles(d));
    if (words.size() % 2 != 0) words.push_back(cycles(finalGapTenthsUs));
    constexpr std::size_t kMaxWords = 2 * 65535;
    // The pair count has to fit one four-digit word. The limit is even, so a longer list loses
    // whole pairs from its end.
    if (words.size() > kMaxWords) words.resize(kMaxWords);
    return words;
  };
  const std::vector<std::uint16_t> first = section(once);
  const std::vector<std::uint16_t> second = section(repeat);

  std::string out;
  char word[8];
  auto put = [&](unsigned v) {
    std::snprintf(word, sizeof word, "%04X", v & 0xFFFFU);
    if (!out.empty()) out += ' ';
    out += word;
  };
  put(modulated ? kRawWithCarrier : kRawWithoutCarrier);
  put(periodWord);
  put(static_cast<unsigned>(first.size() / 2));
  put(static_cast<unsigned>(second.size() / 2));
  for (const std::uint16_t w : first) put(w);
  for (const std::uint16_t w : second) put(w);
  return out;
}

}  // namespace rct::waveform
