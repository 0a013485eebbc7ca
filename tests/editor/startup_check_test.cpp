// A damaged key layout template stops the start with the file error, as a
// damaged data file does, instead of a program that later has nothing to
// program.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/key_layout_check.h"
#include "editor_fixture.h"

namespace rct::editor::test {
namespace {

class KeyLayoutCheck : public EditorTest {
 protected:
  std::filesystem::path Data() const { return home_ / "data"; }
  void CutTemplate(std::uintmax_t size) const {
    std::filesystem::resize_file(Data() / "4in1.rk", size);
  }
  app::StartupResult StartWithCheck() {
    context::AppContext context{app::AppPaths(home_.path())};
    app::StartupOptions options = ReadOnlyStart();
    options.checkKeyLayout = CheckKeyLayout;
    return context.Start(options);
  }
};

TEST_F(KeyLayoutCheck, AWholeTemplatePassesACutOneStopsTheStart) {
  std::string file;
  EXPECT_EQ(CheckKeyLayout(Data(), file), 0);
  EXPECT_EQ(file, "4in1.rk");
  EXPECT_TRUE(StartWithCheck().ok);

  const std::uintmax_t whole = std::filesystem::file_size(Data() / "4in1.rk");
  const struct {
    std::uintmax_t size;
    int code;  // device::KeyLayoutLoad
  } cases[] = {
      {whole - 100, 2},  // damaged: ends before its last key entry
      {100, 3},          // within the header: not even listed
  };
  for (const auto& c : cases) {
    CutTemplate(c.size);
    file.clear();
    EXPECT_EQ(CheckKeyLayout(Data(), file), c.code) << c.size;
    EXPECT_EQ(file, "4in1.rk") << c.size;
    const app::StartupResult started = StartWithCheck();
    EXPECT_FALSE(started.ok) << c.size;
    EXPECT_EQ(started.text, "Error founded:4in1.rk:" + std::to_string(c.code));
    EXPECT_EQ(started.caption, "File Error");
  }
}

}  // namespace
}  // namespace rct::editor::test
