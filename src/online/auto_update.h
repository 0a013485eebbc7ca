#pragma once
// The automatic update check: some seconds after the main window first
// shows, a background thread fetches the server's message texts and "up.txt"
// and decides whether to offer the data update.
//
//   idle (10 s, ends at once when stopped)
//   -> "message_<language>.txt" (saved when at least 61 bytes arrived),
//      else "message.txt" (saved when anything arrived)
//   -> "up.txt" -> offer when "softid" announces a newer program or a file
//      date differs from [updateinfo]
//   -> while an offer waits and the remote is busy (programmed or read), ask
//      again every second
//   -> result event
//
// Every failure ends quietly with "no offer".

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app_paths.h"
#include "online/http_client.h"

namespace rct::online {

inline constexpr int kCheckReadTimeoutMs = 8000;
// A language message shorter than this is not taken (the server's
// placeholder); "message.txt" is fetched instead.
inline constexpr std::size_t kMinLanguageMessageBytes = 61;
// Server lists and messages are small; anything bigger is not one.
inline constexpr std::size_t kMaxCheckFileBytes = std::size_t{4} << 20;

// Message numbers of the offer.
inline constexpr int kMsgOfferText = 27;  // followed by 30 with the remote count
inline constexpr int kMsgOfferCaption = 44;

struct UpdateCheckOptions {
  int readTimeoutMs = kCheckReadTimeoutMs;
  int connectTimeoutMs = kCheckReadTimeoutMs;
};

struct [[nodiscard]] UpdateCheckResult {
  bool updateAvailable = false;
  std::string remoteCount;
  // The update list arrived. The window stays silent when it did not; the
  // command line says so.
  bool serverReached = false;
};

// One check against the server, usable on its own (the CLI's "update check").
// The server address and the proxy are read from the settings when the
// object is made.
class UpdateCheck {
 public:
  UpdateCheck(app::AppPaths paths, int language, UpdateCheckOptions options = {});

  // One GET of the update folder + `name`: true when it arrived with at least
  // one byte and the check was not stopped meanwhile.
  bool FetchServerFile(std::string_view name, std::vector<std::uint8_t>& stream);

  UpdateCheckResult Run();

  // Any thread: ends a running request; later fetches fail without a request.
  void Stop();
  bool Stopped() const { return stopped_.load(); }

 private:
  bool SaveMessage(std::string_view name, const std::vector<std::uint8_t>& bytes) const;

  app::AppPaths paths_;
  int language_;
  std::string base_;
  HttpClient client_;
  std::atomic<bool> stopped_{false};
};

struct AutoUpdateOptions {
  std::chrono::milliseconds idle{10000};
  std::chrono::milliseconds busyRetry{1000};
  UpdateCheckOptions check;
};

class TIRAutoUpdate {
 public:
  // Called with the verdict and the remote count (see SetGuiPost for the thread).
  using ResultEvent = std::function<void(bool updateAvailable, const std::string& remoteCount)>;
  // Called on the check thread: true while the remote is being programmed or read.
  using BusyQuery = std::function<bool()>;
  // Runs a step on the GUI thread (a queued call); without one, the result
  // event runs on the check thread.
  using GuiPost = std::function<void(std::function<void()>)>;

  TIRAutoUpdate(app::AppPaths paths, int language, AutoUpdateOptions options = {});
  // Stops the thread at once and waits for it; the result event never runs
  // afterwards, not even from a step already posted.
  ~TIRAutoUpdate();
  TIRAutoUpdate(const TIRAutoUpdate&) = delete;
  TIRAutoUpdate& operator=(const TIRAutoUpdate&) = delete;

  void SetResultEvent(ResultEvent event) { resultEvent_ = std::move(event); }
  void SetBusyQuery(BusyQuery query) { busyQuery_ = std::move(query); }
  void SetGuiPost(GuiPost post) { guiPost_ = std::move(post); }

  // Creates and starts the thread (once).
  void Start();

 private:
  void Run(std::stop_token stop);
  bool Sleep(std::stop_token& stop, std::chrono::milliseconds time);

  app::AppPaths paths_;
  int language_;
  AutoUpdateOptions options_;
  ResultEvent resultEvent_;
  BusyQuery busyQuery_;
  GuiPost guiPost_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  std::mutex sleepMutex_;
  std::condition_variable_any sleeper_;
  std::unique_ptr<UpdateCheck> check_;
  std::jthread thread_;
};

}  // namespace rct::online
