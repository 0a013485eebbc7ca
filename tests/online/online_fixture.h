#pragma once
// Shared pieces of the online tests: real data files made by their writers,
// an application folder whose config.ini points at a server, and the
// reference update server over a publishing folder on a free loopback port.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "app/app_paths.h"
#include "app/settings.h"
#include "support/temp_dir.h"
#include "update_server.h"

namespace rct::online::test {

// Valid data files (compressed containers, as the server would publish them).
std::string ProtocolLibraryBytes();
std::string KeyDataBytes(int codeCount = 2);
std::string RemoteIndexBytes(int modelCount = 3);

// A file that no loader accepts.
inline constexpr std::string_view kDamagedFile = "this is not a data file";

// An application folder with "Data\" holding old versions of the files.
class AppHome {
 public:
  AppHome();
  const app::AppPaths& Paths() const { return paths_; }
  app::Settings Settings() const { return app::Settings(paths_); }
  std::filesystem::path Data(std::string_view name) const { return dir_ / "Data" / name; }
  std::filesystem::path Update(std::string_view name) const { return dir_ / "Update" / name; }
  std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }
  void Set(std::string_view section, std::string_view key, std::string_view value) const;
  void PointAt(const std::string& address) const { Set("Server", "address", address); }

 private:
  rct::test::TempDir dir_;
  app::AppPaths paths_;
};

// The reference server over a publishing folder of its own.
class Publisher {
 public:
  explicit Publisher(updateserver::ServerOptions tweaks = {});
  ~Publisher();
  const std::filesystem::path& Folder() const { return folder_.path(); }
  void Put(std::string_view name, std::string_view bytes) const;
  // A hand-made "up.txt" (served as it is when the server was made with writeList = false).
  void List(std::string_view text) const { Put("up.txt", text); }
  std::string Address() const { return server_->Address(); }
  updateserver::UpdateServer& Server() { return *server_; }
  std::size_t Served(std::string_view name) const;

 private:
  rct::test::TempDir folder_;
  std::unique_ptr<updateserver::UpdateServer> server_;
};

// A bare HTTP server on a free loopback port for behaviour the reference
// server does not have (a proxy, odd answers, TLS). Add handlers to Http()
// before Start().
class LocalServer {
 public:
  LocalServer();
  // TLS with the test certificate for 127.0.0.1 (tests/online/tls/).
  static std::unique_ptr<LocalServer> WithTls();
  ~LocalServer();
  httplib::Server& Http() { return *server_; }
  void Start();
  int Port() const { return port_; }
  std::string Address() const;

 private:
  explicit LocalServer(std::unique_ptr<httplib::Server> server);
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_ = false;
};

// A proxy on loopback: takes requests in absolute form and forwards them to
// `origin` whatever host they name, counting what it forwarded.
class LoopbackProxy {
 public:
  explicit LoopbackProxy(int originPort);
  int Port() const { return server_.Port(); }
  std::size_t Forwarded() const { return forwarded_.load(); }

 private:
  std::atomic<std::size_t> forwarded_{0};
  LocalServer server_;  // last: its handlers use the counter
};

// A port that accepts connections but never answers.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  std::string Address() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

inline std::string CertificateFile() {
  return RCT_SOURCE_DIR "/tests/online/tls/loopback.crt";
}

// An address where nothing listens.
std::string UnusedAddress();

// Waits until `predicate` holds or `timeout` passes; returns the predicate.
template <typename Predicate>
bool WaitFor(Predicate predicate, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace rct::online::test
