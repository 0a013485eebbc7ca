/*
 * Translates between lircd.conf text and IR signals, in both directions. ParseLircdConf walks the
 * lines as a small state machine, collects a remote's settings in Remote and has Render turn each
 * code into pulse and space durations, so what it returns is raw signals. Codes are rendered as
 * they are met, which means that a remote's settings must stand before its code block.
 * FormatLircdConf goes the other way: CodeOf finds the family and code of a parsed signal,
 * TimingOf supplies that family's settings, and signals without an encoding go to
 * FormatLircdConfRaw.
 */
#include "userdata/lircd_conf.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "app/ini_file.h"
#include "userdata/user_file.h"

namespace rct::userdata {
namespace {

using Pair = std::array<std::uint64_t, 2>;

// The order of pulse and space within a bit, as SendBits sends it. kOther marks encodings that are
// recognised only to be reported, and no code of theirs is rendered.
enum class Encoding : std::uint8_t { kSpace, kSpaceFirst, kShift, kRc6, kRaw, kOther };

// The settings of the remote being read, with durations in microseconds. Zero stands for a setting
// that was not given, and Builder ignores zero durations, so absent parts simply send nothing.
struct Remote {
  std::string name;
  std::string flags;
  Encoding encoding = Encoding::kSpace;
  bool constLength = false;
  bool reverse = false;
  std::uint64_t bits = 0, preDataBits = 0, postDataBits = 0;
  std::uint64_t preData = 0, postData = 0, rc6Mask = 0;
  Pair header{}, one{}, zero{}, pre{}, post{}, repeat{};
  std::uint64_t plead = 0, ptrail = 0, gap = 0, repeatGap = 0, frequency = 38'000;
};

// Accepts plain decimal or 0x hex without a sign. The length limits rule out overflow: 16 hex
// digits are exactly 64 bits, and the largest 19-digit decimal is still below 2^64. For example
// "0x1F" gives 1 x 16 + 15 = 31, while "0x" alone fails at the x.
std::optional<std::uint64_t> Number(std::string_view text) {
  text = TrimBlanks(text);
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) text.remove_prefix(2);
  if (text.empty() || text.size() > (hex ? 16U : 19U)) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : text) {
    // 99 stands for "no digit" and lies above both bases, so the one test below refuses it.
    int d = 99;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    if (d >= (hex ? 16 : 10)) return std::nullopt;
    v = v * (hex ? 16U : 10U) + static_cast<std::uint64_t>(d);
  }
  return v;
}

// The words are views into the line and live only as long as the text does. Collecting stops at
// one word more than a signal may have durations, which is enough for the raw reader to notice
// that a line is too long.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size() && out.size() <= kMaxIrRawDurations) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Durations with runs of one sign merged; a space before the first pulse
// is dropped. False once a duration or the count leaves the bounds.
class Builder {
 public:
  // Results of single calls may be ignored: the first failure sticks in ok_, later calls do
  // nothing, and Render asks ok() once at the end.
  bool Pulse(std::uint64_t us) { return Add(us, true); }
  bool Space(std::uint64_t us) { return Add(us, false); }
  // Empties the builder, so it must be the last call.
  std::vector<std::uint32_t> Take() { return std::move(d_); }
  std::uint64_t Total() const { return total_; }
  bool ok() const { return ok_; }

 private:
  bool Add(std::uint64_t us, bool pulse) {
    // A zero duration adds no entry. It would otherwise break the alternation in which even
    // positions are pulses and odd ones spaces.
    if (!ok_ || us == 0) return ok_;
    if (d_.empty() && !pulse) return true;
    if (us > kMaxIrDurationUs) return ok_ = false;
    total_ += us;
    // An odd count means that the last entry is a pulse. A duration of the same kind extends it:
    // Pulse(889) twice leaves one entry of 1778.
    if (!d_.empty() && ((d_.size() % 2 == 1) == pulse)) {
      const std::uint64_t sum = d_.back() + us;
      if (sum > kMaxIrDurationUs) return ok_ = false;
      d_.back() = static_cast<std::uint32_t>(sum);
    } else {
      if (d_.size() >= kMaxIrRawDurations) return ok_ = false;
      d_.push_back(static_cast<std::uint32_t>(us));
    }
    return true;
  }
  std::vector<std::uint32_t> d_;
  std::uint64_t total_ = 0;
  bool ok_ = true;
};

// Sends the lowest `bits` bits of `data`, highest first unless the remote is reversed.
// firstBitIndex is the place of the first of them within pre-data, code and post-data together,
// which rc6_mask needs. The shifts rely on the caller's limit of 64 bits in total.
void SendBits(const Remote& r, Builder& b, std::uint64_t data, std::uint64_t bits,
              std::uint64_t firstBitIndex) {
  for (std::uint64_t i = 0; i < bits; ++i) {
    const std::uint64_t bitNo = r.reverse ? i : bits - 1 - i;
    const bool one = (data >> bitNo) & 1U;
    // rc6_mask counts bits from the first one sent, most significant first.
    const std::uint64_t position = firstBitIndex + i;
    const std::uint64_t total = r.preDataBits + r.bits + r.postDataBits;
    // With 5 pre-data bits and 16 code bits the total is 21, so mask 0x10000 (bit 16) meets
    // position 21 - 1 - 16 = 4, the last pre-data bit. That bit is sent at double length.
    const bool twice = r.encoding == Encoding::kRc6 && position < 64 &&
                       ((r.rc6Mask >> (total - 1 - position)) & 1U);
    const std::uint64_t m = twice ? 2 : 1;
    const Pair& shape = one ? r.one : r.zero;
    switch (r.encoding) {
      // The pair of a one is read as space, pulse and that of a zero as pulse, space. With 889
      // throughout, a one followed by a zero gives space 889, pulse 1778, space 889, as Builder
      // merges the two pulses.
      case Encoding::kShift:  // a one: space then pulse
        if (one) {
          b.Space(shape[0] * m);
          b.Pulse(shape[1] * m);
        } else {
          b.Pulse(shape[0] * m);
          b.Space(shape[1] * m);
        }
        break;
      // The opposite polarity to kShift. This is the only case in which a bit can be doubled.
      case Encoding::kRc6:  // a one: pulse then space
        if (one) {
          b.Pulse(shape[0] * m);
          b.Space(shape[1] * m);
        } else {
          b.Space(shape[0] * m);
          b.Pulse(shape[1] * m);
        }
        break;
      case Encoding::kSpaceFirst:
        b.Space(shape[0]);
        b.Pulse(shape[1]);
        break;
      default:
        b.Pulse(shape[0]);
        b.Space(shape[1]);
        break;
    }
  }
}

// The calls follow the order on the air: header, lead pulse, pre-data, separator, code, separator,
// post-data, trailing pulse, gap. Nothing is returned when a duration or their count leaves the
// bounds.
std::optional<IrRawSignal> Render(const Remote& r, std::uint64_t code) {
  Builder b;
  if (r.header[0] || r.header[1]) {
    b.Pulse(r.header[0]);
    b.Space(r.header[1]);
  }
  b.Pulse(r.plead);
  SendBits(r, b, r.preData, r.preDataBits, 0);
  if (r.pre[0] || r.pre[1]) {
    b.Pulse(r.pre[0]);
    b.Space(r.pre[1]);
  }
  SendBits(r, b, code, r.bits, r.preDataBits);
  if (r.post[0] || r.post[1]) {
    b.Pulse(r.post[0]);
    b.Space(r.post[1]);
  }
  SendBits(r, b, r.postData, r.postDataBits, r.preDataBits + r.bits);
  b.Pulse(r.ptrail);
  // With a constant length the gap is the period from start to start, so the time already sent is
  // taken off. An NEC frame with 16 ones and 16 zeros lasts 13500 + 16 x 2250 + 16 x 1120 + 560 =
  // 67980, which leaves 108000 - 67980 = 40020.
  const std::uint64_t gap = r.constLength ? (r.gap > b.Total() ? r.gap - b.Total() : 0) : r.gap;
  // The fallback keeps the signal ending on a space when no gap is given or the frame outlasts its
  // period. Without it a repeat code would merge into the trailing pulse.
  b.Space(gap > 0 ? gap : 20'000);
  // A remote with a repeat code sends it while the button is held: one
  // follows the code, so that the signal says how the key repeats.
  if (r.repeat[0] != 0 || r.repeat[1] != 0) {
    // The repeat code has a period of its own, so only its own length is taken off. For NEC that
    // is 9000 + 2250 + 560 = 11810, which leaves a space of 96190 out of 108000.
    const std::uint64_t start = b.Total();
    b.Pulse(r.repeat[0]);
    b.Space(r.repeat[1]);
    b.Pulse(r.ptrail);
    const std::uint64_t length = b.Total() - start;
    const std::uint64_t period = r.repeatGap != 0 ? r.repeatGap : r.gap;
    const std::uint64_t space = r.constLength ? (period > length ? period - length : 0) : period;
    b.Space(space > 0 ? space : 20'000);
  }
  if (!b.ok()) return std::nullopt;
  IrRawSignal raw;
  // A carrier outside the accepted range does not lose the signal; the default takes its place.
  raw.frequencyHz = r.frequency >= kMinIrFrequencyHz && r.frequency <= kMaxIrFrequencyHz
                        ? static_cast<std::uint32_t>(r.frequency)
                        : kDefaultIrFrequencyHz;
  raw.durationsUs = b.Take();
  // If no timing was given, the only duration is the closing space, which Builder drops as a
  // leading one, and nothing is left.
  if (raw.durationsUs.size() < 2) return std::nullopt;
  return raw;
}

// Word 0 is the keyword, so the pair is words 1 and 2. `out` is written only when both are
// numbers.
bool ReadPair(const std::vector<std::string_view>& w, Pair& out) {
  if (w.size() < 3) return false;
  const auto a = Number(w[1]);
  const auto b = Number(w[2]);
  if (!a || !b) return false;
  out = {*a, *b};
  return true;
}

// Takes the flags joined by bars, so "RC5|CONST_LENGTH" gives kShift with constLength set. If
// several encodings are named the last one wins, with none it is kSpace, and unknown flags are
// passed over.
void SetFlags(Remote& r, std::string_view flags) {
  r.flags = std::string(flags);
  std::size_t start = 0;
  r.encoding = Encoding::kSpace;
  while (start <= flags.size()) {
    const std::size_t bar = flags.find('|', start);
    const std::string_view f =
        TrimBlanks(flags.substr(start, bar == std::string_view::npos ? flags.npos : bar - start));
    if (app::EqualsNoCase(f, "SPACE_ENC"))
      r.encoding = Encoding::kSpace;
    else if (app::EqualsNoCase(f, "SPACE_FIRST"))
      r.encoding = Encoding::kSpaceFirst;
    else if (app::EqualsNoCase(f, "SHIFT_ENC") || app::EqualsNoCase(f, "RC5"))
      r.encoding = Encoding::kShift;
    else if (app::EqualsNoCase(f, "RC6"))
      r.encoding = Encoding::kRc6;
    else if (app::EqualsNoCase(f, "RAW_CODES"))
      r.encoding = Encoding::kRaw;
    else if (app::EqualsNoCase(f, "RCMM") || app::EqualsNoCase(f, "XMP") ||
             app::EqualsNoCase(f, "GRUNDIG") || app::EqualsNoCase(f, "SERIAL") ||
             app::EqualsNoCase(f, "BO") || app::EqualsNoCase(f, "GOLDSTAR"))
      r.encoding = Encoding::kOther;
    else if (app::EqualsNoCase(f, "CONST_LENGTH"))
      r.constLength = true;
    else if (app::EqualsNoCase(f, "REVERSE"))
      r.reverse = true;
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
}

}  // namespace

IrReadResult ParseLircdConf(std::span<const std::uint8_t> bytes) {
  IrReadResult out;
  // Stays so until the first "begin remote", which is what makes a text count as this format.
  // Later problems become issues and do not change the status again.
  out.status = IrReadStatus::kNotIrFile;
  out.file.fileType = "lircd.conf";
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  enum class Where : std::uint8_t { kOutside, kRemote, kCodes, kRawCodes };
  Where where = Where::kOutside;
  Remote remote;
  std::size_t lineNumber = 0;
  std::size_t codes = 0;
  // Points at the last element of out.file.signals, so it must be cleared before another signal is
  // added.
  IrSignal* rawSignal = nullptr;  // the raw code being read
  bool rawBroken = false;
  // Closes the raw code being read, and removes it again if it is broken or empty. pop_back hits
  // the right element because nothing else is added while a raw code is open. A second call does
  // nothing, as the pointer is cleared.
  const auto finishRaw = [&] {
    if (rawSignal && (rawBroken || rawSignal->raw.durationsUs.empty())) {
      out.issues.push_back(
          {rawSignal->line,
           rawSignal->name + ": " +
               (rawBroken ? "a duration is not a number or out of range" : "no durations")});
      out.file.signals.pop_back();
    }
    rawSignal = nullptr;
    rawBroken = false;
  };
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    // Comments are cut off before the line is split, so a # ends the line even inside a word.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    const std::vector<std::string_view> w = Words(line);
    if (w.empty()) continue;
    const auto is = [&](std::size_t i, std::string_view s) {
      return w.size() > i && app::EqualsNoCase(w[i], s);
    };
    if (is(0, "include")) {
      out.issues.push_back({lineNumber, "include is not followed"});
      continue;
    }
    // This break leaves the line loop, not the switch. The count stays above the limit, which is
    // how the code after the loop knows that it has to report the rest.
    if (codes > kMaxLircCodes) break;
    switch (where) {
      case Where::kOutside:
        if (is(0, "begin") && is(1, "remote")) {
          // Starts from defaults, so that no setting of the previous remote carries over.
          remote = Remote{};
          where = Where::kRemote;
          out.status = IrReadStatus::kOk;
        }
        break;
      case Where::kRemote:
        if (is(0, "end") && is(1, "remote")) {
          where = Where::kOutside;
        } else if (is(0, "begin") && is(1, "codes")) {
          where = Where::kCodes;
          // Checked here rather than per code, so that a remote that cannot be rendered gives one
          // issue instead of one for each key.
          if (remote.encoding == Encoding::kOther)
            out.issues.push_back(
                {lineNumber, remote.name + ": the encoding " + remote.flags + " is not read"});
          else if (remote.bits + remote.preDataBits + remote.postDataBits > 64 || remote.bits == 0)
            out.issues.push_back({lineNumber, remote.name + ": the bit counts are not 1 .. 64"});
        } else if (is(0, "begin") && is(1, "raw_codes")) {
          where = Where::kRawCodes;
        } else if (is(0, "name") && w.size() >= 2) {
          remote.name = std::string(w[1]);
        } else if (is(0, "flags") && w.size() >= 2) {
          SetFlags(remote, w[1]);
        } else if (w.size() >= 3 && (is(0, "header") || is(0, "one") || is(0, "zero") ||
                                     is(0, "pre") || is(0, "post") || is(0, "repeat"))) {
          Pair p{};
          if (!ReadPair(w, p)) {
            out.issues.push_back({lineNumber, std::string(w[0]) + ": not two numbers"});
            // Goes on with the next line; the setting keeps its former value.
            continue;
          }
          (is(0, "header") ? remote.header
           : is(0, "one")  ? remote.one
           : is(0, "zero") ? remote.zero
           : is(0, "pre")  ? remote.pre
           : is(0, "post") ? remote.post
                           : remote.repeat) = p;
        } else if (w.size() >= 2) {
          std::uint64_t* field = is(0, "bits")             ? &remote.bits
                                 : is(0, "pre_data_bits")  ? &remote.preDataBits
                                 : is(0, "post_data_bits") ? &remote.postDataBits
                                 : is(0, "pre_data")       ? &remote.preData
                                 : is(0, "post_data")      ? &remote.postData
                                 : is(0, "rc6_mask")       ? &remote.rc6Mask
                                 : is(0, "plead")          ? &remote.plead
                                 : is(0, "ptrail")         ? &remote.ptrail
                                 : is(0, "gap")            ? &remote.gap
                                 : is(0, "repeat_gap")     ? &remote.repeatGap
                                 : is(0, "frequency")      ? &remote.frequency
                                                           : nullptr;
          // Other keywords, such as eps or toggle_bit_mask, have no influence on the rendering and
          // are passed over without an issue.
          if (!field) break;
          const auto v = Number(w[1]);
          if (!v) {
            out.issues.push_back({lineNumber, std::string(w[0]) + ": not a number"});
            continue;
          }
          *field = *v;
        }
        break;
      case Where::kCodes: {
        if (is(0, "end") && is(1, "codes")) {
          where = Where::kRemote;
          break;
        }
        if (remote.encoding == Encoding::kOther || remote.bits == 0 ||
            remote.bits + remote.preDataBits + remote.postDataBits > 64)
          break;  // reported once at "begin codes"
        // Counted before the code is checked, so failed codes use up the limit too. Codes of a
        // remote that is not rendered have already been skipped above and do not.
        ++codes;
        // Only the first value after the key name is used; words after it are ignored.
        const auto code = w.size() >= 2 ? Number(w[1]) : std::nullopt;
        if (!code) {
          out.issues.push_back({lineNumber, std::string(w[0]) + ": no code"});
          break;
        }
        auto raw = Render(remote, *code);
        if (!raw) {
          out.issues.push_back(
              {lineNumber, std::string(w[0]) + ": the timing gives no signal within bounds"});
          break;
        }
        IrSignal s;
        s.name = std::string(w[0]);
        s.line = lineNumber;
        s.type = IrSignal::Type::kRaw;
        s.raw = std::move(*raw);
        out.file.signals.push_back(std::move(s));
        break;
      }
      case Where::kRawCodes:
        if (is(0, "end") && is(1, "raw_codes")) {
          finishRaw();
          where = Where::kRemote;
          break;
        }
        if (is(0, "name")) {
          // The previous raw code has to be closed before the new one is added: push_back may move
          // the elements, and finishRaw removes the last one.
          finishRaw();
          ++codes;
          IrSignal s;
          s.name = w.size() >= 2 ? std::string(w[1]) : std::string();
          s.line = lineNumber;
          s.type = IrSignal::Type::kRaw;
          s.raw.frequencyHz =
              remote.frequency >= kMinIrFrequencyHz && remote.frequency <= kMaxIrFrequencyHz
                  ? static_cast<std::uint32_t>(remote.frequency)
                  : kDefaultIrFrequencyHz;
          out.file.signals.push_back(std::move(s));
          rawSignal = &out.file.signals.back();
          break;
        }
        // Durations before the first name belong to no signal. After a bad one the rest is skipped
        // until the next name, so there is one issue per code.
        if (!rawSignal || rawBroken) break;
        for (const std::string_view word : w) {
          const auto v = Number(word);
          // These durations are stored as they come, without Builder, so a zero counts as an error
          // here.
          if (!v || *v == 0 || *v > kMaxIrDurationUs ||
              rawSignal->raw.durationsUs.size() >= kMaxIrRawDurations) {
            rawBroken = true;
            break;
          }
          rawSignal->raw.durationsUs.push_back(static_cast<std::uint32_t>(*v));
        }
        break;
    }
  }
  // Handles a file that stops within a raw block, with no "end raw_codes".
  finishRaw();
  if (codes > kMaxLircCodes) {
    out.issues.push_back({lineNumber, "more than " + std::to_string(kMaxLircCodes) +
                                          " codes; the rest is left out"});
  }
  // An odd count ends on a pulse: the space after it is the gap.
  for (IrSignal& s : out.file.signals) {
    // This touches raw codes only: a signal from Render ends on a space and so has an even count.
    if (s.raw.durationsUs.size() % 2 == 1) s.raw.durationsUs.push_back(40'000);
  }
  return out;
}

namespace {

// A word of the file: blanks, comment signs and control characters become
// underscores.
std::string Word(std::string_view text, std::string_view empty) {
  // Keeps a name in one piece, since the format splits at blanks and a # starts a comment: "Vol
  // #1" becomes "Vol__1". `empty` stands in for a name without characters.
  std::string out;
  for (const char c : text) out += (c == ' ' || c == '\t' || c == '#' || c < 32) ? '_' : c;
  return out.empty() ? std::string(empty) : out;
}

// Takes four bits at a time from the low end and puts each digit in front. The loop runs at least
// once, so zero gives "0x0".
std::string Hex(std::uint64_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[v & 15U]);
    v >>= 4;
  } while (v != 0);
  return "0x" + out;
}

// The lowest `bits` bits of `v` in the opposite order: the daemon sends the
// most significant bit first, these protocols the least significant.
std::uint64_t Reversed(std::uint64_t v, unsigned bits) {
  // Bit i moves to bits - 1 - i, so 0x07 in 8 bits becomes 0xE0. Bits of `v` above `bits` are
  // dropped.
  std::uint64_t out = 0;
  for (unsigned i = 0; i < bits; ++i) out |= ((v >> i) & 1U) << (bits - 1 - i);
  return out;
}

// The timing of one parameterised remote, by the protocol family it sends.
enum class Family : std::uint8_t { kNec, kSamsung, kRc5, kRc6, kSony12, kSony15, kSony20 };

// The tables below fill this by position, so the order of the fields must not change without them.
// A zero or empty optional field makes FormatLircdConf leave its line out.
struct Timing {
  std::string_view flags;
  Pair header, one, zero;
  std::uint64_t plead, ptrail, preDataBits, bits, gap, frequency, toggleMask, rc6Mask;
  std::string_view repeat;  // the "repeat" line's pair, if any
};

// The tables are local statics, so the returned reference stays valid for the rest of the program.
const Timing& TimingOf(Family f) {
  static const Timing kNec{"SPACE_ENC|CONST_LENGTH",
                           {9000, 4500},
                           {560, 1690},
                           {560, 560},
                           0,
                           560,
                           16,
                           16,
                           108000,
                           38000,
                           0,
                           0,
                           "9000 2250"};
  static const Timing kSamsung{"SPACE_ENC|CONST_LENGTH",
                               {4500, 4500},
                               {560, 1690},
                               {560, 560},
                               0,
                               560,
                               16,
                               16,
                               108000,
                               38000,
                               0,
                               0,
                               ""};
  // Bit 12 is the field bit (the inverse of a command's seventh bit), bit
  // 11 the toggle; the first start bit is the lead pulse.
  static const Timing kRc5{"RC5|CONST_LENGTH",
                           {0, 0},
                           {889, 889},
                           {889, 889},
                           889,
                           0,
                           0,
                           13,
                           113778,
                           36000,
                           0x800,
                           0,
                           ""};
  // Start bit, mode 0 and the double-length toggle bit, then device and
  // function.
  static const Timing kRc6{"RC6|CONST_LENGTH",
                           {2666, 889},
                           {444, 444},
                           {444, 444},
                           0,
                           0,
                           5,
                           16,
                           106667,
                           36000,
                           0x10000,
                           0x10000,
                           ""};
  // There is no trailing pulse because each bit starts with its pulse; the space of the last bit
  // runs into the gap.
  static const Timing kSony12{"SPACE_ENC|CONST_LENGTH",
                              {2400, 600},
                              {1200, 600},
                              {600, 600},
                              0,
                              0,
                              0,
                              12,
                              45000,
                              40000,
                              0,
                              0,
                              ""};
  // Only the bit count differs from the 12-bit form. The copy needs kSony12 to be declared first.
  static const Timing kSony15 = [] {
    Timing t = kSony12;
    t.bits = 15;
    return t;
  }();
  static const Timing kSony20 = [] {
    Timing t = kSony12;
    t.bits = 20;
    return t;
  }();
  switch (f) {
    case Family::kNec:
      return kNec;
    case Family::kSamsung:
      return kSamsung;
    case Family::kRc5:
      return kRc5;
    case Family::kRc6:
      return kRc6;
    case Family::kSony12:
      return kSony12;
    case Family::kSony15:
      return kSony15;
    case Family::kSony20:
      return kSony20;
  }
  return kNec;
}

// A parsed signal as a code of a parameterised remote.
struct LircCode {
  Family family;
  std::uint64_t preData;
  std::uint64_t code;
};

// Matches on protocol name and value ranges. A value too large for its field yields nothing
// instead of being cut, and the caller then falls back to raw durations.
std::optional<LircCode> CodeOf(const IrParsedSignal& p) {
  const std::uint64_t a = p.Address();
  const std::uint64_t c = p.Command();
  // Masks to one byte before reversing, so that the complement of a 64-bit value can be passed in
  // directly.
  const auto byte = [](std::uint64_t v) { return Reversed(v & 0xFFU, 8); };
  // Address and command are each followed by their complement. Address 0x04 with command 0x08
  // gives pre-data 0x20DF and code 0x10EF.
  if (p.protocol == "NEC" && a <= 0xFF && c <= 0xFF)
    return LircCode{Family::kNec, byte(a) << 8 | byte(~a), byte(c) << 8 | byte(~c)};
  // Both bytes are given here, low byte first, and no complement is added: address 0x1234 gives
  // pre-data 0x2C48.
  if (p.protocol == "NECext" && a <= 0xFFFF && c <= 0xFFFF)
    return LircCode{Family::kNec, byte(a) << 8 | byte(a >> 8), byte(c) << 8 | byte(c >> 8)};
  // The address is sent twice and only the command has a complement. Address 0x07 with command
  // 0x02 gives 0xE0E0 and 0x40BF.
  if (p.protocol == "Samsung32" && a <= 0xFF && c <= 0xFF)
    return LircCode{Family::kSamsung, byte(a) << 8 | byte(a), byte(c) << 8 | byte(~c)};
  // The address sits above six command bits, and bit 12 is set for plain RC5. Address 5 with
  // command 12 gives 0x1000 + 0x140 + 0x0C = 0x114C.
  if ((p.protocol == "RC5" && a <= 31 && c <= 63) || (p.protocol == "RC5X" && a <= 31 && c <= 127))
    return LircCode{Family::kRc5, 0, (p.protocol == "RC5" ? 1U : 0U) << 12 | a << 6 | (c & 63U)};
  // Pre-data 0x10 is 10000 in five bits: the start bit, three zero mode bits and a toggle of zero.
  if (p.protocol == "RC6" && a <= 0xFF && c <= 0xFF)
    return LircCode{Family::kRc6, 0x10, a << 8 | c};
  // Sony: the command's 7 bits, then the address, least significant first.
  if (p.protocol == "SIRC" && a <= 31 && c <= 127)
    return LircCode{Family::kSony12, 0, Reversed(c | a << 7, 12)};
  // Address 1 with command 21 packs to 21 + 128 = 149, which reversed over 15 bits is 0x5480.
  if (p.protocol == "SIRC15" && a <= 0xFF && c <= 127)
    return LircCode{Family::kSony15, 0, Reversed(c | a << 7, 15)};
  if (p.protocol == "SIRC20" && a <= 0x1FFF && c <= 127)
    return LircCode{Family::kSony20, 0, Reversed(c | a << 7, 20)};
  return std::nullopt;
}

std::string PairLine(std::string_view key, const Pair& p) {
  return "  " + std::string(key) + " " + std::to_string(p[0]) + " " + std::to_string(p[1]) + "\n";
}

}  // namespace

// Collects the codes into groups first and writes afterwards, as a remote's settings must precede
// its codes. Names of signals with neither a code nor durations go to `leftOut`, if the caller
// gave one.
std::string FormatLircdConf(const IrSignalFile& file, std::string_view remoteName,
                            std::vector<std::string>* leftOut) {
  const std::string name = Word(remoteName, "remote");
  // One remote per timing and pre_data, in the order first met; the signals
  // no encoding fits go to a remote of raw codes at the end.
  struct Group {
    Family family;
    std::uint64_t preData;
    std::vector<std::pair<std::string, std::uint64_t>> codes;
  };
  std::vector<Group> groups;
  IrSignalFile raw;
  for (const IrSignal& s : file.signals) {
    const auto code = s.type == IrSignal::Type::kParsed ? CodeOf(s.parsed) : std::nullopt;
    if (!code) {
      // A parsed signal whose protocol has no family here is still kept if it carries durations.
      if (!s.raw.durationsUs.empty() &&
          (s.type == IrSignal::Type::kRaw || s.type == IrSignal::Type::kParsed)) {
        raw.signals.push_back(s);
        // FormatLircdConfRaw passes over signals of other types, so the copy has to be marked as
        // raw.
        raw.signals.back().type = IrSignal::Type::kRaw;
      } else if (leftOut != nullptr) {
        leftOut->push_back(s.name);
      }
      continue;
    }
    // pre_data belongs to the whole remote, so two NEC addresses need two remotes. RC5 and Sony
    // codes carry the address themselves, with preData 0, and share one remote per family.
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return g.family == code->family && g.preData == code->preData;
    });
    if (group == groups.end())
      group = groups.insert(groups.end(), Group{code->family, code->preData, {}});
    group->codes.emplace_back(Word(s.name, "KEY"), code->code);
  }
  std::string out;
  std::size_t remotes = 0;
  // Counts the remotes as it names them: the first gets the plain name, the next ones name_2,
  // name_3 and so on.
  const auto remoteWord = [&] {
    ++remotes;
    return remotes == 1 ? name : name + "_" + std::to_string(remotes);
  };
  for (const Group& g : groups) {
    const Timing& t = TimingOf(g.family);
    out += "begin remote\n  name  " + remoteWord() + "\n  bits  " + std::to_string(t.bits) +
           "\n  flags " + std::string(t.flags) + "\n  eps   30\n  aeps  100\n";
    if (t.header[0] != 0) out += PairLine("header", t.header);
    out += PairLine("one", t.one) + PairLine("zero", t.zero);
    if (t.plead != 0) out += "  plead " + std::to_string(t.plead) + "\n";
    if (t.ptrail != 0) out += "  ptrail " + std::to_string(t.ptrail) + "\n";
    if (!t.repeat.empty()) out += "  repeat " + std::string(t.repeat) + "\n";
    if (t.preDataBits != 0) {
      out += "  pre_data_bits " + std::to_string(t.preDataBits) + "\n  pre_data " + Hex(g.preData) +
             "\n";
    }
    out += "  gap   " + std::to_string(t.gap) + "\n";
    if (t.toggleMask != 0) out += "  toggle_bit_mask " + Hex(t.toggleMask) + "\n";
    if (t.rc6Mask != 0) out += "  rc6_mask " + Hex(t.rc6Mask) + "\n";
    out += "  frequency " + std::to_string(t.frequency) + "\n  begin codes\n";
    for (const auto& [button, code] : g.codes) out += "    " + button + " " + Hex(code) + "\n";
    out += "  end codes\nend remote\n";
  }
  // Without any group the raw remote is written even if it is empty, so the result holds at least
  // one remote.
  if (!raw.signals.empty() || groups.empty()) {
    if (!out.empty()) out += "\n";
    out += FormatLircdConfRaw(raw, remotes == 0 ? name : name + "_" + std::to_string(remotes + 1));
  }
  return out;
}

std::string FormatLircdConfRaw(const IrSignalFile& file, std::string_view remoteName) {
  const std::string name = Word(remoteName, "remote");
  // The block has a single frequency line, which takes the carrier of the first signal that will
  // be written. Zero leaves the line out.
  std::uint32_t frequency = 0;
  for (const IrSignal& s : file.signals) {
    if (s.type == IrSignal::Type::kRaw && !s.raw.durationsUs.empty()) {
      frequency = s.raw.frequencyHz;
      break;
    }
  }
  std::string out = "begin remote\n  name  " + name +
                    "\n  flags RAW_CODES\n  eps   30\n  aeps  100\n  gap   100000\n";
  if (frequency > 0) out += "  frequency " + std::to_string(frequency) + "\n";
  out += "  begin raw_codes\n";
  for (const IrSignal& s : file.signals) {
    if (s.type != IrSignal::Type::kRaw || s.raw.durationsUs.empty()) continue;
    out += "    name " + Word(s.name, "KEY") + "\n";
    // The last space is the gap; the daemon's files end on a pulse.
    std::size_t count = s.raw.durationsUs.size();
    // Of 68 durations 67 are written. ParseLircdConf adds a space of its own when it reads such an
    // odd count back.
    if (count % 2 == 0) --count;
    for (std::size_t i = 0; i < count; ++i) {
      // Eight durations go on a line, with the indent before the first. For 67 that makes eight
      // full lines and one of three, which the second condition below ends.
      out += (i % 8 == 0 ? "      " : " ") + std::to_string(s.raw.durationsUs[i]);
      if (i % 8 == 7 || i + 1 == count) out += "\n";
    }
  }
  out += "  end raw_codes\nend remote\n";
  return out;
}

}  // namespace rct::userdata
