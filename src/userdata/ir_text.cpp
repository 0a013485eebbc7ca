/*
 * Turns one slot of a remote into "name=value" text and brings such text, or text whose key values
 * are Pronto codes, back into a slot. Both readers work in two passes: they first convert the
 * value of each key line without touching the remote, and only when at least one is usable do they
 * recreate, describe and fill the slot. The split lines are views into the bytes that were read,
 * so those bytes must outlive them. OpenIrFile loads a file once and hands the same bytes to the
 * reader chosen by tag, then content, then filter.
 */
#include "userdata/ir_text.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "device/key_layout.h"
#include "protocol/conversions.h"
#include "userdata/ir_slot.h"
#include "userdata/slot_codes.h"
#include "waveform/pronto.h"

namespace rct::userdata {
namespace {

// Far above any file of one remote; bounds what a wrong pick reads.
constexpr std::uint64_t kMaxIrTextBytes = 64ULL << 20;

constexpr std::string_view kFileFormatName = "FileFormat";
constexpr std::string_view kDescriptionName = "Remote control descripe";
constexpr std::string_view kDescriptionValue = ":  ";
// The two leading blanks are part of this name and the next two. FindLine does no trimming, so a
// line starting "Device=" without them is not found.
constexpr std::string_view kDeviceName = "  Device";
constexpr std::string_view kBrandName = "  Brand";
constexpr std::string_view kModelName = "  Model";
constexpr std::string_view kButtonCountName = "Button's counts";
constexpr std::string_view kLineEnd = "\r\n";

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Drops blanks and control characters anywhere in the text, not just at the ends: "1 2" gives
// "12". The cast to unsigned keeps bytes from 128 up, which would be negative where char is
// signed.
std::string RemoveBlanks(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 32) out += c;
  }
  return out;
}

// Upper-case hexadecimal with at least `minDigits` digits, none cut.
std::string HexAtLeast(std::uint64_t value, std::size_t minDigits) {
  std::string digits;
  // The loop body runs once even for 0, so zero gives "0" and not an empty string. 9000 yields the
  // digits 8, 2, 3, 2 from the low end, and inserting each at the front gives "2328".
  do {
    digits.insert(digits.begin(), protocol::kDigitAlphabet[value & 15]);
    value >>= 4;
  } while (value != 0);
  // Only short numbers are padded: with four digits asked for, 560 becomes "0230", while 70000
  // keeps its five digits "11170".
  if (digits.size() < minDigits) digits.insert(0, minDigits - digits.size(), '0');
  return digits;
}

void AddLine(std::string& out, std::string_view name, std::string_view value) {
  out.append(name).append("=").append(value).append(kLineEnd);
}

// The first match wins when a name occurs twice. The pointer is into `lines` itself, which
// KeyLines relies on to work out the position of the line.
const IrTextLine* FindLine(std::span<const IrTextLine> lines, std::string_view name) {
  for (const IrTextLine& line : lines) {
    if (app::EqualsNoCase(line.name, name)) return &line;
  }
  return nullptr;
}

// The key lines: all lines after "Button's counts", or all lines without it.
std::span<const IrTextLine> KeyLines(std::span<const IrTextLine> lines) {
  const IrTextLine* count = FindLine(lines, kButtonCountName);
  // The pointer difference is the index of the count line. When that is the last line, the span
  // starts at the end and is empty.
  return count ? lines.subspan(static_cast<std::size_t>(count - lines.data()) + 1) : lines;
}

// Index and name of a key line's name "5,Power".
struct KeyLineName {
  std::optional<std::int64_t> index;   // when the name starts with a decimal index
  std::optional<std::string> keyName;  // the piece after the first comma
};

// An empty piece after the comma counts: the writer gives a key without a
// name the line name "5,", which must come back to key 5.
KeyLineName ParseKeyLineName(std::string_view name) {
  // Without a comma both members stay empty, and the readers then take the first uncoded key and
  // leave its name alone.
  KeyLineName out;
  const std::string_view text = TrimBlanks(name);
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return out;
  out.index = ParseDecimal(TrimBlanks(text.substr(0, comma)));
  const std::string_view rest = text.substr(comma + 1);
  // The name ends at a second comma, if there is one: "5,Vol,x" gives "Vol".
  out.keyName = std::string(rest.substr(0, rest.find(',')));
  return out;
}

// Searches from the start on each call, so keys coded by earlier lines of the same file are passed
// over. The result -1 means that no key is free, and callers must test for it before indexing.
int FirstUncodedKey(const device::TSrcKeyInfoItems& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!keys[i].IsCoded()) return static_cast<int>(i);
  }
  return -1;
}

// The slot description every reader sets.
void DescribeFileSlot(device::TCurrCodeInfo& remote, int slot, std::span<const IrTextLine> lines) {
  device::TSlotInfo& info = remote.header.slots[static_cast<std::size_t>(slot)];
  // A missing line gives an empty text, so the slot's former brand, model or device type does not
  // survive the reading.
  const auto value = [&](std::string_view name) {
    const IrTextLine* line = FindLine(lines, name);
    return line ? line->value : std::string_view{};
  };
  info.label = kFileSlotLabel;
  info.brand = value(kBrandName);
  info.model = value(kModelName);
  info.deviceType = value(kDeviceName);
  info.modelIndex = device::kNoModelIndex;
  info.codeIndex = device::kNoCodeIndex;
}

// Marks the slot as coming from a file once its keys are in place. `historyPosition` belongs to
// the whole remote, not to this slot.
void FinishFileSlot(device::TCurrCodeInfo& remote, int slot) {
  remote.header.slots[static_cast<std::size_t>(slot)].origin = device::SlotOrigin::kIrTextFile;
  remote.historyPosition = -1;
}

// An own-format key value that can be used: the protocol and its values.
struct UsableValue {
  int protocolIndex = -1;
  // One value for each settable parameter, in the order in which the protocol lists them.
  std::vector<std::int64_t> values;
};

// Turns "0001 12 34" into the protocol found under "PID0001" and the values 18 and 52. Nothing is
// returned for an unknown protocol, too few parameters or a parameter that is not hexadecimal.
std::optional<UsableValue> ParseOwnValue(std::string_view value,
                                         const protocol::TMyClientGsList& library) {
  const protocol::TStrArray items = protocol::SplitStr(value, ' ');
  // Must come before `items[0]` and before `items.size() - 1`, which would wrap round for an empty
  // list.
  if (items.empty()) return std::nullopt;
  UsableValue out;
  out.protocolIndex = protocol::FindProtocol(library, "PID" + items[0]);
  const auto params = SettableParams(library, out.protocolIndex);
  // A protocol without settable parameters is written as its number alone.
  if (!params || items.size() - 1 < params->size()) return std::nullopt;
  // Runs over the protocol's parameters, not over the items, so surplus items at the end of the
  // line are ignored.
  for (std::size_t j = 0; j < params->size(); ++j) {
    const std::string digits = RemoveBlanks(items[j + 1]);
    if (!protocol::IsRadixStr(digits, 16)) return std::nullopt;
    out.values.push_back(protocol::RadixToInt(digits, 16));
  }
  return out;
}

// The error code is dropped because callers only distinguish read from not read; IrFileErrorText
// looks at the file again to find the reason.
std::optional<std::vector<std::uint8_t>> ReadText(const std::filesystem::path& file) {
  std::error_code error;
  return ReadUserFile(file, kMaxIrTextBytes, error);
}

}  // namespace

// The lines are views into `text` and stay valid only as long as its characters do. Blank lines
// keep an entry, but a line ending at the very end of the text adds none.
std::vector<IrTextLine> SplitIrTextLines(std::string_view text) {
  std::vector<IrTextLine> lines;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
      text = {};
    } else {
      // The bound is tested before the next character is read, as a CR can be the last one. In
      // "a=1\r\nb=2" the CR is at 3 and five characters go, so the pair does not produce an extra
      // blank line.
      const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
      text.remove_prefix(end + (crlf ? 2 : 1));
    }
    // Splits at the first "=", so the value may hold others: "0,A=1=2" has the name "0,A" and the
    // value "1=2".
    const std::size_t eq = line.find('=');
    lines.push_back(eq == std::string_view::npos
                        ? IrTextLine{}
                        : IrTextLine{line.substr(0, eq), line.substr(eq + 1)});
  }
  return lines;
}

std::string WriteIrText(const device::TCurrCodeInfo& remote, int slot,
                        const protocol::TMyClientGsList& library) {
  if (!IsSlotIndex(slot)) return {};
  const device::TSlotInfo& info = remote.header.slots[static_cast<std::size_t>(slot)];
  const device::TSrcKeyInfoItems& keys = remote.slotKeys[static_cast<std::size_t>(slot)];
  std::string out;
  AddLine(out, kFileFormatName, kOwnFormatTag);
  AddLine(out, kDescriptionName, kDescriptionValue);
  if (!info.deviceType.empty()) AddLine(out, kDeviceName, info.deviceType.View());
  if (!info.brand.empty()) AddLine(out, kBrandName, info.brand.View());
  if (!info.model.empty()) AddLine(out, kModelName, info.model.View());
  out.append(kLineEnd);
  // Learned keys get lines below as well but are not counted, so the number can be lower than that
  // of the key lines. The readers here use the position of this line and not its number.
  const auto coded =
      std::count_if(keys.begin(), keys.end(), [](const auto& k) { return k.IsCoded(); });
  AddLine(out, kButtonCountName, std::to_string(coded));

  for (std::size_t i = 0; i < keys.size(); ++i) {
    const device::TSrcKeyInfoItem& key = keys[i];
    std::string value;
    // A key that is both coded and learned is written as coded.
    if (key.IsCoded()) {
      const std::string_view name = key.protocolName.View();
      // Cuts "0001" out of "PID0001". The minimum is needed because substr throws when the start
      // lies beyond the end, as it would for a name shorter than three characters.
      value = std::string(name.substr(std::min<std::size_t>(3, name.size()), 4));
      const auto params = SettableParams(library, protocol::FindProtocol(library, name));
      // Takes the same count that ParseOwnValue asks for, so the line can be read back. The key's
      // own count is capped because it indexes `params`.
      const std::size_t count =
          params ? params->size() : std::min<std::size_t>(key.paramCount, device::kMaxParams);
      for (std::size_t j = 0; j < count; ++j) {
        // A negative value (never a real one) as its 64-bit pattern, which reads back the same.
        const std::int64_t v = key.params[j];
        value += " " + (v < 0 ? HexAtLeast(static_cast<std::uint64_t>(v), 1)
                              : protocol::IntToRadix(16, 0, v));
      }
    } else if (key.IsLearned()) {
      value = HexAtLeast(static_cast<std::uint32_t>(key.carrierHz), 4);
      // All the counts come before the first duration, since the durations follow as one flat run
      // in which nothing else shows where a list ends.
      for (const auto& list : key.timingListsUs) {
        value +=
            " " +
            protocol::IntToRadix(
                16, 4, static_cast<std::int64_t>(std::min(list.size(), device::kMaxTimingCount)));
      }
      for (const auto& list : key.timingListsUs) {
        // Must clip exactly as the counts above do, or the counts would no longer fit the
        // durations written.
        const std::size_t n = std::min(list.size(), device::kMaxTimingCount);
        for (std::size_t j = 0; j < n; ++j) {
          // A mark of 9000 is written as "2328", a gap of -4500 as "001194" and a zero as
          // "000000".
          const std::int64_t d = list[j];
          // The digit count carries the sign: gaps always take six.
          value += " " + (d > 0 ? HexAtLeast(static_cast<std::uint64_t>(d), 4)
                                : protocol::IntToRadix(16, 6, -d));
        }
      }
    } else {
      // A key with neither a code nor a recording gets no line. The index in the line name keeps
      // the others in their places.
      continue;
    }
    AddLine(out, std::to_string(i) + "," + key.keyName.Str(), value);
  }
  return out;
}

WriteResult SaveIrText(const std::filesystem::path& file, std::string_view text,
                       const WriteOptions& options) {
  // Hands over the text's bytes without conversion, so the CR LF endings reach the writer
  // unchanged.
  return {options.Write(
      file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))};
}

std::string ReadFileFormat(std::span<const std::uint8_t> bytes) {
  // The lines of SplitIrTextLines, looked at in place (a CR LF pair gives an
  // empty line more, which holds no name).
  std::string_view text = AsText(bytes);
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    // Each round must shorten `text`, or the loop would not end: it drops the line with one ending
    // character, or all that is left.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::size_t eq = line.find('=');
    if (eq != std::string_view::npos && app::EqualsNoCase(line.substr(0, eq), kFileFormatName))
      return std::string(TrimBlanks(line.substr(eq + 1)));
  }
  return {};
}

// An unreadable file and a file without a tag both give an empty string, so callers that must tell
// them apart have to read the bytes themselves, as OpenIrFile does.
std::string ReadFileFormat(const std::filesystem::path& file) {
  const auto bytes = ReadText(file);
  return bytes ? ReadFileFormat(*bytes) : std::string();
}

int ReadIrText(std::span<const std::uint8_t> bytes, device::TCurrCodeInfo& remote, int slot,
               const protocol::TMyClientGsList& library) {
  if (!IsSlotIndex(slot)) return kIrTextNoKeys;
  const auto lines = SplitIrTextLines(AsText(bytes));
  const auto keyLines = KeyLines(lines);
  std::vector<std::optional<UsableValue>> values;
  values.reserve(keyLines.size());
  bool any = false;
  for (const IrTextLine& line : keyLines) {
    // Failed lines are stored too, which keeps `values[n]` matched to `keyLines[n]` in the second
    // pass.
    values.push_back(ParseOwnValue(line.value, library));
    any = any || values.back().has_value();
  }
  // Has to stay ahead of RecreateSlotKeys: up to here nothing was changed, so a file without a
  // usable key leaves the slot as it was.
  if (!any) return kIrTextNoKeys;

  device::RecreateSlotKeys(remote, slot);
  DescribeFileSlot(remote, slot, lines);
  // Taken after RecreateSlotKeys, so that the bounds test and the search for an uncoded key work
  // on the new list.
  device::TSrcKeyInfoItems& keys = remote.slotKeys[static_cast<std::size_t>(slot)];
  for (std::size_t n = 0; n < keyLines.size(); ++n) {
    const KeyLineName name = ParseKeyLineName(keyLines[n].name);
    const std::int64_t index = name.index ? *name.index : FirstUncodedKey(keys);
    // Ends the reading instead of skipping the line, and is tested before the value, so even a
    // line without a usable value stops it. Keys set by earlier lines stay. The index is also -1
    // here when a line has none and no key is free.
    if (index < 0 || index >= static_cast<std::int64_t>(keys.size())) break;
    if (!values[n]) continue;
    device::TSrcKeyInfoItem& key = keys[static_cast<std::size_t>(index)];
    if (!SetKeyCode(key, library, values[n]->protocolIndex, values[n]->values)) continue;
    // The name "5," sets an empty name, while a line name without a comma keeps the one the key
    // already has.
    if (name.keyName) key.keyName = *name.keyName;
  }
  FinishFileSlot(remote, slot);
  // Depends on the first pass alone, not on how many keys the loop went on to set.
  return kIrTextLoaded;
}

int ReadIrText(const std::filesystem::path& file, device::TCurrCodeInfo& remote, int slot,
               const protocol::TMyClientGsList& library) {
  const auto bytes = ReadText(file);
  return bytes ? ReadIrText(*bytes, remote, slot, library) : kIrTextUnreadable;
}

int ReadProntoText(std::span<const std::uint8_t> bytes, device::TCurrCodeInfo& remote, int slot,
                   waveform::SignalIdentifier& identifier) {
  if (!IsSlotIndex(slot)) return kIrTextNoKeys;
  const auto lines = SplitIrTextLines(AsText(bytes));
  const auto keyLines = KeyLines(lines);
  // Each code is converted once: raw codes cost an identification each.
  std::vector<waveform::ProntoKey> converted;
  converted.reserve(keyLines.size());
  bool any = false;
  for (const IrTextLine& line : keyLines) {
    try {
      // One entry is pushed for each line, here or in the handler, because `converted[n]` is later
      // paired with `keyLines[n]`.
      converted.push_back(waveform::ProntoToKey(line.value, identifier));
    } catch (const std::exception&) {
      converted.push_back({});  // an identification error fails this line only
    }
    // A code can convert and still have no protocol; such a code does not count as usable.
    any = any || (converted.back().ok && converted.back().protocolIndex >= 0);
  }
  if (!any) return kIrTextNoKeys;

  // The protocol indexes in `converted` came from this identifier, so they have to be looked up in
  // its own library.
  const protocol::TMyClientGsList& library = identifier.Library();
  device::RecreateSlotKeys(remote, slot);
  DescribeFileSlot(remote, slot, lines);
  device::TSrcKeyInfoItems& keys = remote.slotKeys[static_cast<std::size_t>(slot)];
  for (std::size_t n = 0; n < keyLines.size(); ++n) {
    const waveform::ProntoKey& code = converted[n];
    // Unusable lines are passed over before their index is looked at, so unlike in ReadIrText they
    // cannot end the loop.
    if (!code.ok || code.protocolIndex < 0) continue;
    const KeyLineName name = ParseKeyLineName(keyLines[n].name);
    const std::int64_t index = name.index ? *name.index : FirstUncodedKey(keys);
    // Only a written index below zero ends the reading. An index past the last key, or no free key
    // for a line without one, skips just that line.
    if (name.index && index < 0) break;
    if (index < 0 || index >= static_cast<std::int64_t>(keys.size())) continue;
    device::TSrcKeyInfoItem& key = keys[static_cast<std::size_t>(index)];
    if (!SetKeyCode(key, library, code.protocolIndex, code.values)) continue;
    if (name.keyName) key.keyName = *name.keyName;
  }
  FinishFileSlot(remote, slot);
  return kIrTextLoaded;
}

int ReadProntoText(const std::filesystem::path& file, device::TCurrCodeInfo& remote, int slot,
                   waveform::SignalIdentifier& identifier) {
  const auto bytes = ReadText(file);
  return bytes ? ReadProntoText(*bytes, remote, slot, identifier) : kIrTextUnreadable;
}

int OpenIrFile(const std::filesystem::path& file, IrFileFilter filter,
               device::TCurrCodeInfo& remote, int slot, waveform::SignalIdentifier& identifier) {
  const auto bytes = ReadText(file);
  if (!bytes) return kIrTextUnreadable;
  const std::string tag = ReadFileFormat(*bytes);
  // The tag goes before the filter: a file tagged "Pronto" is read as Pronto even when the
  // own-format filter was chosen.
  if (app::EqualsNoCase(tag, kOwnFormatTag))
    return ReadIrText(*bytes, remote, slot, identifier.Library());
  if (app::EqualsNoCase(tag, kProntoFormatTag))
    return ReadProntoText(*bytes, remote, slot, identifier);
  if (LooksLikeIrSignalFile(*bytes))
    return ReadIrSignalSlot(*bytes, remote, slot, identifier).result;
  // Reached only when neither tag nor content settled the format, for instance with no tag or an
  // unknown one.
  switch (filter) {
    case IrFileFilter::kOwnFormat:
      return ReadIrText(*bytes, remote, slot, identifier.Library());
    case IrFileFilter::kPronto:
      return ReadProntoText(*bytes, remote, slot, identifier);
    case IrFileFilter::kIrSignals:
      return ReadIrSignalSlot(*bytes, remote, slot, identifier).result;
    case IrFileFilter::kUei:
      break;
  }
  return kIrTextNoReader;
}

std::string IrFileErrorText(int result, const std::filesystem::path& file) {
  std::string words;
  switch (result) {
    case kIrTextNoKeys:
      words = "no usable key in the file";
      break;
    case kIrTextUnreadable: {
      std::error_code error;
      // The result number carries no reason, so the file is looked at now, after the failed read.
      // This overload reports trouble through `error` instead of throwing, and the tests below
      // judge the status already fetched. A folder gives "File error code:2 - cannot open: it is a
      // folder".
      const auto status = std::filesystem::status(file, error);
      words = "cannot open: ";
      if (!std::filesystem::exists(status)) {
        words += "no such file";
      } else if (std::filesystem::is_directory(status)) {
        words += "it is a folder";
      } else {
        words += "it cannot be read";
      }
      break;
    }
    case kIrTextNotIrFile:
      words = "not an IR file of a kind or version this program reads";
      break;
    case kIrTextNoReader:
      words = "no reader for this file format";
      break;
    default:
      words = "the file cannot be used";
      break;
  }
  return "File error code:" + std::to_string(result) + " - " + words;
}

}  // namespace rct::userdata
