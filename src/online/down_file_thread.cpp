/*
 * Runs one blocking GET on a thread the object owns and turns the response into handler calls, so
 * destruction waits for any handler still running.
 */
#include "online/down_file_thread.h"

namespace rct::online {

TDownFileThread::TDownFileThread(std::string url, HttpOptions options, DownloadHandlers handlers)
    : url_(std::move(url)),
      client_(std::move(options)),
      handlers_(std::move(handlers)),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

TDownFileThread::~TDownFileThread() {
  // A stop request alone cannot interrupt the blocking Get(); cancelling the client does, and
  // without it the join could wait for the whole download.
  Cancel();
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void TDownFileThread::Cancel() {
  client_.Cancel();
}

void TDownFileThread::Run(std::stop_token stop) {
  if (!stop.stop_requested() && !client_.Cancelled()) {
    HttpProgress progress{handlers_.started, handlers_.progress};
    HttpResponse response = client_.Get(url_, progress);
    if (response.ok() && !response.body.empty() && !stop.stop_requested() && !client_.Cancelled() &&
        handlers_.data) {
      handlers_.data(std::move(response.body));
    }
  }
  if (handlers_.ended) handlers_.ended();
}

}  // namespace rct::online
