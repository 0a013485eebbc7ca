// LoadProtocolLibraryPayload over arbitrary payloads. Random bytes almost
// never carry a valid check value, so for half of the inputs (the low bit of
// the header's padding byte 41, which the loader ignores) the harness writes
// the right Size and Check first and the directory and blocks get parsed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/byte_layout.h"
#include "protocol/library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rct::protocol;
  std::vector<std::uint8_t> payload(data, data + size);
  if (payload.size() >= kLibHeaderSize && (payload[41] & 1) != 0) {
    const auto length = static_cast<std::uint64_t>(payload.size());
    rct::app::StoreLe32(payload.data() + 0, static_cast<std::uint32_t>(kLibMagic));
    rct::app::StoreLe32(payload.data() + 48, static_cast<std::uint32_t>(length));
    rct::app::StoreLe32(payload.data() + 52, static_cast<std::uint32_t>(length >> 32));
    const auto count = static_cast<std::int32_t>(rct::app::LoadLe32(payload.data() + 4));
    const ShortString<32> title = LoadShortString<32>(payload.data() + 8);
    rct::app::StoreLe32(payload.data() + 72, LibCheckValue(count, kLibMagic, title.View(),
                                                           static_cast<std::int64_t>(length)));
  }
  TMyClientGsList list;
  const int result = LoadProtocolLibraryPayload(payload, list);
  if (result < 0 || result > 3 || (result != 0 && !list.empty())) std::abort();
  if (result == 0) {
    // A loaded library writes back and loads again to the same list.
    const rct::app::BuildResult rebuilt = BuildProtocolLibrary(list, "fuzz");
    if (rebuilt.ok()) {
      TMyClientGsList again;
      if (LoadProtocolLibraryPayload(rebuilt.bytes, again) != 0 || again.size() != list.size())
        std::abort();
    }
    (void)FindProtocol(list, "PID0001");
  }
  return 0;
}
