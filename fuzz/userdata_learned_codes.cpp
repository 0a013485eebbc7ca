// Fuzzes the learned-codes reader: a slot is restored from the input; a
// failed restore must leave the remote as it was. The same input also gives
// a read-back slot its key names and learned signals back, or changes nothing.

#include <cstdint>
#include <cstdlib>

#include "userdata/learned_codes.h"
#include "userdata_fuzz_common.h"

using namespace rct;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes = userdata::fuzz::WithSizeField(data, size, 4);
  static const device::TCurrCodeInfo base = userdata::fuzz::Remote();
  // Bits 1..4 of the control byte pick the slot, -1 .. 10 (outside 0 .. 9 must fail).
  const int slot = size > 0 ? (data[0] >> 1) % 12 - 1 : 0;
  device::TCurrCodeInfo remote = base;
  if (!userdata::RestoreSlotFromLearnedCodes(bytes, remote, slot)) {
    if (remote.slotKeys != base.slotKeys || !(remote.header == base.header)) std::abort();
  } else if (slot < 0 || slot > 9) {
    std::abort();
  }
  device::TCurrCodeInfo read = base;
  const int coded = size > 1 ? data[1] % 4 : 0;
  if (userdata::RestoreLearnedDetails(bytes, read, slot, coded, userdata::fuzz::Library()) !=
      userdata::LearnedDetails::kRestored) {
    if (read.slotKeys != base.slotKeys || !(read.header == base.header)) std::abort();
  }
  return 0;
}
