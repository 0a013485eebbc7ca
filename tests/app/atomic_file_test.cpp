/*
 * These tests run AtomicWriteFile and RemoveStaleTempFiles against real files in a temporary
 * folder that each test makes for itself. After a write they look at three things: the returned
 * error code, the content now in place, and the number of entries in the folder, which gives away
 * a leftover temporary file. Failures are provoked with a file-size limit, a folder in the
 * target's place and a plain file used as a folder. An error code converts to true when something
 * went wrong, so ASSERT_FALSE around a write means it succeeded.
 */
#include "app/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace rct::app {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Looks at one level only, without entering subfolders. Names starting with a dot are counted too,
// so a hidden temporary file raises the result.
std::size_t EntryCount(const std::filesystem::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

TEST(AtomicWriteFile, CreatesAndReplacesKeepingPermissions) {
  TempDir dir;
  const auto file = dir / "MyDatabase.dat";
  ASSERT_FALSE(AtomicWriteFile(file, "first"));
  EXPECT_EQ(ReadFile(file), "first");

  std::filesystem::permissions(file, std::filesystem::perms(0640));
  // The second write is longer than the first and goes to an existing file, so both the replaced
  // content and the mode set by hand can be checked.
  ASSERT_FALSE(AtomicWriteFile(file, std::string(100000, 'x')));
  EXPECT_EQ(ReadFile(file), std::string(100000, 'x'));
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(EntryCount(dir.path()), 1u);  // no temporary file left
}

TEST(AtomicWriteFile, ReplacesTheFileALinkPointsTo) {
  TempDir dir;
  WriteFile(dir / "real" / "config.ini", "old");
  std::filesystem::create_directory(dir / "app");
  std::filesystem::create_symlink(dir / "real" / "config.ini", dir / "app" / "config.ini");
  ASSERT_FALSE(AtomicWriteFile(dir / "app" / "config.ini", "new"));
  // Renaming a new file over the link itself would turn it into a plain file and leave the old
  // text in "real".
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "app" / "config.ini"));
  EXPECT_EQ(ReadFile(dir / "real" / "config.ini"), "new");
}

TEST(AtomicWriteFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const auto file = dir / "learned.dat";
  WriteFile(file, "old content");

  // A file-size limit makes the write fail half-way, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG instead, which
  // is the file_too_large expected below.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards.
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is stored and checked only after the limit and handler are restored, because both
  // apply to the whole process, including whatever the test framework writes.
  const std::error_code error = AtomicWriteFile(file, std::string(4096, 'n'));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(error, std::errc::file_too_large);
  EXPECT_EQ(ReadFile(file), "old content");
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(AtomicWriteFile, ReportsTargetsThatCannotBeReplaced) {
  TempDir dir;
  std::filesystem::create_directories(dir / "History.dat" / "inside");
  EXPECT_TRUE(AtomicWriteFile(dir / "History.dat", "x"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "History.dat" / "inside"));
  EXPECT_EQ(EntryCount(dir.path()), 1u);

  // A missing folder is made; one that cannot be made says why.
  EXPECT_FALSE(AtomicWriteFile(dir / "missing" / "file.dat", "x"));
  EXPECT_EQ(ReadFile(dir / "missing" / "file.dat"), "x");
  WriteFile(dir / "plain", "a file where a folder should be");
  // "plain" is a regular file, so no folder can be made below it, and the cause reaches the caller
  // unchanged.
  EXPECT_EQ(AtomicWriteFile(dir / "plain" / "data" / "file.dat", "x"), std::errc::not_a_directory);
  EXPECT_TRUE(IsDiskFull(std::make_error_code(std::errc::no_space_on_device)));
  EXPECT_FALSE(IsDiskFull(std::make_error_code(std::errc::permission_denied)));
}

TEST(RemoveStaleTempFiles, OnlyThoseOfProcessesThatNoLongerRun) {
  TempDir dir;
  // A process that has ended: a child that exits at once, waited for.
  const pid_t child = ::fork();
  // _exit ends the child without running exit handlers or the rest of the tests a second time.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  // Once waited for, the child is not even a zombie, so its number no longer names a process.
  const std::string dead = std::to_string(child);
  const std::string alive = std::to_string(::getpid());
  const std::string names[] = {
      ".learned.dat." + dead + ".3.tmp",   // removed
      ".History.dat." + alive + ".0.tmp",  // a write of this process in progress
      ".learned.dat." + dead + ".x.tmp",   // not the form
      "learned.dat." + dead + ".3.tmp",    // not hidden
      ".sim-remote.bin." + dead + ".tmp",  // no counter
  };
  for (const std::string& name : names) WriteFile(dir / name, "half");
  // The result is the number of files removed: five were written and one goes, which leaves the
  // four counted below.
  EXPECT_EQ(RemoveStaleTempFiles(dir.path()), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / names[0]));
  EXPECT_EQ(EntryCount(dir.path()), 4u);
  EXPECT_EQ(RemoveStaleTempFiles(dir / "missing"), 0);
}

}  // namespace
}  // namespace rct::app
