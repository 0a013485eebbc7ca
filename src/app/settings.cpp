/*
 * Reads and writes the program's settings, loading the ini file afresh for each read, so that a
 * Settings object holds nothing but the paths. The named getters and setters fix a key, and the
 * getters mostly a default, then go through the generic Read and Write methods to the ini
 * functions. ReadConfigValues and WriteConfigValues instead handle a group of keys with one load
 * or one rewrite. The ignored characters take an extra step: they are hex pairs in the file and
 * plain characters for the callers.
 */
#include "app/settings.h"

#include <optional>
#include <vector>

#include "app/ini_file.h"

namespace rct::app {
namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";
// The same three characters as kDefaultIgnoredHex, in another order: the default decodes to space,
// minus, full stop.
constexpr std::string_view kIgnoredFallback = "-. ";
constexpr int kHighestPort = 65535;

// The value 0 to 15 of a hex digit in either letter case, or -1 for any other character, which
// DecodeIgnored tests for before it calculates.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A file that cannot be loaded counts as one without entries, so readers get their defaults and no
// error.
IniFile LoadSettingsOrEmpty(const std::filesystem::path& file) {
  std::optional<IniFile> ini = IniFile::Load(file);
  return ini ? std::move(*ini) : IniFile();
}

}  // namespace

std::string EncodeIgnored(std::string_view characters) {
  std::string hex;
  hex.reserve(characters.size() * 2);
  for (char c : characters) {
    // Where char is signed, a byte from 0x80 up would be negative and index outside the digit
    // table. As unsigned, 0xE4 splits into 14 and 4 and gives "E4".
    const auto byte = static_cast<unsigned char>(c);
    hex += kHexDigits[byte >> 4];
    hex += kHexDigits[byte & 0x0F];
  }
  return hex;
}

std::string DecodeIgnored(std::string_view hexPairs) {
  std::string characters;
  // The integer division drops an odd last digit: "202D2" has two pairs and gives space and minus.
  // Empty input has no pairs and gives an empty result, not the fallback.
  const std::size_t pairs = hexPairs.size() / 2;
  characters.reserve(pairs);
  for (std::size_t i = 0; i < pairs; ++i) {
    const int high = HexValue(hexPairs[2 * i]);
    const int low = HexValue(hexPairs[2 * i + 1]);
    // One bad digit discards the characters decoded so far as well: "20G1" gives the fallback, not
    // a single space.
    if (high < 0 || low < 0) return std::string(kIgnoredFallback);
    // For "2D" this is 2 * 16 + 13 = 45, the minus sign.
    characters += static_cast<char>(high * 16 + low);
  }
  return characters;
}

std::filesystem::path Settings::File() const {
  return paths_.Resolve(kConfigFileName);
}

std::string Settings::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  return LoadSettingsOrEmpty(File()).ReadString(section, key, defaultValue);
}

std::int32_t Settings::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t defaultValue) const {
  return LoadSettingsOrEmpty(File()).ReadInteger(section, key, defaultValue);
}

bool Settings::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return LoadSettingsOrEmpty(File()).ReadBool(section, key, defaultValue);
}

std::error_code Settings::WriteString(std::string_view section, std::string_view key,
                                      std::string_view value) const {
  return WriteIniValue(File(), section, key, value);
}

// Numbers and flags are stored as text through WriteString, so the single-value setters share one
// write path and its error code.
std::error_code Settings::WriteInteger(std::string_view section, std::string_view key,
                                       std::int64_t value) const {
  return WriteString(section, key, std::to_string(value));
}

std::error_code Settings::WriteBool(std::string_view section, std::string_view key,
                                    bool value) const {
  return WriteString(section, key, value ? "1" : "0");
}

std::int32_t Settings::Lang() const {
  return ReadInteger(kConfigSection, "lang", 0);
}
std::string Settings::Email() const {
  return ReadString(kConfigSection, "email");
}
bool Settings::Direct() const {
  return ReadBool(kConfigSection, "direct", true);
}
std::string Settings::ProxyServer() const {
  return ReadString(kConfigSection, "proxySvr");
}
std::string Settings::ProxyPortText() const {
  return ReadString(kConfigSection, "proxtPort");
}

// Takes the stored text through ParseDecimal rather than ReadInteger, so that text which is no
// number can be told from a number: "8080" gives 8080, while "70000" and an empty text give 8000.
// The dialog uses ProxyPortText and still shows what was typed.
int Settings::ProxyPort() const {
  // Only a usable port number counts; anything else (text, 0, out of range)
  // means the standard proxy port.
  const std::optional<std::int32_t> port = ParseDecimal(ProxyPortText());
  if (!port || *port < 1 || *port > kHighestPort) return kDefaultProxyPort;
  return *port;
}

// The default is passed in its encoded form because the result of the read is decoded in either
// case.
std::string Settings::Ignore() const {
  return DecodeIgnored(ReadString(kConfigSection, "ignore", kDefaultIgnoredHex));
}

bool Settings::AutoSearch() const {
  return ReadBool(kConfigSection, "AutoSearch", false);
}
std::int32_t Settings::AutoTime() const {
  return ReadInteger(kConfigSection, "autotime", 0);
}
bool Settings::SearchByType() const {
  return ReadBool(kConfigSection, "stype", true);
}

std::string Settings::CodePage() const {
  std::string codePage = ReadString(kConfigSection, "codepage");
  // Tested after the read, so that a key which is present but empty gives the default too.
  return codePage.empty() ? std::string(kDefaultCodePage) : codePage;
}

std::error_code Settings::SetLang(int lang) const {
  return WriteInteger(kConfigSection, "lang", lang);
}
std::error_code Settings::SetEmail(std::string_view email) const {
  return WriteString(kConfigSection, "email", email);
}
std::error_code Settings::SetDirect(bool direct) const {
  return WriteBool(kConfigSection, "direct", direct);
}
std::error_code Settings::SetProxyServer(std::string_view host) const {
  return WriteString(kConfigSection, "proxySvr", host);
}
std::error_code Settings::SetProxyPortText(std::string_view port) const {
  return WriteString(kConfigSection, "proxtPort", port);
}
// Encodes what Ignore decodes: space, minus and full stop are stored as "202D2E", and reading
// returns them in that order.
std::error_code Settings::SetIgnore(std::string_view characters) const {
  return WriteString(kConfigSection, "ignore", EncodeIgnored(characters));
}
std::error_code Settings::SetAutoSearch(bool on) const {
  return WriteBool(kConfigSection, "AutoSearch", on);
}
std::error_code Settings::SetAutoTime(int position) const {
  return WriteInteger(kConfigSection, "autotime", position);
}
std::error_code Settings::SetSearchByType(bool on) const {
  return WriteBool(kConfigSection, "stype", on);
}
std::error_code Settings::SetCodePage(std::string_view codePage) const {
  return WriteString(kConfigSection, "codepage", codePage);
}

// One load serves all fields, so they come from the same state of the file, which separate getter
// calls cannot promise. Keys and defaults repeat those of the single getters and must be changed
// together with them. The port stays as text, without the range check of ProxyPort.
ConfigValues Settings::ReadConfigValues() const {
  const IniFile ini = LoadSettingsOrEmpty(File());
  ConfigValues values;
  values.email = ini.ReadString(kConfigSection, "email", "");
  values.direct = ini.ReadBool(kConfigSection, "direct", true);
  values.proxyServer = ini.ReadString(kConfigSection, "proxySvr", "");
  values.proxyPortText = ini.ReadString(kConfigSection, "proxtPort", "");
  values.lang = ini.ReadInteger(kConfigSection, "lang", 0);
  values.ignored = DecodeIgnored(ini.ReadString(kConfigSection, "ignore", kDefaultIgnoredHex));
  values.autoSearch = ini.ReadBool(kConfigSection, "AutoSearch", false);
  values.autoTime = ini.ReadInteger(kConfigSection, "autotime", 0);
  values.searchByType = ini.ReadBool(kConfigSection, "stype", true);
  return values;
}

// Passes the whole group to one WriteIniValues call, with the flags as 1 or 0 and the ignored
// characters encoded. The code page is not in the group, so it is changed through SetCodePage
// only.
std::error_code Settings::WriteConfigValues(const ConfigValues& values) const {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"email", values.email},
      {"direct", values.direct ? "1" : "0"},
      {"proxySvr", values.proxyServer},
      {"proxtPort", values.proxyPortText},
      {"lang", std::to_string(values.lang)},
      {"ignore", EncodeIgnored(values.ignored)},
      {"AutoSearch", values.autoSearch ? "1" : "0"},
      {"autotime", std::to_string(values.autoTime)},
      {"stype", values.searchByType ? "1" : "0"},
  };
  return WriteIniValues(File(), kConfigSection, entries);
}

// The data file's name itself is the key, so reader and writer must pass the same spelling of it.
std::string Settings::UpdateDate(std::string_view fileName, std::string_view defaultValue) const {
  return ReadString(kUpdateInfoSection, fileName, defaultValue);
}

std::error_code Settings::SetUpdateDate(std::string_view fileName, std::string_view date) const {
  return WriteString(kUpdateInfoSection, fileName, date);
}

}  // namespace rct::app
