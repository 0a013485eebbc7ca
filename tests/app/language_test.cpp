/*
 * Language.sil supplies the language names, their code pages and the texts of each window, while
 * Language.ini supplies the numbered messages. The tests write small versions of both into a
 * temporary folder and query them through LanguageTables. Plain getters return the bytes as stored
 * in the file, and those ending in Utf8 decode them first. A message is looked up in the current
 * language and then in language 1, and a decoded text uses the code page of the language it came
 * from.
 */
#include "app/language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace rct::app {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(Language, NamesEndAtTheFirstEmptyOrMissingNumber) {
  struct Case {
    const char* file;  // nullptr: no Language.sil
    std::vector<std::string> names;
  };
  // Names are ordered by their number, not by their place in the file, and the search stops at the
  // first gap: without Language_3, Language_4 is never reached. The literal with "\xE7" is split
  // because the "a" after it is a hex digit and would be taken into the escape.
  const Case cases[] = {
      {nullptr, {}},
      {"[Language names]\nLanguage_1=English\nLanguage_2=Deutsch\nLanguage_4=Fran\xE7"
       "ais\n",
       {"English", "Deutsch"}},
      {"[language NAMES]\nlanguage_2=Deutsch\nLANGUAGE_1=\"English\"\n", {"English", "Deutsch"}},
      {"[Language names]\nLanguage_1=English\nLanguage_2=\nLanguage_3=Espa\xF1ol\n", {"English"}},
      {"[Language names]\nLanguage_1=\n", {}},
      {"[Other]\nLanguage_1=English\n", {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // "Data\Language.sil" is found in the folder "data".
    if (c.file) WriteFile(dir / "data" / "Language.sil", c.file);
    const LanguageTables tables{AppPaths(dir.path())};
    EXPECT_EQ(tables.LanguageNames(), c.names) << (c.file ? c.file : "(no file)");
    EXPECT_EQ(tables.LanguageCount(), static_cast<int>(c.names.size()));
  }
}

TEST(Language, MessageTextFallsBackToLanguageOne) {
  TempDir dir;
  // Message numbers are padded with zeros to three digits, so message 7 is looked up as
  // "con_str007". Longer numbers such as 1000 are used as they are.
  WriteFile(dir / "data" / "Language.ini",
            "[1]\n"
            "con_str7=unpadded key is not message 7\n"
            "con_str007=Remote control tools\n"
            "con_str014=No key has a code\n"
            "con_str015=\n"
            "con_str016=Only in English\n"
            "con_str058=Already running\n"
            "con_str1000=Message 1000\n"
            "[2]\n"
            "con_str014=\"   \"\n"
            "con_str015=\n"
            "con_str017=  Zweisprachig  \n");
  LanguageTables tables{AppPaths(dir.path())};

  struct Case {
    int language;
    int message;
    const char* text;
  };
  const Case cases[] = {
      {1, 7, "Remote control tools"},
      {2, 14, "No key has a code"},  // blank in language 2
      {1, 15, ""},                   // empty in language 1: no further fall-back
      {2, 15, ""},
      {2, 16, "Only in English"},  // missing in language 2
      {2, 17, "Zweisprachig"},
      {3, 58, "Already running"},  // a language without a section
      {1, 1000, "Message 1000"},
      {1, 999, ""},
  };
  // One object serves all rows, so a change of language has to take effect on the next lookup.
  for (const Case& c : cases) {
    tables.SetCurrentLanguage(c.language);
    EXPECT_EQ(tables.MessageText(c.message), c.text) << c.language << "/" << c.message;
  }
  // With an argument: "%s" replaced, else appended; a missing text is named.
  WriteFile(dir / "data" / "Language.ini", "[1]\ncon_str020=Saved to %s.\ncon_str021=Not found:\n");
  // A new object is needed because "tables" has already read the earlier Language.ini and keeps
  // its texts.
  LanguageTables withArguments{AppPaths(dir.path())};
  withArguments.SetCurrentLanguage(1);
  EXPECT_EQ(withArguments.MessageTextUtf8(20, "a.txt"), "Saved to a.txt.");
  EXPECT_EQ(withArguments.MessageTextUtf8(21, "a.txt"), "Not found:a.txt");
  EXPECT_EQ(withArguments.MessageTextUtf8(22, ""), "message 22");
  EXPECT_EQ(MessageKey(7), "con_str007");
  EXPECT_EQ(MessageKey(58), "con_str058");
  EXPECT_EQ(MessageKey(1000), "con_str1000");
  // The minus sign is not counted in the three digits.
  EXPECT_EQ(MessageKey(-5), "con_str-005");
}

TEST(Language, MissingMessageFileIsRetriedThenKept) {
  TempDir dir;
  LanguageTables tables{AppPaths(dir.path())};
  // Without the file, any number gives this same fixed text.
  EXPECT_EQ(tables.MessageText(58), "error in language.ini");
  EXPECT_EQ(tables.MessageText(7), "error in language.ini");

  WriteFile(dir / "Data" / "LANGUAGE.INI", "[1]\ncon_str058=Already running\n");
  // The failed read is not remembered: the same object finds the file as soon as it exists,
  // whatever the case of its name.
  EXPECT_EQ(tables.MessageText(58), "Already running");

  // Once read, the texts stay for the rest of the run.
  std::filesystem::remove(dir / "Data" / "LANGUAGE.INI");
  EXPECT_EQ(tables.MessageText(58), "Already running");
}

TEST(Language, MessageTextInUtf8UsesTheConfiguredCodePage) {
  TempDir dir;
  WriteFile(dir / "data" / "Language.ini", "[1]\ncon_str009=\xD1\xA7\xCF\xB0\n");
  LanguageTables tables{AppPaths(dir.path())};
  // The setting is written after the object was made, so the code page cannot have been fixed at
  // construction.
  WriteFile(dir / "config.ini", "[Config]\ncodepage=CP936\n");
  EXPECT_EQ(tables.MessageTextUtf8(9), "\xE5\xAD\xA6\xE4\xB9\xA0");
  // The undecoded getter still gives the four stored bytes, two for each character, where the
  // UTF-8 form above has six.
  EXPECT_EQ(tables.MessageText(9), "\xD1\xA7\xCF\xB0");
}

TEST(Language, EachLanguageDecodesWithItsOwnCodePage) {
  TempDir dir;
  // Language 2 is Chinese in GBK; its blank message 14 falls back to the
  // German text of language 1, which must be decoded as CP1252.
  WriteFile(dir / "Data" / "Language.sil",
            "[Language names]\nLanguage_1=Deutsch\nCodepage_1=CP1252\n"
            "Language_2=\xBC\xF2\xCC\xE5\nCodepage_2=CP936\n");
  WriteFile(dir / "data" / "Language.ini",
            "[1]\ncon_str009=\xDC"
            "ben\ncon_str014=Gr\xFC\xDF\n[2]\ncon_str009=\xD1\xA7\xCF\xB0\ncon_str014= \n");
  LanguageTables tables{AppPaths(dir.path())};
  // Each name in the list is decoded with its own Codepage entry, so one list can mix both
  // encodings.
  EXPECT_EQ(tables.LanguageNamesUtf8(),
            (std::vector<std::string>{"Deutsch", "\xE7\xAE\x80\xE4\xBD\x93"}));
  tables.SetCurrentLanguage(2);
  EXPECT_EQ(tables.MessageTextUtf8(9), "\xE5\xAD\xA6\xE4\xB9\xA0");
  // In CP1252 the bytes FC and DF are two letters, each of which takes two bytes in UTF-8. With
  // the code page of the current language, 2, they would be taken as a single two-byte character.
  EXPECT_EQ(tables.MessageTextUtf8(14), "Gr\xC3\xBC\xC3\x9F");
}

TEST(Language, WindowSectionEntriesAreSplitByTheirNames) {
  TempDir dir;
  // Window sections count languages from 0 although the names count from 1, so "[0_frmCat]"
  // belongs to Language_1 and "[1_frmCat]" to Language_2.
  WriteFile(dir / "data" / "Language.sil",
            "[Language names]\nLanguage_1=English\nLanguage_2=Deutsch\n"
            "[0_frmCat]\n"
            "Caption=Remote Control Tools\n"
            "FONT.NAME=Arial\n"
            "font.size=9\n"
            "Font.Color=clRed\n"
            "Label1.Caption=Brand\n"
            "Label1.Hint=\n"
            "Panel1.Label2.Caption=three parts\n"
            ".Caption=no component\n"
            "Label3.=no property\n"
            "; Label4.Caption=commented out\n"
            "CheckedComboBox1.Items=SAT,TV\n"
            "Label1.Caption=Later entry\n"
            "[1_frmCat]\n"
            "Caption=Fernbedienungswerkzeuge\n");
  const LanguageTables tables{AppPaths(dir.path())};

  using K = WindowEntryKind;
  // A name without a dot is a property of the window, and one dot separates component from
  // property. Only Font.Name and Font.Size, in any case, are kinds of their own; Font.Color is
  // treated like a component's property. Entries with an empty value, an empty part or three parts
  // are left out. A repeated name stays in the list in file order, so applying the entries in turn
  // lets the later one win.
  const std::vector<WindowEntry> expected = {
      {K::kWindowProperty, "", "Caption", "Remote Control Tools"},
      {K::kFontName, "", "", "Arial"},
      {K::kFontSize, "", "", "9"},
      {K::kComponentProperty, "Font", "Color", "clRed"},
      {K::kComponentProperty, "Label1", "Caption", "Brand"},
      {K::kComponentProperty, "CheckedComboBox1", "Items", "SAT,TV"},
      {K::kComponentProperty, "Label1", "Caption", "Later entry"},
  };
  EXPECT_EQ(tables.WindowSection(0, "frmCat"), expected);
  EXPECT_EQ(
      tables.WindowSection(1, "FRMCAT"),
      (std::vector<WindowEntry>{{K::kWindowProperty, "", "Caption", "Fernbedienungswerkzeuge"}}));
  EXPECT_TRUE(tables.WindowSection(2, "frmCat").empty());
  EXPECT_TRUE(tables.WindowSection(0, "FrmAbout").empty());
}

TEST(Language, ItemListsSplitAsDelimitedText) {
  struct Case {
    std::string_view value;
    std::vector<std::string> items;
  };
  // Outside quotes both spaces and commas separate items, so "Set top box" needs quotes to stay
  // whole, and a doubled quote inside them stands for one. A comma at the very end adds an empty
  // item, but not when a space follows it. A zero byte ends the list; the explicit length 4 is
  // needed because a view made from the bare literal would already stop there.
  const Case cases[] = {
      {"SAT,TV", {"SAT", "TV"}},
      {"  TV , VCR/DVD ", {"TV", "VCR/DVD"}},
      {"Set top box,TV", {"Set", "top", "box", "TV"}},
      {"\"Set top box\",TV", {"Set top box", "TV"}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"a,", {"a", ""}},
      {"a, ", {"a"}},
      {"\"open", {"open"}},
      {"", {}},
      {std::string_view("a\0,b", 4), {"a"}},
      {"\xB5\xE7\xCA\xD3,\xD2\xF4\xCF\xEC", {"\xB5\xE7\xCA\xD3", "\xD2\xF4\xCF\xEC"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitItemList(c.value), c.items) << c.value;
}

}  // namespace
}  // namespace rct::app
