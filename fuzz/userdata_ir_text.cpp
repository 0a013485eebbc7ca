// Fuzzes the own-format IR text reader: arbitrary texts into a slot; what
// loads must write back and read again to the same coded keys.

#include <cstdint>
#include <cstdlib>

#include "userdata/ir_text.h"
#include "userdata_fuzz_common.h"

using namespace rct;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const device::TCurrCodeInfo base = userdata::fuzz::Remote();
  const protocol::TMyClientGsList& library = userdata::fuzz::Library();
  device::TCurrCodeInfo remote = base;
  userdata::ReadFileFormat(std::span(data, size));
  if (userdata::ReadIrText(std::span(data, size), remote, 1, library) != userdata::kIrTextLoaded) {
    if (remote.slotKeys != base.slotKeys) std::abort();
    return 0;
  }
  const std::string text = userdata::WriteIrText(remote, 1, library);
  device::TCurrCodeInfo again = base;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const int coded = device::CountCodedKeysOfSlot(remote, 1);
  const int result = userdata::ReadIrText(std::span(p, text.size()), again, 1, library);
  if (coded > 0 && result != userdata::kIrTextLoaded) std::abort();
  if (coded > 0) {
    for (std::size_t k = 0; k < remote.slotKeys[1].size(); ++k) {
      const auto& a = remote.slotKeys[1][k];
      const auto& b = again.slotKeys[1][k];
      if (a.IsCoded() != b.IsCoded() ||
          (a.IsCoded() && (a.protocolIndex != b.protocolIndex || a.params != b.params))) {
        std::abort();
      }
    }
  }
  return 0;
}
