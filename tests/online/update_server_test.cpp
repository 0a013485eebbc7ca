// The reference update server under clients that take more than their share:
// bodies beyond the upload limit (also chunked), request heads sent slowly,
// many connections from one client, and uploads to an account without a
// password.

#include "update_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "online_fixture.h"

namespace rct::online {
namespace {

using namespace std::chrono_literals;
using test::Publisher;

constexpr std::string_view kAccount = "[Upload]\r\nuser=rct\r\npassword=s3cret\r\n";

std::size_t UploadCount(const Publisher& publisher) {
  std::size_t count = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(publisher.Folder() / "uploads", error), end;
       !error && it != end; it.increment(error)) {
    ++count;
  }
  return count;
}

httplib::Client ClientOf(const Publisher& publisher) {
  httplib::Client client(publisher.Address());
  client.set_basic_auth("rct", "s3cret");
  client.set_read_timeout(10, 0);
  client.set_write_timeout(10, 0);
  return client;
}

// A raw connection to the server from the loopback address `from`.
class RawClient {
 public:
  RawClient(int port, const char* from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~RawClient() { ::close(fd_); }
  bool Connected() const { return connected_; }
  bool Send(std::string_view text) {
    return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // Whether the server has sent something (or closed).
  bool Answered() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  // Everything the server sends until it closes, or until `limit` passes.
  std::string ReadToEnd(std::chrono::milliseconds limit) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) return text;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

int PortOf(const Publisher& publisher) {
  const std::string address = publisher.Address();
  return std::stoi(address.substr(address.rfind(':') + 1));
}

TEST(UpdateServer, UploadsBeyondTheLimitAreRefusedHoweverTheyAreSent) {
  Publisher publisher;
  publisher.Put("publish.ini", kAccount);
  auto client = ClientOf(publisher);
  const std::string big(3u << 20, 'x');

  // With a length, and in chunks of unknown total length.
  const auto sized = client.Post("/uprawData", big, "text/plain");
  EXPECT_TRUE(!sized || sized->status == 413);
  std::size_t sent = 0;
  const auto chunked = client.Post(
      "/uprawData",
      [&](std::size_t, httplib::DataSink& sink) {
        if (sent >= 16u << 20) {
          sink.done();
          return true;
        }
        sent += 64 * 1024;
        return sink.write(big.data(), 64 * 1024);
      },
      "text/plain");
  EXPECT_TRUE(!chunked || chunked->status == 413);
  EXPECT_EQ(UploadCount(publisher), 0u);

  // Within the limit, chunked or not, an upload is kept.
  const auto small = client.Post("/uprawData", std::string(1000, 'y'), "text/plain");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->status, 200);
  bool once = false;
  const auto smallChunked = client.Post(
      "/uprawData",
      [&](std::size_t, httplib::DataSink& sink) {
        if (once) {
          sink.done();
          return true;
        }
        once = true;
        return sink.write("[Remote]\r\n", 10);
      },
      "text/plain");
  ASSERT_TRUE(smallChunked);
  EXPECT_EQ(smallChunked->status, 200);
  EXPECT_EQ(UploadCount(publisher), 2u);
}

TEST(UpdateServer, AnAccountWithoutPasswordTakesNoUploadsUnlessAllowed) {
  Publisher publisher;
  httplib::Client client(publisher.Address());
  client.set_basic_auth("rct", "");
  const auto refused = client.Post("/uprawData", "[Remote]\r\n", "text/plain");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(UploadCount(publisher), 0u);

  publisher.Put("publish.ini", "[Upload]\r\nuser=rct\r\npassword=\r\nallowEmptyPassword=1\r\n");
  const auto allowed = client.Post("/uprawData", "[Remote]\r\n", "text/plain");
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->status, 200);
  EXPECT_EQ(UploadCount(publisher), 1u);
}

TEST(UpdateServer, SlowHeadsAndManyConnectionsOfOneClientLockNobodyOut) {
  updateserver::ServerOptions options;
  options.headerTimeLimit = 1500ms;
  options.maxConnectionsPerClient = 4;
  Publisher publisher(options);
  publisher.Put("remote.db", "data");
  const int port = PortOf(publisher);

  // Sixteen connections from one address, each sending a header line now and then.
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 16; ++i) {
    slow.push_back(std::make_unique<RawClient>(port, "127.0.0.1"));
    ASSERT_TRUE(slow.back()->Connected());
    slow.back()->Send("GET /Vantrix/V1/remote.db HTTP/1.1\r\n");
  }
  for (int line = 0; line < 2; ++line) {
    std::this_thread::sleep_for(200ms);
    for (auto& c : slow) c->Send("X-Slow: 1\r\n");
  }
  // Another client is served at once.
  RawClient other(port, "127.0.0.2");
  ASSERT_TRUE(other.Connected());
  ASSERT_TRUE(other.Send("GET /Vantrix/V1/remote.db HTTP/1.1\r\nHost: x\r\n\r\n"));
  const std::string answer = other.ReadToEnd(5s);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("\r\n\r\ndata"), std::string::npos) << answer;

  // Those beyond four were turned away at once.
  int refused = 0;
  std::vector<RawClient*> waiting;
  for (auto& c : slow) {
    const std::string reply = c->ReadToEnd(100ms);
    if (reply.rfind("HTTP/1.1 503", 0) == 0) {
      ++refused;
    } else if (reply.empty()) {
      waiting.push_back(c.get());
    }
  }
  // The others go on sending a line now and then, past the time limit.
  for (int line = 0; line < 6; ++line) {
    std::this_thread::sleep_for(300ms);
    for (RawClient* c : waiting) {
      if (!c->Answered()) c->Send("X-Slow: 1\r\n");
    }
  }
  int timedOut = 0;
  for (RawClient* c : waiting) {
    timedOut += c->ReadToEnd(5s).rfind("HTTP/1.1 408", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(refused, 12);
  EXPECT_EQ(timedOut, 4);
}

}  // namespace
}  // namespace rct::online
