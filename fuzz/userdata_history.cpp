// Fuzzes the history reader: the menu, every entry, and adding a remote to
// the input as the old history (the result must list the new remote first
// and read back).

#include <cstdint>
#include <cstdlib>

#include "userdata/history.h"
#include "userdata_fuzz_common.h"

using namespace rct;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes = userdata::fuzz::WithSizeField(data, size, 24);
  userdata::HistoryMenuItemsFromHeader(bytes, bytes.size());
  for (int k = -1; k <= 10; ++k) userdata::ParseHistoryEntry(bytes, k);

  // One slot of three keys keeps each run small; old entries are copied as they are.
  static const device::TCurrCodeInfo base = [] {
    device::TCurrCodeInfo r = userdata::fuzz::Remote();
    r.header.slotCount = 1;
    r.slotKeys[0].resize(3);
    r.slotKeys[0][1].protocolIndex = 0;
    return r;
  }();
  device::TCurrCodeInfo remote = base;
  remote.historyPosition = size > 0 ? data[0] % 12 - 1 : -1;
  const userdata::HistoryBuild built = userdata::BuildHistoryWithEntry(bytes, remote);
  if (built.status == userdata::HistoryAdd::kAdded) {
    const auto first = userdata::ParseHistoryEntry(built.bytes, 0);
    if (!first || first->slotKeys.size() != 1 || first->slotKeys[0] != remote.slotKeys[0])
      std::abort();
    const auto menu = userdata::HistoryMenuItemsFromHeader(built.bytes, built.bytes.size());
    if (menu.empty() || menu.size() > 10) std::abort();
    for (int k = 1; k < static_cast<int>(menu.size()); ++k) {
      if (!userdata::ParseHistoryEntry(built.bytes, k)) std::abort();
    }
  }
  return 0;
}
