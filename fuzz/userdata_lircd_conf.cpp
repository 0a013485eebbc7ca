// Input: a lircd.conf. Raw codes written back as a raw configuration read
// back to the same durations.

#include "userdata/lircd_conf.h"
#include "userdata_formats_common.h"

using namespace rct::userdata;
using rct::userdata::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const IrReadResult read = fuzz::CheckReader(IrFormat::kLircd, data, size, kMaxLircCodes + 1);
  if (!read.ok()) return 0;
  const IrReadResult back = ParseLircdConf(fuzz::Bytes(FormatLircdConfRaw(read.file, "r")));
  Check(back.ok());
  std::size_t raw = 0;
  for (const IrSignal& s : read.file.signals) {
    if (s.type != IrSignal::Type::kRaw) continue;
    Check(raw < back.file.signals.size());
    const auto& a = s.raw.durationsUs;
    const auto& b = back.file.signals[raw].raw.durationsUs;
    // The last space is the gap, which the writer leaves to the remote's gap.
    Check(a.size() == b.size() && std::equal(a.begin(), a.end() - 1, b.begin()));
    ++raw;
  }
  return 0;
}
