#include "app/text_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace rct::app::text {
namespace {

TEST(TextCodec, ConvertsBothWaysInTheChosenCodePage) {
  struct Case {
    const char* codePage;
    std::string ansi;
    std::string utf8;
  };
  const Case cases[] = {
      {"CP1252", "caf\xE9 \x80 5\xB0", "caf\xC3\xA9 \xE2\x82\xAC 5\xC2\xB0"},
      {"CP936", "\xD6\xD0\xCE\xC4 TV", "\xE4\xB8\xAD\xE6\x96\x87 TV"},
      {"GBK", "\xB5\xE7\xCA\xD3", "\xE7\x94\xB5\xE8\xA7\x86"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromAnsi(c.ansi, c.codePage), c.utf8) << c.codePage;
    EXPECT_EQ(ToAnsi(c.utf8, c.codePage), c.ansi) << c.codePage;
  }
  // Longer than one conversion buffer.
  std::string ansi;
  std::string utf8;
  for (int i = 0; i < 3000; ++i) {
    ansi += "\xE9";
    utf8 += "\xC3\xA9";
  }
  EXPECT_EQ(FromAnsi(ansi), utf8);
  EXPECT_EQ(ToAnsi(utf8), ansi);
}

TEST(TextCodec, ReplacesWhatCannotBeConverted) {
  // 0x81 has no character in CP1252; a GBK lead byte at the end is cut off.
  EXPECT_EQ(FromAnsi("a\x81z"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(FromAnsi("TV\xD6", "CP936"), "TV\xEF\xBF\xBD");
  // A Chinese character in CP1252, and bytes that are not UTF-8.
  EXPECT_EQ(ToAnsi("TV \xE4\xB8\xAD!"), "TV ?!");
  EXPECT_EQ(ToAnsi("a\xFF"
                   "b\xC3"),
            "a?b?");
}

TEST(TextCodec, UnknownCodePageFallsBackToCp1252) {
  const AnsiCodec codec("NO-SUCH-CODEPAGE");
  EXPECT_EQ(codec.CodePage(), "CP1252");
  EXPECT_EQ(codec.FromAnsi("\xE9"), "\xC3\xA9");
  EXPECT_EQ(AnsiCodec("").CodePage(), "CP1252");
}

}  // namespace
}  // namespace rct::app::text
