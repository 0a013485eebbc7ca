#pragma once
// What every user-file reader and writer here shares: how files are written
// (whole, through a temporary file renamed over the old one), how a failed
// write is reported, the clock that stamps saved entries, and little-endian
// byte access with bounds checks.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/byte_layout.h"
#include "app/ini_file.h"
#include "device/current_remote.h"

namespace rct::userdata {

// Replaces a file with the given bytes; an empty error code on success.
using FileWriter =
    std::function<std::error_code(const std::filesystem::path&, std::span<const std::uint8_t>)>;
// Local date and time as days since 1899-12-30 (fraction = time of day).
using DayClock = std::function<double()>;

// How a writer reaches the disk and the clock. The defaults are the real
// ones: app::AtomicWriteFile and the local time. Tests inject failures and
// fixed times here.
struct WriteOptions {
  FileWriter writer;  // empty: app::AtomicWriteFile
  DayClock clock;     // empty: the current local time

  std::error_code Write(const std::filesystem::path& file,
                        std::span<const std::uint8_t> bytes) const;
  // A file given as pieces in order (see app::AtomicWriteFile); a `writer`
  // gets them joined.
  std::error_code Write(const std::filesystem::path& file,
                        std::span<const std::span<const std::uint8_t>> pieces) const;
  double Now() const;
};

// The outcome of writing one file. On failure the previous file is unchanged.
struct [[nodiscard]] WriteResult {
  std::error_code error;

  bool ok() const { return !error; }
  // A full disk or quota.
  bool DiskFull() const;
  // "file: reason" for the user, "disk full" spelled out; empty on success.
  std::string Message(const std::filesystem::path& file) const;
};

// Reads a whole file of at most `maxBytes`. nullopt with `error` set when it
// is missing (no_such_file_or_directory), cannot be read, or is larger
// (file_too_large).
std::optional<std::vector<std::uint8_t>> ReadUserFile(const std::filesystem::path& file,
                                                      std::uint64_t maxBytes,
                                                      std::error_code& error);
// The first `count` bytes of a file (fewer when it is shorter) and its size.
struct FilePrefix {
  std::vector<std::uint8_t> bytes;
  std::uint64_t fileSize = 0;
};
std::optional<FilePrefix> ReadUserFilePrefix(const std::filesystem::path& file, std::size_t count,
                                             std::error_code& error);

// ---------------------------------------------------------------------------
// Little-endian fields and string[n]

// A signed 32-bit field (counts, versions, protocol indexes; -1 = none).
inline std::int32_t LoadI32(const std::uint8_t* p) {
  return app::LoadLe<std::int32_t>(p);
}
double LoadF64(const std::uint8_t* p);
void StoreF64(std::uint8_t* p, double v);

// string[N] at `p` (N + 1 bytes), as app::ShortString reads and writes it: a
// stored length above N reads as N; the padding is written as zeros.
template <std::size_t N>
device::TextField<N> LoadText(const std::uint8_t* p) {
  return device::TextField<N>::Load(p);
}
template <std::size_t N>
void StoreText(std::uint8_t* p, const device::TextField<N>& text) {
  text.Store(p);
}

// `text` without characters of code 32 and below at both ends.
std::string_view TrimBlanks(std::string_view text);
// A decimal integer with an optional sign and nothing else; nullopt when it
// is not one or does not fit.
std::optional<std::int64_t> ParseDecimal(std::string_view text);

}  // namespace rct::userdata
