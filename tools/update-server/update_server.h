#pragma once
// The reference update server: serves a publishing folder over HTTP the way
// the program expects its update server to behave.
//
//   GET  /Vantrix/V1/up.txt        the list, made from the folder (see BuildUpList)
//   GET  /Vantrix/V1/<name>        any plain file of the folder with a bare name
//                                  (data files, message texts, setup.exe and its
//                                  .sig); never the manifest or hidden files
//   POST /uprawData                an upload, with basic authentication against
//                                  the manifest's account; answers "ok" and keeps
//                                  the body in the upload folder
//
// The manifest "publish.ini" in the folder (optional):
//
//   [Publish]
//   remoteCount=1234   default: the number of models in remote.db
//   softid=16          anything else announces a program update (setup.exe)
//   [Files]            the data files to announce, in this order, with their
//   sys02.lib=2024-05-01      date texts (empty: the file's time); without this
//   remote.db=                section every plain file of the folder is
//                             announced with its time
//   [Upload]
//   user=rct           the upload account (default: rct)
//   password=          uploads are refused while it is empty, unless
//   allowEmptyPassword=1    says that an open account is meant
//
// An upload body may hold at most 1 MiB, sent with a length or in chunks.
// Connections pass a gate first (connection_gate.h): a few per client, and a
// time limit for the request head.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rct::updateserver {

inline constexpr std::string_view kManifestName = "publish.ini";
inline constexpr std::string_view kUploadFolderName = "uploads";
inline constexpr int kDefaultPort = 8080;

struct ServerOptions {
  std::filesystem::path folder;
  std::string host = "127.0.0.1";
  int port = kDefaultPort;  // 0: any free port (see UpdateServer::Port)
  // Make "up.txt" from the folder at each request (and keep a copy in the
  // folder); false serves the folder's own "up.txt" as it is.
  bool writeList = true;
  // A pause before each 16 KiB of a file, to try clients on a slow line.
  int slowChunkMs = 0;
  // Where uploads are kept; empty: "uploads" in the folder.
  std::filesystem::path uploadFolder;
  // What one client may take: open connections per client address, and the
  // time to send a request's head (see connection_gate.h).
  int maxConnectionsPerClient = 8;
  std::chrono::milliseconds headerTimeLimit{10000};
};

// The list the server announces for `folder`.
std::string BuildUpList(const std::filesystem::path& folder);

class UpdateServer {
 public:
  explicit UpdateServer(ServerOptions options);
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  // Binds and serves on a thread of its own. False with `error` set when the
  // address cannot be bound.
  bool Start(std::string& error);
  void Stop();

  int Port() const;
  std::string Address() const;  // "http://<host>:<port>"

  // One line per answered request, "GET /Vantrix/V1/up.txt 200".
  std::vector<std::string> RequestLog() const;
  // How many GETs of `path` were answered with status 200.
  std::size_t Served(std::string_view path) const;
  // Also called with each log line (on a server thread).
  void SetLogger(std::function<void(const std::string&)> logger);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Publisher keys: a new key pair, the secret key written as hex to `file`
// (readable by the owner only); returns the public key as hex, empty on error.
std::string WriteNewKey(const std::filesystem::path& file, std::string& error);
// Signs "setup.exe" of `folder` with the secret key in `keyFile`, writing the
// detached signature "setup.exe.sig" beside it.
bool SignInstaller(const std::filesystem::path& folder, const std::filesystem::path& keyFile,
                   std::string& error);

}  // namespace rct::updateserver
