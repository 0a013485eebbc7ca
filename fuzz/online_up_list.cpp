// Fuzzes the reader of the update server's list "up.txt" and the decisions
// made from it. Whatever the list says, no entry with a name that is not a
// bare file name, or that names one of the user's own files, may be planned
// for download.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "online/up_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rct::online;
  const UpList list = UpList::Parse(std::span(data, size));
  // Some files "installed" with a date, others not, so both paths are taken.
  const InstalledDate dates = [](std::string_view name) {
    return name.size() % 2 == 0 ? std::string("2024-05-01") : std::string();
  };
  const UpdatePlan plan = PlanDataUpdate(list, dates);
  for (const UpdateEntry& entry : plan.entries) {
    if (!IsSafeFileName(entry.fileName) || IsUserFileName(entry.fileName)) __builtin_trap();
  }
  if (plan.kind != UpdatePlanKind::kDataFiles && plan.kind != UpdatePlanKind::kProgramUpdate &&
      !plan.entries.empty()) {
    __builtin_trap();
  }
  (void)EvaluateUpdateCheck(list, dates);
  return 0;
}
