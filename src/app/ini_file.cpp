/*
 * Keeps an INI text as a list of parsed lines, so that a write can change one line and leave the
 * text of the others as it was. Parse cuts the text into lines and ParseLine classifies each one;
 * reads then find the section header by a linear search and scan the lines up to the next header.
 * WriteString replaces or inserts a line in memory, and nothing reaches the disk until Save writes
 * the result of Serialize. WriteIniValues runs the whole sequence of load, change and save for a
 * file.
 */
#include "app/ini_file.h"

#include <algorithm>

#include "app/atomic_file.h"

namespace rct::app {
namespace {

constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";

// CR and LF are not blanks here, because Parse has already cut the text at them.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Independent of the locale: bytes above 0x7F pass unchanged, so names in any ANSI code page or in
// UTF-8 compare byte by byte outside A to Z.
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// A value in matching single or double quotes is read without them ("" -> empty).
std::string_view StripQuotes(std::string_view value) {
  // The length test keeps a lone quote character from counting as both its own opening and closing
  // quote. Only one pair is removed, and a mixed pair such as "a' stays as it is.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The sizes must be compared first, since std::equal is given no end for b and would read past
  // it if b were shorter.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

// Returns a view into the caller's text, so the result is valid only as long as that text. A text
// of nothing but blanks becomes empty.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Never fails: "-12abc" gives -12, "abc" gives 0 and "4294967297" wraps to 1. ParseDecimal is the
// strict counterpart.
std::int32_t ParseProfileInt(std::string_view text) {
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::uint32_t value = 0;  // unsigned, so that overflow wraps as in the system function
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10u + static_cast<std::uint32_t>(c - '0');
  }
  // Negating while still unsigned is defined for every value, including 2147483648, where negating
  // a signed 32-bit number would overflow.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

// Rejects what ParseProfileInt tolerates: "12abc", a sign without digits and an empty text all
// give std::nullopt.
std::optional<std::int32_t> ParseDecimal(std::string_view text) {
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // The magnitude may reach 2147483648 here, because "-2147483648" is valid; the range check
    // after the sign is applied refuses the positive form. Stopping inside the loop also keeps a
    // long row of digits from overflowing the 64-bit value.
    if (value > std::int64_t{1} << 31) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// The untouched text is stored first, so a line that turns out to be neither header nor entry is
// still written back. Such a line keeps the kind kOther, which the searches skip.
IniFile::Line IniFile::ParseLine(std::string_view text) {
  Line line;
  line.text = std::string(text);
  const std::string_view content = TrimBlanks(text);
  if (content.empty() || content.front() == ';') return line;

  if (content.front() == '[') {
    // Searching from the right lets a name contain a bracket: "[a]b]" is the section "a]b". Text
    // after the last bracket is ignored for the name but stays in line.text.
    const std::size_t close = content.rfind(']');
    if (close != std::string_view::npos && close > 0) {
      line.kind = LineKind::kSection;
      line.name = std::string(TrimBlanks(content.substr(1, close - 1)));
      return line;
    }
    // "[name" without its bracket is not a header; the system reads it as an entry.
  }

  // The first '=' divides the line, so "a=b=c" is the key "a" with the value "b=c". A line without
  // '=' or with nothing before it stays kOther.
  const std::size_t equals = content.find('=');
  if (equals == std::string_view::npos) return line;
  const std::string_view name = TrimBlanks(content.substr(0, equals));
  if (name.empty()) return line;
  line.kind = LineKind::kEntry;
  line.name = std::string(name);
  // Quotes are kept here and removed on reading, so WriteString can compare with what the file
  // really holds.
  line.value = std::string(TrimBlanks(content.substr(equals + 1)));
  return line;
}

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  // The signature has to go before the lines are cut; otherwise it would stick to the first line,
  // and a "[Config]" there would not start with '['.
  if (text.starts_with(kUtf8Signature)) {
    ini.utf8Signature_ = true;
    text.remove_prefix(kUtf8Signature.size());
  }
  std::size_t start = 0;
  // A line break at the very end adds no empty line after it, so parsing the output of Serialize
  // gives the same number of lines again.
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      ini.lines_.push_back(ParseLine(text.substr(start)));
      break;
    }
    ini.lines_.push_back(ParseLine(text.substr(start, end - start)));
    start = end + 1;
    // CR LF counts as one break. Without this step every such line would be followed by an extra
    // empty one.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return ini;
}

IniFile IniFile::Parse(std::span<const std::uint8_t> bytes) {
  return Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<IniFile> IniFile::Load(const std::filesystem::path& file, std::error_code& error) {
  const std::optional<std::string> bytes = ReadFileBytes(file, error);
  if (!bytes) return std::nullopt;
  // Each Line owns copies of its strings, so the result does not depend on the bytes that are
  // released here.
  return Parse(*bytes);
}

std::optional<IniFile> IniFile::Load(const std::filesystem::path& file) {
  std::error_code ignored;
  return Load(file, ignored);
}

// Returns the index of the header line. A later section of the same name is never reached, which
// is why reads and writes both see only the first.
std::optional<std::size_t> IniFile::FindSection(std::string_view section) const {
  section = TrimBlanks(section);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == LineKind::kSection && EqualsNoCase(lines_[i].name, section)) return i;
  }
  return std::nullopt;
}

// Gives the index one past the section's last line, which is the next header or the end of the
// list. Comments and blank lines before the next header still belong to this section.
std::size_t IniFile::SectionEnd(std::size_t header) const {
  std::size_t i = header + 1;
  while (i < lines_.size() && lines_[i].kind != LineKind::kSection) ++i;
  return i;
}

// The pointer refers into lines_ and becomes invalid once a line is inserted.
const IniFile::Line* IniFile::FindEntry(std::string_view section, std::string_view key) const {
  const std::optional<std::size_t> header = FindSection(section);
  if (!header) return nullptr;
  key = TrimBlanks(key);
  const std::size_t end = SectionEnd(*header);
  for (std::size_t i = *header + 1; i < end; ++i) {
    if (lines_[i].kind == LineKind::kEntry && EqualsNoCase(lines_[i].name, key)) return &lines_[i];
  }
  return nullptr;
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
  const Line* entry = FindEntry(section, key);
  if (!entry) return std::nullopt;
  return std::string(StripQuotes(entry->value));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  std::optional<std::string> value = Value(section, key);
  return value ? std::move(*value) : std::string(defaultValue);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t defaultValue) const {
  const std::optional<std::string> value = Value(section, key);
  // A value of "" in quotes is empty by now and gives the default as well, whereas a text without
  // a leading number, such as "abc", gives 0.
  if (!value || value->empty()) return defaultValue;
  return ParseProfileInt(*value);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // Words are not understood: "true" has no leading number, so it reads as 0 and gives false even
  // when the default is true.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::HasSection(std::string_view section) const {
  return FindSection(section).has_value();
}

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    if (line.kind != LineKind::kSection) continue;
    const bool seen = std::any_of(names.begin(), names.end(),
                                  [&](const std::string& n) { return EqualsNoCase(n, line.name); });
    if (!seen) names.push_back(line.name);
  }
  return names;
}

std::vector<IniEntry> IniFile::SectionEntries(std::string_view section) const {
  std::vector<IniEntry> entries;
  const std::optional<std::size_t> header = FindSection(section);
  if (!header) return entries;
  const std::size_t end = SectionEnd(*header);
  for (std::size_t i = *header + 1; i < end; ++i) {
    if (lines_[i].kind == LineKind::kEntry) {
      entries.push_back({lines_[i].name, std::string(StripQuotes(lines_[i].value))});
    }
  }
  return entries;
}

IniWriteResult IniFile::WriteString(std::string_view section, std::string_view key,
                                    std::string_view value) {
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  // Anything that would not read back as this one entry is refused rather than
  // written: a line break would inject further lines into the file.
  if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) ||
      HasLineBreak(value) || key.find('=') != std::string_view::npos || key.front() == '[' ||
      key.front() == ';') {
    return IniWriteResult::kRejected;
  }

  // The value is written as given, without adding quotes. A value with outer blanks or matching
  // outer quotes therefore reads back without them.
  const std::string text = std::string(key) + "=" + std::string(value);
  const std::optional<std::size_t> header = FindSection(section);
  if (!header) {
    lines_.push_back(ParseLine("[" + std::string(section) + "]"));
    lines_.push_back(ParseLine(text));
    return IniWriteResult::kChanged;
  }

  const std::size_t end = SectionEnd(*header);
  // Starts directly below the header, so a section that has no entries yet receives its first one
  // there.
  std::size_t insertAt = *header + 1;
  for (std::size_t i = *header + 1; i < end; ++i) {
    Line& line = lines_[i];
    if (line.kind != LineKind::kEntry) continue;
    if (EqualsNoCase(line.name, key)) {
      // Compares with the stored value including its quotes: writing x over key="x" counts as a
      // change and leaves key=x.
      if (line.value == value) return IniWriteResult::kUnchanged;
      // The key keeps the spelling it has in the file.
      line = ParseLine(line.name + "=" + std::string(value));
      return IniWriteResult::kChanged;
    }
    insertAt = i + 1;
  }
  // A new key goes after the section's last entry, ahead of any blank lines or
  // comments that introduce the next section.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), ParseLine(text));
  return IniWriteResult::kChanged;
}

IniWriteResult IniFile::WriteInteger(std::string_view section, std::string_view key,
                                     std::int64_t value) {
  return WriteString(section, key, std::to_string(value));
}

IniWriteResult IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

std::string IniFile::Serialize() const {
  std::string text;
  // Put back only when Parse found it, so a file without the signature does not gain one.
  if (utf8Signature_) text += kUtf8Signature;
  for (const Line& line : lines_) {
    text += line.text;
    text += "\r\n";
  }
  return text;
}

std::error_code IniFile::Save(const std::filesystem::path& file) const {
  return AtomicWriteFile(file, Serialize());
}

std::error_code WriteIniValues(const std::filesystem::path& file, std::string_view section,
                               std::span<const std::pair<std::string, std::string>> values) {
  std::error_code error;
  std::optional<IniFile> ini = IniFile::Load(file, error);
  if (!ini) {
    // Only a missing file may be replaced by an empty start. After any other failure, saving would
    // overwrite contents that could not be read.
    if (error != std::errc::no_such_file_or_directory) return error;
    ini.emplace();
  }
  bool changed = false;
  for (const auto& [key, value] : values) {
    switch (ini->WriteString(section, key, value)) {
      case IniWriteResult::kChanged:
        changed = true;
        break;
      case IniWriteResult::kUnchanged:
        break;
      case IniWriteResult::kRejected:
        // Leaves before Save, so one rejected value means that none of them reaches the file,
        // including those already changed in memory.
        return std::make_error_code(std::errc::invalid_argument);
    }
  }
  // A missing file is therefore not created when there are no values to write.
  if (!changed) return {};
  return ini->Save(file);
}

std::error_code WriteIniValue(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view value) {
  // The span below points at this local pair, which lives until the call has returned.
  const std::pair<std::string, std::string> one{std::string(key), std::string(value)};
  return WriteIniValues(file, section, std::span(&one, 1));
}

}  // namespace rct::app
