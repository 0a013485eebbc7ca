#include "userdata/code_list_csv.h"

#include <array>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "app/ini_file.h"
#include "userdata/user_file.h"

namespace rct::userdata {
namespace {

// How a decoder name becomes a signal: through the .ir mapping table
// (parsed protocols whose shapes it knows) or as a library protocol name.
enum class Via : std::uint8_t { kParsed, kLibrary };

struct CodeListProtocol {
  std::string_view name;  // the decoder's name (compared without case)
  Via via;
  std::string_view target;  // parsed protocol or library name
};

// Decoder names whose meaning needs more than a lookup by name.
constexpr std::array kProtocols = {
    CodeListProtocol{"NEC", Via::kLibrary, "NEC1"},
    CodeListProtocol{"RC5", Via::kParsed, "RC5"},
    CodeListProtocol{"RC5x", Via::kLibrary, "RC5x"},
    CodeListProtocol{"RC6", Via::kParsed, "RC6"},
    CodeListProtocol{"RC6-0-16", Via::kParsed, "RC6"},
    CodeListProtocol{"Sony12", Via::kParsed, "SIRC"},
    CodeListProtocol{"Sony15", Via::kParsed, "SIRC15"},
    CodeListProtocol{"Sony20", Via::kParsed, "SIRC20"},
    CodeListProtocol{"RC6-6-32", Via::kLibrary, "RC6-6-32"},
    CodeListProtocol{"Dish_Network", Via::kLibrary, "Dish Network"},
    CodeListProtocol{"GI Cable", Via::kLibrary, "G.I.Cable"},
    CodeListProtocol{"GI4DTV", Via::kLibrary, "G.I.4DTV"},
    CodeListProtocol{"NEC1-f16", Via::kLibrary, "NEC1-f16"},
    CodeListProtocol{"NECx", Via::kLibrary, "NECx2"},
};

// "JVC{2}" and "Tivo unit=0" name the protocol before the brace or blank.
std::string_view BaseName(std::string_view name) {
  name = TrimBlanks(name);
  const std::size_t cut = name.find_first_of("{ \t");
  return TrimBlanks(name.substr(0, cut));
}

std::vector<std::string> SplitCsvLine(std::string_view line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      if (fields.size() >= 16) break;  // no list has this many columns
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// A field as a number: empty or negative is "none" (-1); nullopt when it is
// no decimal number or far too large for any protocol field.
std::optional<std::int64_t> NumberField(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return -1;
  if (text.front() == '-') {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data() + 1, text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return -1;
  }
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v > 0xFFFFFFFFLL)
    return std::nullopt;
  return v;
}

}  // namespace

bool CodeListSignal(std::string_view protocol, std::int64_t device, std::int64_t subdevice,
                    std::int64_t function, IrSignal& signal, std::string& why) {
  const std::string_view base = BaseName(protocol);
  if (base.empty()) {
    why = "no protocol given";
    return false;
  }
  if (function < 0) {
    why = "no function given";
    return false;
  }
  for (const CodeListProtocol& row : kProtocols) {
    if (!app::EqualsNoCase(row.name, base)) continue;
    if (row.via == Via::kParsed) {
      if (device < 0 || device > 0xFFFF || function > 0xFFFF) {
        why = "device or function outside " + std::string(base);
        return false;
      }
      std::uint32_t address = static_cast<std::uint32_t>(device);
      if (row.target == "SIRC20" && subdevice >= 0) {
        if (device > 31 || subdevice > 255) {
          why = "device or subdevice outside Sony20";
          return false;
        }
        address |= static_cast<std::uint32_t>(subdevice) << 5;
      }
      std::string_view target = row.target;
      if (target == "RC5" && function > 63) target = "RC5X";
      signal.type = IrSignal::Type::kParsed;
      signal.parsed.protocol = std::string(target);
      signal.parsed.SetAddress(address);
      signal.parsed.SetCommand(static_cast<std::uint32_t>(function));
      return true;
    }
    signal.type = IrSignal::Type::kCoded;
    signal.coded.protocol = std::string(row.target);
    break;
  }
  if (signal.type != IrSignal::Type::kCoded) {
    signal.type = IrSignal::Type::kCoded;
    signal.coded.protocol = std::string(base);
  }
  signal.coded.params.clear();
  if (device >= 0) signal.coded.params.emplace_back("D", device);
  if (subdevice >= 0) signal.coded.params.emplace_back("S", subdevice);
  signal.coded.params.emplace_back("F", function);
  return true;
}

IrReadResult ParseCodeListCsv(std::span<const std::uint8_t> bytes) {
  IrReadResult out;
  out.status = IrReadStatus::kNotIrFile;
  out.file.fileType = "code list";
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t lineNumber = 0;
  bool anyRow = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (TrimBlanks(line).empty() || line.front() == '#') continue;
    const std::vector<std::string> f = SplitCsvLine(line);
    if (f.size() < 5) {
      out.issues.push_back({lineNumber, "not five fields"});
      continue;
    }
    if (!anyRow && app::EqualsNoCase(TrimBlanks(f[1]), "protocol")) continue;  // header
    anyRow = true;
    if (out.file.signals.size() >= kMaxCodeListRows) {
      out.issues.push_back({lineNumber, "more than " + std::to_string(kMaxCodeListRows) +
                                            " rows; the rest is left out"});
      break;
    }
    const auto device = NumberField(f[2]);
    const auto subdevice = NumberField(f[3]);
    const auto function = NumberField(f[4]);
    if (!device || !subdevice || !function) {
      out.issues.push_back({lineNumber, "device, subdevice or function is not a number"});
      continue;
    }
    IrSignal signal;
    signal.name = std::string(TrimBlanks(f[0]));
    signal.line = lineNumber;
    std::string why;
    if (!CodeListSignal(f[1], *device, *subdevice, *function, signal, why)) {
      out.issues.push_back({lineNumber, signal.name + ": " + why});
      continue;
    }
    out.file.signals.push_back(std::move(signal));
  }
  if (anyRow) out.status = IrReadStatus::kOk;
  return out;
}

std::string FormatCodeListCsv(const IrSignalFile& file) {
  std::string out = "functionname,protocol,device,subdevice,function\n";
  const auto quoted = [](std::string_view s) {
    std::string q = "\"";
    for (const char c : s) {
      if (c == '\n' || c == '\r') continue;
      q += c;
      if (c == '"') q += '"';
    }
    return q + "\"";
  };
  for (const IrSignal& s : file.signals) {
    std::int64_t d = -1, sub = -1, fn = -1;
    std::string protocol;
    if (s.type == IrSignal::Type::kCoded) {
      protocol = s.coded.protocol;
      for (const auto& [n, v] : s.coded.params) {
        if (app::EqualsNoCase(n, "D"))
          d = v;
        else if (app::EqualsNoCase(n, "S"))
          sub = v;
        else if (app::EqualsNoCase(n, "F"))
          fn = v;
      }
      if (s.coded.params.size() != static_cast<std::size_t>((d >= 0) + (sub >= 0) + (fn >= 0)))
        continue;  // parameters a code list has no column for
    } else if (s.type == IrSignal::Type::kParsed) {
      for (const CodeListProtocol& row : kProtocols) {
        if (row.via == Via::kParsed && app::EqualsNoCase(row.target, s.parsed.protocol)) {
          protocol = std::string(row.name);
          break;
        }
      }
      if (app::EqualsNoCase(s.parsed.protocol, "RC5X")) protocol = "RC5";
      if (protocol.empty()) continue;
      d = s.parsed.Address();
      fn = s.parsed.Command();
      if (protocol == "Sony20") {
        sub = d >> 5;
        d &= 31;
      }
    } else {
      continue;
    }
    if (fn < 0) continue;
    // A protocol name read from a file may hold quotes or commas of its own.
    if (protocol.find_first_of("\",\r\n") != std::string::npos) protocol = quoted(protocol);
    out += quoted(s.name) + "," + protocol + "," + std::to_string(d) + "," + std::to_string(sub) +
           "," + std::to_string(fn) + "\n";
  }
  return out;
}

}  // namespace rct::userdata
