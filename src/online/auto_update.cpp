/*
 * Asks the update server whether newer data or a newer program exists, and reports the answer
 * once. UpdateCheck does the blocking fetches and the comparison with the recorded dates;
 * TIRAutoUpdate runs it on a background thread after an idle wait, holds the answer back while the
 * remote is busy, and hands it over through the GUI post. Stopping needs both a stop request for
 * the waits and UpdateCheck::Stop for a request in flight.
 */
#include "online/auto_update.h"

#include "app/atomic_file.h"
#include "app/ini_file.h"
#include "app/settings.h"
#include "online/messages.h"
#include "online/server_settings.h"
#include "online/up_list.h"

namespace rct::online {
namespace {

HttpOptions CheckClientOptions(const app::Settings& settings, const UpdateCheckOptions& options) {
  HttpOptions http = ClientOptions(settings);
  http.readTimeoutMs = options.readTimeoutMs;
  http.connectTimeoutMs = options.connectTimeoutMs;
  http.maxBodyBytes = kMaxCheckFileBytes;
  return http;
}

}  // namespace

// base_ and client_ are built from paths_, not from the moved-from parameter, so paths_ must stay
// declared before them.
UpdateCheck::UpdateCheck(app::AppPaths paths, int language, UpdateCheckOptions options)
    : paths_(std::move(paths)),
      language_(language),
      base_(ServerSettings::Read(app::Settings(paths_)).UpdateBase()),
      client_(CheckClientOptions(app::Settings(paths_), options)) {}

void UpdateCheck::Stop() {
  // The flag is set before the cancel, so a fetch that begins after the cancel still sees it.
  stopped_.store(true);
  client_.Cancel();
}

bool UpdateCheck::FetchServerFile(std::string_view name, std::vector<std::uint8_t>& stream) {
  stream.clear();
  if (stopped_.load()) return false;
  HttpResponse response = client_.Get(base_ + std::string(name));
  if (!response.ok()) return false;
  stream = std::move(response.body);
  // Checked again after the request, as a stop may have come while it ran.
  return !stopped_.load() && !stream.empty();
}

bool UpdateCheck::SaveMessage(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
  std::error_code error;
  const std::filesystem::path file = paths_.Resolve("data\\" + std::string(name));
  std::filesystem::create_directories(file.parent_path(), error);
  return !app::AtomicWriteFile(file, bytes);
}

UpdateCheckResult UpdateCheck::Run() {
  UpdateCheckResult result;
  std::vector<std::uint8_t> stream;

  const std::string languageMessage = LanguageMessageName(language_);
  bool saved = false;
  if (FetchServerFile(languageMessage, stream) && stream.size() >= kMinLanguageMessageBytes) {
    saved = SaveMessage(languageMessage, stream);
  }
  // Reached when the language message did not arrive, had 60 bytes or fewer, or could not be
  // saved. Neither message affects the verdict.
  if (!saved && FetchServerFile(kAnyLanguageMessageName, stream)) {
    SaveMessage(kAnyLanguageMessageName, stream);
  }

  if (!FetchServerFile(kUpListName, stream)) return result;
  result.serverReached = true;
  const UpList list = UpList::Parse(stream);
  // Without a settings file every recorded date reads as empty.
  const app::IniFile config =
      app::IniFile::Load(app::Settings(paths_).File()).value_or(app::IniFile());
  const CheckVerdict verdict = EvaluateUpdateCheck(list, [&config](std::string_view name) {
    return config.ReadString(app::kUpdateInfoSection, name, "");
  });
  result.updateAvailable = verdict.updateAvailable;
  result.remoteCount = verdict.remoteCount;
  return result;
}

TIRAutoUpdate::TIRAutoUpdate(app::AppPaths paths, int language, AutoUpdateOptions options)
    : paths_(std::move(paths)), language_(language), options_(options) {}

TIRAutoUpdate::~TIRAutoUpdate() {
  alive_->store(false);  // the destroying flag: a posted result step does nothing now
  // A stop request does not reach a blocking request, so the check is stopped as well. check_ is
  // null when Start was never called.
  if (check_) check_->Stop();
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void TIRAutoUpdate::Start() {
  // The thread stays joinable after Run has returned, so a second Start does nothing even then.
  if (thread_.joinable()) return;
  // The proxy and server settings are read now, when the thread is created.
  check_ = std::make_unique<UpdateCheck>(paths_, language_, options_.check);
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

bool TIRAutoUpdate::Sleep(std::stop_token& stop, std::chrono::milliseconds time) {
  std::unique_lock lock(sleepMutex_);
  // The predicate is always false, so a spurious wake-up does not shorten the wait; only the time
  // or a stop request ends it.
  sleeper_.wait_for(lock, stop, time, [] { return false; });
  return !stop.stop_requested();
}

void TIRAutoUpdate::Run(std::stop_token stop) {
  if (!Sleep(stop, options_.idle)) return;
  UpdateCheckResult result = check_->Run();
  if (stop.stop_requested()) return;
  if (result.updateAvailable) {
    // The offer never interrupts a transfer to or from the remote.
    while (busyQuery_ && busyQuery_()) {
      if (!Sleep(stop, options_.busyRetry)) return;
    }
  }
  if (!resultEvent_) return;
  // The step may run after this object is gone, so it owns copies of the flag, the event and the
  // result and never touches `this`.
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  ResultEvent event = resultEvent_;
  auto step = [alive, event, result] {
    if (alive->load()) event(result.updateAvailable, result.remoteCount);
  };
  if (guiPost_) {
    guiPost_(std::move(step));
  } else {
    step();
  }
}

}  // namespace rct::online
