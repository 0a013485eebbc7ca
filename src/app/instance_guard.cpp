#include "app/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

namespace rct::app {
namespace {

// A name becomes a single file name: path separators and other awkward
// characters are replaced.
std::string LockFileName(std::string_view name) {
  std::string file;
  for (char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    file += plain ? c : '_';
  }
  if (file.empty() || file.front() == '.') file.insert(0, "_");
  return file + ".lock";
}

}  // namespace

namespace {

// $XDG_RUNTIME_DIR when it names an existing folder (the user's own), else
// nothing. A runtime folder that is set but missing would make every start
// look like a second one, so only an existing folder is taken.
std::filesystem::path RuntimeFolder() {
  std::error_code error;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && *runtime != '\0' && std::filesystem::is_directory(runtime, error)) {
    return runtime;
  }
  return {};
}

}  // namespace

std::filesystem::path InstanceGuard::DefaultFolder() {
  if (std::filesystem::path runtime = RuntimeFolder(); !runtime.empty()) return runtime;
  std::error_code error;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : temporary;
}

std::filesystem::path InstanceGuard::LockFileFor(std::string_view name,
                                                 const std::filesystem::path& folder) {
  if (!folder.empty()) return folder / LockFileName(name);
  if (std::filesystem::path runtime = RuntimeFolder(); !runtime.empty()) {
    return runtime / LockFileName(name);
  }
  // The temporary folder is everyone's: the user's number keeps the guards of
  // two users apart.
  return DefaultFolder() /
         LockFileName(std::string(name) + "-" + std::to_string(static_cast<unsigned>(::getuid())));
}

std::unique_ptr<InstanceGuard> InstanceGuard::Acquire(std::string_view name) {
  return Acquire(name, {});
}

std::unique_ptr<InstanceGuard> InstanceGuard::Acquire(std::string_view name,
                                                      const std::filesystem::path& folder) {
  std::error_code error;
  return Acquire(name, folder, error);
}

std::unique_ptr<InstanceGuard> InstanceGuard::Acquire(std::string_view name,
                                                      const std::filesystem::path& folder,
                                                      std::error_code& error) {
  error.clear();
  std::filesystem::path lockFile = LockFileFor(name, folder);
  // Never through a link: in a shared folder it could point anywhere.
  const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = {errno, std::generic_category()};
    return nullptr;
  }
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    if (errno != EWOULDBLOCK) error = {errno, std::generic_category()};
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<InstanceGuard>(new InstanceGuard(fd, std::move(lockFile)));
}

std::unique_ptr<InstanceGuard> InstanceGuard::AcquireWaiting(std::string_view name,
                                                             const std::filesystem::path& folder,
                                                             std::chrono::milliseconds wait) {
  std::error_code error;
  return AcquireWaiting(name, folder, wait, error);
}

std::unique_ptr<InstanceGuard> InstanceGuard::AcquireWaiting(std::string_view name,
                                                             const std::filesystem::path& folder,
                                                             std::chrono::milliseconds wait,
                                                             std::error_code& error) {
  constexpr auto kRetry = std::chrono::milliseconds(50);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (auto guard = Acquire(name, folder, error)) return guard;
    if (error || std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(kRetry);
  }
}

InstanceGuard::~InstanceGuard() {
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

}  // namespace rct::app
