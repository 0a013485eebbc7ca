#include "app/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

namespace rct::app {
namespace {

std::error_code LastError() {
  return {errno, std::generic_category()};
}

// Writes all of `bytes` to `fd`, retrying short writes and interrupted calls.
std::error_code WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (written == 0) return std::make_error_code(std::errc::no_space_on_device);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

// Opens a fresh temporary file beside `file`. Created with mode 0666 so that
// the process umask decides the permissions, as for any new file.
int CreateTemporary(const std::filesystem::path& file, std::filesystem::path& temporary,
                    std::error_code& error) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path folder = file.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "." + file.filename().string() + "." + std::to_string(::getpid()) +
                             "." + std::to_string(counter.fetch_add(1)) + ".tmp";
    temporary = folder.empty() ? std::filesystem::path(name) : folder / name;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      error = LastError();
      return -1;
    }
  }
  error = std::make_error_code(std::errc::file_exists);
  return -1;
}

// Makes the rename itself durable. Best effort: some file systems refuse
// fsync on a directory, and the data is already safe at this point.
void SyncFolder(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::error_code AtomicWriteFile(const std::filesystem::path& target,
                                std::span<const std::span<const std::uint8_t>> pieces) {
  if (target.filename().empty()) return std::make_error_code(std::errc::invalid_argument);
  // A symbolic link stays a link: the file it points to is the one replaced.
  std::filesystem::path file = target;
  std::error_code linkError;
  if (std::filesystem::is_symlink(target, linkError)) {
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, linkError);
    if (!linkError) file = resolved;
  }

  std::error_code error;
  std::filesystem::path temporary;
  int fd = CreateTemporary(file, temporary, error);
  if (fd < 0 && error == std::errc::no_such_file_or_directory && file.has_parent_path()) {
    // The folder is missing (its creation at start failed, or it was removed
    // since): make it now, so that the error says why it cannot be there
    // rather than that it is not.
    std::error_code folderError;
    std::filesystem::create_directories(file.parent_path(), folderError);
    if (folderError) return folderError;
    error.clear();
    fd = CreateTemporary(file, temporary, error);
  }
  if (fd < 0) return error;

  struct stat existing {};
  if (::stat(file.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    (void)::fchmod(fd, existing.st_mode & 07777);
  }

  for (const auto& piece : pieces) {
    if (error) break;
    error = WriteAll(fd, piece);
  }
  if (!error && ::fsync(fd) != 0) error = LastError();
  // close() can report a delayed write error (NFS, quota), so it counts too.
  if (::close(fd) != 0 && !error) error = LastError();
  if (!error && ::rename(temporary.c_str(), file.c_str()) != 0) error = LastError();

  if (error) {
    ::unlink(temporary.c_str());
    return error;
  }
  SyncFolder(file);
  return {};
}

std::error_code AtomicWriteFile(const std::filesystem::path& file,
                                std::span<const std::uint8_t> bytes) {
  const std::span<const std::uint8_t> whole[] = {bytes};
  return AtomicWriteFile(file, std::span<const std::span<const std::uint8_t>>(whole));
}

std::error_code AtomicWriteFile(const std::filesystem::path& file, std::string_view bytes) {
  return AtomicWriteFile(
      file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::string> ReadFileBytes(const std::filesystem::path& file,
                                         std::error_code& error) {
  error.clear();
  // Without blocking at the open: a FIFO in place of the file would wait for
  // a writer for ever. Only a regular file is read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = LastError();
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = ::fstat(fd, &info) != 0 ? LastError()
            : S_ISDIR(info.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                    : std::make_error_code(std::errc::invalid_argument);
    ::close(fd);
    return std::nullopt;
  }
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) {
    (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = LastError();
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

bool IsDiskFull(const std::error_code& error) {
  return error == std::errc::no_space_on_device ||
         error == std::error_condition(EDQUOT, std::generic_category());
}

namespace {

// The writer's process ID of a temporary file name ".<name>.<pid>.<n>.tmp";
// 0 when the name is not of that form.
pid_t TempFileOwner(std::string_view name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() < 8 || name.front() != '.' || !name.ends_with(kSuffix)) return 0;
  name.remove_suffix(kSuffix.size());
  const auto isNumber = [](std::string_view text) {
    return !text.empty() && text.size() <= 19 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::size_t counterDot = name.rfind('.');
  if (counterDot == std::string_view::npos || !isNumber(name.substr(counterDot + 1))) return 0;
  const std::size_t pidDot = name.rfind('.', counterDot - 1);
  if (pidDot == std::string_view::npos || pidDot == 0) return 0;
  const std::string_view pid = name.substr(pidDot + 1, counterDot - pidDot - 1);
  if (!isNumber(pid) || pid.size() > 9) return 0;
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

}  // namespace

int RemoveStaleTempFiles(const std::filesystem::path& folder) {
  int removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const pid_t owner = TempFileOwner(it->path().filename().string());
    if (owner <= 0 || owner == ::getpid()) continue;
    // Signal 0 only asks whether the process exists.
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored) && std::filesystem::remove(it->path(), ignored)) ++removed;
  }
  return removed;
}

}  // namespace rct::app
