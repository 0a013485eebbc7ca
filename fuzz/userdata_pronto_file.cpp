// Fuzzes the Pronto file reader: arbitrary texts into a slot, raw codes
// identified against the test protocols.

#include <cstdint>
#include <cstdlib>

#include "userdata/ir_text.h"
#include "userdata_fuzz_common.h"

using namespace rct;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every raw code costs an identification; long inputs only slow the search.
  if (size > 8192) return 0;
  static const device::TCurrCodeInfo base = userdata::fuzz::Remote();
  static waveform::SignalIdentifier identifier(userdata::fuzz::Library());
  device::TCurrCodeInfo remote = base;
  if (userdata::ReadProntoText(std::span(data, size), remote, 2, identifier) !=
      userdata::kIrTextLoaded) {
    if (remote.slotKeys != base.slotKeys) std::abort();  // nothing usable: the slot is unchanged
  }
  return 0;
}
