/*
 * Performs GET and POST requests by driving a libcurl easy handle through a multi handle, which
 * keeps the waiting interruptible. Perform() builds fresh handles for each request, then
 * alternates between moving data, checking for completion and polling until the transfer ends,
 * idles too long or is cancelled. The callbacks run inside that loop on the requesting thread and
 * leave the body and the time of last activity in a Transfer on its stack. Cancel() touches just
 * the atomic flag and the mutex-guarded multi_ pointer.
 */
#include "online/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "app/version_info.h"

namespace rct::online {
namespace {

using Clock = std::chrono::steady_clock;

// How long one wait for socket activity may last: the loop also checks the
// idle time and the cancellation, so this bounds how late a timeout is seen.
constexpr int kPollSliceMs = 100;
constexpr long kMaxRedirects = 5;

// Clients may be constructed on several threads, so the first one does libcurl's global setup for
// the whole process and the others wait for it.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

}  // namespace

// The state one request's libcurl callbacks share.
struct HttpClient::Transfer {
  const HttpProgress* progress = nullptr;
  std::size_t maxBodyBytes = 0;
  std::vector<std::uint8_t> body;
  // Tells a refusal by Write() apart from other transfer errors; without it an oversized body
  // would be reported as kConnection.
  bool tooLarge = false;
  bool startedReported = false;
  std::int64_t announced = -1;
  Clock::time_point lastActivity = Clock::now();
  curl_off_t lastUp = 0;
  curl_off_t lastDown = 0;
  CURL* easy = nullptr;

  // Returning anything but the byte count makes libcurl abort the transfer. The first call settles
  // the announced size, so `started` runs before `progress`.
  static std::size_t Write(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    self->lastActivity = Clock::now();
    if (!self->startedReported) {
      self->startedReported = true;
      curl_off_t length = -1;
      if (curl_easy_getinfo(self->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
        length = -1;
      }
      self->announced = length;
      // Refuses by the announced size before anything is buffered. An unknown length (-1) passes
      // here and is held to the limit chunk by chunk below.
      if (length > 0 && static_cast<std::uint64_t>(length) > self->maxBodyBytes) {
        self->tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
      }
      if (self->progress && self->progress->started) self->progress->started(length);
    }
    // The min keeps the unsigned subtraction from wrapping. With a limit of 100 and 90 bytes held,
    // a chunk of 10 fits and one of 11 is refused.
    if (bytes > self->maxBodyBytes - std::min(self->maxBodyBytes, self->body.size())) {
      self->tooLarge = true;
      return CURL_WRITEFUNC_ERROR;
    }
    self->body.insert(self->body.end(), data, data + bytes);
    if (self->progress && self->progress->progress) {
      self->progress->progress(static_cast<std::int64_t>(self->body.size()));
    }
    return bytes;
  }

  // Header lines and bytes sent count as activity for the idle timeout.
  static std::size_t Header(char*, std::size_t size, std::size_t count, void* user) {
    static_cast<Transfer*>(user)->lastActivity = Clock::now();
    return size * count;
  }

  // libcurl calls this even while nothing moves, so the idle clock restarts only when a counter
  // has changed. A nonzero return would abort the transfer.
  static int XferInfo(void* user, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow) {
    auto* self = static_cast<Transfer*>(user);
    if (upNow != self->lastUp || downNow != self->lastDown) {
      self->lastUp = upNow;
      self->lastDown = downNow;
      self->lastActivity = Clock::now();
    }
    return 0;
  }
};

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)) {
  GlobalInit();
}

HttpClient::~HttpClient() = default;

void HttpClient::Cancel() {
  // The flag is set before the wake-up so that the loop in Perform() finds it as soon as its poll
  // returns.
  cancelled_.store(true);
  std::lock_guard lock(multiMutex_);
  if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

HttpResponse HttpClient::Get(const std::string& url, const HttpProgress& progress) {
  return Perform(url, nullptr, {}, progress);
}

HttpResponse HttpClient::Post(const std::string& url, std::span<const std::uint8_t> body,
                              std::string_view contentType, const HttpProgress& progress) {
  return Perform(url, &body, contentType, progress);
}

HttpResponse HttpClient::Perform(const std::string& url,
                                 const std::span<const std::uint8_t>* postBody,
                                 std::string_view contentType, const HttpProgress& progress) {
  HttpResponse response;
  auto fail = [&response](HttpError error, std::string text) {
    response.error = error;
    response.errorText = std::move(text);
    response.body.clear();
    return std::move(response);
  };
  if (cancelled_.load()) return fail(HttpError::kCancelled, "cancelled");

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return fail(HttpError::kConnection, "cannot start an HTTP request");

  Transfer transfer;
  transfer.progress = &progress;
  transfer.maxBodyBytes = options_.maxBodyBytes;
  transfer.easy = easy.get();

  CURL* e = easy.get();
  static const std::string userAgent = "rctools/" + std::string(app::ProgramVersion().text);
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Holds redirect targets to the same schemes, so a server cannot send the client on to a file or
  // ftp address.
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_DEFAULT_PROTOCOL, "http");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::Write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::Header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::XferInfo);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
  // An empty proxy switches off the proxy environment variables as well, and
  // an empty no-proxy list makes a configured proxy apply to every host.
  curl_easy_setopt(e, CURLOPT_PROXY, options_.proxyHost.c_str());
  curl_easy_setopt(e, CURLOPT_NOPROXY, "");
  if (!options_.proxyHost.empty()) {
    curl_easy_setopt(e, CURLOPT_PROXYPORT, static_cast<long>(options_.proxyPort));
  }
  if (options_.connectTimeoutMs > 0) {
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeoutMs));
  }
  if (!options_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.caFile.c_str());
  if (options_.basicAuth) {
    curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(e, CURLOPT_USERNAME, options_.user.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, options_.password.c_str());
  }
  struct curl_slist* headers = nullptr;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(nullptr,
                                                                         &curl_slist_free_all);
  if (postBody != nullptr) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying the bytes, so the caller's buffer must stay
    // unchanged until the request returns.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, postBody->data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    const std::string type = "Content-Type: " + std::string(contentType);
    headers = curl_slist_append(headers, type.c_str());
    // Without this libcurl waits for a "100 Continue" that few servers send.
    headers = curl_slist_append(headers, "Expect:");
    headerList.reset(headers);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  }

  curl_multi_add_handle(multi.get(), e);
  {
    // A Cancel() arriving before this point finds no handle to wake, but its flag is read after
    // the first curl_multi_perform below, so it is not lost.
    std::lock_guard lock(multiMutex_);
    multi_ = multi.get();
  }

  CURLcode result = CURLE_OK;
  bool done = false;
  bool timedOut = false;
  // Connecting counts as idle time too, so the shorter limit ends it: with 15000 ms to connect and
  // 30000 ms idle, the connect limit strikes first.
  transfer.lastActivity = Clock::now();
  while (!done) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) {
        result = message->data.result;
        done = true;
      }
    }
    // Completion is looked at before the cancel flag, so a late Cancel() does not turn a finished
    // transfer into kCancelled.
    if (done) break;
    if (cancelled_.load()) break;
    int sliceMs = kPollSliceMs;
    if (options_.readTimeoutMs > 0) {
      const auto idleMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              Clock::now() - transfer.lastActivity)
                              .count();
      if (idleMs >= options_.readTimeoutMs) {
        timedOut = true;
        break;
      }
      // Waits no longer than the idle time left: with a limit of 30000 ms and 29950 ms already
      // idle, the poll lasts at most 50 ms instead of 100.
      sliceMs =
          static_cast<int>(std::clamp<long long>(options_.readTimeoutMs - idleMs, 1, kPollSliceMs));
    }
    curl_multi_poll(multi.get(), nullptr, 0, sliceMs, nullptr);
  }

  {
    // Withdrawn under the lock while the handle still exists; otherwise Cancel() could wake a
    // multi handle that the return has already destroyed.
    std::lock_guard lock(multiMutex_);
    multi_ = nullptr;
  }
  curl_multi_remove_handle(multi.get(), e);

  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  response.status = status;

  if (!done && cancelled_.load()) return fail(HttpError::kCancelled, "cancelled");
  if (timedOut) return fail(HttpError::kTimeout, "the server did not answer in time");
  if (transfer.tooLarge) return fail(HttpError::kTooLarge, "the answer is too large");
  if (!done || result != CURLE_OK) {
    const HttpError kind =
        (result == CURLE_OPERATION_TIMEDOUT) ? HttpError::kTimeout : HttpError::kConnection;
    return fail(kind, curl_easy_strerror(done ? result : CURLE_FAILED_INIT));
  }
  // libcurl counts an error page as a successful transfer, so the status is tested here; the page
  // is dropped, but response.status keeps the code.
  if (status >= 400) return fail(HttpError::kStatus, "HTTP status " + std::to_string(status));
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace rct::online
