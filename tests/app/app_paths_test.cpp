#include "app/app_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  void Set(const char* name, const std::string& value) {
    Save(name);
    setenv(name, value.c_str(), 1);
  }
  void Unset(const char* name) {
    Save(name);
    unsetenv(name);
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  void Save(const char* name) {
    const char* value = std::getenv(name);
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(AppPaths, InstalledLayoutReadsTheUsersFilesBeforeTheFactoryFilesAndWritesOnlyTheUsers) {
  TempDir dir;
  WriteFile(dir / "share" / "data" / "remote.db", "factory");
  WriteFile(dir / "share" / "data" / "sys02.lib", "factory");
  WriteFile(dir / "share" / "data" / "4in1.rk", "factory");
  WriteFile(dir / "share" / "help" / "rctools-help.html", "factory");
  WriteFile(dir / "user" / "data" / "Remote.db", "updated");
  WriteFile(dir / "user" / "data" / "MyDatabase.dat", "mine");
  WriteFile(dir / "conf" / "config.ini", "");
  const AppPaths paths = AppPaths::Installed(dir / "share", dir / "user", dir / "conf");
  EXPECT_FALSE(paths.Portable());
  EXPECT_EQ(paths.Folder(), dir / "user");

  struct Case {
    const char* relative;
    std::filesystem::path read;
    std::filesystem::path write;
  };
  const Case cases[] = {
      // an update put a newer file in the user's folder
      {"data\\remote.db", dir / "user/data/Remote.db", dir / "user/data/Remote.db"},
      // only the factory has it: read there, written beside it
      {"Data\\sys02.lib", dir / "share/data/sys02.lib", dir / "user/data/sys02.lib"},
      {"data\\MyDatabase.dat", dir / "user/data/MyDatabase.dat", dir / "user/data/MyDatabase.dat"},
      {"data\\History.dat", dir / "user/data/History.dat", dir / "user/data/History.dat"},
      // folders are the factory's, so the templates are listed there
      {"data", dir / "share/data", dir / "user/data"},
      {"Help\\rctools-help.html", dir / "share/help/rctools-help.html",
       dir / "user/Help/rctools-help.html"},
      {"Update\\remote.db", dir / "user/Update/remote.db", dir / "user/Update/remote.db"},
      {"Config.INI", dir / "conf/config.ini", dir / "conf/config.ini"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paths.Resolve(c.relative), c.read) << c.relative;
    EXPECT_EQ(paths.Writable(c.relative), c.write) << c.relative;
  }

  // A portable folder reads and writes the same files.
  const AppPaths portable(dir / "share");
  EXPECT_TRUE(portable.Portable());
  EXPECT_EQ(portable.Writable("data\\sys02.lib"), portable.Resolve("data\\sys02.lib"));
  EXPECT_EQ(portable.Resolve("config.ini"), dir / "share/config.ini");
}

TEST(AppPaths, TheExecutablesPlaceChoosesTheLayout) {
  TempDir dir;
  ScopedEnv env;
  env.Set("XDG_DATA_HOME", (dir / "xdg-data").string());
  env.Set("XDG_CONFIG_HOME", (dir / "xdg-config").string());

  // <prefix>/bin beside <prefix>/share/rctools/data
  WriteFile(dir / "usr" / "share" / "rctools" / "data" / "sys02.lib", "");
  std::filesystem::create_directories(dir / "usr" / "bin");
  const AppPaths installed = AppPaths::ForExecutable(dir / "usr" / "bin");
  EXPECT_FALSE(installed.Portable());
  EXPECT_EQ(installed.FactoryFolder(), dir / "usr/share/rctools");
  EXPECT_EQ(installed.Folder(), dir / "xdg-data/rctools");
  EXPECT_EQ(installed.ConfigFolder(), dir / "xdg-config/rctools");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "xdg-data/rctools/data"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "xdg-config/rctools"));
  EXPECT_EQ(installed.WriteProblem(), "");

  // A user's folder that cannot be made is named with the cause.
  WriteFile(dir / "not-a-folder", "");
  env.Set("XDG_DATA_HOME", (dir / "not-a-folder").string());
  const AppPaths blocked = AppPaths::ForExecutable(dir / "usr" / "bin");
  EXPECT_EQ(blocked.WriteProblem(), (dir / "not-a-folder/rctools/data").string() +
                                        ": cannot be created: " +
                                        std::make_error_code(std::errc::not_a_directory).message());
  env.Set("XDG_DATA_HOME", (dir / "xdg-data").string());

  // Without XDG variables the defaults below $HOME.
  env.Unset("XDG_DATA_HOME");
  env.Set("XDG_CONFIG_HOME", "relative/is/ignored");
  env.Set("HOME", (dir / "home").string());
  const AppPaths defaults = AppPaths::ForExecutable(dir / "usr" / "bin");
  EXPECT_EQ(defaults.Folder(), dir / "home/.local/share/rctools");
  EXPECT_EQ(defaults.ConfigFolder(), dir / "home/.config/rctools");

  // A folder holding the executable and its data, as the build stages it.
  WriteFile(dir / "app" / "data" / "sys02.lib", "");
  const AppPaths staged = AppPaths::ForExecutable(dir / "app");
  EXPECT_TRUE(staged.Portable());
  EXPECT_EQ(staged.Folder(), dir / "app");
}

}  // namespace
}  // namespace rct::app
