#pragma once
// Where a protocol library comes from when it is not the application's own
// "data\sys02.lib": another library file, or a folder of readable protocol
// definitions, loaded exactly as the compiled library would be (Kind filter,
// lead-gap and mark-first flags), so tests and tools see the same list the
// program would.

#include <filesystem>
#include <span>
#include <string>

#include "app/status.h"
#include "protocol/library.h"

namespace rct::waveform {

// Each empties `list` first; it holds the protocols only when the result is ok.
app::Status LoadLibraryFile(const std::filesystem::path& file, protocol::TMyClientGsList& list);
app::Status LoadLibraryFromDefinitionFolder(const std::filesystem::path& folder,
                                            protocol::TMyClientGsList& list);
// Definitions given one by one, in this order.
app::Status LoadLibraryFromDefinitions(std::span<const std::filesystem::path> files,
                                       protocol::TMyClientGsList& list);
// Library entries built in memory (their flags need not be set).
app::Status LoadLibraryFromEntries(std::span<const protocol::TMyClientGs> entries,
                                   protocol::TMyClientGsList& list);

}  // namespace rct::waveform
