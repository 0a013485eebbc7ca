#pragma once
// INI text as config.ini and the language files hold it, read and written the
// way the Windows private-profile functions do:
//
//   ; a comment            kept as written
//   [Config]               section: the name between '[' and the last ']'
//   lang = 2               entry: name and value with surrounding blanks removed
//   email="a@b.example"    a value in matching quotes ('..' or "..") is read without them
//   anything else          kept as written, never read
//
// Section and key names compare without letter case (ASCII letters). Only the
// first section of a name counts, and within it the first entry of a key.
// Lines may end in CR LF, LF or CR. A write changes the one line of its key
// (or inserts one); every other line is written back as it was read, with
// CR LF endings.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace rct::app {

struct IniEntry {
  std::string name;   // as spelled in the file, blanks removed
  std::string value;  // as a read returns it: blanks and matching quotes removed
};

enum class IniWriteResult {
  kChanged,    // the line was replaced or inserted
  kUnchanged,  // the key already held exactly this value
  kRejected,   // a name is empty or holds a line break, a key holds '=' or starts
               // with '[' or ';', or the value holds a line break
};

class IniFile {
 public:
  IniFile() = default;

  static IniFile Parse(std::string_view text);
  static IniFile Parse(std::span<const std::uint8_t> bytes);
  // std::nullopt when the file does not exist or cannot be read; `error` says which.
  static std::optional<IniFile> Load(const std::filesystem::path& file, std::error_code& error);
  static std::optional<IniFile> Load(const std::filesystem::path& file);

  // The value of a present key (blanks and matching quotes removed), or
  // std::nullopt when the section or key is absent. "key=" is present and empty.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // As GetPrivateProfileInt: absent or empty -> defaultValue; otherwise the
  // leading decimal number (ParseProfileInt), 0 when there is none.
  std::int32_t ReadInteger(std::string_view section, std::string_view key,
                           std::int32_t defaultValue) const;
  // True when the integer read with the default 1/0 is not 0.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  bool HasSection(std::string_view section) const;
  // Section names in file order, each name once (its first spelling).
  std::vector<std::string> SectionNames() const;
  // Every entry of the section in file order; a repeated key appears each time
  // with its own value.
  std::vector<IniEntry> SectionEntries(std::string_view section) const;

  IniWriteResult WriteString(std::string_view section, std::string_view key,
                             std::string_view value);
  IniWriteResult WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
  IniWriteResult WriteBool(std::string_view section, std::string_view key, bool value);

  // The whole text: every line followed by CR LF.
  std::string Serialize() const;
  // Replaces `file` atomically with Serialize().
  std::error_code Save(const std::filesystem::path& file) const;

 private:
  enum class LineKind { kOther, kSection, kEntry };
  struct Line {
    std::string text;  // as read, without its line break
    LineKind kind = LineKind::kOther;
    std::string name;   // section or key name, blanks removed
    std::string value;  // entry value, blanks removed, quotes kept
  };

  static Line ParseLine(std::string_view text);
  std::optional<std::size_t> FindSection(std::string_view section) const;
  std::size_t SectionEnd(std::size_t header) const;
  const Line* FindEntry(std::string_view section, std::string_view key) const;

  std::vector<Line> lines_;
  bool utf8Signature_ = false;  // the text began with EF BB BF; written back as read
};

// Writes one value into the INI file at `file`: reads it (a missing file counts
// as empty), changes the line and saves it atomically. The file is not
// rewritten when the value is already there. An unreadable existing file is an
// error rather than being replaced.
std::error_code WriteIniValue(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view value);
// Several values of one section in the given order, with a single rewrite.
std::error_code WriteIniValues(const std::filesystem::path& file, std::string_view section,
                               std::span<const std::pair<std::string, std::string>> values);

// The leading decimal number of `text` as GetPrivateProfileInt reads it:
// leading blanks, an optional sign, then digits up to the first non-digit
// (32-bit wrap-around on overflow); 0 when there are no digits.
std::int32_t ParseProfileInt(std::string_view text);
// `text` (blanks around it allowed) as a whole decimal number with an optional
// sign within the 32-bit range; std::nullopt for anything else.
std::optional<std::int32_t> ParseDecimal(std::string_view text);

// Case-insensitive comparison of ASCII letters; other bytes compare exactly.
bool EqualsNoCase(std::string_view a, std::string_view b);
// `text` without leading and trailing blanks (space, tab, vertical tab, form feed).
std::string_view TrimBlanks(std::string_view text);

}  // namespace rct::app
