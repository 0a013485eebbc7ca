// Input: a kernel keymap (TOML).

#include "userdata/keymap_file.h"
#include "userdata_formats_common.h"

using namespace rct::userdata;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)fuzz::CheckReader(IrFormat::kKeymap, data, size, kMaxKeymapCodes);
  return 0;
}
