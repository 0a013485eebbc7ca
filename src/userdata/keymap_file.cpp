/*
 * Reads a TOML keymap, in which tables assign key names to scancodes, and builds one IR signal for
 * each usable code. ParseKeymapFile walks the "protocols" array; codes of a pulse_distance entry
 * are rendered into raw durations, and the others go through MapScancode, which cuts the scancode
 * into the fields of a known protocol. A code that cannot be used leaves an issue with its line,
 * and the reading goes on. Only a parse failure or a missing "protocols" array makes the whole
 * document not an IR file.
 */
#include "userdata/keymap_file.h"

#include <exception>
#include <string>
#include <utility>

// Both settings must stand before the include, which reads them. With exceptions on, a syntax
// error is thrown as toml::parse_error, and ParseKeymapFile depends on catching it.
#define TOML_EXCEPTIONS 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "app/ini_file.h"

namespace rct::userdata {
namespace {

// Cuts `width` bits out of `value`, starting at bit `shift`: Bits(0x1234, 8, 8) is 0x12. The width
// must stay below 64, as a shift by the full size is undefined, and the result keeps 32 bits at
// most.
std::uint32_t Bits(std::uint64_t value, int shift, int width) {
  return static_cast<std::uint32_t>((value >> shift) & ((std::uint64_t{1} << width) - 1));
}

// Mirrors the low eight bits, so 0x07 becomes 0xE0; higher bits are ignored.
std::uint8_t Reverse8(std::uint32_t b) {
  std::uint8_t out = 0;
  for (int i = 0; i < 8; ++i) out = static_cast<std::uint8_t>(out | (((b >> i) & 1U) << (7 - i)));
  return out;
}

// Sets the type together with the member that belongs to it, and leaves the signal's name and line
// to the caller. Coded does the same for named parameters.
void Parsed(IrSignal& s, std::string_view protocol, std::uint32_t address, std::uint32_t command) {
  s.type = IrSignal::Type::kParsed;
  s.parsed.protocol = std::string(protocol);
  s.parsed.SetAddress(address);
  s.parsed.SetCommand(command);
}

void Coded(IrSignal& s, std::string_view protocol,
           std::vector<std::pair<std::string, std::int64_t>> params) {
  s.type = IrSignal::Type::kCoded;
  s.coded.protocol = std::string(protocol);
  s.coded.params = std::move(params);
}

bool Is(std::string_view a, std::string_view b) {
  return app::EqualsNoCase(a, b);
}

// A pulse-distance code as durations in microseconds.
struct PulseDistance {
  // Zero stands for "not given". The header and trailer may be missing, while the bit pulse, both
  // bit spaces and the bit count are required.
  std::uint32_t headerPulse = 0, headerSpace = 0, bitPulse = 0, bit0Space = 0, bit1Space = 0;
  std::uint32_t trailerPulse = 0, bits = 0;
  bool reverse = false;  // least significant bit first
};

std::optional<IrRawSignal> RenderPulseDistance(const PulseDistance& p, std::uint64_t scancode) {
  // More than 64 bits would shift the scancode by its full size or more, which is undefined.
  if (p.bits == 0 || p.bits > 64 || p.bitPulse == 0 || p.bit0Space == 0 || p.bit1Space == 0)
    return std::nullopt;
  const auto fits = [](std::uint32_t v) { return v <= kMaxIrDurationUs; };
  if (!fits(p.headerPulse) || !fits(p.headerSpace) || !fits(p.bitPulse) || !fits(p.bit0Space) ||
      !fits(p.bit1Space) || !fits(p.trailerPulse))
    return std::nullopt;
  IrRawSignal raw;
  if (p.headerPulse > 0) {
    raw.durationsUs.push_back(p.headerPulse);
    // A header pulse without a space borrows the space of a 0 bit, because the list must go on
    // alternating between pulse and space.
    raw.durationsUs.push_back(p.headerSpace > 0 ? p.headerSpace : p.bit0Space);
  }
  for (std::uint32_t i = 0; i < p.bits; ++i) {
    // With 4 bits, scancode 5 is sent as 0, 1, 0, 1, or as 1, 0, 1, 0 when reversed. Scancode bits
    // above the count are not sent.
    const std::uint32_t bit = p.reverse ? i : p.bits - 1 - i;
    raw.durationsUs.push_back(p.bitPulse);
    raw.durationsUs.push_back((scancode >> bit) & 1U ? p.bit1Space : p.bit0Space);
  }
  // The last bit is told by its space, so a closing pulse has to end it. Without a trailer the
  // ordinary bit pulse serves.
  raw.durationsUs.push_back(p.trailerPulse > 0 ? p.trailerPulse : p.bitPulse);
  raw.durationsUs.push_back(40'000);  // the gap before a repetition
  return raw;
}

// Missing, zero, negative and more than 32-bit values all come back as 0, the "not given" of
// PulseDistance.
std::uint32_t UintOf(const toml::table& t, std::string_view key) {
  const auto v = t[key].value<std::int64_t>();
  return v && *v > 0 && *v <= 0xFFFFFFFF ? static_cast<std::uint32_t>(*v) : 0;
}

}  // namespace

// Every failing path returns before `s` is written and puts the reason into `why`, so the caller
// can still use the name it stored in the signal.
bool MapScancode(std::string_view protocol, std::string_view variant, std::uint64_t sc, IrSignal& s,
                 std::string& why) {
  std::string_view v = variant.empty() ? protocol : variant;
  // Tables of the nec family mix the three forms whatever their variant
  // says: the scancode's width tells which one a code is.
  if (Is(protocol, "nec") || Is(v, "nec") || Is(v, "necx") || Is(v, "nec32")) {
    // 0x0412 is taken as nec, 0x123456 as necx and 0xFB04ED12 as nec32, even if the table names
    // another of the three.
    v = sc > 0xFFFFFF ? "nec32" : sc > 0xFFFF ? "necx" : "nec";
  }
  // Comes before the branches, so that none of them has to deal with higher bits.
  if (sc > 0xFFFFFFFFULL) {
    why = "scancode wider than 32 bits";
    return false;
  }
  if (Is(v, "nec")) {
    // 0x0412 gives address 0x04 and command 0x12.
    Parsed(s, "NEC", Bits(sc, 8, 8), Bits(sc, 0, 8));
  } else if (Is(v, "necx")) {
    // The address bytes are swapped and the command gets its complement as the high byte: 0x123456
    // gives address 0x3412 and command 0xA956.
    Parsed(s, "NECext", Bits(sc, 16, 8) | Bits(sc, 8, 8) << 8,
           Bits(sc, 0, 8) | (~Bits(sc, 0, 8) & 0xFFU) << 8);
  } else if (Is(v, "nec32")) {
    // not-address, address, not-command, command from the top down
    Parsed(s, "NECext", Bits(sc, 16, 8) | Bits(sc, 24, 8) << 8,
           Bits(sc, 0, 8) | Bits(sc, 8, 8) << 8);
  } else if (Is(v, "rc5") || Is(v, "rc-5")) {
    // Leaves a 5-bit address in bits 8 to 12 and a 7-bit command in bits 0 to 6; bit 7 between
    // them must be clear.
    if (sc > 0x1F7F || Bits(sc, 7, 1) != 0)
      return why = "scancode outside RC5 (no RC5 remote sends it)", false;
    const std::uint32_t command = Bits(sc, 0, 7);
    // A command above 63 needs the seventh bit, which plain RC5 lacks: 0x0541 is address 5,
    // command 65, and so RC5X.
    Parsed(s, command > 63 ? "RC5X" : "RC5", Bits(sc, 8, 5), command);
  } else if (Is(v, "rc5_sz") || Is(v, "rc-5-sz")) {
    Coded(s, "StreamZap", {{"D", Bits(sc, 6, 6)}, {"F", Bits(sc, 0, 6)}});
  } else if (Is(v, "rc6_0") || Is(v, "rc-6-0")) {
    if (sc > 0xFFFF) return why = "scancode wider than RC6 mode 0", false;
    Parsed(s, "RC6", Bits(sc, 8, 8), Bits(sc, 0, 8));
  } else if (Is(v, "rc6_6a_20") || Is(v, "rc-6-6a-20")) {
    if (sc > 0xFFFFF) return why = "scancode wider than 20 bits", false;
    Coded(s, "RC6-6-20", {{"D", Bits(sc, 12, 8)}, {"S", Bits(sc, 8, 4)}, {"F", Bits(sc, 0, 8)}});
  } else if (Is(v, "rc6_6a_24") || Is(v, "rc-6-6a-24")) {
    if (sc > 0xFFFFFF) return why = "scancode wider than 24 bits", false;
    Coded(s, "RC6-6-24", {{"D", Bits(sc, 16, 8)}, {"S", Bits(sc, 8, 8)}, {"F", Bits(sc, 0, 8)}});
  } else if (Is(v, "rc6_6a_32") || Is(v, "rc-6-6a-32") || Is(v, "rc6_mce") || Is(v, "rc-6-mce")) {
    // OEM1, OEM2, toggle + D (7 bits), F; OEM 0x800f is the media centre remote.
    if (Bits(sc, 24, 8) == 0x80) {
      // Only the top byte decides, and the second becomes S. Bit 15, the toggle, is left out, so
      // 0x800F040C and 0x800F840C both give S 0x0F, D 0x04 and F 0x0C.
      Coded(s, "MCE", {{"S", Bits(sc, 16, 8)}, {"D", Bits(sc, 8, 7)}, {"F", Bits(sc, 0, 8)}});
    } else {
      Coded(s, "RC6-6-32",
            {{"OEM1", Bits(sc, 24, 8)},
             {"S", Bits(sc, 16, 8)},
             {"D", Bits(sc, 8, 7)},
             {"F", Bits(sc, 0, 8)}});
    }
  } else if (Is(v, "sony12") || Is(v, "sony-12")) {
    Parsed(s, "SIRC", Bits(sc, 16, 5), Bits(sc, 0, 7));
  } else if (Is(v, "sony15") || Is(v, "sony-15")) {
    Parsed(s, "SIRC15", Bits(sc, 16, 8), Bits(sc, 0, 7));
  } else if (Is(v, "sony20") || Is(v, "sony-20")) {
    // The 5-bit device stays lowest and the extended byte goes above it: 0x1A2B15 gives address
    // 0x1A | 0x2B << 5 = 0x57A and command 0x15.
    Parsed(s, "SIRC20", Bits(sc, 16, 5) | Bits(sc, 8, 8) << 5, Bits(sc, 0, 7));
  } else if (Is(v, "jvc")) {
    Coded(s, "JVC", {{"D", Bits(sc, 8, 8)}, {"F", Bits(sc, 0, 8)}});
  } else if (Is(v, "sharp")) {
    Coded(s, "Sharp", {{"D", Bits(sc, 8, 5)}, {"F", Bits(sc, 0, 8)}});
  } else if (Is(v, "sanyo")) {
    // 13-bit address (device, then subdevice bits) and 8-bit command
    Coded(s, "Aiwa", {{"D", Bits(sc, 8, 8)}, {"S", Bits(sc, 16, 5)}, {"F", Bits(sc, 0, 8)}});
  } else if (Is(v, "rc-mm-12") || Is(v, "rcmm12")) {
    // The three RC-MM forms pass the scancode on whole. It has at most 32 bits here, so the signed
    // value cannot turn negative.
    Coded(s, "RC-MM 12", {{"X", static_cast<std::int64_t>(sc)}});
  } else if (Is(v, "rc-mm-24") || Is(v, "rcmm24")) {
    Coded(s, "RC-MM 24", {{"X", static_cast<std::int64_t>(sc)}});
  } else if (Is(v, "rc-mm-32") || Is(v, "rcmm32")) {
    Coded(s, "RC-MM 32", {{"X", static_cast<std::int64_t>(sc)}});
  } else if (Is(v, "samsung36")) {
    // The decoder shifts bits in as they arrive, so each byte is reversed:
    // device, subdevice, function, inverted function from the top down.
    Coded(s, "Samsung36",
          {{"D", Reverse8(Bits(sc, 24, 8))},
           {"S", Reverse8(Bits(sc, 16, 8))},
           {"E", 1},
           {"F", Reverse8(Bits(sc, 8, 8))}});
  } else {
    why = "keymap protocol " + std::string(protocol) +
          (variant.empty() ? std::string() : " (" + std::string(variant) + ")") +
          " has no counterpart in the protocol library";
    return false;
  }
  return true;
}

IrReadResult ParseKeymapFile(std::span<const std::uint8_t> bytes) {
  IrReadResult out;
  // Holds until the "protocols" array is found; after that the status stays kOk even if each code
  // fails.
  out.status = IrReadStatus::kNotIrFile;
  toml::table doc;
  try {
    doc = toml::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const toml::parse_error& e) {
    // This handler must precede the general one, since parse_error derives from a standard
    // exception and its line number would be lost there.
    out.issues.push_back({e.source().begin.line, std::string(e.description())});
    return out;
  } catch (const std::exception& e) {
    out.issues.push_back({0, e.what()});
    return out;
  }
  const toml::array* protocols = doc["protocols"].as_array();
  if (!protocols) return out;
  out.status = IrReadStatus::kOk;
  out.file.fileType = "keymap";
  std::size_t codes = 0;
  for (const toml::node& node : *protocols) {
    const toml::table* t = node.as_table();
    if (!t) continue;
    const std::string protocol = t->get("protocol") ? (*t)["protocol"].value_or(std::string()) : "";
    const std::string variant = (*t)["variant"].value_or(std::string());
    const toml::table* scancodes = (*t)["scancodes"].as_table();
    // An entry without a scancode table is passed over and leaves no issue.
    if (!scancodes) continue;
    const bool pulseDistance = Is(protocol, "pulse_distance");
    PulseDistance pd;
    // The timing belongs to the entry, so it is read once and used for all its codes.
    if (pulseDistance) {
      pd.headerPulse = UintOf(*t, "header_pulse");
      pd.headerSpace = UintOf(*t, "header_space");
      pd.bitPulse = UintOf(*t, "bit_pulse");
      pd.bit0Space = UintOf(*t, "bit_0_space");
      pd.bit1Space = UintOf(*t, "bit_1_space");
      pd.trailerPulse = UintOf(*t, "trailer_pulse");
      pd.bits = UintOf(*t, "bits");
      pd.reverse = UintOf(*t, "reverse") != 0;
    }
    for (const auto& [key, value] : *scancodes) {
      const std::size_t line = value.source().begin.line;
      // Counts over all entries together, unusable codes included. Signals gathered before the
      // limit are kept.
      if (++codes > kMaxKeymapCodes) {
        out.issues.push_back({line, "more than " + std::to_string(kMaxKeymapCodes) +
                                        " codes; the rest is left out"});
        return out;
      }
      IrSignal signal;
      signal.line = line;
      signal.name = value.value_or(std::string());
      std::string text(key.str());
      std::uint64_t sc = 0;
      // The size test makes a bare "0x" count as decimal, where the "x" then fails as a digit.
      const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
      const std::string_view digits = std::string_view(text).substr(hex ? 2 : 0);
      // Sixteen hexadecimal digits fill 64 bits exactly, and the largest number of 19 decimal
      // digits is still below 2^64, so an accepted scancode never wraps.
      bool good = !digits.empty() && digits.size() <= (hex ? 16U : 19U);
      for (const char c : digits) {
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : 99;
        // The 99 of a foreign character fails in both bases, and a to f fail in decimal because
        // they are 10 or more.
        if (d >= (hex ? 16 : 10)) {
          good = false;
          break;
        }
        sc = sc * (hex ? 16U : 10U) + static_cast<std::uint64_t>(d);
      }
      if (!good) {
        out.issues.push_back({line, "\"" + text + "\" is not a scancode"});
        continue;
      }
      std::string why;
      // Asked first because MapScancode does not know this protocol. It is also the one path on
      // which a scancode may be wider than 32 bits.
      if (pulseDistance) {
        auto raw = RenderPulseDistance(pd, sc);
        if (!raw) {
          out.issues.push_back({line, "the pulse_distance timing is incomplete or out of range"});
          continue;
        }
        signal.type = IrSignal::Type::kRaw;
        signal.raw = std::move(*raw);
      } else if (!MapScancode(protocol, variant, sc, signal, why)) {
        out.issues.push_back({line, signal.name + ": " + why});
        continue;
      }
      out.file.signals.push_back(std::move(signal));
    }
  }
  return out;
}

}  // namespace rct::userdata
