// Random bytes as an INI file: every read must stay in bounds, a rewrite must
// read back as written, and nothing outside the written key may change.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ini_file.h"

namespace {

using rct::app::IniEntry;
using rct::app::IniFile;
using rct::app::IniWriteResult;

std::string ExpectedRead(std::string_view value) {
  value = rct::app::TrimBlanks(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

bool SameEntries(const std::vector<IniEntry>& a, const std::vector<IniEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].value != b[i].value) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  IniFile ini = IniFile::Parse(std::span(data, size));

  const std::vector<std::string> sections = ini.SectionNames();
  for (const std::string& section : sections) {
    for (const IniEntry& entry : ini.SectionEntries(section)) {
      (void)ini.ReadInteger(section, entry.name, -1);
      (void)ini.ReadBool(section, entry.name, true);
      if (!ini.Value(section, entry.name)) std::abort();  // a listed key must be readable
    }
  }
  (void)rct::app::ParseDecimal(bytes.substr(0, 24));
  (void)rct::app::ParseProfileInt(bytes.substr(0, 24));

  // Serialising is stable: what was written parses back to the same text.
  const std::string once = ini.Serialize();
  if (IniFile::Parse(once).Serialize() != once) std::abort();

  // A write into the first section (or a new one) with key and value taken
  // from the input's tail.
  if (size < 4) return 0;
  const std::size_t keyLength = data[0] % 8 + 1;
  const std::size_t valueLength = data[1] % 12;
  if (keyLength + valueLength + 2 > size) return 0;
  const std::string_view key = bytes.substr(size - keyLength - valueLength, keyLength);
  const std::string_view value = bytes.substr(size - valueLength);
  const std::string section = sections.empty() ? "Config" : sections.front();

  std::vector<std::vector<IniEntry>> before;
  for (const std::string& other : sections) before.push_back(ini.SectionEntries(other));

  if (ini.WriteString(section, key, value) == IniWriteResult::kRejected) return 0;
  const IniFile reread = IniFile::Parse(ini.Serialize());
  if (ini.Value(section, key) != ExpectedRead(value)) std::abort();
  if (reread.Value(section, key) != ExpectedRead(value)) std::abort();
  for (std::size_t i = 1; i < sections.size(); ++i) {
    if (rct::app::EqualsNoCase(sections[i], section)) continue;
    if (!SameEntries(before[i], reread.SectionEntries(sections[i]))) std::abort();
  }
  return 0;
}
