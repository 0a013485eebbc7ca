/*
 * Runs Settings against a real config.ini in a fresh temporary folder, both reading hand-written
 * files and checking what the setters leave behind. A Settings object is built from AppPaths alone
 * and its reads go back to the file, so two objects on one folder, or an edit from outside, stay
 * in step. Single setters and the ConfigValues batch write to the same store, and their result is
 * false on success. Missing or unusable values become defaults when they are read.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace rct::app {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(Settings, DefaultsWithoutConfigFile) {
  TempDir dir;
  const Settings settings{AppPaths(dir.path())};
  EXPECT_EQ(settings.Lang(), 0);
  EXPECT_EQ(settings.Email(), "");
  EXPECT_TRUE(settings.Direct());
  EXPECT_EQ(settings.ProxyServer(), "");
  // The number and the text fall back separately: with nothing stored the port is 8000 while its
  // text stays empty.
  EXPECT_EQ(settings.ProxyPort(), 8000);
  EXPECT_EQ(settings.ProxyPortText(), "");
  EXPECT_EQ(settings.Ignore(), " -.");
  EXPECT_FALSE(settings.AutoSearch());
  EXPECT_EQ(settings.AutoTime(), 0);
  EXPECT_TRUE(settings.SearchByType());
  EXPECT_EQ(settings.CodePage(), "CP1252");
  EXPECT_EQ(settings.UpdateDate("keysData.rif", "2010-03-15"), "2010-03-15");
  EXPECT_EQ(settings.ReadString("Device", "backend", "hidapi"), "hidapi");
  EXPECT_FALSE(std::filesystem::exists(dir / "config.ini"));  // reading creates nothing
}

TEST(Settings, IgnoredCharactersCodec) {
  struct Case {
    std::string_view stored;
    std::string_view characters;
  };
  // Decoding takes two hex digits at a time. A lone last digit is dropped, so 2D2 gives just the
  // dash, but one pair that is not hex discards the whole text: 4142GG yields the fallback of
  // dash, dot and space, not AB. A space is a bad digit too, as in 2D 2.
  const Case decodes[] = {
      {"202D2E", " -."},
      {"2D2", "-"},
      {"2G", "-. "},
      {"", ""},
      {"4142GG", "-. "},
      {"7e7E", "~~"},
      {std::string_view("00", 2), std::string_view("\0", 1)},
      {"2D 2", "-. "},
  };
  for (const Case& c : decodes) EXPECT_EQ(DecodeIgnored(c.stored), c.characters) << c.stored;
  EXPECT_EQ(EncodeIgnored(" -."), "202D2E");
  // 0xFF must give two digits even where char is signed, and 0x0A needs its leading zero, or
  // decoding in pairs would go wrong.
  EXPECT_EQ(EncodeIgnored("\xFF\x0A"), "FF0A");
  EXPECT_EQ(EncodeIgnored(""), "");
}

TEST(Settings, ValuesFromTheFile) {
  TempDir dir;
  WriteFile(dir / "Config.INI",  // any letter case of the name is found
            "[CONFIG]\n"
            "LANG=258\n"
            "ignore=\n"
            "AutoSearch=1\n"
            "stype=0\n"
            "direct=0\n"
            "codepage=CP936\n"
            "[Device]\n"
            "backend=simulated\n");
  const Settings settings{AppPaths(dir.path())};
  // The stored number comes back whole; taking its low byte, 2 for 258, is left to start-up.
  EXPECT_EQ(settings.Lang(), 258);
  EXPECT_EQ(settings.Ignore(), "");  // present but empty: nothing is ignored
  EXPECT_TRUE(settings.AutoSearch());
  EXPECT_FALSE(settings.SearchByType());
  EXPECT_FALSE(settings.Direct());
  EXPECT_EQ(settings.CodePage(), "CP936");
  EXPECT_EQ(settings.ReadString("device", "BACKEND"), "simulated");
}

TEST(Settings, ProxyPortIsAUsablePortNumberOrTheStandardOne) {
  TempDir dir;
  const Settings settings{AppPaths(dir.path())};
  struct Case {
    const char* text;
    int port;
  };
  // Surrounding blanks are tolerated, trailing letters are not, and 0, -1 and 70000 lie outside 1
  // to 65535. The setter accepts such text; ProxyPort turns it into 8000 on reading.
  const Case cases[] = {{"8080", 8080}, {" 3128 ", 3128}, {"abc", 8000},   {"", 8000},
                        {"80x", 8000},  {"0", 8000},      {"70000", 8000}, {"-1", 8000}};
  for (const Case& c : cases) {
    ASSERT_FALSE(settings.SetProxyPortText(c.text));
    EXPECT_EQ(settings.ProxyPort(), c.port) << c.text;
  }
}

TEST(Settings, EveryReadSeesTheLatestWrite) {
  TempDir dir;
  const Settings writer{AppPaths(dir.path())};
  const Settings reader{AppPaths(dir.path())};
  ASSERT_FALSE(writer.SetEmail("user@example.org"));
  EXPECT_EQ(reader.Email(), "user@example.org");
  ASSERT_FALSE(writer.SetIgnore("-_"));
  // The raw entry is hex, 2D for the dash and 5F for the underscore, and Ignore decodes it on the
  // way out.
  EXPECT_EQ(reader.ReadString("Config", "ignore"), "2D5F");
  EXPECT_EQ(reader.Ignore(), "-_");
  ASSERT_FALSE(writer.SetUpdateDate("remote.db", "2024-01-31"));
  EXPECT_EQ(reader.UpdateDate("REMOTE.DB"), "2024-01-31");

  // An edit made behind the program's back is seen as well.
  std::string text = ReadFile(dir / "config.ini");
  text.replace(text.find("user@"), 5, "other@");
  WriteFile(dir / "config.ini", text);
  EXPECT_EQ(reader.Email(), "other@example.org");
}

TEST(Settings, DialogValuesAreWrittenInTheirOrderAndReadBack) {
  TempDir dir;
  const Settings settings{AppPaths(dir.path())};
  ConfigValues values;
  values.email = "me@example.org";
  values.direct = false;
  values.proxyServer = "proxy.local";
  values.proxyPortText = "3128";
  values.lang = 2;
  values.ignored = " -";
  values.autoSearch = true;
  values.autoTime = 7;
  values.searchByType = false;
  ASSERT_FALSE(settings.WriteConfigValues(values));
  // Comparing byte for byte pins the key order, the key spelling, the CRLF line ends and 202D as
  // the stored form of a space and a dash.
  EXPECT_EQ(ReadFile(dir / "config.ini"),
            "[Config]\r\nemail=me@example.org\r\ndirect=0\r\nproxySvr=proxy.local\r\n"
            "proxtPort=3128\r\nlang=2\r\nignore=202D\r\nAutoSearch=1\r\nautotime=7\r\nstype=0\r\n");

  const ConfigValues back = settings.ReadConfigValues();
  EXPECT_EQ(back.email, values.email);
  EXPECT_EQ(back.direct, values.direct);
  EXPECT_EQ(back.proxyServer, values.proxyServer);
  EXPECT_EQ(back.proxyPortText, values.proxyPortText);
  EXPECT_EQ(back.lang, values.lang);
  EXPECT_EQ(back.ignored, values.ignored);
  EXPECT_EQ(back.autoSearch, values.autoSearch);
  EXPECT_EQ(back.autoTime, values.autoTime);
  EXPECT_EQ(back.searchByType, values.searchByType);
}

}  // namespace
}  // namespace rct::app
