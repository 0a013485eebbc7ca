/*
 * Turns the settings file into the server's address, accounts and keys, and into the options an
 * HTTP client starts from. Nothing is cached here, so each call works from the settings it is
 * handed.
 */
#include "online/server_settings.h"

#include "app/ini_file.h"

namespace rct::online {

ServerSettings ServerSettings::Read(const app::Settings& settings) {
  const std::filesystem::path file = settings.File();
  // A file that cannot be loaded counts as an empty one, so the defaults below apply.
  const app::IniFile ini = app::IniFile::Load(file).value_or(app::IniFile());
  ServerSettings server;
  server.address = std::string(
      app::TrimBlanks(ini.ReadString(kServerSection, "address", kDefaultServerAddress)));
  if (server.address.empty()) server.address = kDefaultServerAddress;
  while (!server.address.empty() && server.address.back() == '/') server.address.pop_back();
  server.uploadUser = ini.ReadString(kServerSection, "user", kDefaultUploadUser);
  server.uploadPassword = ini.ReadString(kServerSection, "password", "");
  server.makerWeb = ini.ReadString(kServerSection, "web", "");
  server.makerEmail = ini.ReadString(kServerSection, "email", "");
  server.publisherKey = ini.ReadString(kServerSection, "publisherKey", "");
  server.caFile = ini.ReadString(kServerSection, "caFile", "");
  return server;
}

std::string ServerSettings::UpdateBase() const {
  return address + std::string(kUpdatePath);
}

std::string ServerSettings::UploadUrl() const {
  return address + std::string(kUploadPath);
}

HttpOptions ClientOptions(const app::Settings& settings) {
  HttpOptions options;
  // Trimming makes a host of blanks only an empty one, which means no proxy.
  options.proxyHost = std::string(app::TrimBlanks(settings.ProxyServer()));
  options.proxyPort = settings.ProxyPort();
  options.caFile = settings.ReadString(kServerSection, "caFile");
  return options;
}

}  // namespace rct::online
