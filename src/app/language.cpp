/*
 * Looks up language names, window texts and numbered messages in INI tables and converts them to
 * UTF-8 where asked. The free functions work on an already parsed IniFile; the LanguageTables
 * methods find the files through paths_ and pass them on. The message file is kept in messages_
 * once it has loaded, while the language list is read again on each call. Texts stay in the bytes
 * of the file until one of the Utf8 methods converts them with the code page of the language they
 * came from.
 */
#include "app/language.h"

#include <cstdint>
#include <unordered_map>

#include "app/settings.h"
#include "app/text_codec.h"

namespace rct::app {
namespace {

constexpr std::string_view kLanguageNamePrefix = "Language_";
constexpr std::string_view kCodePagePrefix = "Codepage_";
constexpr std::string_view kMessageKeyPrefix = "con_str";
constexpr int kMessageKeyDigits = 3;

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Blank for the fall-back rule: nothing but spaces and control characters.
bool IsBlankText(std::string_view text) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative and accented or
  // Cyrillic letters would count as blank. An empty text is blank too.
  for (char c : text) {
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

// A file that cannot be loaded acts like one without sections, so callers get their defaults and
// empty lists instead of an error.
IniFile LoadOrEmpty(const std::filesystem::path& file) {
  std::optional<IniFile> ini = IniFile::Load(file);
  return ini ? std::move(*ini) : IniFile();
}

// There is always at least one part, and empty parts are kept: "a." gives "a" and "". The parts
// are views into name, which must outlive them.
std::vector<std::string_view> SplitAtFullStops(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t stop = name.find('.', start);
    parts.push_back(name.substr(start, stop == std::string_view::npos ? stop : stop - start));
    if (stop == std::string_view::npos) return parts;
    start = stop + 1;
  }
}

}  // namespace

// Pads to three digits without cutting longer numbers: 7 gives con_str007, 1234 gives con_str1234
// and -7 gives con_str-007.
std::string MessageKey(int n) {
  // Widened before negating, because the smallest int has no positive counterpart in int.
  const std::int64_t magnitude = n < 0 ? -static_cast<std::int64_t>(n) : n;
  std::string digits = std::to_string(magnitude);
  if (digits.size() < kMessageKeyDigits) {
    digits.insert(0, kMessageKeyDigits - digits.size(), '0');
  }
  return std::string(kMessageKeyPrefix) + (n < 0 ? "-" : "") + digits;
}

std::vector<std::string> LanguageNamesOf(const IniFile& languageList) {
  // One pass over the section; the first entry of a key counts, as for any read.
  std::unordered_map<std::string, std::string> byKey;
  const std::vector<IniEntry> entries = languageList.SectionEntries(kLanguageNamesSection);
  // The keys are folded to lower case to match as IniFile does, and try_emplace ignores a key that
  // is already there.
  for (const IniEntry& entry : entries) byKey.try_emplace(LowerAscii(entry.name), entry.value);

  std::vector<std::string> names;
  // Numbering starts at 1 and ends at the first missing or empty name: with Language_1, Language_2
  // and Language_4 the result has two names. The name at index i thus belongs to language i + 1.
  // There cannot be more consecutive numbers than entries, which bounds the loop.
  for (std::size_t number = 1; number <= entries.size(); ++number) {
    const auto it =
        byKey.find(LowerAscii(std::string(kLanguageNamePrefix) + std::to_string(number)));
    if (it == byKey.end() || it->second.empty()) break;
    names.push_back(it->second);
  }
  return names;
}

std::vector<WindowEntry> WindowEntriesOf(const IniFile& languageList, int languageIndex0,
                                         std::string_view window) {
  std::vector<WindowEntry> result;
  // The index is used as passed: 0 and a window "Main" select the section "0_Main".
  const std::string section = std::to_string(languageIndex0) + "_" + std::string(window);
  for (IniEntry& entry : languageList.SectionEntries(section)) {
    if (entry.value.empty()) continue;
    // The parts point into entry.name, so that string must stay in place while they are used; only
    // the value is moved out below.
    const std::vector<std::string_view> parts = SplitAtFullStops(entry.name);
    WindowEntry out;
    if (parts.size() == 1) {
      out.kind = WindowEntryKind::kWindowProperty;
      out.property = entry.name;
    } else if (parts.size() == 2) {
      if (parts[0].empty() || parts[1].empty()) continue;
      // Only these two names under FONT are special. "Font.Color" becomes a property Color of a
      // component Font, and the font kinds leave component and property empty.
      if (EqualsNoCase(parts[0], "FONT") && EqualsNoCase(parts[1], "NAME")) {
        out.kind = WindowEntryKind::kFontName;
      } else if (EqualsNoCase(parts[0], "FONT") && EqualsNoCase(parts[1], "SIZE")) {
        out.kind = WindowEntryKind::kFontSize;
      } else {
        out.kind = WindowEntryKind::kComponentProperty;
        out.component = std::string(parts[0]);
        out.property = std::string(parts[1]);
      }
    } else {
      continue;  // three or more parts name nothing a window has
    }
    out.value = std::move(entry.value);
    result.push_back(std::move(out));
  }
  return result;
}

std::string MessageTextOf(const IniFile& messages, int currentLanguage, int n) {
  const std::string key = MessageKey(n);
  std::string text = messages.ReadString(std::to_string(currentLanguage), key, "");
  // Language 1 is the fall-back itself, so its text is returned even when blank instead of being
  // looked up a second time.
  if (!IsBlankText(text) || currentLanguage == 1) return text;
  return messages.ReadString("1", key, "");
}

// An empty result means that nothing is lacking. Without an installed file to compare with, having
// at least one entry in section 1 is enough.
std::string MessageFileShortfall(std::span<const std::uint8_t> bytes, const IniFile* installed) {
  const IniFile candidate = IniFile::Parse(bytes);
  if (candidate.SectionEntries("1").empty()) return "no messages of language 1";
  if (installed == nullptr) return {};
  // A file cut off in the middle of a line still parses, so the missing final line break is the
  // sign of it. Reading back() needs at least one byte, which the entries found in section 1
  // guarantee.
  if (bytes.back() != '\n' && bytes.back() != '\r') return "the last line is cut off";
  for (const std::string& section : installed->SectionNames()) {
    const std::vector<IniEntry> had = installed->SectionEntries(section);
    if (had.empty()) continue;
    const std::vector<IniEntry> has = candidate.SectionEntries(section);
    // More entries than before are accepted. The count alone would not notice a renamed key or an
    // emptied text, so the loop below also looks up each installed text that is not blank.
    if (has.size() < had.size()) {
      return "section [" + section + "] holds " + std::to_string(has.size()) + " of " +
             std::to_string(had.size()) + " entries";
    }
    for (const IniEntry& entry : had) {
      if (IsBlankText(entry.value)) continue;
      if (IsBlankText(candidate.ReadString(section, entry.name, ""))) {
        return "section [" + section + "] lacks " + entry.name;
      }
    }
  }
  return {};
}

// Blanks separate items as commas do, unless quoted: a "b ""c""" d gives the items a, b "c" and d.
// Two commas in a row enclose an empty item, so a,,b gives three.
std::vector<std::string> SplitItemList(std::string_view value) {
  // The text ends at a NUL byte, as it would in the list control.
  value = value.substr(0, value.find('\0'));
  const auto isSeparatorBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };

  std::vector<std::string> items;
  std::size_t p = 0;
  while (p < value.size() && isSeparatorBlank(value[p])) ++p;
  while (p < value.size()) {
    std::string item;
    if (value[p] == '"') {
      // Quoted item: runs to the closing quote (or the end); "" stands for ".
      ++p;
      while (p < value.size()) {
        if (value[p] == '"') {
          if (p + 1 < value.size() && value[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += value[p++];
      }
    } else {
      // At a comma this takes no characters and yields an empty item; the comma step below then
      // moves on, so the loop always advances.
      const std::size_t start = p;
      while (p < value.size() && !isSeparatorBlank(value[p]) && value[p] != ',') ++p;
      item = std::string(value.substr(start, p - start));
    }
    items.push_back(std::move(item));
    while (p < value.size() && isSeparatorBlank(value[p])) ++p;
    if (p < value.size() && value[p] == ',') {
      // A comma as the very last character adds an empty item, because the outer loop ends before
      // it could produce one: "a," gives "a" and "".
      if (p + 1 == value.size()) items.emplace_back();
      do {
        ++p;
      } while (p < value.size() && isSeparatorBlank(value[p]));
    }
  }
  return items;
}

int LanguageTables::LanguageCount() const {
  return static_cast<int>(LanguageNames().size());
}

std::vector<std::string> LanguageTables::LanguageNames() const {
  return LanguageNamesOf(LoadOrEmpty(paths_.Resolve(kLanguageListFile)));
}

std::string LanguageTables::MessageText(int n) {
  if (!messages_) {
    // After a failed load messages_ stays empty, so the next call tries the file again.
    messages_ = IniFile::Load(paths_.Resolve(kMessageFile));
    if (!messages_) return std::string(kMissingMessageFileText);
  }
  return MessageTextOf(*messages_, currentLanguage_, n);
}

std::string LanguageTables::MessageTextUtf8(int n) {
  std::string text = MessageText(n);
  if (!messages_) return text;  // the fixed English text for a missing file
  // A blank text in the current language fell back to language 1, whose
  // bytes are in language 1's code page.
  const std::string own =
      messages_->ReadString(std::to_string(currentLanguage_), MessageKey(n), "");
  // Repeats the test of MessageTextOf, and the two must agree; otherwise a text would be decoded
  // with the code page of the wrong language.
  const int source = IsBlankText(own) ? 1 : currentLanguage_;
  return text::FromAnsi(text, CodePageOf(source));
}

std::string LanguageTables::MessageTextUtf8(int n, std::string_view argument) {
  std::string text = MessageTextUtf8(n);
  if (text.empty()) text = "message " + std::to_string(n);
  // Only the first %s is replaced, and the argument is inserted as plain text, so percent signs in
  // it have no effect. Without a placeholder the argument goes at the end, so it is still shown.
  if (const std::size_t at = text.find("%s"); at != std::string::npos) {
    text.replace(at, 2, argument);
  } else {
    text += argument;
  }
  return text;
}

int LanguageTables::UseLanguageOfSettings() {
  // Only the low 8 bits of the setting count, so 257 selects language 1. Zero and numbers beyond
  // the list also become 1, as does everything when the list cannot be loaded.
  int current = static_cast<std::uint8_t>(Settings(paths_).Lang());
  if (current == 0 || current > LanguageCount()) current = 1;
  SetCurrentLanguage(current);
  return current;
}

// The language's own Codepage_ entry goes first; an absent or blank one leaves the choice to the
// code page of the settings.
std::string LanguageTables::CodePageOf(int language) const {
  const IniFile list = LoadOrEmpty(paths_.Resolve(kLanguageListFile));
  std::string codePage(TrimBlanks(list.ReadString(
      kLanguageNamesSection, std::string(kCodePagePrefix) + std::to_string(language), "")));
  return codePage.empty() ? Settings(paths_).CodePage() : codePage;
}

std::vector<std::string> LanguageTables::LanguageNamesUtf8() const {
  std::vector<std::string> names = LanguageNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Each name is stored in the code page of its own language, so one conversion for the whole
    // list would garble some of them.
    names[i] = text::FromAnsi(names[i], CodePageOf(static_cast<int>(i) + 1));
  }
  return names;
}

// The values are returned in the bytes of the file; no conversion to UTF-8 takes place here.
std::vector<WindowEntry> LanguageTables::WindowSection(int languageIndex0,
                                                       std::string_view window) const {
  return WindowEntriesOf(LoadOrEmpty(paths_.Resolve(kLanguageListFile)), languageIndex0, window);
}

}  // namespace rct::app
