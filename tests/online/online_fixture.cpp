/*
 * Builds the test data and runs the loopback servers that the online tests share. The data
 * functions produce real files with the program's own writers, and a failure throws, since these
 * helpers return values and cannot use ASSERT. Publisher serves a temporary folder through the
 * update server, while AppHome is the client's side: a temporary application folder with its
 * settings. LocalServer wraps an HTTP or HTTPS server in a thread, with routes registered before
 * Start and Address read after it; LoopbackProxy is built on it. SilentServer and UnusedAddress
 * supply the two ways of getting no answer.
 */
#include "online_fixture.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "app/ini_file.h"
#include "catalogue/key_data.h"
#include "catalogue/remote_index.h"
#include "protocol/definition.h"
#include "protocol/library.h"

namespace rct::online::test {
namespace {

std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

}  // namespace

std::string ProtocolLibraryBytes() {
  // Built on the first call and kept, since compiling the definitions each time would be wasted
  // work. If the lambda throws, the variable stays uninitialised and the next call tries again.
  static const std::string bytes = [] {
    const auto protocols = protocol::ReadDefinitionFolder(RCT_TEST_DATA_DIR "/protocols");
    if (!protocols.ok()) throw std::runtime_error("test protocols do not load");
    rct::test::TempDir dir;
    const std::string error = protocol::WriteProtocolLibrary(dir / "sys02.lib", protocols.protocols,
                                                             protocol::kCompiledLibraryTitle)
                                  .message;
    if (!error.empty()) throw std::runtime_error(error);
    // The file is read while dir still exists; its folder goes away when the lambda returns.
    return rct::test::ReadFile(dir / "sys02.lib");
  }();
  return bytes;
}

// Makes codeCount entries numbered from 1, each with one record of the same content. Different
// counts therefore give different files, which lets a test tell one version from another.
std::string KeyDataBytes(int codeCount) {
  catalogue::KeyDataSource keys;
  for (int code = 1; code <= codeCount; ++code) {
    catalogue::KeyDataRecord record{};
    record.protocolName.Assign("PID0045");
    record.keyNumber = 9;
    keys.items.push_back({static_cast<std::uint32_t>(code), {record}});
  }
  const auto file = catalogue::BuildKeyDataFile(keys);
  if (!file.ok()) throw std::runtime_error(file.message);
  return AsText(file.bytes);
}

std::string RemoteIndexBytes(int modelCount) {
  catalogue::RemoteIndexSource index;
  index.deviceTypes = {"TV"};
  index.brands = {{"Acme", 0}};
  for (int i = 0; i < modelCount; ++i) {
    // All models share the one device type and the one brand at index 0. The last number runs from
    // 1, so modelCount 3 gives 1, 2 and 3; it has 16 bits, so counts must not exceed 65535.
    index.models.push_back({0, "Model " + std::to_string(i), 0, static_cast<std::uint16_t>(i + 1)});
  }
  const auto file = catalogue::BuildRemoteIndexFile(index);
  if (!file.ok()) throw std::runtime_error(file.message);
  return AsText(file.bytes);
}

// paths_ is built from dir_, so dir_ must be declared before it in the class. Data is created here
// because tests write into it and count its entries.
AppHome::AppHome() : paths_(dir_.path()) {
  std::filesystem::create_directories(dir_ / "Data");
}

// WriteIniValue returns something that tests true on failure. ASSERT leaves only this function, so
// the test is marked as failed but carries on.
void AppHome::Set(std::string_view section, std::string_view key, std::string_view value) const {
  ASSERT_FALSE(app::WriteIniValue(Settings().File(), section, key, value));
}

// The folder and the port replace whatever the caller's options say; the other settings are kept.
// Port 0 lets the system choose a free one, so several servers can run at the same time.
Publisher::Publisher(updateserver::ServerOptions tweaks) {
  tweaks.folder = folder_.path();
  tweaks.port = 0;
  server_ = std::make_unique<updateserver::UpdateServer>(tweaks);
  std::string error;
  if (!server_->Start(error)) throw std::runtime_error(error);
}

// Runs before the members are destroyed, so the server has stopped by the time its folder is
// removed.
Publisher::~Publisher() {
  server_->Stop();
}

void Publisher::Put(std::string_view name, std::string_view bytes) const {
  rct::test::WriteFile(folder_ / name, bytes);
}

std::size_t Publisher::Served(std::string_view name) const {
  return server_->Served("/Vantrix/V1/" + std::string(name));
}

LocalServer::LocalServer() : LocalServer(std::make_unique<httplib::Server>()) {}

LocalServer::LocalServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {}

std::unique_ptr<LocalServer> LocalServer::WithTls() {
  const std::string key = RCT_SOURCE_DIR "/tests/online/tls/loopback.key";
  auto server = std::unique_ptr<LocalServer>(new LocalServer(
      std::make_unique<httplib::SSLServer>(CertificateFile().c_str(), key.c_str())));
  // Changes only the scheme that Address() gives; the encryption itself comes from the SSLServer
  // object.
  server->tls_ = true;
  return server;
}

// stop() makes the listening call return, so the join can end. If Start was not called there is no
// thread to join.
LocalServer::~LocalServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

// Binds on the calling thread and only then starts the listening one, so the port is known and
// Address() is usable as soon as this returns. The short keep-alive limits how long an idle
// connection can hold up the shutdown.
void LocalServer::Start() {
  server_->set_keep_alive_timeout(1);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

std::string LocalServer::Address() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// Answers any GET or POST by repeating it to the origin port on loopback, ignoring the host that
// was asked for. Only the Authorization header is passed on.
LoopbackProxy::LoopbackProxy(int originPort) {
  auto forward = [this, originPort](const httplib::Request& request, httplib::Response& response) {
    // "http://any.host:port/path" -> "/path" on the origin.
    std::string path = request.target;
    if (const std::size_t scheme = path.find("://"); scheme != std::string::npos) {
      const std::size_t slash = path.find('/', scheme + 3);
      path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    httplib::Client origin("127.0.0.1", originPort);
    httplib::Headers headers;
    if (request.has_header("Authorization")) {
      headers.emplace("Authorization", request.get_header_value("Authorization"));
    }
    const auto answer = request.method == "POST"
                            ? origin.Post(path, headers, request.body, "text/plain")
                            : origin.Get(path, headers);
    // Counted before the answer is checked, so a request the origin did not answer counts as well.
    ++forwarded_;
    if (!answer) {
      response.status = 502;
      return;
    }
    response.status = answer->status;
    response.set_content(answer->body, "application/octet-stream");
  };
  server_.Http().Get(".*", forward);
  server_.Http().Post(".*", forward);
  server_.Start();
}

// The socket listens but accept is not called. The system completes the connection by itself, so a
// client connects, sends its request and then waits until its read timeout.
SilentServer::SilentServer() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The order is fixed: the port left at 0 is chosen by bind, and getsockname then writes the
  // choice back into address.
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, 8) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot open a silent port");
  }
  port_ = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
  ::close(fd_);
}

std::string SilentServer::Address() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

// Unlike at SilentServer, a connection here is refused, which gives a connection error without
// waiting for a timeout.
std::string UnusedAddress() {
  // Bind a free port and release it: nothing listens there afterwards.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace rct::online::test
