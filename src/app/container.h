#pragma once
// The compressed container shared by "remote.db", "keysData.rif" and
// "sys02.lib": the whole file, first byte to last, is one zlib stream
//
//   78 xx | deflate data ... | Adler-32 (4 bytes, big-endian)
//
// whose inflated bytes are the payload the owning format describes. The file
// is read in 32768-byte chunks and the payload is appended in chunks of up to
// 32768 bytes. Any zlib error, a stream cut short, or any byte after the end of
// the stream makes the container unreadable; nothing here throws.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace rct::app {

// Input and output granularity; matches zlib's 32 KiB window.
inline constexpr std::size_t kContainerChunkBytes = 32768;

// Where the payload keeps its own total size as a little-endian u32, if it
// does. Once that field is out, the payload buffer is reserved at that size
// (bounded by what the input can inflate to) instead of being grown by
// doubling; the size is only a hint, the result is the same without it.
struct PayloadSizeField {
  std::size_t offset = 0;
};

// The payload of a container held in memory, or nothing when unreadable.
std::optional<std::vector<std::uint8_t>> DecompressContainer(
    std::span<const std::uint8_t> container, std::optional<PayloadSizeField> sizeField = {});

enum class ContainerStatus {
  kOk,
  kMissing,     // no such file
  kUnreadable,  // the file cannot be read or is not one complete zlib stream
};

struct ContainerFile {
  ContainerStatus status = ContainerStatus::kMissing;
  std::vector<std::uint8_t> payload;  // empty unless status is kOk
};

// Reads a container file in 32768-byte chunks and inflates it as it goes.
ContainerFile ReadContainerFile(const std::filesystem::path& file,
                                std::optional<PayloadSizeField> sizeField = {});

// A container for writers: one zlib stream (32 KiB window) holding `payload`.
std::vector<std::uint8_t> CompressContainer(std::span<const std::uint8_t> payload);

}  // namespace rct::app
