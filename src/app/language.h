#pragma once
// The language tables: the list of languages, the per-window translations and
// the numbered message texts.
//
// "Data\Language.sil"                       "data\Language.ini"
//   [Language names]                          [1]                 one section per
//   Language_1=English                        con_str007=...      language (1-based)
//   Language_2=Deutsch   (list ends at the    con_str058=...      message n: key con_str
//                         first empty name)   [2]                 + n with at least
//   [0_frmCat]  <- language index 0-based       con_str007=...      three digits
//   Caption=...           + "_" + window
//   Label1.Caption=...
//   FONT.NAME=Arial
//
// Texts are returned as the files hold them (bytes in the configured code
// page); the ...Utf8 variants convert for display.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_paths.h"
#include "app/ini_file.h"

namespace rct::app {

inline constexpr std::string_view kLanguageListFile = "Data\\Language.sil";
inline constexpr std::string_view kMessageFile = "data\\Language.ini";
inline constexpr std::string_view kLanguageNamesSection = "Language names";
inline constexpr std::string_view kMissingMessageFileText = "error in language.ini";

// How one entry of a window section applies to the window.
enum class WindowEntryKind {
  kWindowProperty,     // "Caption": property of the window itself
  kComponentProperty,  // "Label1.Caption": property of a component of the window
  kFontName,           // "FONT.NAME": the font name of the window and all its components
  kFontSize,           // "FONT.Size": the window's font size (decimal integer)
};

struct WindowEntry {
  WindowEntryKind kind = WindowEntryKind::kWindowProperty;
  std::string component;  // only for kComponentProperty
  std::string property;   // empty for the font kinds
  std::string value;      // never empty
  friend bool operator==(const WindowEntry&, const WindowEntry&) = default;
};

// The message key of message n: "con_str" + n with at least three digits
// (7 -> con_str007, 1000 -> con_str1000, -5 -> con_str-005).
std::string MessageKey(int n);

// The readers over already parsed files.
std::vector<std::string> LanguageNamesOf(const IniFile& languageList);
std::vector<WindowEntry> WindowEntriesOf(const IniFile& languageList, int languageIndex0,
                                         std::string_view window);
// Message n in `currentLanguage`; a text that is blank there falls back to
// language 1 (unless that is the current language).
std::string MessageTextOf(const IniFile& messages, int currentLanguage, int n);

// Why the message file `bytes` cannot serve as "data\Language.ini": empty
// when it holds messages of language 1 and, when `installed` (the file it is
// to replace) is given, every language section of that file with at least as
// many messages, none of them blank where the installed one has a text, and
// its last line ends with a line break (a file cut short ends mid-line).
// Otherwise the first shortfall in words.
std::string MessageFileShortfall(std::span<const std::uint8_t> bytes,
                                 const IniFile* installed = nullptr);

// A string-list property value split into its items: items are separated by
// commas, and outside double quotes also by blanks and control characters;
// "a ""b""" is one item with the quotes doubled inside; a trailing comma adds
// an empty item.
std::vector<std::string> SplitItemList(std::string_view value);

class LanguageTables {
 public:
  explicit LanguageTables(AppPaths paths) : paths_(std::move(paths)) {}

  // Reads "Data\Language.sil" at each call; 0 / empty when it does not exist.
  int LanguageCount() const;
  std::vector<std::string> LanguageNames() const;

  // The 1-based current language used by MessageText.
  void SetCurrentLanguage(int language) { currentLanguage_ = language; }
  // Chooses the current language from the settings as start-up does: the
  // low 8 bits of [Config] lang; 0, or a language the list does not have,
  // means the first. Returns it.
  int UseLanguageOfSettings();
  int CurrentLanguage() const { return currentLanguage_; }

  // Message n in the current language. "data\Language.ini" is read on the
  // first call that finds it and kept for the rest of the run; while it is
  // missing every call returns "error in language.ini" and looks again next time.
  std::string MessageText(int n);
  // The same, converted to UTF-8 from the code page of the language the text
  // came from.
  std::string MessageTextUtf8(int n);
  // Message n in UTF-8 with its argument: the first "%s" replaced by it, or,
  // in a text without one, the argument appended. A message the file lacks
  // reads "message <n>".
  std::string MessageTextUtf8(int n, std::string_view argument);

  // Each language stores its texts in its own code page, named by
  // "Codepage_<n>" beside "Language_<n>" in "Data\Language.sil"; without
  // one, the code page of the settings ([Config] codepage, CP1252).
  std::string CodePageOf(int language) const;
  std::vector<std::string> LanguageNamesUtf8() const;

  // The entries of section (languageIndex0 + "_" + window) of
  // "Data\Language.sil" in file order, without entries that change nothing
  // (empty value, empty name part, three or more name parts).
  std::vector<WindowEntry> WindowSection(int languageIndex0, std::string_view window) const;

 private:
  AppPaths paths_;
  int currentLanguage_ = 1;
  std::optional<IniFile> messages_;
};

}  // namespace rct::app
