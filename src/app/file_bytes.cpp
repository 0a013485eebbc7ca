#include "app/file_bytes.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include "app/atomic_file.h"

namespace rct::app {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& file) {
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rb"));
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[32768];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, in.get());
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (got < sizeof chunk) break;
  }
  if (std::ferror(in.get())) return std::nullopt;
  return bytes;
}

bool WriteFileBytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  return !app::AtomicWriteFile(file, bytes);
}

}  // namespace rct::app
