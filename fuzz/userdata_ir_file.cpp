// Input: the text of an ".ir" signal file. Whatever it holds, reading never
// fails hard; what reads back is written and read again to the same signals
// (names as the writer cleans them, duty cycles to six decimals); every
// parsed signal that maps onto our protocols maps back to one that maps the
// same way.

#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "userdata/ir_signal_file.h"

namespace {

using namespace rct::userdata;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The name as the writer puts it on its line.
std::string Written(const std::string& name) {
  std::string out;
  for (char c : name) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
  const auto first = out.find_first_not_of(" \t\r\v\f");
  if (first == std::string::npos) return "Key";
  const auto last = out.find_last_not_of(" \t\r\v\f");
  return out.substr(first, last - first + 1);
}

bool SameSignal(const IrSignal& original, const IrSignal& back) {
  if (Written(original.name) != back.name || original.type != back.type) return false;
  if (original.type == IrSignal::Type::kParsed) {
    return Written(original.parsed.protocol) == back.parsed.protocol &&
           original.parsed.address == back.parsed.address &&
           original.parsed.command == back.parsed.command;
  }
  return original.raw.frequencyHz == back.raw.frequencyHz &&
         original.raw.durationsUs == back.raw.durationsUs &&
         std::fabs(original.raw.dutyCycle - back.raw.dutyCycle) <= 1e-6;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const IrReadResult read = ParseIrSignalFile(std::span(data, size));
  if (!read.ok()) {
    Check(read.file.signals.empty() && !read.issues.empty());
    return 0;
  }
  for (const IrSignal& s : read.file.signals) {
    Check(!s.name.empty() && s.line > 0 && s.line <= size);
    if (s.type == IrSignal::Type::kRaw) {
      Check(!s.raw.durationsUs.empty() && s.raw.durationsUs.size() <= kMaxIrRawDurations);
      Check(s.raw.DurationsTenthsUs().size() == s.raw.durationsUs.size());
      continue;
    }
    const MapResult mapped = MapParsedSignal(s.parsed);
    (void)ParsedDeviceCode(s.parsed);
    if (mapped.status != MapStatus::kMapped) continue;
    const auto back = UnmapParsedSignal(mapped.signal.protocolName, mapped.signal.params);
    Check(back.has_value());
    const MapResult again = MapParsedSignal(*back);
    Check(again.status == MapStatus::kMapped && again.signal == mapped.signal);
  }

  const std::string text = FormatIrSignalFile(read.file);
  const IrReadResult reread =
      ParseIrSignalFile(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  Check(reread.ok() && reread.issues.empty());
  Check(reread.file.signals.size() == read.file.signals.size());
  for (std::size_t i = 0; i < read.file.signals.size(); ++i) {
    Check(SameSignal(read.file.signals[i], reread.file.signals[i]));
  }
  return 0;
}
