#pragma once
// TDownFileThread: downloads one URL on a thread of its own.
//
// The handlers run on the download thread, in this order: `started` and
// `progress` while the body arrives; `data` with the whole body when the
// download succeeded (not when it failed, was cancelled, or brought no
// bytes); and always `ended` last. Errors are not reported: a failed
// download is one that ends without data.

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "online/http_client.h"

namespace rct::online {

struct DownloadHandlers {
  std::function<void(std::int64_t total)> started;
  std::function<void(std::int64_t bytesSoFar)> progress;
  std::function<void(std::vector<std::uint8_t> bytes)> data;
  std::function<void()> ended;
};

class TDownFileThread {
 public:
  // Starts downloading at once.
  TDownFileThread(std::string url, HttpOptions options, DownloadHandlers handlers);
  // Cancels and waits for the thread (its `ended` has run by then).
  ~TDownFileThread();
  TDownFileThread(const TDownFileThread&) = delete;
  TDownFileThread& operator=(const TDownFileThread&) = delete;

  // Thread-safe: ends a running download with an error; no data follows.
  void Cancel();
  const std::string& Url() const { return url_; }

 private:
  void Run(std::stop_token stop);

  std::string url_;
  HttpClient client_;
  DownloadHandlers handlers_;
  std::jthread thread_;  // last: started after everything it uses
};

}  // namespace rct::online
