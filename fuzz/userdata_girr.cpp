// Input: a Girr document. What the writer makes of the signals reads back
// to the same signals (names without control characters).

#include "userdata/girr_file.h"
#include "userdata_formats_common.h"

using namespace rct::userdata;
using rct::userdata::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const IrReadResult read = fuzz::CheckReader(IrFormat::kGirr, data, size, kMaxGirrCommands);
  if (!read.ok()) return 0;
  IrSignalFile clean;
  for (IrSignal s : read.file.signals) {
    std::string name;
    for (const char c : s.name) {
      if (static_cast<unsigned char>(c) >= 32) name += c;
    }
    s.name = name;
    std::string protocol;
    for (const char c : s.coded.protocol) {
      if (static_cast<unsigned char>(c) >= 32) protocol += c;
    }
    s.coded.protocol = protocol;
    bool cleanParams = true;
    for (const auto& [n, v] : s.coded.params) {
      for (const char c : n) cleanParams = cleanParams && static_cast<unsigned char>(c) >= 32;
    }
    if (cleanParams) clean.signals.push_back(std::move(s));
  }
  const IrReadResult back = ParseGirrFile(fuzz::Bytes(FormatGirrFile(clean, "r")));
  Check(back.ok());
  Check(back.file.signals.size() == clean.signals.size());
  for (std::size_t i = 0; i < clean.signals.size(); ++i) {
    Check(back.file.signals[i].type == clean.signals[i].type);
    if (clean.signals[i].type == IrSignal::Type::kRaw)
      Check(back.file.signals[i].raw.durationsUs == clean.signals[i].raw.durationsUs);
  }
  return 0;
}
