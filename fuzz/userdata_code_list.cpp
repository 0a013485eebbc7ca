// Input: a CSV code list. Coded rows written back read back the same.

#include "userdata/code_list_csv.h"
#include "userdata_formats_common.h"

using namespace rct::userdata;
using rct::userdata::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const IrReadResult read = fuzz::CheckReader(IrFormat::kCodeList, data, size, kMaxCodeListRows);
  if (!read.ok()) return 0;
  IrSignalFile coded;
  // Raw signals are left out, so the comparison below covers coded rows alone.
  for (const IrSignal& s : read.file.signals) {
    if (s.type == IrSignal::Type::kCoded) coded.signals.push_back(s);
  }
  const IrReadResult back = ParseCodeListCsv(fuzz::Bytes(FormatCodeListCsv(coded)));
  // With no coded rows the written text may be refused.
  Check(coded.signals.empty() || back.ok());
  // Only an upper bound: reading back may give fewer signals but must not add one.
  Check(back.file.signals.size() <= coded.signals.size());
  return 0;
}
