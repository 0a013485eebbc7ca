// The HTTP client against real servers on loopback.

#include "online/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "online_fixture.h"

namespace rct::online {
namespace {

using namespace std::chrono_literals;
using test::Publisher;
using Clock = std::chrono::steady_clock;

// Test bytes in which a lost or displaced block shows up. i * 7 alone would repeat every 256
// bytes; the slow term i / 251 shifts that. Byte 0 is 0, for example, while byte 256 is 1792 + 1 =
// 1793, which is 1 in eight bits.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// The callbacks only record what they see, and the checks follow after Get has returned.
TEST(HttpClient, GetReportsTheSizeFirstThenTheBytesSoFar) {
  Publisher publisher;
  const std::string file = Pattern(300000);
  publisher.Put("keysData.rif", file);
  std::int64_t total = 0;
  std::int64_t last = 0;
  int startedCalls = 0;
  bool monotonic = true;
  HttpProgress progress;
  progress.started = [&](std::int64_t size) {
    ++startedCalls;
    total = size;
  };
  progress.progress = [&](std::int64_t soFar) {
    // Each report must be larger than the one before, the first one larger than 0, and started
    // must have been called exactly once by then. One breach keeps the flag false for good.
    monotonic = monotonic && soFar > last && startedCalls == 1;
    last = soFar;
  };
  HttpClient client;
  const HttpResponse response =
      client.Get(publisher.Address() + "/Vantrix/V1/keysData.rif", progress);
  ASSERT_TRUE(response.ok()) << response.errorText;
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.BodyText(), file);
  EXPECT_EQ(startedCalls, 1);
  EXPECT_EQ(total, 300000);
  EXPECT_EQ(last, 300000);
  EXPECT_TRUE(monotonic);
}

// The status tells how far a request got: 404 and 200 came from a server that answered, 0 means
// that no response arrived. big.bin has status 200 because its 5000 bytes pass the limit of 4096
// only after a good header.
TEST(HttpClient, FailuresSayWhatWentWrong) {
  Publisher publisher;
  publisher.Put("big.bin", Pattern(5000));
  test::SilentServer silent;
  const struct {
    std::string url;
    HttpError error;
    long status;
  } cases[] = {
      {publisher.Address() + "/Vantrix/V1/missing.lib", HttpError::kStatus, 404},
      {publisher.Address() + "/Vantrix/V1/big.bin", HttpError::kTooLarge, 200},
      {test::UnusedAddress() + "/Vantrix/V1/up.txt", HttpError::kConnection, 0},
      {silent.Address() + "/Vantrix/V1/up.txt", HttpError::kTimeout, 0},
  };
  for (const auto& c : cases) {
    HttpOptions options;
    options.readTimeoutMs = 300;
    options.maxBodyBytes = 4096;
    HttpClient client(options);
    const auto start = Clock::now();
    const HttpResponse response = client.Get(c.url);
    EXPECT_EQ(response.error, c.error) << c.url;
    EXPECT_EQ(response.status, c.status) << c.url;
    // The body stays empty in all four cases, so neither an error page nor a part of a file can be
    // taken for the content.
    EXPECT_TRUE(response.body.empty()) << c.url;
    EXPECT_FALSE(response.errorText.empty()) << c.url;
    EXPECT_LT(Clock::now() - start, 3s) << c.url;
  }
}

TEST(HttpClient, CancelFromAnotherThreadEndsARunningDownloadAtOnce) {
  updateserver::ServerOptions slow;
  slow.slowChunkMs = 100;  // 64 chunks: more than six seconds for the whole file
  Publisher publisher(slow);
  publisher.Put("keysData.rif", Pattern(1 << 20));
  HttpClient client;
  std::promise<void> firstBytes;
  bool signalled = false;
  HttpProgress progress;
  progress.progress = [&](std::int64_t) {
    // Setting a promise twice throws, and progress is reported many times, hence the flag. Only
    // the downloading thread touches it.
    if (!signalled) firstBytes.set_value();
    signalled = true;
  };
  // The task uses client, publisher and progress by reference. The future is declared after them
  // and its destructor waits for the task, so they outlive it even when an ASSERT below leaves the
  // test early.
  auto running = std::async(std::launch::async, [&] {
    return client.Get(publisher.Address() + "/Vantrix/V1/keysData.rif", progress);
  });
  ASSERT_EQ(firstBytes.get_future().wait_for(5s), std::future_status::ready);
  const auto cancelledAt = Clock::now();
  client.Cancel();
  ASSERT_EQ(running.wait_for(2s), std::future_status::ready);
  // Much shorter than the seconds still left of the download, so the end must come from Cancel and
  // not from the transfer finishing.
  EXPECT_LT(Clock::now() - cancelledAt, 500ms);
  const HttpResponse response = running.get();
  EXPECT_EQ(response.error, HttpError::kCancelled);
  EXPECT_TRUE(response.body.empty());

  // A cancelled client stays cancelled: no new connection is made.
  EXPECT_EQ(client.Get(publisher.Address() + "/Vantrix/V1/up.txt").error, HttpError::kCancelled);
  // Gives a request sent by mistake time to reach the server before the count is read.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(publisher.Served("up.txt"), 0u);
}

TEST(HttpClient, UsesTheConfiguredProxyAndNeverTheEnvironmentOne) {
  Publisher publisher;
  publisher.Put("message.txt", "hello");
  test::LoopbackProxy proxy(publisher.Server().Port());
  // A proxy named in the environment leads nowhere; the settings alone count.
  ::setenv("http_proxy", test::UnusedAddress().c_str(), 1);
  ::setenv("HTTP_PROXY", test::UnusedAddress().c_str(), 1);

  HttpClient direct;
  EXPECT_EQ(direct.Get(publisher.Address() + "/Vantrix/V1/message.txt").BodyText(), "hello");
  // The proxy is running but was not configured for this client, so it must have seen nothing.
  EXPECT_EQ(proxy.Forwarded(), 0u);

  HttpOptions viaProxy;
  viaProxy.proxyHost = "127.0.0.1";
  viaProxy.proxyPort = proxy.Port();
  HttpClient proxied(viaProxy);
  // The host does not exist: only the proxy can answer for it.
  const HttpResponse response =
      proxied.Get("http://updates.rctools.invalid/Vantrix/V1/message.txt");
  ::unsetenv("http_proxy");
  ::unsetenv("HTTP_PROXY");
  // The variables are cleared before this ASSERT, since a failure returns from the test at once
  // and would leave them set for later tests in the process.
  ASSERT_TRUE(response.ok()) << response.errorText;
  EXPECT_EQ(response.BodyText(), "hello");
  EXPECT_EQ(proxy.Forwarded(), 1u);
}

TEST(HttpClient, HttpsChecksTheServerCertificate) {
  auto server = test::LocalServer::WithTls();
  // The route is registered before Start, which begins to serve requests.
  server->Http().Get("/Vantrix/V1/up.txt",
                     [](const httplib::Request&, httplib::Response& response) {
                       response.set_content("remoteCount=1\r\n", "text/plain");
                     });
  server->Start();
  const std::string url = server->Address() + "/Vantrix/V1/up.txt";

  HttpOptions trusting;
  // The certificate is self-signed, so naming it as a trusted authority is enough for the check to
  // succeed.
  trusting.caFile = test::CertificateFile();
  const HttpResponse trusted = HttpClient(trusting).Get(url);
  ASSERT_TRUE(trusted.ok()) << trusted.errorText;
  EXPECT_EQ(trusted.BodyText(), "remoteCount=1\r\n");

  // The same self-signed server without its certificate among the trusted ones.
  const HttpResponse untrusted = HttpClient().Get(url);
  EXPECT_EQ(untrusted.error, HttpError::kConnection);
  // A refused certificate has no error code of its own. It is reported as a connection error, and
  // only the text tells it from an unreachable server.
  EXPECT_NE(untrusted.errorText.find("certificate"), std::string::npos) << untrusted.errorText;
}

}  // namespace
}  // namespace rct::online
