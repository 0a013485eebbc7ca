/*
 * Drives RunStartup with recording loaders in place of real ones and checks how far it gets and
 * what it reports. A run picks the language, takes the instance guard, calls the four loaders in
 * order and then the key layout check; a failure on the way ends it with a text and a caption, and
 * success hands back the guard in the result. Because the guard lives as long as that result, a
 * kept result blocks the next run. A separate test compares ProgramVersion with the version in the
 * build script.
 */
#include "app/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "app/ini_file.h"
#include "app/registry_note.h"
#include "app/version_info.h"
#include "support/temp_dir.h"

namespace rct::app {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Records the order of the loader calls and answers with preset result codes;
// the sequence is what these tests are about.
class RecordingLoaders : public DataLoaders {
 public:
  explicit RecordingLoaders(std::array<int, 4> codes = {0, 0, 0, 0}) : codes_(codes) {}

  int LoadProtocolLibrary(const std::filesystem::path& file) override { return Record(0, file); }
  int LoadKeyData(const std::filesystem::path& file) override { return Record(1, file); }
  int LoadRemoteIndex(const std::filesystem::path& file) override { return Record(2, file); }
  int LoadCatalogue(const std::filesystem::path& file) override { return Record(3, file); }

  std::vector<std::filesystem::path> calls;

 private:
  // The path is noted before the code is returned, so a failing loader counts as called: codes 0,
  // 1, 0, 0 leave two calls.
  int Record(int step, const std::filesystem::path& file) {
    calls.push_back(file);
    return codes_[static_cast<std::size_t>(step)];
  }
  // Indexed by loader, with 0 meaning success. Codes are not used up, so one object can serve
  // several runs while calls keeps growing.
  std::array<int, 4> codes_;
};

class Startup : public ::testing::Test {
 protected:
  // The message file holds single-byte text, 0xE4 being the a-umlaut, and the list names two
  // languages. The registry note is off and the lock goes to a temporary folder, so a run stays
  // inside the fixture's own folders.
  Startup() {
    WriteFile(dir_ / "data" / "Language.sil",
              "[Language names]\nLanguage_1=English\nLanguage_2=Deutsch\n");
    WriteFile(dir_ / "data" / "Language.ini",
              "[1]\ncon_str058=The program is already running.\n"
              "[2]\ncon_str058=Das Programm l\xE4uft bereits.\n");
    WriteFile(dir_ / "data" / "catalogue.dat", "");  // found whatever the letter case
    options_.writeRegistryNote = false;
    options_.instanceLockFolder = locks_.path();
  }

  // Each run gets fresh language tables, which must agree with the result about the language even
  // when start-up fails. The result is returned so that the caller decides how long the guard is
  // held.
  StartupResult Run(DataLoaders& loaders) {
    LanguageTables language{AppPaths(dir_.path())};
    StartupResult result = RunStartup(AppPaths(dir_.path()), language, loaders, options_);
    EXPECT_EQ(language.CurrentLanguage(), result.currentLanguage);
    return result;
  }

  TempDir dir_;
  TempDir locks_;
  StartupOptions options_;
};

TEST_F(Startup, LoadsTheFourFilesInOrderAndStopsAtTheFirstFailure) {
  // Of these four, catalogue.dat alone exists, and its path comes back in the letter case found on
  // disk. The others are absent, yet their paths still go to the loaders, so a missing file is for
  // the loader to report.
  const std::vector<std::filesystem::path> order = {
      dir_ / "data" / "sys02.lib", dir_ / "data" / "keysData.rif", dir_ / "data" / "remote.db",
      dir_ / "data" / "catalogue.dat"};
  struct Case {
    std::array<int, 4> codes;
    const char* text;  // nullptr: start-up succeeds
    std::size_t calls;
  };
  // The first two files are named without their code, so even 5 does not show; the last two append
  // it, as in remote.db:2.
  const Case cases[] = {
      {{0, 0, 0, 0}, nullptr, 4},
      {{5, 0, 0, 0}, "Error founded:sys02.lib", 1},
      {{0, 1, 0, 0}, "Error founded:keysData.rif", 2},
      {{0, 0, 1, 0}, "Error founded:remote.db:1", 3},
      {{0, 0, 2, 0}, "Error founded:remote.db:2", 3},
      {{0, 0, 0, 1}, "Error founded:Catalogue.dat:1", 4},
      {{0, 0, 0, 2}, "Error founded:Catalogue.dat:2", 4},
  };
  for (const Case& c : cases) {
    RecordingLoaders loaders(c.codes);
    // The result ends with the loop pass and frees its guard; kept longer, it would turn the next
    // pass into a second instance.
    const StartupResult result = Run(loaders);
    EXPECT_EQ(loaders.calls,
              std::vector(order.begin(), order.begin() + static_cast<long>(c.calls)));
    if (c.text == nullptr) {
      EXPECT_TRUE(result.ok);
      EXPECT_NE(result.guard, nullptr);
    } else {
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.text, c.text);
      EXPECT_EQ(result.caption, "File Error");
    }
  }
}

// The damaged content is given an explicit length of 16 because a plain C string would end at its
// first zero byte.
TEST_F(Startup, ADamagedMessageFileOrKeyLayoutStopsWithTheFileError) {
  // Garbage in place of the message file: every text would be blank.
  WriteFile(dir_ / "data" / "Language.ini", std::string("\x89PNG\r\n\x1a\n\0\0garbage", 16));
  RecordingLoaders loaders;
  StartupResult result = Run(loaders);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.text, "Error founded:Language.ini");
  EXPECT_EQ(result.caption, "File Error");
  EXPECT_TRUE(loaders.calls.empty());

  // A good message file; the key layout check names the template that failed.
  WriteFile(dir_ / "data" / "Language.ini", "[1]\r\ncon_str058=Running.\r\n");
  std::filesystem::path checked;
  // The check receives the data folder, puts the failing file's name into its second argument and
  // returns a code; name and code both end up in the text.
  options_.checkKeyLayout = [&checked](const std::filesystem::path& data, std::string& file) {
    checked = data;
    file = "4in1.rk";
    return 2;
  };
  result = Run(loaders);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.text, "Error founded:4in1.rk:2");
  EXPECT_EQ(checked, dir_ / "data");
  // The first run called no loader, so these four calls belong to the second.
  EXPECT_EQ(loaders.calls.size(), 4u);  // after the four data files
  options_.checkKeyLayout = [](const std::filesystem::path&, std::string&) { return 0; };
  // The failed result is still alive here, so this run can succeed only because a failed start-up
  // does not keep the guard.
  EXPECT_TRUE(Run(loaders).ok);
}

TEST_F(Startup, StaleTemporaryFilesGoFromTheUsersFoldersOnly) {
  TempDir factory;
  TempDir user;
  TempDir config;
  WriteFile(factory / "data" / "Language.ini", "[1]\r\ncon_str058=Running.\r\n");
  // Left by a writer that no longer runs (no process has that number).
  const std::string stale = ".History.dat.999999999.0.tmp";
  // The number after the file name is the writing process. Using the test's own process makes the
  // file count as still being written.
  const std::string live = ".History.dat." + std::to_string(::getpid()) + ".7.tmp";
  for (const auto& folder :
       {factory / "data", user.path(), user / "data", user / "Update", config.path()}) {
    WriteFile(folder / stale, "partial");
    WriteFile(folder / live, "being written");
  }
  const AppPaths paths = AppPaths::Installed(factory.path(), user.path(), config.path());
  LanguageTables language{paths};
  RecordingLoaders loaders;
  ASSERT_TRUE(RunStartup(paths, language, loaders, options_).ok);
  for (const auto& folder : {user.path(), user / "data", user / "Update", config.path()}) {
    EXPECT_FALSE(std::filesystem::exists(folder / stale)) << folder;
    EXPECT_TRUE(std::filesystem::exists(folder / live)) << folder;
  }
  EXPECT_TRUE(std::filesystem::exists(factory / "data" / stale));  // never the factory's
}

TEST_F(Startup, LanguageIsTheLowByteOfTheSettingWithinTheList) {
  struct Case {
    const char* lang;  // nullptr: no config.ini
    bool withLanguageList;
    int expected;
  };
  // Two languages are listed. 258 is 0x102 with low byte 2, and 513 is 0x201 with low byte 1; 255
  // and -1 both give 255, which is beyond the list and falls back to 1. Without the list even 2
  // becomes 1.
  const Case cases[] = {
      {nullptr, true, 1}, {"0", true, 1},   {"2", true, 2},    {"3", true, 1},
      {"258", true, 2},   {"255", true, 1}, {"-1", true, 1},   {"513", true, 1},
      {"abc", true, 1},   {"2", false, 1},  {"258", false, 1},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "config.ini");
    if (c.lang) WriteFile(dir_ / "config.ini", std::string("[Config]\r\nlang=") + c.lang + "\r\n");
    // The list is not put back afterwards, so the cases without it have to stay last.
    if (!c.withLanguageList) std::filesystem::remove(dir_ / "data" / "Language.sil");
    RecordingLoaders loaders;
    EXPECT_EQ(Run(loaders).currentLanguage, c.expected) << (c.lang ? c.lang : "(none)");
  }
}

TEST_F(Startup, SecondInstanceShowsMessage58AndReadsNoFile) {
  WriteFile(dir_ / "config.ini", "[Config]\nlang=2\n");
  const auto first = InstanceGuard::Acquire(options_.instanceName, locks_.path());
  ASSERT_NE(first, nullptr);

  RecordingLoaders loaders;
  const StartupResult result = Run(loaders);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.caption, "Error");
  EXPECT_EQ(result.text, "Das Programm l\xC3\xA4uft bereits.");  // language 2, as UTF-8
  EXPECT_EQ(result.guard, nullptr);
  EXPECT_TRUE(loaders.calls.empty());

  // Without the message file the text says so.
  std::filesystem::remove(dir_ / "data" / "Language.ini");
  EXPECT_EQ(Run(loaders).text, "error in language.ini");

  // The command-line program does not ask for the guard.
  options_.takeInstanceGuard = false;
  // The first guard is still held and Language.ini is gone, yet this run succeeds: a missing
  // message file, unlike a damaged one, does not stop start-up.
  EXPECT_TRUE(Run(loaders).ok);
  EXPECT_EQ(loaders.calls.size(), 4u);
}

TEST_F(Startup, ALockFileThatCannotBeOpenedIsNamedWithItsCause) {
  // A folder under the lock file's name makes the open fail for a reason other than a running
  // instance.
  std::filesystem::create_directory(locks_ / "VantroIR.lock");
  RecordingLoaders loaders;
  const StartupResult result = Run(loaders);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.text,
            "The lock file " + (locks_ / "VantroIR.lock").string() +
                " cannot be opened: " + std::make_error_code(std::errc::is_a_directory).message());
  EXPECT_TRUE(loaders.calls.empty());
}

TEST_F(Startup, GuardIsHeldWhileTheResultLives) {
  RecordingLoaders loaders;
  StartupResult result = Run(loaders);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(InstanceGuard::Acquire(options_.instanceName, locks_.path()), nullptr);
  result.guard.reset();
  EXPECT_NE(InstanceGuard::Acquire(options_.instanceName, locks_.path()), nullptr);
}

TEST_F(Startup, WritesTheRegistryNote) {
  TempDir config;
  options_.writeRegistryNote = true;
  // The nested folder does not exist yet, so writing the note has to create it.
  options_.registryFolder = config / "nested";
  RecordingLoaders loaders;
  ASSERT_TRUE(Run(loaders).ok);
  const auto note = IniFile::Load(config / "nested" / "vudiror.ini");
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->ReadString("SOFTWARE\\vudiror", "path", ""), dir_.path().string());

  // The root folder keeps its one separator; a note that cannot be written is no error.
  EXPECT_TRUE(RegistryNote::Write("/", config.path()));
  EXPECT_EQ(IniFile::Load(config / "vudiror.ini")->ReadString("SOFTWARE\\vudiror", "path", ""),
            "/");
  // A plain file stands where a folder is needed, so the folder below it cannot be made.
  WriteFile(config / "file", "");
  EXPECT_FALSE(RegistryNote::Write(dir_.path(), config / "file" / "below"));
}

TEST(VersionInfo, IsTheProjectVersion) {
  const std::string lists = ReadFile(std::filesystem::path(RCT_SOURCE_DIR) / "CMakeLists.txt");
  const std::string marker = " VERSION ";
  // Starting at project( passes over an earlier VERSION, such as that of cmake_minimum_required.
  // If project( is absent, both searches end in npos and the assertion stops the test.
  const std::size_t at = lists.find(marker, lists.find("project("));
  ASSERT_NE(at, std::string::npos);
  const std::size_t start = at + marker.size();
  const std::string projectVersion =
      lists.substr(start, lists.find_first_not_of("0123456789.", start) - start);

  const VersionInfo version = ProgramVersion();
  EXPECT_EQ(version.text, projectVersion);
  // Joining the numbers catches parts that drift from the text. It also means the project version
  // needs exactly three parts.
  EXPECT_EQ(std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                std::to_string(version.patch),
            projectVersion);
}

}  // namespace
}  // namespace rct::app
