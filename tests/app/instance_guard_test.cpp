#include "app/instance_guard.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(InstanceGuard::Acquire("VantroIR", dir.path()), nullptr);

  // Another name is another guard.
  EXPECT_NE(InstanceGuard::Acquire("Other", dir.path()), nullptr);

  first.reset();
  EXPECT_NE(InstanceGuard::Acquire("VantroIR", dir.path()), nullptr);
}

TEST(InstanceGuard, AWaitingSecondHolderGetsItWhenTheFirstLetsGo) {
  using namespace std::chrono_literals;
  test::TempDir dir;
  auto first = InstanceGuard::Acquire("VantroIR", dir.path());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(InstanceGuard::AcquireWaiting("VantroIR", dir.path(), 100ms), nullptr);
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
  EXPECT_EQ(guard->LockFile().parent_path(), dir.path());
  EXPECT_EQ(InstanceGuard::Acquire("x", dir / "missing"), nullptr);
}

TEST(InstanceGuard, DefaultFolderIsTheRuntimeFolderWhenItExists) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> previous =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  test::TempDir dir;
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  EXPECT_EQ(InstanceGuard::DefaultFolder(), dir.path());
  setenv("XDG_RUNTIME_DIR", (dir / "missing").c_str(), 1);
  EXPECT_EQ(InstanceGuard::DefaultFolder(), std::filesystem::temp_directory_path());
  if (previous) {
    setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace rct::app
