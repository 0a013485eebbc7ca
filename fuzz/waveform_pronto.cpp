// Fuzzes Pronto conversion: arbitrary texts through ProntoToKey (which
// identifies raw codes against the test protocols) and ProntoRawToDurations.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_common.h"
#include "waveform/pronto.h"

using namespace rct;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static waveform::SignalIdentifier identifier(fuzz::TestLibrary());
  waveform::ProntoToKey(text, identifier);
  const waveform::ProntoDurations raw = waveform::ProntoRawToDurations(text);
  if (raw.ok) waveform::DurationsToPronto(raw.durations, {}, raw.carrier);
  return 0;
}
