#pragma once
// Where the update server is and how to talk to it, read from "config.ini"
// at each use:
//
//   [Server]
//   address=http://127.0.0.1:8080    the server; files come from address + "/Vantrix/V1/"
//   user=rct                         upload account (basic authentication)
//   password=
//   web=                             the maker's web page and e-mail address,
//   email=                           for the about window
//   publisherKey=                    Ed25519 public key that signs installers (hex or base64);
//                                    without it no program update is started
//   caFile=                          extra trusted certificates (PEM) for https
//
//   [Config]
//   proxySvr=...   proxtPort=...     the proxy of every HTTP client (empty host: none)

#include <string>
#include <string_view>

#include "app/settings.h"
#include "online/http_client.h"

namespace rct::online {

inline constexpr std::string_view kServerSection = "Server";
inline constexpr std::string_view kDefaultServerAddress = "http://127.0.0.1:8080";
inline constexpr std::string_view kDefaultUploadUser = "rct";
// The folder of the update files below the server address.
inline constexpr std::string_view kUpdatePath = "/Vantrix/V1/";
// The upload endpoint, directly below the server address.
inline constexpr std::string_view kUploadPath = "/uprawData";

struct ServerSettings {
  std::string address;  // without a trailing slash
  std::string uploadUser;
  std::string uploadPassword;
  std::string makerWeb;
  std::string makerEmail;
  std::string publisherKey;
  std::string caFile;

  static ServerSettings Read(const app::Settings& settings);

  // address + "/Vantrix/V1/"; a file's URL is UpdateBase() + its name.
  std::string UpdateBase() const;
  // address + "/uprawData".
  std::string UploadUrl() const;
};

// The proxy and certificate options every HTTP client of the program starts
// from: [Config] proxySvr and proxtPort (8000 unless a decimal port number),
// [Server] caFile.
HttpOptions ClientOptions(const app::Settings& settings);

}  // namespace rct::online
