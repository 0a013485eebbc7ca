// LoadProtocolLibrary over the bytes of a "sys02.lib" file (zlib container).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "protocol/library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rct::protocol;
  TMyClientGsList list;
  const int result = LoadProtocolLibrary({data, size}, list);
  if (result < 0 || result > 3 || (result != 0 && !list.empty())) std::abort();
  return 0;
}
