#include "userdata/lircd_conf.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "app/ini_file.h"
#include "userdata/user_file.h"

namespace rct::userdata {
namespace {

using Pair = std::array<std::uint64_t, 2>;

enum class Encoding : std::uint8_t { kSpace, kSpaceFirst, kShift, kRc6, kRaw, kOther };

struct Remote {
  std::string name;
  std::string flags;
  Encoding encoding = Encoding::kSpace;
  bool constLength = false;
  bool reverse = false;
  std::uint64_t bits = 0, preDataBits = 0, postDataBits = 0;
  std::uint64_t preData = 0, postData = 0, rc6Mask = 0;
  Pair header{}, one{}, zero{}, pre{}, post{};
  std::uint64_t plead = 0, ptrail = 0, gap = 0, frequency = 38'000;
};

std::optional<std::uint64_t> Number(std::string_view text) {
  text = TrimBlanks(text);
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) text.remove_prefix(2);
  if (text.empty() || text.size() > (hex ? 16U : 19U)) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : text) {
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
  bool Pulse(std::uint64_t us) { return Add(us, true); }
  bool Space(std::uint64_t us) { return Add(us, false); }
  std::vector<std::uint32_t> Take() { return std::move(d_); }
  std::uint64_t Total() const { return total_; }
  bool ok() const { return ok_; }

 private:
  bool Add(std::uint64_t us, bool pulse) {
    if (!ok_ || us == 0) return ok_;
    if (d_.empty() && !pulse) return true;
    if (us > kMaxIrDurationUs) return ok_ = false;
    total_ += us;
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

void SendBits(const Remote& r, Builder& b, std::uint64_t data, std::uint64_t bits,
              std::uint64_t firstBitIndex) {
  for (std::uint64_t i = 0; i < bits; ++i) {
    const std::uint64_t bitNo = r.reverse ? i : bits - 1 - i;
    const bool one = (data >> bitNo) & 1U;
    // rc6_mask counts bits from the first one sent, most significant first.
    const std::uint64_t position = firstBitIndex + i;
    const std::uint64_t total = r.preDataBits + r.bits + r.postDataBits;
    const bool twice = r.encoding == Encoding::kRc6 && position < 64 &&
                       ((r.rc6Mask >> (total - 1 - position)) & 1U);
    const std::uint64_t m = twice ? 2 : 1;
    const Pair& shape = one ? r.one : r.zero;
    switch (r.encoding) {
      case Encoding::kShift:  // a one: space then pulse
        if (one) {
          b.Space(shape[0] * m);
          b.Pulse(shape[1] * m);
        } else {
          b.Pulse(shape[0] * m);
          b.Space(shape[1] * m);
        }
        break;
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
  const std::uint64_t gap = r.constLength ? (r.gap > b.Total() ? r.gap - b.Total() : 0) : r.gap;
  b.Space(gap > 0 ? gap : 20'000);
  if (!b.ok()) return std::nullopt;
  IrRawSignal raw;
  raw.frequencyHz = r.frequency >= kMinIrFrequencyHz && r.frequency <= kMaxIrFrequencyHz
                        ? static_cast<std::uint32_t>(r.frequency)
                        : kDefaultIrFrequencyHz;
  raw.durationsUs = b.Take();
  if (raw.durationsUs.size() < 2) return std::nullopt;
  return raw;
}

bool ReadPair(const std::vector<std::string_view>& w, Pair& out) {
  if (w.size() < 3) return false;
  const auto a = Number(w[1]);
  const auto b = Number(w[2]);
  if (!a || !b) return false;
  out = {*a, *b};
  return true;
}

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
  out.status = IrReadStatus::kNotIrFile;
  out.file.fileType = "lircd.conf";
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  enum class Where : std::uint8_t { kOutside, kRemote, kCodes, kRawCodes };
  Where where = Where::kOutside;
  Remote remote;
  std::size_t lineNumber = 0;
  std::size_t codes = 0;
  IrSignal* rawSignal = nullptr;  // the raw code being read
  bool rawBroken = false;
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
    if (codes > kMaxLircCodes) break;
    switch (where) {
      case Where::kOutside:
        if (is(0, "begin") && is(1, "remote")) {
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
                                     is(0, "pre") || is(0, "post"))) {
          Pair p{};
          if (!ReadPair(w, p)) {
            out.issues.push_back({lineNumber, std::string(w[0]) + ": not two numbers"});
            continue;
          }
          (is(0, "header") ? remote.header
           : is(0, "one")  ? remote.one
           : is(0, "zero") ? remote.zero
           : is(0, "pre")  ? remote.pre
                           : remote.post) = p;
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
                                 : is(0, "frequency")      ? &remote.frequency
                                                           : nullptr;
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
        ++codes;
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
        if (!rawSignal || rawBroken) break;
        for (const std::string_view word : w) {
          const auto v = Number(word);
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
  finishRaw();
  if (codes > kMaxLircCodes) {
    out.issues.push_back({lineNumber, "more than " + std::to_string(kMaxLircCodes) +
                                          " codes; the rest is left out"});
  }
  // An odd count ends on a pulse: the space after it is the gap.
  for (IrSignal& s : out.file.signals) {
    if (s.raw.durationsUs.size() % 2 == 1) s.raw.durationsUs.push_back(40'000);
  }
  return out;
}

std::string FormatLircdConfRaw(const IrSignalFile& file, std::string_view remoteName) {
  std::string name;
  for (const char c : remoteName) name += (c == ' ' || c == '\t' || c == '#' || c < 32) ? '_' : c;
  if (name.empty()) name = "remote";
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
    std::string button;
    for (const char c : s.name) button += (c == ' ' || c == '\t' || c == '#' || c < 32) ? '_' : c;
    if (button.empty()) button = "KEY";
    out += "    name " + button + "\n";
    // The last space is the gap; the daemon's files end on a pulse.
    std::size_t count = s.raw.durationsUs.size();
    if (count % 2 == 0) --count;
    for (std::size_t i = 0; i < count; ++i) {
      out += (i % 8 == 0 ? "      " : " ") + std::to_string(s.raw.durationsUs[i]);
      if (i % 8 == 7 || i + 1 == count) out += "\n";
    }
  }
  out += "  end raw_codes\nend remote\n";
  return out;
}

}  // namespace rct::userdata
