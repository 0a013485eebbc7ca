// Fuzzes the learned-codes reader: every slot is restored from the input; a
// failed restore must leave the remote as it was.

#include <cstdint>
#include <cstdlib>

#include "userdata/learned_codes.h"
#include "userdata_fuzz_common.h"

using namespace rct;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes = userdata::fuzz::WithSizeField(data, size, 4);
  static const device::TCurrCodeInfo base = userdata::fuzz::Remote();
  device::TCurrCodeInfo remote = base;
  for (int slot = -1; slot <= 10; ++slot) {
    const device::TCurrCodeInfo before = remote;
    if (!userdata::RestoreSlotFromLearnedCodes(bytes, remote, slot)) {
      if (remote.slotKeys != before.slotKeys || !(remote.header == before.header)) std::abort();
    }
  }
  return 0;
}
