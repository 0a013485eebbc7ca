#include "userdata/ir_signal_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

#include "app/atomic_file.h"
#include "app/byte_layout.h"
#include "protocol/tree.h"
#include "waveform/learning.h"

namespace rct::userdata {

// ---------------------------------------------------------------------------
// Signal values

std::uint32_t IrParsedSignal::Address() const {
  return app::LoadLe32(address.data());
}

std::uint32_t IrParsedSignal::Command() const {
  return app::LoadLe32(command.data());
}

void IrParsedSignal::SetAddress(std::uint32_t value) {
  app::StoreLe32(address.data(), value);
}
void IrParsedSignal::SetCommand(std::uint32_t value) {
  app::StoreLe32(command.data(), value);
}

std::vector<std::int32_t> IrRawSignal::DurationsTenthsUs() const {
  std::vector<std::int32_t> out;
  out.reserve(durationsUs.size());
  for (std::size_t i = 0; i < durationsUs.size(); ++i) {
    // Each duration is at most kMaxIrDurationUs, so ten times it fits.
    const auto tenths =
        static_cast<std::int32_t>(std::min<std::uint64_t>(durationsUs[i], kMaxIrDurationUs) * 10);
    out.push_back(i % 2 == 0 ? tenths : -tenths);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameKey(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
           };
           return lower(x) == lower(y);
         });
}

// The next blank-separated token of `s`, which is advanced past it.
std::string_view NextToken(std::string_view& s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  std::size_t n = 0;
  while (n < s.size() && !IsBlank(s[n])) ++n;
  const std::string_view token = s.substr(0, n);
  s.remove_prefix(n);
  return token;
}

std::optional<std::uint32_t> ParseUnsigned(std::string_view text) {
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex bytes of two digits each, separated by blanks.
std::optional<std::array<std::uint8_t, 4>> ParseHexBytes(std::string_view text) {
  std::array<std::uint8_t, 4> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::string_view token = NextToken(text);
    if (token.size() != 2) return std::nullopt;
    const int high = HexDigit(token[0]);
    const int low = HexDigit(token[1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  if (!Trim(text).empty()) return std::nullopt;
  return bytes;
}

// One block as its lines give it, checked when the block ends.
struct PendingBlock {
  IrSignal signal;
  std::optional<std::string_view> type;
  std::optional<std::string_view> protocol;
  std::optional<std::array<std::uint8_t, 4>> address;
  std::optional<std::array<std::uint8_t, 4>> command;
  std::optional<std::uint32_t> frequency;
  std::optional<double> duty;
  bool hasData = false;
  // The first rule this block broke; the block is left out.
  std::optional<IrIssue> error;

  void Fail(std::size_t line, std::string message) {
    if (!error) error = IrIssue{line, std::move(message)};
  }
};

class Reader {
 public:
  explicit Reader(IrReadResult& result) : result_(result) {}

  void Field(std::size_t line, std::string_view key, std::string_view value) {
    if (SameKey(key, "name")) {
      Finish();
      block_.emplace();
      block_->signal.name = std::string(value);
      block_->signal.line = line;
      if (value.empty()) block_->Fail(line, "empty name");
      return;
    }
    if (!block_) {
      result_.issues.push_back({line, "\"" + std::string(key) + ":\" outside a signal block"});
      return;
    }
    PendingBlock& b = *block_;
    const auto once = [&](bool present) {
      if (present) b.Fail(line, "\"" + std::string(key) + ":\" given twice in one block");
      return !present;
    };
    if (SameKey(key, "type")) {
      if (once(b.type.has_value())) b.type = value;
    } else if (SameKey(key, "protocol")) {
      if (!once(b.protocol.has_value())) return;
      b.protocol = value;
      // Control characters are written as blanks, so a name of nothing else
      // is as empty as no name.
      const bool blank = std::all_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
      });
      if (blank) b.Fail(line, "empty protocol name");
    } else if (SameKey(key, "address") || SameKey(key, "command")) {
      auto& field = SameKey(key, "address") ? b.address : b.command;
      if (!once(field.has_value())) return;
      field = ParseHexBytes(value);
      if (!field) {
        b.Fail(line, std::string(key) + " is not four hex bytes (\"" + std::string(value) + "\")");
        field.emplace();  // present, so a second line is still reported as repeated
      }
    } else if (SameKey(key, "frequency")) {
      if (!once(b.frequency.has_value())) return;
      b.frequency = ParseUnsigned(value);
      if (!b.frequency || *b.frequency < kMinIrFrequencyHz || *b.frequency > kMaxIrFrequencyHz) {
        b.Fail(line, "frequency \"" + std::string(value) + "\" is not a number of Hz from " +
                         std::to_string(kMinIrFrequencyHz) + " to " +
                         std::to_string(kMaxIrFrequencyHz));
        b.frequency = 0;
      }
    } else if (SameKey(key, "duty_cycle")) {
      if (!once(b.duty.has_value())) return;
      double duty = 0.0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), duty);
      if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
          !std::isfinite(duty) || duty <= 0.0 || duty > 1.0) {
        b.Fail(line,
               "duty_cycle \"" + std::string(value) + "\" is not a fraction above 0 and at most 1");
        duty = 0.0;
      }
      b.duty = duty;
    } else if (SameKey(key, "data")) {
      // A long list may be spread over several "data:" lines.
      b.hasData = true;
      auto& list = b.signal.raw.durationsUs;
      for (std::string_view token = NextToken(value); !token.empty(); token = NextToken(value)) {
        const auto us = ParseUnsigned(token);
        if (!us || *us == 0 || *us > kMaxIrDurationUs) {
          b.Fail(line, "duration \"" + std::string(token) +
                           "\" is not a number of microseconds from 1 to " +
                           std::to_string(kMaxIrDurationUs));
          return;
        }
        if (list.size() >= kMaxIrRawDurations) {
          b.Fail(line, "more than " + std::to_string(kMaxIrRawDurations) + " durations");
          return;
        }
        list.push_back(*us);
      }
    }
    // Other keys belong to newer versions of the format and are ignored.
  }

  void Malformed(std::size_t line, std::string_view text) {
    IrIssue issue{line, "not a \"key: value\" line: \"" + std::string(text.substr(0, 40)) + "\""};
    if (block_) {
      block_->Fail(issue.line, std::move(issue.message));
    } else {
      result_.issues.push_back(std::move(issue));
    }
  }

  void Finish() {
    if (!block_) return;
    PendingBlock b = std::move(*block_);
    block_.reset();
    const std::size_t line = b.signal.line;
    if (!b.error) {
      if (!b.type) {
        b.Fail(line, "block \"" + b.signal.name + "\" has no type");
      } else if (SameKey(*b.type, "parsed")) {
        b.signal.type = IrSignal::Type::kParsed;
        if (!b.protocol || !b.address || !b.command) {
          b.Fail(line, "parsed block \"" + b.signal.name + "\" lacks protocol, address or command");
        } else {
          b.signal.parsed.protocol = std::string(*b.protocol);
          b.signal.parsed.address = *b.address;
          b.signal.parsed.command = *b.command;
          b.signal.raw = IrRawSignal{};
        }
      } else if (SameKey(*b.type, "raw")) {
        b.signal.type = IrSignal::Type::kRaw;
        if (!b.frequency || !b.duty || !b.hasData) {
          b.Fail(line, "raw block \"" + b.signal.name + "\" lacks frequency, duty_cycle or data");
        } else if (b.signal.raw.durationsUs.empty()) {
          b.Fail(line, "raw block \"" + b.signal.name + "\" has no durations");
        } else {
          b.signal.raw.frequencyHz = *b.frequency;
          b.signal.raw.dutyCycle = *b.duty;
        }
      } else {
        b.Fail(line, "unknown type \"" + std::string(*b.type) + "\"");
      }
    }
    if (b.error) {
      result_.issues.push_back(std::move(*b.error));
      return;
    }
    result_.file.signals.push_back(std::move(b.signal));
  }

 private:
  IrReadResult& result_;
  std::optional<PendingBlock> block_;
};

}  // namespace

IrReadResult ParseIrSignalFile(std::span<const std::uint8_t> bytes) {
  IrReadResult result;
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());

  enum class Stage { kFileType, kVersion, kBlocks } stage = Stage::kFileType;
  Reader reader(result);
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;

    const std::size_t colon = line.find(':');
    const std::string_view key =
        colon == std::string_view::npos ? line : Trim(line.substr(0, colon));
    const std::string_view value =
        colon == std::string_view::npos ? std::string_view{} : Trim(line.substr(colon + 1));
    switch (stage) {
      case Stage::kFileType:
        if (colon == std::string_view::npos || !SameKey(key, "Filetype")) {
          result.status = IrReadStatus::kNotIrFile;
          result.issues.push_back({lineNumber, "the file does not start with \"Filetype:\""});
          return result;
        }
        result.file.fileType = std::string(value);
        stage = Stage::kVersion;
        continue;
      case Stage::kVersion: {
        const auto version = colon == std::string_view::npos || !SameKey(key, "Version")
                                 ? std::nullopt
                                 : ParseUnsigned(value);
        if (!version || *version != kIrFileVersion) {
          result.status = IrReadStatus::kUnsupportedVersion;
          result.issues.push_back({lineNumber, "expected \"Version: 1\""});
          return result;
        }
        result.file.version = *version;
        stage = Stage::kBlocks;
        continue;
      }
      case Stage::kBlocks:
        break;
    }
    if (colon == std::string_view::npos) {
      reader.Malformed(lineNumber, line);
    } else {
      reader.Field(lineNumber, key, value);
    }
  }
  if (stage == Stage::kFileType) {
    result.status = IrReadStatus::kNotIrFile;
    result.issues.push_back({lineNumber, "the file does not start with \"Filetype:\""});
    return result;
  }
  if (stage == Stage::kVersion) {
    result.status = IrReadStatus::kUnsupportedVersion;
    result.issues.push_back({lineNumber, "expected \"Version: 1\""});
    return result;
  }
  reader.Finish();
  result.status = IrReadStatus::kOk;
  return result;
}

IrReadResult ReadIrSignalFile(const std::filesystem::path& file) {
  std::error_code error;
  const auto text = app::ReadFileBytes(file, error);
  if (!text) {
    IrReadResult result;
    result.status = IrReadStatus::kUnreadable;
    result.issues.push_back({0, error.message()});
    return result;
  }
  return ParseIrSignalFile(
      std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// A value on one line: control characters would end or split the line.
std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  // Trimmed after the replacement: a name of control characters is empty.
  return std::string(Trim(out));
}

void AppendHexBytes(std::string& out, const std::array<std::uint8_t, 4>& bytes) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ' ';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
}

}  // namespace

std::string FormatIrSignalFile(const IrSignalFile& file) {
  std::string out;
  const std::string fileType = OneLine(file.fileType);
  out += "Filetype: " + (fileType.empty() ? std::string(kIrFileType) : fileType) + "\n";
  out += "Version: " + std::to_string(file.version) + "\n";
  for (const IrSignal& signal : file.signals) {
    if (signal.type == IrSignal::Type::kRaw && signal.raw.durationsUs.empty()) continue;
    if (signal.type == IrSignal::Type::kCoded) continue;  // the format has no such block
    std::string name = OneLine(signal.name);
    if (name.empty()) name = "Key";
    out += "#\nname: " + name + "\n";
    if (signal.type == IrSignal::Type::kParsed) {
      out += "type: parsed\nprotocol: " + OneLine(signal.parsed.protocol) + "\naddress: ";
      AppendHexBytes(out, signal.parsed.address);
      out += "\ncommand: ";
      AppendHexBytes(out, signal.parsed.command);
      out += "\n";
      continue;
    }
    // Every value within what the reader takes.
    const IrRawSignal& raw = signal.raw;
    const std::uint32_t hz =
        raw.frequencyHz == 0 ? kDefaultIrFrequencyHz
                             : std::clamp(raw.frequencyHz, kMinIrFrequencyHz, kMaxIrFrequencyHz);
    const double duty = raw.dutyCycle > 0.0 && raw.dutyCycle <= 1.0 ? std::max(raw.dutyCycle, 1e-6)
                                                                    : kDefaultIrDutyCycle;
    out += "type: raw\nfrequency: " + std::to_string(hz) + "\nduty_cycle: ";
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, duty, std::chars_format::fixed, 6);
    out.append(buffer, ec == std::errc() ? end : buffer);
    out += "\ndata:";
    const std::size_t count = std::min(raw.durationsUs.size(), kMaxIrRawDurations);
    for (std::size_t i = 0; i < count; ++i) {
      out +=
          " " + std::to_string(std::clamp<std::uint32_t>(raw.durationsUs[i], 1, kMaxIrDurationUs));
    }
    out += "\n";
  }
  return out;
}

std::string WriteIrSignalFile(const std::filesystem::path& file, const IrSignalFile& content) {
  const std::error_code error = app::AtomicWriteFile(file, FormatIrSignalFile(content));
  return error ? file.string() + ": " + error.message() : std::string{};
}

// ---------------------------------------------------------------------------
// Parsed signals <-> our protocols
//
// What the other tools' protocol names mean, in their address (a) and
// command (c) fields; bytes in the order sent:
//
//   NEC        a 8 bits, c 8 bits       a, ~a, c, ~c; ditto repeats
//   NECext     a 16 bits, c 16 bits     a low, a high, c low, c high
//   NEC42      a 13 bits, c 8 bits      a, ~a, c, ~c in 13 + 13 + 8 + 8 bits
//   Samsung32  a 8 bits, c 8 bits       a, a, c, ~c after a 4.5 ms leader
//   Pioneer    a 8 bits, c 8 bits       a, ~a, c, ~c at 40 kHz
//   RC5        a 5 bits, c 6 bits       field bit 1
//   RC5X       a 5 bits, c 6 bits       field bit 0 (commands 64..127)
//   RC6        a 8 bits, c 8 bits       mode 0
//   SIRC       a 5 bits, c 7 bits       Sony 12-bit: c, then a
//   SIRC15     a 8 bits, c 7 bits       Sony 15-bit
//   SIRC20     a 13 bits, c 7 bits      Sony 20-bit: c, a & 31, a >> 5
//   Kaseikyo   a = id << 24 | vendor << 8 | genre1 << 4 | genre2, c 10 bits:
//              vendor low, vendor high, parity | genre1 << 4,
//              genre2 | (c & 15) << 4, id << 6 | c >> 4, xor of bytes 2..4
//              (parity = xor of the vendor's four nibbles)
//
// Each row names the counterpart in our library and how the values become
// its parameters (in the protocol's parameter order) and back. Reading
// tries the rows of a protocol name in order and takes the first that
// fits; writing does the same for our protocol name. Rows marked write-only
// are our protocols that send the same data with other repeat frames or
// another carrier: the other tools get the nearest signal they can send.

namespace {

enum class Shape : std::uint8_t {
  kNec,              // [D, S, F] with S = ~D: NEC1
  kNecExt,           // [D, S, F] with S free: NEC1 whose fourth byte is ~F
  kNec4,             // [D, S, F, E] with S = ~D, E = ~F
  kNec4Ext,          // [D, S, F, E] free
  kNec42,            // [D 8 bits, S 5 bits, F]
  kSamsung32,        // [D, S, F] with S = D
  kPioneer,          // [D, S, F] with S = ~D
  kRc5,              // [field << 1 | toggle, system, command 0..63], field 1
  kRc5x,             // the same with field 0
  kRc6,              // [start bit 1, mode 0, device, function]
  kSirc,             // [F, D]
  kSirc20,           // [F, D, S]
  kKaseikyoDsf,      // [D, S, F] = bytes 2, 3, 4 of one vendor
  kKaseikyoDenon,    // [D 4 bits, S 4 bits, F 12 bits] of vendor 0x3254
  kKaseikyoGeneric,  // [M, N, D 4 bits, S, F, E 4 bits], vendor parity 0
};

enum class Use : std::uint8_t { kReadWrite, kWriteOnly };

struct MappingRow {
  ParsedSignalMapping fields;
  Shape shape;
  Use use = Use::kReadWrite;
  std::uint32_t vendor = 0;  // Kaseikyo rows of one vendor
};

// The one mapping table.
constexpr std::array kRows = {
    MappingRow{{"NEC", "PID0001", "NEC device", 0xFF, 0xFF}, Shape::kNec},
    MappingRow{{"NECext", "PID0001", "NEC device", 0xFFFF, 0xFFFF}, Shape::kNecExt},
    MappingRow{{"NEC", "PID0295", "NEC device", 0xFF, 0xFF}, Shape::kNec4, Use::kWriteOnly},
    MappingRow{{"NECext", "PID0295", "NEC device", 0xFFFF, 0xFFFF}, Shape::kNec4Ext},
    MappingRow{{"NEC", "PID0002", "NEC device", 0xFF, 0xFF}, Shape::kNec, Use::kWriteOnly},
    MappingRow{
        {"NECext", "PID0002", "NEC device", 0xFFFF, 0xFFFF}, Shape::kNecExt, Use::kWriteOnly},
    MappingRow{{"NEC", "PID0004", "NEC device", 0xFF, 0xFF}, Shape::kNec4, Use::kWriteOnly},
    MappingRow{
        {"NECext", "PID0004", "NEC device", 0xFFFF, 0xFFFF}, Shape::kNec4Ext, Use::kWriteOnly},
    MappingRow{{"NEC42", "PID0013", "NEC device", 0x1FFF, 0xFF}, Shape::kNec42},
    MappingRow{{"Samsung32", "PID0007", "Samsung device", 0xFF, 0xFF}, Shape::kSamsung32},
    MappingRow{
        {"Samsung32", "PID0006", "Samsung device", 0xFF, 0xFF}, Shape::kSamsung32, Use::kWriteOnly},
    MappingRow{
        {"Samsung32", "PID0005", "Samsung device", 0xFF, 0xFF}, Shape::kSamsung32, Use::kWriteOnly},
    MappingRow{{"Pioneer", "PID0010", "Pioneer device", 0xFF, 0xFF}, Shape::kPioneer},
    MappingRow{{"RC5", "PID0043", "RC5 system", 31, 63}, Shape::kRc5},
    MappingRow{{"RC5X", "PID0043", "RC5 system", 31, 127}, Shape::kRc5x},
    MappingRow{{"RC5", "PID0045", "RC5 system", 31, 63}, Shape::kRc5, Use::kWriteOnly},
    MappingRow{{"RC5X", "PID0045", "RC5 system", 31, 127}, Shape::kRc5x, Use::kWriteOnly},
    MappingRow{{"RC5", "PID0044", "RC5 system", 31, 63}, Shape::kRc5, Use::kWriteOnly},
    MappingRow{{"RC5X", "PID0044", "RC5 system", 31, 127}, Shape::kRc5x, Use::kWriteOnly},
    MappingRow{{"RC6", "PID0176", "RC6 device", 0xFF, 0xFF}, Shape::kRc6},
    MappingRow{{"SIRC", "PID0060", "SIRC device", 31, 127}, Shape::kSirc},
    MappingRow{{"SIRC15", "PID0061", "SIRC device", 0xFF, 127}, Shape::kSirc},
    MappingRow{{"SIRC20", "PID0062", "SIRC device", 0x1FFF, 127}, Shape::kSirc20},
    MappingRow{{"Kaseikyo", "PID0070", "Panasonic device", 0x03FFFFFF, 0x3FF},
               Shape::kKaseikyoDsf,
               Use::kReadWrite,
               0x2002},
    MappingRow{{"Kaseikyo", "PID0073", "JVC-48 device", 0x03FFFFFF, 0x3FF},
               Shape::kKaseikyoDsf,
               Use::kReadWrite,
               0x0103},
    MappingRow{{"Kaseikyo", "PID0072", "Denon-K device", 0x03FFFFFF, 0x3FF},
               Shape::kKaseikyoDenon,
               Use::kReadWrite,
               0x3254},
    MappingRow{{"Kaseikyo", "PID0078", "Kaseikyo OEM", 0x03FFFFFF, 0x3FF}, Shape::kKaseikyoGeneric},
};

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
           };
           return lower(x) == lower(y);
         });
}

constexpr std::uint32_t Inv8(std::uint32_t v) {
  return ~v & 0xFF;
}

// The xor of the four nibbles of a Kaseikyo vendor code.
constexpr std::uint32_t VendorParity(std::uint32_t vendor) {
  return (vendor ^ vendor >> 4 ^ vendor >> 8 ^ vendor >> 12) & 15;
}

struct Kaseikyo {
  std::uint32_t id, vendor, genre1, genre2;
  // The three bytes after the vendor code.
  std::uint32_t Byte2() const { return VendorParity(vendor) | genre1 << 4; }
  std::uint32_t Byte3(std::uint32_t c) const { return genre2 | (c & 15) << 4; }
  std::uint32_t Byte4(std::uint32_t c) const { return id << 6 | c >> 4; }
};
Kaseikyo SplitKaseikyo(std::uint32_t a) {
  return {(a >> 24) & 3, (a >> 8) & 0xFFFF, (a >> 4) & 15, a & 15};
}
// Address and command from the bytes after the vendor code (byte 2's low
// nibble is the vendor parity and carries nothing).
std::pair<std::uint32_t, std::uint32_t> JoinKaseikyo(std::uint32_t vendor, std::uint32_t byte2,
                                                     std::uint32_t byte3, std::uint32_t byte4) {
  return {(byte4 >> 6) << 24 | vendor << 8 | (byte2 >> 4) << 4 | (byte3 & 15),
          byte3 >> 4 | (byte4 & 63) << 4};
}

using Params = std::vector<std::uint32_t>;

// Our parameters for a parsed signal, or nothing when the row does not fit.
std::optional<Params> ToParams(const MappingRow& row, std::uint32_t a, std::uint32_t c) {
  const std::uint32_t d = a & 0xFF, s = a >> 8, f = c & 0xFF, e = c >> 8;
  switch (row.shape) {
    case Shape::kNec:
    case Shape::kPioneer:
      return Params{a, Inv8(a), c};
    case Shape::kNecExt:
      if (e != Inv8(f)) return std::nullopt;
      return Params{d, s, f};
    case Shape::kNec4:
      return Params{a, Inv8(a), c, Inv8(c)};
    case Shape::kNec4Ext:
      return Params{d, s, f, e};
    case Shape::kNec42:
      return Params{d, s, c};
    case Shape::kSamsung32:
      return Params{a, a, c};
    case Shape::kRc5:
      return Params{2, a, c};
    case Shape::kRc5x:
      // The name says the field bit is 0, whatever bit 6 of c says.
      return Params{0, a, c & 63};
    case Shape::kRc6:
      return Params{1, 0, a, c};
    case Shape::kSirc:
      return Params{c, a};
    case Shape::kSirc20:
      return Params{c, a & 31, a >> 5};
    case Shape::kKaseikyoDsf:
    case Shape::kKaseikyoDenon:
    case Shape::kKaseikyoGeneric: {
      const Kaseikyo k = SplitKaseikyo(a);
      if (row.shape == Shape::kKaseikyoGeneric) {
        // Our generic protocol sends E:4 then C:4 with C the xor of D, E and
        // the nibbles of S and F; with E chosen so that the low nibbles match
        // the other tools' check byte, the high nibbles match only when the
        // vendor parity is 0.
        if (VendorParity(k.vendor) != 0) return std::nullopt;
        const std::uint32_t b3 = k.Byte3(c), b4 = k.Byte4(c);
        return Params{k.vendor & 0xFF, k.vendor >> 8, k.genre1, b3, b4, (b3 ^ b4) & 15};
      }
      if (k.vendor != row.vendor) return std::nullopt;
      if (row.shape == Shape::kKaseikyoDenon) return Params{k.genre1, k.genre2, c | k.id << 10};
      return Params{k.Byte2(), k.Byte3(c), k.Byte4(c)};
    }
  }
  return std::nullopt;
}

// The address and command that give these parameters, or nothing.
std::optional<std::pair<std::uint32_t, std::uint32_t>> FromParams(
    const MappingRow& row, std::span<const std::uint32_t> p) {
  const auto fits = [&](std::initializer_list<std::uint32_t> max) {
    if (p.size() != max.size()) return false;
    std::size_t i = 0;
    for (const std::uint32_t m : max) {
      if (p[i++] > m) return false;
    }
    return true;
  };
  switch (row.shape) {
    case Shape::kNec:
      if (!fits({255, 255, 255}) || p[1] != Inv8(p[0])) return std::nullopt;
      return std::make_pair(p[0], p[2]);
    case Shape::kNecExt:
      if (!fits({255, 255, 255})) return std::nullopt;
      return std::make_pair(p[0] | p[1] << 8, p[2] | Inv8(p[2]) << 8);
    case Shape::kNec4:
      if (!fits({255, 255, 255, 255}) || p[1] != Inv8(p[0]) || p[3] != Inv8(p[2]))
        return std::nullopt;
      return std::make_pair(p[0], p[2]);
    case Shape::kNec4Ext:
      if (!fits({255, 255, 255, 255})) return std::nullopt;
      return std::make_pair(p[0] | p[1] << 8, p[2] | p[3] << 8);
    case Shape::kNec42:
      if (!fits({255, 31, 255})) return std::nullopt;
      return std::make_pair(p[0] | p[1] << 8, p[2]);
    case Shape::kSamsung32:
      if (!fits({255, 255, 255}) || p[0] != p[1]) return std::nullopt;
      return std::make_pair(p[0], p[2]);
    case Shape::kPioneer:
      if (!fits({255, 255, 255}) || p[1] != Inv8(p[0])) return std::nullopt;
      return std::make_pair(p[0], p[2]);
    case Shape::kRc5:
    case Shape::kRc5x:
      // The toggle (bit 0 of the first value) is the sender's business.
      if (!fits({3, 31, 63}) || (p[0] >> 1) != (row.shape == Shape::kRc5 ? 1U : 0U))
        return std::nullopt;
      return std::make_pair(p[1], p[2]);
    case Shape::kRc6:
      if (!fits({1, 7, 255, 255}) || p[0] != 1 || p[1] != 0) return std::nullopt;
      return std::make_pair(p[2], p[3]);
    case Shape::kSirc:
      if (!fits({127, row.fields.addressMax})) return std::nullopt;
      return std::make_pair(p[1], p[0]);
    case Shape::kSirc20:
      if (!fits({127, 31, 255})) return std::nullopt;
      return std::make_pair(p[1] | p[2] << 5, p[0]);
    case Shape::kKaseikyoDsf:
      if (!fits({255, 255, 255}) || (p[0] & 15) != VendorParity(row.vendor)) return std::nullopt;
      return JoinKaseikyo(row.vendor, p[0], p[1], p[2]);
    case Shape::kKaseikyoDenon:
      if (!fits({15, 15, 0xFFF})) return std::nullopt;
      return std::make_pair((p[2] >> 10) << 24 | row.vendor << 8 | p[0] << 4 | p[1], p[2] & 0x3FF);
    case Shape::kKaseikyoGeneric: {
      if (!fits({255, 255, 15, 255, 255, 15})) return std::nullopt;
      const std::uint32_t vendor = p[0] | p[1] << 8;
      if (VendorParity(vendor) != 0 || p[5] != ((p[3] ^ p[4]) & 15)) return std::nullopt;
      return JoinKaseikyo(vendor, p[2] << 4, p[3], p[4]);
    }
  }
  return std::nullopt;
}

}  // namespace

std::span<const ParsedSignalMapping> ParsedSignalMappings() {
  static const std::vector<ParsedSignalMapping> rows = [] {
    std::vector<ParsedSignalMapping> out;
    for (const MappingRow& row : kRows) {
      ParsedSignalMapping m = row.fields;
      m.read = row.use == Use::kReadWrite;
      out.push_back(m);
    }
    return out;
  }();
  return rows;
}

MapResult MapParsedSignal(const IrParsedSignal& signal) {
  MapResult result;
  const std::uint32_t a = signal.Address();
  const std::uint32_t c = signal.Command();
  bool known = false;
  bool inRange = false;
  for (const MappingRow& row : kRows) {
    if (row.use != Use::kReadWrite || !SameName(row.fields.irProtocol, signal.protocol)) continue;
    known = true;
    if (a > row.fields.addressMax || c > row.fields.commandMax) continue;
    inRange = true;
    if (auto params = ToParams(row, a, c)) {
      result.status = MapStatus::kMapped;
      result.signal = {std::string(row.fields.ourProtocol), std::move(*params)};
      return result;
    }
  }
  const std::string values =
      signal.protocol + " address " + std::to_string(a) + " command " + std::to_string(c);
  if (!known) {
    result.status = MapStatus::kUnknownProtocol;
    result.detail = "protocol \"" + signal.protocol + "\" has no counterpart in the library";
  } else if (!inRange) {
    result.status = MapStatus::kOutOfRange;
    result.detail = values + ": more bits than the protocol carries";
  } else {
    result.status = MapStatus::kUnknownProtocol;
    result.detail = values + ": no protocol of the library sends it";
  }
  return result;
}

std::optional<IrParsedSignal> UnmapParsedSignal(std::string_view ourProtocol,
                                                std::span<const std::uint32_t> params) {
  for (const MappingRow& row : kRows) {
    if (!SameName(row.fields.ourProtocol, ourProtocol)) continue;
    const auto values = FromParams(row, params);
    if (!values) continue;
    IrParsedSignal out;
    out.protocol = std::string(row.fields.irProtocol);
    out.SetAddress(values->first);
    out.SetCommand(values->second);
    return out;
  }
  return std::nullopt;
}

std::optional<DeviceCode> ParsedDeviceCode(const IrParsedSignal& signal) {
  const std::uint32_t a = signal.Address();
  for (const MappingRow& row : kRows) {
    if (row.use != Use::kReadWrite || !SameName(row.fields.irProtocol, signal.protocol) ||
        a > row.fields.addressMax) {
      continue;
    }
    switch (row.shape) {
      case Shape::kKaseikyoDsf:
      case Shape::kKaseikyoDenon:
      case Shape::kKaseikyoGeneric: {
        // A Kaseikyo remote is known by its D (the generic list: its OEM code).
        const auto params = ToParams(row, a, 0);
        if (!params) continue;
        const std::uint32_t code =
            row.shape == Shape::kKaseikyoGeneric ? SplitKaseikyo(a).vendor : params->front();
        return DeviceCode{row.fields.codeList, static_cast<std::uint16_t>(code)};
      }
      default:
        return DeviceCode{row.fields.codeList, static_cast<std::uint16_t>(a)};
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Raw signals

std::optional<IdentifiedRaw> IdentifyRawSignal(waveform::SignalIdentifier& identifier,
                                               const IrRawSignal& raw) {
  const std::vector<std::int32_t> durations = raw.DurationsTenthsUs();
  waveform::LearnRequest request;
  request.durations = durations;
  request.carrier = raw.frequencyHz;
  const waveform::LearnResult learned = waveform::RunLearningCascade(identifier, request);
  const protocol::TMyParamsList* chosen = learned.Chosen();
  if (learned.status != waveform::LearnStatus::kIdentified || chosen == nullptr)
    return std::nullopt;
  const auto index = chosen->protocolIndex;
  if (index < 0 || static_cast<std::size_t>(index) >= identifier.Library().size())
    return std::nullopt;

  // The key data stores the settable parameters in tree order, toggles left
  // out; the decoder's results are matched to them by part ID.
  const protocol::TMyClientGs& entry = identifier.Library()[static_cast<std::size_t>(index)];
  const auto settable = protocol::GetTrueParams(entry.tree, false);
  if (!settable) return std::nullopt;
  IdentifiedRaw out;
  out.protocolIndex = index;
  out.signal.protocolName = std::string(entry.tree.Protocol().name.View());
  for (const protocol::TTruePara& want : *settable) {
    const auto found = std::find_if(
        chosen->parameters.begin(), chosen->parameters.end(),
        [&](const protocol::TTruePara& p) { return p.id == want.id && p.isToggle == 0; });
    if (found == chosen->parameters.end() || found->value < 0 ||
        found->value > std::numeric_limits<std::uint32_t>::max()) {
      return std::nullopt;
    }
    out.signal.params.push_back(static_cast<std::uint32_t>(found->value));
  }
  return out;
}

}  // namespace rct::userdata
