#pragma once
// Keeps a second copy of the program from running at the same time.
//
// The guard is an exclusive flock(2) on the file "<name>.lock" in
// $XDG_RUNTIME_DIR, the user's own folder; when that is not set (or does not
// exist) on "<name>-<uid>.lock" in the temporary folder, so that each user
// has a guard of their own there. The lock belongs to the open
// file, so it is released when the guard is destroyed or the process ends,
// however it ends; a stale lock file left behind does not block anyone.
// A lock file that cannot be opened (another user's file of that name, no
// permission, a symbolic link) is an error with its cause, not a holder.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

namespace rct::app {

class InstanceGuard {
 public:
  // The guard for `name`, or nullptr when another holder has it or the lock
  // file cannot be opened.
  static std::unique_ptr<InstanceGuard> Acquire(std::string_view name);
  // The same with the lock file in `folder` (an empty folder means the default).
  static std::unique_ptr<InstanceGuard> Acquire(std::string_view name,
                                                const std::filesystem::path& folder);
  // The same, telling the two apart: nullptr with `error` set when the lock
  // file cannot be opened, with `error` clear when another holder has it.
  static std::unique_ptr<InstanceGuard> Acquire(std::string_view name,
                                                const std::filesystem::path& folder,
                                                std::error_code& error);

  // The same, trying again every few milliseconds for up to `wait` while
  // another holder has it (a second command started at the same moment
  // waits for the first instead of failing at once).
  static std::unique_ptr<InstanceGuard> AcquireWaiting(std::string_view name,
                                                       const std::filesystem::path& folder,
                                                       std::chrono::milliseconds wait);
  // The same; an error opening the lock file ends the wait at once.
  static std::unique_ptr<InstanceGuard> AcquireWaiting(std::string_view name,
                                                       const std::filesystem::path& folder,
                                                       std::chrono::milliseconds wait,
                                                       std::error_code& error);

  // The folder that Acquire(name) uses.
  static std::filesystem::path DefaultFolder();
  // The lock file that Acquire(name, folder) uses.
  static std::filesystem::path LockFileFor(std::string_view name,
                                           const std::filesystem::path& folder = {});

  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  const std::filesystem::path& LockFile() const { return lockFile_; }

 private:
  InstanceGuard(int fd, std::filesystem::path lockFile) : fd_(fd), lockFile_(std::move(lockFile)) {}

  int fd_;
  std::filesystem::path lockFile_;
};

}  // namespace rct::app
