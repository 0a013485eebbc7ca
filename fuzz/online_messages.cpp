// Fuzzes the message file reader (UTF-16 with FF FE, else 8-bit text). The
// text it returns must always be well-formed UTF-8.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "online/messages.h"

namespace {

// Decodes one sequence per pass, rebuilding the code point from the lead byte's low bits and six
// bits per continuation byte. Empty text passes.
bool IsUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      value = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused here, before the loop below can index
    // past it.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    // Indexed by sequence length, so overlong forms fail: C0 80 has length 2 but value 0, below
    // 0x80. Slots 0 and 1 go unused because single bytes have already continued.
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string western = rct::online::ReadMessageFile(std::span(data, size), "CP1252");
  const std::string chinese = rct::online::ReadMessageFile(std::span(data, size), "CP936");
  if (!IsUtf8(western) || !IsUtf8(chinese)) __builtin_trap();
  return 0;
}
