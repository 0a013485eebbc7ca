#pragma once
// The HTTP client of the online services, over libcurl.
//
// One request at a time per client: GET into memory, or POST of a body,
// optionally with HTTP basic authentication and through a proxy. Requests
// block the calling thread; Cancel() from any other thread ends a running
// request at once (and every later one: a cancelled client stays cancelled).
//
// Timeouts are idle times: a request fails with kTimeout when nothing has
// been received (or sent) for readTimeoutMs, so a slow but moving download
// is never cut off. https:// addresses verify the server's certificate.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rct::online {

inline constexpr int kDefaultProxyPort = 8000;
// The most a response body may hold unless a request says otherwise.
inline constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{256} << 20;

struct HttpOptions {
  std::string proxyHost;  // empty: no proxy (also ignores http_proxy and friends)
  int proxyPort = kDefaultProxyPort;
  int readTimeoutMs = 0;     // idle time before giving up; 0 = wait for ever
  int connectTimeoutMs = 0;  // 0 = libcurl's default
  bool basicAuth = false;
  std::string user;
  std::string password;
  std::string caFile;  // extra trusted certificates (PEM); empty = the system's
  std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
};

// Called on the requesting thread: `started` once when the body begins
// (its announced size, or -1 when the server did not say), `progress` with the
// body bytes received so far.
struct HttpProgress {
  std::function<void(std::int64_t total)> started;
  std::function<void(std::int64_t bytesSoFar)> progress;
};

enum class HttpError {
  kNone,
  kCancelled,   // Cancel() was called
  kTimeout,     // idle longer than the read timeout, or the connection timed out
  kConnection,  // no connection, TLS failure, broken transfer, bad address
  kStatus,      // the server answered with status 400 or above
  kTooLarge,    // the body exceeds maxBodyBytes
};

struct HttpResponse {
  HttpError error = HttpError::kNone;
  long status = 0;  // HTTP status, 0 when no answer arrived
  std::vector<std::uint8_t> body;
  std::string errorText;  // for the user when error != kNone

  bool ok() const { return error == HttpError::kNone; }
  std::string_view BodyText() const {
    return {reinterpret_cast<const char*>(body.data()), body.size()};
  }
};

class HttpClient {
 public:
  explicit HttpClient(HttpOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpOptions& Options() const { return options_; }

  HttpResponse Get(const std::string& url, const HttpProgress& progress = {});
  HttpResponse Post(const std::string& url, std::span<const std::uint8_t> body,
                    std::string_view contentType, const HttpProgress& progress = {});

  // Thread-safe. Ends a running request with kCancelled; later requests fail
  // the same way without connecting.
  void Cancel();
  bool Cancelled() const { return cancelled_.load(); }

 private:
  struct Transfer;
  HttpResponse Perform(const std::string& url, const std::span<const std::uint8_t>* postBody,
                       std::string_view contentType, const HttpProgress& progress);

  HttpOptions options_;
  std::atomic<bool> cancelled_{false};
  std::mutex multiMutex_;  // guards multi_ against Cancel() from another thread
  void* multi_ = nullptr;  // CURLM* of the running request
};

}  // namespace rct::online
