#pragma once
// The program's settings in "config.ini" in the application folder.
//
//   [Config]                       [updateinfo]
//   lang=2         1 + language    keysData.rif=2010-03-15   one date text per
//   email=...                      remote.db=...             data file that the
//   direct=1       bool 1/0        ...                       data update installed
//   proxySvr=...   proxy host, empty = none
//   proxtPort=...  8000 unless a decimal port number
//   ignore=202D2E  hex pairs of the characters left out of search keys
//   AutoSearch=0  autotime=0  stype=1
//   codepage=CP1252                 code page of the data and language files
//
// Every reader opens the file, reads and closes it again: nothing is cached,
// so a value written by one part of the program is seen by the next reader.
// Writers rewrite the whole file atomically and return the error, if any.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/app_paths.h"

namespace rct::app {

inline constexpr std::string_view kConfigFileName = "config.ini";
inline constexpr std::string_view kConfigSection = "Config";
inline constexpr std::string_view kUpdateInfoSection = "updateinfo";
inline constexpr std::string_view kDefaultIgnoredHex = "202D2E";  // space, minus, full stop
inline constexpr std::string_view kDefaultCodePage = "CP1252";
inline constexpr int kDefaultProxyPort = 8000;

// Characters -> two upper-case hex digits per character (its byte value), in order.
std::string EncodeIgnored(std::string_view characters);
// Hex digit pairs -> characters. A trailing odd digit is dropped; if any pair
// is not a hexadecimal number the whole result is "-. ".
std::string DecodeIgnored(std::string_view hexPairs);

// What the configuration dialog shows and stores, in its writing order.
struct ConfigValues {
  std::string email;
  bool direct = true;
  std::string proxyServer;
  std::string proxyPortText;  // the port field's text as typed
  int lang = 0;               // 1-based
  std::string ignored;        // the characters themselves (stored encoded)
  bool autoSearch = false;
  int autoTime = 0;
  bool searchByType = true;
};

class Settings {
 public:
  explicit Settings(AppPaths paths) : paths_(std::move(paths)) {}

  // config.ini in the application folder (any letter case of an existing file).
  std::filesystem::path File() const;

  // Generic access to any section; absent keys give the default.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue = {}) const;
  std::int32_t ReadInteger(std::string_view section, std::string_view key,
                           std::int32_t defaultValue = 0) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  std::error_code WriteString(std::string_view section, std::string_view key,
                              std::string_view value) const;
  std::error_code WriteInteger(std::string_view section, std::string_view key,
                               std::int64_t value) const;
  std::error_code WriteBool(std::string_view section, std::string_view key, bool value) const;

  // [Config]
  std::int32_t Lang() const;          // `lang`, 0 when absent
  std::string Email() const;          // `email`
  bool Direct() const;                // `direct`, true when absent
  std::string ProxyServer() const;    // `proxySvr`, empty = no proxy
  int ProxyPort() const;              // `proxtPort` for the HTTP clients
  std::string ProxyPortText() const;  // `proxtPort` as the dialog shows it
  std::string Ignore() const;         // `ignore`, decoded
  bool AutoSearch() const;            // `AutoSearch`
  std::int32_t AutoTime() const;      // `autotime`
  bool SearchByType() const;          // `stype`, true when absent
  std::string CodePage() const;       // `codepage`, CP1252 when absent or empty

  std::error_code SetLang(int lang) const;
  std::error_code SetEmail(std::string_view email) const;
  std::error_code SetDirect(bool direct) const;
  std::error_code SetProxyServer(std::string_view host) const;
  std::error_code SetProxyPortText(std::string_view port) const;
  std::error_code SetIgnore(std::string_view characters) const;  // stored encoded
  std::error_code SetAutoSearch(bool on) const;
  std::error_code SetAutoTime(int position) const;
  std::error_code SetSearchByType(bool on) const;
  std::error_code SetCodePage(std::string_view codePage) const;

  // The configuration dialog's values, read together and written with one
  // rewrite in the order email, direct, proxySvr, proxtPort, lang, ignore,
  // AutoSearch, autotime, stype.
  ConfigValues ReadConfigValues() const;
  std::error_code WriteConfigValues(const ConfigValues& values) const;

  // [updateinfo]: the date text of the installed version of a data file.
  std::string UpdateDate(std::string_view fileName, std::string_view defaultValue = {}) const;
  std::error_code SetUpdateDate(std::string_view fileName, std::string_view date) const;

 private:
  AppPaths paths_;
};

}  // namespace rct::app
