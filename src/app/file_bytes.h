#pragma once
// Whole-file reads and writes for the data files and their writers.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/status.h"

namespace rct::app {

// The bytes of a file, or nothing when it is missing or cannot be read.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& file);

// Writes `bytes` to a temporary file beside `file` and renames it over `file`,
// so a failure never leaves a half-written data file. False on any error.
bool WriteFileBytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

// What a writer produces: the file's bytes, or (message) why the input cannot
// be stored.
struct [[nodiscard]] BuildResult : Status {
  std::vector<std::uint8_t> bytes;
};

}  // namespace rct::app
