#include "userdata/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>

#include "app/atomic_file.h"
#include "waveform/identification.h"

namespace rct::userdata {

std::error_code WriteOptions::Write(const std::filesystem::path& file,
                                    std::span<const std::uint8_t> bytes) const {
  return writer ? writer(file, bytes) : app::AtomicWriteFile(file, bytes);
}

std::error_code WriteOptions::Write(const std::filesystem::path& file,
                                    std::span<const std::span<const std::uint8_t>> pieces) const {
  if (!writer) return app::AtomicWriteFile(file, pieces);
  std::vector<std::uint8_t> joined;
  for (const auto& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
  return writer(file, joined);
}

double WriteOptions::Now() const {
  return clock ? clock() : waveform::CurrentTimeStamp();
}

bool WriteResult::DiskFull() const {
  return error && app::IsDiskFull(error);
}

std::string WriteResult::Message(const std::filesystem::path& file) const {
  if (!error) return {};
  if (DiskFull()) return file.string() + ": the disk is full; the previous file is unchanged";
  return file.string() + ": " + error.message() + "; the previous file is unchanged";
}

namespace {

std::error_code LastError() {
  return {errno, std::generic_category()};
}

// Opens a regular file for reading; -1 with `error` set otherwise. Opened
// without blocking, so that a FIFO or a device in place of the file is
// refused instead of waiting for a writer; reads block again afterwards.
int OpenRegular(const std::filesystem::path& file, std::uint64_t& size, std::error_code& error) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = LastError();
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = LastError();
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    error = std::make_error_code(S_ISDIR(info.st_mode) ? std::errc::is_a_directory
                                                       : std::errc::invalid_argument);
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = LastError();
    ::close(fd);
    return -1;
  }
  size = static_cast<std::uint64_t>(info.st_size);
  return fd;
}

// Reads up to `count` bytes into `out` (resized to what was read).
bool ReadUpTo(int fd, std::size_t count, std::vector<std::uint8_t>& out, std::error_code& error) {
  out.resize(count);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, out.data() + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = LastError();
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadUserFile(const std::filesystem::path& file,
                                                      std::uint64_t maxBytes,
                                                      std::error_code& error) {
  error.clear();
  std::uint64_t size = 0;
  const int fd = OpenRegular(file, size, error);
  if (fd < 0) return std::nullopt;
  if (size > maxBytes) {
    ::close(fd);
    error = std::make_error_code(std::errc::file_too_large);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  // One byte more than the size said: a file that grew meanwhile is noticed.
  const bool read = ReadUpTo(fd, static_cast<std::size_t>(size) + 1, bytes, error);
  ::close(fd);
  if (!read) return std::nullopt;
  if (bytes.size() > maxBytes) {
    error = std::make_error_code(std::errc::file_too_large);
    return std::nullopt;
  }
  return bytes;
}

std::optional<FilePrefix> ReadUserFilePrefix(const std::filesystem::path& file, std::size_t count,
                                             std::error_code& error) {
  error.clear();
  FilePrefix prefix;
  const int fd = OpenRegular(file, prefix.fileSize, error);
  if (fd < 0) return std::nullopt;
  const bool read = ReadUpTo(fd, count, prefix.bytes, error);
  ::close(fd);
  if (!read) return std::nullopt;
  return prefix;
}

double LoadF64(const std::uint8_t* p) {
  return std::bit_cast<double>(app::LoadLe64(p));
}
void StoreF64(std::uint8_t* p, double v) {
  app::StoreLe64(p, std::bit_cast<std::uint64_t>(v));
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

std::optional<std::int64_t> ParseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace rct::userdata
