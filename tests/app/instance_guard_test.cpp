/*
 * A guard is a lock file in a folder, held for as long as the object returned by Acquire lives.
 * The tests take, refuse, release and wait for such guards within one process. A null result alone
 * may mean that someone else holds the lock or that the file could not be opened; the overloads
 * with an error code tell the two apart.
 */
#include "app/instance_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace rct::app {
namespace {

TEST(InstanceGuard, OnlyOneHolderAtATime) {
  test::TempDir dir;
  auto first = InstanceGuard::Acquire("VantroIR", dir.path());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->LockFile(), dir / "VantroIR.lock");
  // The second attempt is refused although it comes from the same process, so the guard also works
  // between two parts of one program.
  EXPECT_EQ(InstanceGuard::Acquire("VantroIR", dir.path()), nullptr);

  // Another name is another guard.
  EXPECT_NE(InstanceGuard::Acquire("Other", dir.path()), nullptr);

  first.reset();
  // The guard made here is a temporary and lets go at the end of the statement.
  EXPECT_NE(InstanceGuard::Acquire("VantroIR", dir.path()), nullptr);
}

TEST(InstanceGuard, AWaitingSecondHolderGetsItWhenTheFirstLetsGo) {
  using namespace std::chrono_literals;
  test::TempDir dir;
  auto first = InstanceGuard::Acquire("VantroIR", dir.path());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(InstanceGuard::AcquireWaiting("VantroIR", dir.path(), 100ms), nullptr);
  // The thread resets "first" through a reference. Being declared later, it is destroyed and
  // joined before "first", and the main thread must leave "first" alone until then. The release
  // after 150 ms falls well inside the 5 s wait.
  std::jthread release([&first] {
    std::this_thread::sleep_for(150ms);
    first.reset();
  });
  EXPECT_NE(InstanceGuard::AcquireWaiting("VantroIR", dir.path(), 5s), nullptr);
}

TEST(InstanceGuard, NameIsOneFileInTheFolderAndFailureToCreateItCounts) {
  test::TempDir dir;
  const auto guard = InstanceGuard::Acquire("../a/b", dir.path());
  ASSERT_NE(guard, nullptr);
  // The slashes and dots in the name must not lead out of the given folder.
  EXPECT_EQ(guard->LockFile().parent_path(), dir.path());
  EXPECT_EQ(InstanceGuard::Acquire("x", dir / "missing"), nullptr);
}

TEST(InstanceGuard, ALockFileThatCannotBeOpenedIsAnErrorNotAHolder) {
  test::TempDir dir;
  std::error_code error;
  // A folder in place of the lock file, and a link pointing elsewhere.
  std::filesystem::create_directory(dir / "VantroIR.lock");
  EXPECT_EQ(InstanceGuard::Acquire("VantroIR", dir.path(), error), nullptr);
  EXPECT_TRUE(error);
  std::filesystem::create_symlink(dir / "target", dir / "Other.lock");
  EXPECT_EQ(InstanceGuard::Acquire("Other", dir.path(), error), nullptr);
  EXPECT_TRUE(error);
  // The link's target did not exist before, so its absence shows that the link was not followed to
  // create a lock file elsewhere.
  EXPECT_FALSE(std::filesystem::exists(dir / "target"));
  // The waiting form gives up at once.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(InstanceGuard::AcquireWaiting("VantroIR", dir.path(), std::chrono::seconds(5), error),
            nullptr);
  EXPECT_TRUE(error);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // Held by another is no error.
  const auto first = InstanceGuard::Acquire("Third", dir.path(), error);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(InstanceGuard::Acquire("Third", dir.path(), error), nullptr);
  EXPECT_FALSE(error);
}

TEST(InstanceGuard, DefaultFolderIsTheRuntimeFolderWhenItExists) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // The value is copied because the pointer from getenv may no longer be valid after setenv.
  const std::optional<std::string> previous =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  test::TempDir dir;
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  EXPECT_EQ(InstanceGuard::DefaultFolder(), dir.path());
  EXPECT_EQ(InstanceGuard::LockFileFor("VantroIR"), dir / "VantroIR.lock");
  // Without a runtime folder the shared temporary folder holds one guard per
  // user: another user's lock file never blocks this one.
  setenv("XDG_RUNTIME_DIR", (dir / "missing").c_str(), 1);
  EXPECT_EQ(InstanceGuard::DefaultFolder(), std::filesystem::temp_directory_path());
  const std::filesystem::path own = InstanceGuard::LockFileFor("VantroIR");
  EXPECT_EQ(own, std::filesystem::temp_directory_path() /
                     ("VantroIR-" + std::to_string(::getuid()) + ".lock"));
  // Later tests in this process see the same environment, and a variable that was unset must not
  // come back as an empty one.
  if (previous) {
    setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace rct::app
