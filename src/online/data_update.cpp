/*
 * Fetches the server's list, then the files it names one after another into the scratch folder,
 * and finally installs them or starts the program installer. Download handlers only queue events
 * and move the gauge under mutex_; ProcessEvents does the real work, and each end event starts the
 * next download or the install. view_ and the phase are changed without the lock, so Start, Abort,
 * View and ProcessEvents belong on one thread. A generation number ties each event to its
 * download, so late reports of an earlier one are ignored.
 */
#include "online/data_update.h"

#include <filesystem>
#include <fstream>

#include "app/atomic_file.h"
#include "app/ini_file.h"
#include "app/language.h"
#include "app/settings.h"
#include "catalogue/key_data.h"
#include "catalogue/remote_index.h"
#include "catalogue/tables.h"
#include "device/key_layout.h"
#include "online/server_settings.h"
#include "protocol/library.h"

namespace rct::online {
namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps the figure right when the system time is changed meanwhile.
double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string RelativeIn(std::string_view folder, std::string_view fileName) {
  return std::string(folder) + "\\" + std::string(fileName);
}

// "Update\" is a scratch folder: a copy cut short by a crash is fetched again
// by the next update (its date is not recorded), so downloads are written
// without waiting for the disk. Only the install into "Data\" must survive.
bool SaveDownload(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may reach the disk only on closing, so a full disk can show up here; the state
  // is tested afterwards. A file that did not open fails the same test.
  out.close();
  return !out.fail();
}

}  // namespace

// Gives the reason for refusing a download, or an empty string to accept it. The file has to load
// on its own first; the comparison with the installed copy applies to the two language files only,
// and not when nothing is installed.
std::string DataFileShortfall(std::string_view fileName, std::span<const std::uint8_t> bytes,
                              std::span<const std::uint8_t> installed) {
  if (!CheckDataFile(fileName, bytes)) return "not a readable " + std::string(fileName);
  if (installed.empty()) return {};
  if (app::EqualsNoCase(fileName, "Language.ini")) {
    const app::IniFile old = app::IniFile::Parse(installed);
    return app::MessageFileShortfall(bytes, &old);
  }
  if (app::EqualsNoCase(fileName, "Language.sil")) {
    const std::size_t had = app::LanguageNamesOf(app::IniFile::Parse(installed)).size();
    const std::size_t has = app::LanguageNamesOf(app::IniFile::Parse(bytes)).size();
    // Only the numbers are compared: 20 names against 21 installed are refused, 21 different ones
    // are not.
    if (has < had) {
      return "names " + std::to_string(has) + " of the " + std::to_string(had) + " languages";
    }
  }
  return {};
}

// Loads the bytes with the loader for that file name, into scratch objects, so data already loaded
// is not disturbed. Names match in any letter case.
bool CheckDataFile(std::string_view fileName, std::span<const std::uint8_t> bytes) {
  if (app::EqualsNoCase(fileName, "sys02.lib")) {
    protocol::TMyClientGsList scratch;
    const int result = protocol::LoadProtocolLibrary(bytes, scratch);
    // Freed on success and failure alike, which is why the result is kept first.
    protocol::FreeProtocolLibrary(scratch);
    return result == protocol::kLibraryLoaded;
  }
  if (app::EqualsNoCase(fileName, "keysData.rif")) {
    catalogue::KeyDataWorkStream scratch;
    catalogue::TIRIntegerArr codes;
    return scratch.LoadCodeListContainer(bytes, codes) == 0;
  }
  if (app::EqualsNoCase(fileName, "remote.db")) {
    catalogue::TMDFYFile scratch;
    return catalogue::LoadRemoteIndexContainer(bytes, scratch, "") == catalogue::kLoadOk;
  }
  if (app::EqualsNoCase(fileName, "Catalogue.dat")) {
    catalogue::TMDFYFile scratch;
    return catalogue::LoadCatalogueBytes(bytes, scratch) == catalogue::kLoadOk;
  }
  // The length test keeps substr in range and asks for at least one character before ".rk".
  if (fileName.size() > 3 && app::EqualsNoCase(fileName.substr(fileName.size() - 3), ".rk")) {
    return device::ParseTemplate(bytes).result == device::TemplateRead::kOk;
  }
  if (app::EqualsNoCase(fileName, "Language.ini")) {
    return !app::IniFile::Parse(bytes).SectionEntries("1").empty();
  }
  if (app::EqualsNoCase(fileName, "Language.sil")) {
    return !app::LanguageNamesOf(app::IniFile::Parse(bytes)).empty();
  }
  // A name with no check of its own is accepted as it is.
  return true;
}

DataUpdate::DataUpdate(app::AppPaths paths, DataUpdateOptions options)
    : paths_(std::move(paths)), options_(options) {}

DataUpdate::~DataUpdate() {
  // The handlers use mutex_, events_ and wakeUp_ through `this`, so the download has to end before
  // any member is destroyed.
  thread_.reset();
}

DataUpdateView DataUpdate::View() const {
  // Only the gauge is written by the download's handlers, so only the gauge is read under the
  // lock.
  DataUpdateView view = view_;
  std::lock_guard lock(mutex_);
  view.gaugeMax = gaugeMax_;
  view.gaugePos = gaugePos_;
  return view;
}

void DataUpdate::Start() {
  // Ends an earlier download first; otherwise it could still queue events after the clear below.
  thread_.reset();
  {
    std::lock_guard lock(mutex_);
    events_.clear();
    // A placeholder until a download reports its size.
    gaugeMax_ = 100;
    gaugePos_ = 0;
  }
  view_ = DataUpdateView();
  view_.gaugeVisible = true;
  view_.abortVisible = true;
  view_.phase = DataUpdatePhase::kList;
  aborted_ = false;
  noInformation_ = false;
  Download(std::string(kUpListName));
}

void DataUpdate::Abort() {
  // Events already queued stay there, and this flag makes ProcessEvents drop them.
  aborted_ = true;
  thread_.reset();  // cancels the download and waits for its thread
  // A run that had already finished keeps its outcome.
  if (!Finished()) Finish(DataUpdateOutcome::kAborted);
}

// Starts fetching one file and returns at once; the result comes back as events. The previous
// thread is ended before the next is made, so at most one download runs at a time.
void DataUpdate::Download(const std::string& fileName) {
  view_.statusMessage = kMsgDownloading;
  thread_.reset();
  // The handlers capture this number by value. After a second Download, events still queued from
  // the first carry the older number and are skipped.
  const unsigned generation = ++generation_;

  // The proxy and the server are read when the thread is created.
  const app::Settings settings(paths_);
  HttpOptions http = ClientOptions(settings);
  http.readTimeoutMs = options_.readTimeoutMs;
  http.connectTimeoutMs = options_.connectTimeoutMs;
  const std::string url = ServerSettings::Read(settings).UpdateBase() + fileName;

  DownloadHandlers handlers;
  handlers.started = [this](std::int64_t total) {
    {
      std::lock_guard lock(mutex_);
      // A size of zero or less is taken as unknown and leaves the old maximum in place.
      if (total > 0) gaugeMax_ = total;
      gaugePos_ = 0;
    }
    Notify();
  };
  handlers.progress = [this](std::int64_t bytesSoFar) {
    {
      std::lock_guard lock(mutex_);
      gaugePos_ = bytesSoFar;
    }
    Notify();
  };
  handlers.data = [this, generation](std::vector<std::uint8_t> bytes) {
    Push({Event::Kind::kData, generation, std::move(bytes)});
  };
  handlers.ended = [this, generation] { Push({Event::Kind::kEnd, generation, {}}); };
  thread_ = std::make_unique<TDownFileThread>(url, std::move(http), std::move(handlers));
}

// Both wake-ups come after the lock is released: a wake_ callback that reached View or
// ProcessEvents would otherwise lock mutex_ a second time.
void DataUpdate::Push(Event event) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  wakeUp_.notify_all();
  if (wake_) wake_();
}

// If 500 progress reports arrive between two ProcessEvents calls, wake_ is called once and the
// other 499 only move the gauge.
void DataUpdate::Notify() {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = !progressMoved_;
    progressMoved_ = true;
  }
  wakeUp_.notify_all();
  // One wake per batch of progress: ProcessEvents clears the flag.
  if (first && wake_) wake_();
}

// True at once when something is already waiting, false when the time runs out. It takes nothing
// from the queue; ProcessEvents has to follow, or the next call returns immediately.
bool DataUpdate::WaitForEvents(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return wakeUp_.wait_for(lock, timeout, [this] { return !events_.empty() || progressMoved_; });
}

std::size_t DataUpdate::ProcessEvents() {
  // The queue is swapped out so that the handlers run without the lock. HandleEnd may wait for the
  // download's thread, and that thread may itself be waiting for mutex_ in Push.
  std::deque<Event> events;
  {
    std::lock_guard lock(mutex_);
    events.swap(events_);
    progressMoved_ = false;
  }
  for (Event& event : events) {
    // Reports of an earlier download, or any after the abort, change nothing.
    if (aborted_ || event.generation != generation_ || Finished()) continue;
    if (event.kind == Event::Kind::kData) {
      HandleData(std::move(event.bytes));
    } else {
      HandleEnd();
    }
  }
  // Counts the skipped events too.
  return events.size();
}

// Takes in the body of a finished download according to the phase: the list becomes the plan, a
// file goes to the scratch folder. The phase and the next download are left to HandleEnd.
void DataUpdate::HandleData(std::vector<std::uint8_t> bytes) {
  const auto start = Clock::now();
  if (view_.phase == DataUpdatePhase::kList) {
    const UpList list = UpList::Parse(bytes);
    view_.listReceived = true;
    const app::Settings settings(paths_);
    // Without a settings file every recorded date reads as empty.
    const app::IniFile config = app::IniFile::Load(settings.File()).value_or(app::IniFile());
    UpdatePlan plan = PlanDataUpdate(list, [&config](std::string_view name) {
      return config.ReadString(app::kUpdateInfoSection, name, "");
    });
    // An empty plan can mean two things, and HandleEnd needs this flag to tell "no information"
    // from "up to date".
    noInformation_ = plan.kind == UpdatePlanKind::kNoInformation;
    view_.remoteCount = plan.remoteCount;
    view_.programUpdate = plan.kind == UpdatePlanKind::kProgramUpdate;
    view_.entries = std::move(plan.entries);
    view_.skippedNames = std::move(plan.skippedNames);
    if (plan.kind == UpdatePlanKind::kBadFileCount) {
      view_.statusMessage = kMsgUpdateFailed;
      view_.buttonMessage = kMsgCloseNothingInstalled;
    }
  } else if (view_.phase == DataUpdatePhase::kFiles && view_.current < view_.entries.size()) {
    UpdateEntry& entry = view_.entries[view_.current];
    std::error_code error;
    std::filesystem::create_directories(paths_.Writable(kUpdateFolder), error);
    const std::filesystem::path file = paths_.Writable(RelativeIn(kUpdateFolder, entry.fileName));
    // Stays false after a failed save. The other files are still fetched; the install step decides
    // what a missing one means.
    entry.downloaded = SaveDownload(file, bytes);
  }
  // Counts this program's own work only, without the waiting for the network.
  view_.ownWorkMs += MsSince(start);
}

// Moves the update one step on after each download, whether or not any data came with it.
void DataUpdate::HandleEnd() {
  if (view_.phase == DataUpdatePhase::kList) {
    view_.phase = DataUpdatePhase::kFiles;
    // No list at all is no answer: never "up to date".
    if (!view_.listReceived) {
      view_.statusMessage = 0;
      view_.buttonMessage = kMsgCloseNothingInstalled;
      Finish(DataUpdateOutcome::kUnreachable);
      return;
    }
    if (view_.entries.empty()) {
      view_.statusMessage = noInformation_ ? kMsgNoUpdateInformation : kMsgUpToDate;
      view_.buttonMessage = kMsgCloseNothingInstalled;
      Finish(noInformation_ ? DataUpdateOutcome::kNoInformation : DataUpdateOutcome::kUpToDate);
      return;
    }
    view_.current = 0;
    Download(view_.entries[0].fileName);
    view_.tipMessage = kMsgRemoteCountTip;
    return;
  }
  if (view_.phase != DataUpdatePhase::kFiles) return;
  // With three entries the ends move `current` to 1, 2 and 3; the third equals the size and leads
  // to the install.
  ++view_.current;
  if (view_.current < view_.entries.size()) {
    Download(view_.entries[view_.current].fileName);
    return;
  }
  // Waits for the last download thread before the install begins.
  thread_.reset();
  if (!aborted_) Install();
}

void DataUpdate::Install() {
  const auto start = Clock::now();
  if (view_.programUpdate) {
    InstallProgram();
  } else {
    InstallData();
  }
  view_.ownWorkMs += MsSince(start);
}

void DataUpdate::InstallProgram() {
  // Only an installer and a signature that both arrived in this run count: a
  // file left in "Update\" by an earlier run is never started.
  bool allDownloaded = !view_.entries.empty();
  // One missing file is enough to clear the flag; unlike InstallData, this path takes all or
  // nothing.
  for (const UpdateEntry& entry : view_.entries) allDownloaded = allDownloaded && entry.downloaded;
  // Remains the result when the launcher is not called at all.
  view_.installer = InstallerResult::kMissing;
  if (allDownloaded) {
    const app::Settings settings(paths_);
    const InstallerLauncher launcher(ServerSettings::Read(settings).publisherKey);
    view_.installer =
        launcher.VerifyAndStart(paths_.Resolve(RelativeIn(kUpdateFolder, kInstallerName)),
                                paths_.Resolve(RelativeIn(kUpdateFolder, kInstallerSignatureName)));
  }
  // Every other result, a missing file included, ends as a failed update.
  if (view_.installer == InstallerResult::kStarted) {
    Finish(DataUpdateOutcome::kInstallerStarted);
    return;
  }
  view_.statusMessage = kMsgUpdateFailed;
  view_.buttonMessage = kMsgCloseNothingInstalled;
  Finish(DataUpdateOutcome::kFailed);
}

// Installs each downloaded file on its own, so one refusal does not hold up the others. Of five
// entries with one not downloaded and one refused, three are installed, three dates are recorded
// and the outcome is kInstalled.
void DataUpdate::InstallData() {
  // File name and date pairs, collected in the loop and written to the settings together after it.
  std::vector<std::pair<std::string, std::string>> dates;
  std::error_code error;
  std::filesystem::create_directories(paths_.Writable(kDataFolder), error);
  for (const UpdateEntry& entry : view_.entries) {
    if (!entry.downloaded) continue;
    // The bytes checked are the bytes installed: read once, checked, then
    // written into "Data\" through a temporary file and a rename.
    const std::optional<std::string> bytes =
        app::ReadFileBytes(paths_.Resolve(RelativeIn(kUpdateFolder, entry.fileName)), error);
    const auto span =
        bytes ? std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size())
              : std::span<const std::uint8_t>();
    // Fills both lists together, so rejected[i] and rejectedWhy[i] speak of the same file.
    const auto reject = [this, &entry](std::string why) {
      view_.rejected.push_back(entry.fileName);
      view_.rejectedWhy.push_back(std::move(why));
    };
    if (!bytes) {
      reject("the download cannot be read: " + error.message());
      continue;
    }
    // The file it replaces, for the checks that compare with it.
    std::error_code installedError;
    // A missing or unreadable installed file becomes an empty string, which DataFileShortfall
    // takes as nothing to compare with. The string is a named local because the span passed below
    // points into it.
    const std::string installed =
        app::ReadFileBytes(paths_.Resolve(RelativeIn(kDataFolder, entry.fileName)), installedError)
            .value_or(std::string());
    if (std::string why = DataFileShortfall(
            entry.fileName, span,
            std::span(reinterpret_cast<const std::uint8_t*>(installed.data()), installed.size()));
        !why.empty()) {
      reject(std::move(why));
      continue;
    }
    // An error code tests true on failure, so this branch is the refusal.
    if (const std::error_code written =
            app::AtomicWriteFile(paths_.Writable(RelativeIn(kDataFolder, entry.fileName)), span)) {
      reject("cannot be installed: " + written.message());
      continue;
    }
    // Reached only after the write succeeded; the two lines belong together, as a recorded date
    // stands for an installed file.
    view_.installed.push_back(entry.fileName);
    dates.emplace_back(entry.fileName, entry.date);
  }
  // Also the case when no entry was downloaded, in which nothing is listed as rejected.
  if (view_.installed.empty()) {
    view_.statusMessage = kMsgUpdateFailed;
    view_.buttonMessage = kMsgCloseNothingInstalled;
    Finish(DataUpdateOutcome::kFailed);
    return;
  }
  // Only the files really installed get their date: a file that failed is
  // fetched again by the next update.
  const app::Settings settings(paths_);
  (void)app::WriteIniValues(settings.File(), app::kUpdateInfoSection, dates);
  view_.statusMessage = kMsgUpdateDone;
  view_.buttonMessage = kMsgCloseInstalled;
  Finish(DataUpdateOutcome::kInstalled);
}

// Sets phase and outcome only. The messages are the caller's to set, and Abort leaves them as they
// stood.
void DataUpdate::Finish(DataUpdateOutcome outcome) {
  view_.phase = DataUpdatePhase::kFinished;
  view_.outcome = outcome;
}

}  // namespace rct::online
