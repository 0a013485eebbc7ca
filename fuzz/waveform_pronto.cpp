// Fuzzes Pronto conversion: arbitrary texts through ProntoToKey (which
// identifies raw codes against the test protocols) and ProntoRawToDurations.

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <string_view>

#include "waveform/pronto.h"
#include "waveform/library_source.h"

using namespace rct;

namespace {

// The test protocol library, loaded once, found beside the sources (or in
// $RCT_TEST_DATA_DIR).
protocol::TMyClientGsList& FuzzLibrary() {
  static protocol::TMyClientGsList library = [] {
    namespace fs = std::filesystem;
    fs::path folder = fs::path(__FILE__).parent_path() / ".." / "tests" / "data" / "protocols";
    if (const char* dir = std::getenv("RCT_TEST_DATA_DIR")) folder = fs::path(dir) / "protocols";
    protocol::TMyClientGsList list;
    if (!waveform::LoadLibraryFromDefinitionFolder(folder, list).empty() || list.empty()) std::abort();
    return list;
  }();
  return library;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static waveform::SignalIdentifier identifier(FuzzLibrary());
  waveform::ProntoToKey(text, identifier);
  const waveform::ProntoDurations raw = waveform::ProntoRawToDurations(text);
  if (raw.ok) waveform::DurationsToPronto(raw.durations, {}, raw.carrier);
  return 0;
}
