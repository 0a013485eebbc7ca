#pragma once
// The data update, without its window: fetch "up.txt", download every data
// file whose date differs from the one recorded in [updateinfo], check the
// downloads, install the good ones into "Data\" and record their dates; or,
// when the server announces a newer program, download the installer and
// start it once its signature verifies.
//
//   Start ─► list phase: "up.txt" ─► files phase: entry 0, 1, ... ─► install ─► finished
//                 │ nothing to fetch ────────────────────────────────────────► finished
//   Abort at any time ─► finished, nothing installed
//
// Downloads run on a TDownFileThread, one at a time. Its reports are queued
// and handled by ProcessEvents() on the owner's thread (the window's), which
// is also where the checks and the copying run. `wake`, when set, is called
// on the download thread whenever ProcessEvents() has something to do; a
// window posts itself a call, a program without an event loop uses
// WaitForEvents().
//
// What the window shows is in View(): message numbers of the language table
// for the status line (28 downloading, 29 up to date, 31 failed, 32 done,
// 48 no update information; 0 with the outcome kUnreachable when the update
// list never arrived, which the window words itself), the button (42 nothing
// installed, 43 installed) and the tip (30, formatted with the remote count).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_paths.h"
#include "online/down_file_thread.h"
#include "online/installer.h"
#include "online/up_list.h"

namespace rct::online {

// Message numbers of the update window.
inline constexpr int kMsgDownloading = 28;
inline constexpr int kMsgUpToDate = 29;
inline constexpr int kMsgRemoteCountTip = 30;  // "%s" = the remote count
inline constexpr int kMsgUpdateFailed = 31;
inline constexpr int kMsgUpdateDone = 32;
inline constexpr int kMsgCloseNothingInstalled = 42;
inline constexpr int kMsgCloseInstalled = 43;
inline constexpr int kMsgNoUpdateInformation = 48;

// The design leaves the data update's timeouts open. A data file can be
// large, so only an idle connection ends a download.
inline constexpr int kDataReadTimeoutMs = 30000;
inline constexpr int kDataConnectTimeoutMs = 15000;

inline constexpr std::string_view kUpdateFolder = "Update";
inline constexpr std::string_view kDataFolder = "Data";

// The check a downloaded file must pass before it replaces the installed one,
// chosen by its name without regard to letter case, each loaded into scratch
// tables as start-up would load it: "sys02.lib" as a protocol library,
// "keysData.rif" as a code list, "remote.db" as a remote index,
// "Catalogue.dat" as the catalogue's cross-references, "*.rk" as a key layout
// template, "Language.ini" must hold the messages of language 1 and
// "Language.sil" name at least one language. Other files are not checked.
bool CheckDataFile(std::string_view fileName, std::span<const std::uint8_t> bytes);
// The same check with its reason in words (empty: the file passes), and for
// the language files also against `installed`, the bytes of the file the
// download is to replace (empty when there is none): "Language.ini" must hold
// every section and message of it and end with a whole line, "Language.sil"
// name at least as many languages.
std::string DataFileShortfall(std::string_view fileName, std::span<const std::uint8_t> bytes,
                              std::span<const std::uint8_t> installed = {});

enum class DataUpdatePhase { kIdle, kList, kFiles, kFinished };

enum class DataUpdateOutcome {
  kNone,              // still running
  kUpToDate,          // 29
  kUnreachable,       // the update list did not arrive (no server, an error, a stall)
  kNoInformation,     // 48
  kInstalled,         // 32: at least one file installed
  kFailed,            // 31: nothing installed, or the installer refused
  kInstallerStarted,  // the window closes with "OK" and the program ends
  kAborted,
};

struct DataUpdateOptions {
  int readTimeoutMs = kDataReadTimeoutMs;
  int connectTimeoutMs = kDataConnectTimeoutMs;
};

struct DataUpdateView {
  DataUpdatePhase phase = DataUpdatePhase::kIdle;
  DataUpdateOutcome outcome = DataUpdateOutcome::kNone;
  int statusMessage = 0;  // 0: "Please wait..."
  int buttonMessage = 0;  // 0: "&Abort"
  int tipMessage = 0;     // 0: no tip
  std::string remoteCount;
  bool listReceived = false;  // the update list arrived (else the server was not reached)
  bool gaugeVisible = false;
  bool abortVisible = false;
  std::int64_t gaugeMax = 100;
  std::int64_t gaugePos = 0;
  bool programUpdate = false;
  std::vector<UpdateEntry> entries;       // the files of this run, in download order
  std::size_t current = 0;                // index of the entry being downloaded
  std::vector<std::string> installed;     // copied into "Data\" in this run
  std::vector<std::string> rejected;      // downloaded but failed their check
  std::vector<std::string> rejectedWhy;   // the reason of each, in the same order
  std::vector<std::string> skippedNames;  // refused file names of "up.txt"
  InstallerResult installer = InstallerResult::kMissing;  // for a program update
  // The program's own work beyond the transfers (reading the list, saving,
  // checking and installing files, recording dates), in milliseconds.
  double ownWorkMs = 0;
};

class DataUpdate {
 public:
  explicit DataUpdate(app::AppPaths paths, DataUpdateOptions options = {});
  ~DataUpdate();  // stops the download thread
  DataUpdate(const DataUpdate&) = delete;
  DataUpdate& operator=(const DataUpdate&) = delete;

  // Set before Start(); called on the download thread.
  void SetWake(std::function<void()> wake) { wake_ = std::move(wake); }

  // Owner's thread only, from here on.
  void Start();
  // The abort button: nothing of this run is installed after it.
  void Abort();
  // Handles every queued report; returns how many there were.
  std::size_t ProcessEvents();
  // Blocks until a report is queued (or progress moved) or the time is up.
  bool WaitForEvents(std::chrono::milliseconds timeout);

  DataUpdateView View() const;
  bool Finished() const { return view_.phase == DataUpdatePhase::kFinished; }

 private:
  struct Event {
    enum class Kind { kData, kEnd } kind = Kind::kEnd;
    unsigned generation = 0;
    std::vector<std::uint8_t> bytes;
  };

  void Download(const std::string& fileName);
  void Push(Event event);
  void Notify();
  void HandleData(std::vector<std::uint8_t> bytes);
  void HandleEnd();
  void Install();
  void InstallProgram();
  void InstallData();
  void Finish(DataUpdateOutcome outcome);

  app::AppPaths paths_;
  DataUpdateOptions options_;
  std::function<void()> wake_;
  DataUpdateView view_;
  bool aborted_ = false;
  bool noInformation_ = false;
  unsigned generation_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable wakeUp_;
  std::deque<Event> events_;
  bool progressMoved_ = false;
  std::int64_t gaugeMax_ = 100;  // the gauge, written by the download thread
  std::int64_t gaugePos_ = 0;

  std::unique_ptr<TDownFileThread> thread_;
};

}  // namespace rct::online
