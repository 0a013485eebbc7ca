/*
 * IniFile is checked first as text in memory and then through files on disk. Parse keeps comments,
 * blank lines and stray text, the readers look entries up by section and key without regard to
 * case, and WriteString edits the parsed lines, which Serialize turns back into text.
 * WriteIniValue joins these steps for a file and leaves the file as it is when the value is
 * already there. Reading is lenient with odd input, while writing refuses what would not read back
 * as the same entry.
 */
#include "app/ini_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/atomic_file.h"
#include "support/temp_dir.h"

namespace rct::app {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(IniFile, WriteChangesOnlyTheKeyLineAndKeepsEverythingElse) {
  // The text mixes LF, CR LF and a lone CR after "[updateinfo]", and its last line has no line end
  // at all. Parsing has to accept all of these for the rewritten text below to come out right.
  const std::string original =
      "; settings of the tool\n"
      "\n"
      "orphan=before any section\n"
      "[Config]\r\n"
      "; the language\r\n"
      "Lang = 1\r\n"
      "a line without equals\r\n"
      "# not a comment to the system, kept anyway\n"
      "email=\n"
      "\n"
      "; update dates follow\n"
      "[updateinfo]\r"
      "keysData.rif=2010-03-15\n"
      "; trailing comment";
  IniFile ini = IniFile::Parse(original);

  // The changed line is written anew as key, equals sign and value, so "Lang = 1" loses its spaces
  // and becomes "Lang=2". Lines that are not written to keep their inner spacing.
  EXPECT_EQ(ini.WriteString("CONFIG", "LANG", "2"), IniWriteResult::kChanged);
  // The new key goes right after "email=", ahead of the blank line and the comment, which
  // therefore stay next to the "[updateinfo]" header they introduce.
  EXPECT_EQ(ini.WriteString("config", "proxySvr", "proxy.example"), IniWriteResult::kChanged);
  EXPECT_EQ(ini.WriteString("Device", "backend", "simulated"), IniWriteResult::kChanged);

  // The key keeps its spelling in the file; a new key follows the section's
  // last entry; a new section goes at the end. Line ends become CR LF.
  EXPECT_EQ(ini.Serialize(),
            "; settings of the tool\r\n"
            "\r\n"
            "orphan=before any section\r\n"
            "[Config]\r\n"
            "; the language\r\n"
            "Lang=2\r\n"
            "a line without equals\r\n"
            "# not a comment to the system, kept anyway\r\n"
            "email=\r\n"
            "proxySvr=proxy.example\r\n"
            "\r\n"
            "; update dates follow\r\n"
            "[updateinfo]\r\n"
            "keysData.rif=2010-03-15\r\n"
            "; trailing comment\r\n"
            "[Device]\r\n"
            "backend=simulated\r\n");

  // Writing what is already there changes nothing.
  EXPECT_EQ(ini.WriteString("updateinfo", "KEYSDATA.RIF", "2010-03-15"),
            IniWriteResult::kUnchanged);
}

TEST(IniFile, ReadsAsThePrivateProfileFunctions) {
  // The text opens with the three-byte UTF-8 signature, which must not become part of the first
  // key. The "[ config ]" header names the same section as "[Config]" once spaces and case are
  // ignored, which is why the entry below it cannot be found.
  const IniFile ini = IniFile::Parse(
      "\xEF\xBB\xBF"
      "top=unreachable\n"
      "[Config]\n"
      "  Email  =   a@b.example   \n"
      "quoted=\"  padded  \"\n"
      "single='x'\n"
      "mismatched=\"x'\n"
      "lonequote=\"\n"
      "emptyquotes=\"\"\n"
      "present=\n"
      "twice=first\n"
      "twice=second\n"
      "keyonly\n"
      ";comment=not an entry\n"
      "[broken=value of a line that only looks like a header\n"
      "[ config ]\n"
      "later=second section of the same name is not read\n"
      "[Other]\r"
      "cr=only\r");

  struct Case {
    const char* section;
    const char* key;
    // No value means there is no such entry; an empty string means the entry exists with nothing
    // after the equals sign.
    std::optional<std::string> expected;
  };
  // One pair of matching quotes is taken off, and the spaces inside it stay. A single quote
  // character is no pair and is returned as it is. Of two entries with the same key the first one
  // counts, and an entry above the first header belongs to no section that can be asked for.
  const Case cases[] = {
      {"config", "EMAIL", "a@b.example"},
      {" Config ", " email ", "a@b.example"},
      {"Config", "quoted", "  padded  "},
      {"Config", "single", "x"},
      {"Config", "mismatched", "\"x'"},
      {"Config", "lonequote", "\""},
      {"Config", "emptyquotes", ""},
      {"Config", "present", ""},
      {"Config", "twice", "first"},
      {"Config", "keyonly", std::nullopt},
      {"Config", ";comment", std::nullopt},
      {"Config", "[broken", "value of a line that only looks like a header"},
      {"Config", "later", std::nullopt},
      {"Config", "missing", std::nullopt},
      {"", "top", std::nullopt},
      {"Other", "cr", "only"},
      {"Nowhere", "cr", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.Value(c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
  // The repeated section is listed once, under its first spelling, and "[broken=" does not count
  // as a header because it has no closing bracket.
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Config", "Other"}));
  // The fallback replaces only an absent entry, not one that is present and empty.
  EXPECT_EQ(ini.ReadString("Config", "missing", "fallback"), "fallback");
  EXPECT_EQ(ini.ReadString("Config", "present", "fallback"), "");
  // The signature survives a rewrite.
  EXPECT_TRUE(
      ini.Serialize().starts_with("\xEF\xBB\xBF"
                                  "top=unreachable\r\n"));
}

TEST(IniFile, IntegersReadAsTheLeadingNumber) {
  // The value of "wrap" is 2^32 + 1, which keeps its low 32 bits and so reads as 1. "0x10" stops
  // at the x and reads as 0. An empty value gives the default 99 like an absent key, but text
  // without a leading number gives 0.
  const IniFile ini = IniFile::Parse(
      "[N]\nplain=42\nsigned=-7\nplus=+5\ntrailing=12abc\ngarbage=abc\nempty=\n"
      "quoted=\"9\"\nwrap=4294967297\nhex=0x10\n");
  struct Case {
    const char* key;
    std::int32_t expected;
  };
  const Case cases[] = {{"plain", 42},  {"signed", -7}, {"plus", 5},   {"trailing", 12},
                        {"garbage", 0}, {"empty", 99},  {"quoted", 9}, {"wrap", 1},
                        {"hex", 0},     {"absent", 99}};
  for (const Case& c : cases) EXPECT_EQ(ini.ReadInteger("N", c.key, 99), c.expected) << c.key;
  EXPECT_TRUE(ini.ReadBool("N", "plain", false));
  EXPECT_FALSE(ini.ReadBool("N", "garbage", true));  // present: reads 0
  EXPECT_TRUE(ini.ReadBool("N", "absent", true));
}

// Unlike ReadInteger, ParseDecimal takes the whole text or nothing: "80x" has no value here, where
// "12abc" read as 12 above. Spaces around the number are allowed, and a number outside the 32-bit
// range is refused rather than wrapped.
TEST(IniFile, StrictDecimalNumbers) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> expected;
  };
  const Case cases[] = {{"8080", 8080},
                        {" -12 ", -12},
                        {"+3", 3},
                        {"", std::nullopt},
                        {"-", std::nullopt},
                        {"80x", std::nullopt},
                        {"0x50", std::nullopt},
                        {"2147483647", INT32_MAX},
                        {"-2147483648", INT32_MIN},
                        {"2147483648", std::nullopt},
                        {"99999999999999999999", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.expected) << c.text;
}

TEST(IniFile, RefusesWritesThatWouldNotReadBackAsOneEntry) {
  IniFile ini = IniFile::Parse("[S]\nk=v\n");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Each of these would come back as something else: "a=b" with value "v" would read as key "a"
  // with value "b=v", "[x]" would start a section, ";x" would be a comment, and a line break would
  // add a second line.
  const Case cases[] = {{"", "k", "v"},    {"S", "", "v"},      {"S", "a=b", "v"},
                        {"S", "[x]", "v"}, {"S", ";x", "v"},    {"S", "k", "v\r\nx=1"},
                        {"S", "k\n", "v"}, {"S\n[T]", "k", "v"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ini.WriteString(c.section, c.key, c.value), IniWriteResult::kRejected) << c.key;
  }
  // The eight refused writes leave no trace, not even an empty section "T".
  EXPECT_EQ(ini.Serialize(), "[S]\r\nk=v\r\n");
}

TEST(IniFile, FileWritesCreateReplaceAndLeaveUnchangedFilesAlone) {
  TempDir dir;
  const auto file = dir / "config.ini";
  ASSERT_FALSE(WriteIniValue(file, "Config", "lang", "2"));
  EXPECT_EQ(ReadFile(file), "[Config]\r\nlang=2\r\n");

  WriteFile(file, "[Config]\nlang=2\n");  // LF endings survive when nothing changes
  ASSERT_FALSE(WriteIniValue(file, "config", "LANG", "2"));
  // Serializing would have produced CR LF, so the surviving LF shows that the file was not written
  // again.
  EXPECT_EQ(ReadFile(file), "[Config]\nlang=2\n");

  ASSERT_FALSE(WriteIniValue(file, "config", "LANG", "3"));
  EXPECT_EQ(IniFile::Load(file)->ReadInteger("Config", "lang", 0), 3);

  // A write that IniFile rejects reaches the caller of WriteIniValue as an ordinary error code.
  EXPECT_EQ(WriteIniValue(file, "Config", "bad=key", "x"), std::errc::invalid_argument);

  // An existing file that cannot be read is reported, never replaced.
  std::filesystem::create_directory(dir / "folder.ini");
  EXPECT_TRUE(WriteIniValue(dir / "folder.ini", "Config", "lang", "1"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.ini"));
}

}  // namespace
}  // namespace rct::app
