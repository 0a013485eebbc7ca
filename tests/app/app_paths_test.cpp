#include "app/app_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace rct::app {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(AppPaths, ResolveMatchesExistingEntriesWithoutLetterCase) {
  TempDir dir;
  WriteFile(dir / "data" / "Language.sil", "");
  WriteFile(dir / "data" / "remote.db", "");
  WriteFile(dir / "Help" / "images" / "tit_big.jpg", "");
  WriteFile(dir / "config.ini", "");
  WriteFile(dir / "Config.ini", "");
  const AppPaths paths(dir.path());

  struct Case {
    const char* relative;
    const char* expected;  // below the folder
  };
  const Case cases[] = {
      {"Data\\Language.sil", "data/Language.sil"},
      {"DATA\\language.SIL", "data/Language.sil"},
      {"data\\remote.db", "data/remote.db"},
      {"data/remote.db", "data/remote.db"},
      {"data\\\\.\\remote.db", "data/remote.db"},
      {"help\\IMAGES\\Tit_Big.jpg", "Help/images/tit_big.jpg"},
      {"Data\\MyDatabase.dat", "data/MyDatabase.dat"},  // new file keeps its spelling
      {"Update\\Sys02.lib", "Update/Sys02.lib"},        // below a missing folder too
      {"config.ini", "config.ini"},                     // the exact spelling first
      {"CONFIG.INI", "Config.ini"},                     // else the first in name order
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paths.Resolve(c.relative), dir.path() / c.expected) << c.relative;
  }
}

TEST(AppPaths, FolderComesFromTheEnvironmentOrTheExecutable) {
  TempDir dir;
  EXPECT_EQ(AppPaths(dir.path() / "").Folder(), dir.path());

  const char* saved = std::getenv("RCTOOLS_HOME");
  const std::optional<std::string> previous =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("RCTOOLS_HOME", dir.path().c_str(), 1);
  EXPECT_EQ(AppPaths::FromEnvironment().Folder(), dir.path());
  unsetenv("RCTOOLS_HOME");
  EXPECT_EQ(AppPaths::FromEnvironment().Folder(),
            std::filesystem::read_symlink("/proc/self/exe").parent_path());
  if (previous) setenv("RCTOOLS_HOME", previous->c_str(), 1);
}

}  // namespace
}  // namespace rct::app
