#pragma once
// Keeps a second copy of the program from running at the same time.
//
// The guard is an exclusive flock(2) on the file "<name>.lock" in
// $XDG_RUNTIME_DIR (else, or when that folder does not exist, the temporary
// folder). The lock belongs to the open
// file, so it is released when the guard is destroyed or the process ends,
// however it ends; a stale lock file left behind does not block anyone.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

namespace rct::app {

class InstanceGuard {
 public:
  // The guard for `name`, or nullptr when another holder has it (or the lock
  // file cannot be created, which counts the same way).
  static std::unique_ptr<InstanceGuard> Acquire(std::string_view name);
  // The same with the lock file in `folder` (an empty folder means the default).
  static std::unique_ptr<InstanceGuard> Acquire(std::string_view name,
                                                const std::filesystem::path& folder);

  // The same, trying again every few milliseconds for up to `wait` while
  // another holder has it (a second command started at the same moment
  // waits for the first instead of failing at once).
  static std::unique_ptr<InstanceGuard> AcquireWaiting(std::string_view name,
                                                       const std::filesystem::path& folder,
                                                       std::chrono::milliseconds wait);

  // The folder that Acquire(name) uses.
  static std::filesystem::path DefaultFolder();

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
