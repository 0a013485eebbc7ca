#pragma once
// Shared by the fuzzers that identify signals: the test protocol library,
// loaded once, from the source tree's test data (or $RCT_TEST_DATA_DIR).

#include <cstdlib>
#include <filesystem>

#include "waveform/library_source.h"

namespace rct::fuzz {

inline protocol::TMyClientGsList& TestLibrary() {
  static protocol::TMyClientGsList library = [] {
    namespace fs = std::filesystem;
    fs::path folder = fs::path(RCT_FUZZ_DATA_DIR) / "protocols";
    if (const char* dir = std::getenv("RCT_TEST_DATA_DIR")) folder = fs::path(dir) / "protocols";
    protocol::TMyClientGsList list;
    if (!waveform::LoadLibraryFromDefinitionFolder(folder, list).ok() || list.empty()) std::abort();
    return list;
  }();
  return library;
}

}  // namespace rct::fuzz
