// rctools-cli update / messages / upload: the online services against the
// update server named in config.ini ([Server] address, default
// http://127.0.0.1:8080).
//
//   update check        the automatic check's answer and the remote count
//   update run          the data update with its statuses and a progress bar
//                       (on a terminal; otherwise one line per file)
//   messages            the message text the messages window would show
//   upload <ir-file>    sends an IR text file with the upload account

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <ostream>
#include <string>

#include "app/app_paths.h"
#include "app/atomic_file.h"
#include "app/language.h"
#include "app/settings.h"
#include "cli.h"
#include "online/auto_update.h"
#include "online/data_update.h"
#include "online/messages.h"
#include "online/server_settings.h"
#include "online/upload.h"
#include "writer_guard.h"

namespace rct::cli {
namespace {

namespace on = rct::online;
using Clock = std::chrono::steady_clock;

// Characters between the brackets of the bar; DrawBar scales the gauge to this width.
constexpr int kOnlineBarWidth = 40;
constexpr auto kEventWait = std::chrono::milliseconds(100);

// The message texts in the language start-up would choose.
class MessageTexts {
 public:
  // tables_ is declared first and so is built from paths before the body runs; the body then
  // replaces the default language 1 with the one chosen from the settings.
  explicit MessageTexts(const app::AppPaths& paths) : tables_(paths) {
    language_ = tables_.UseLanguageOfSettings();
  }
  int Language() const { return language_; }
  std::string Text(int n) { return tables_.MessageTextUtf8(n); }
  std::string Text(int n, std::string_view argument) {
    return tables_.MessageTextUtf8(n, argument);
  }

 private:
  app::LanguageTables tables_;
  int language_ = 1;
};

// Takes no writer guard, unlike RunDataUpdate. The exit code tells only whether the server
// answered: "update available: no" also ends with 0, so a script has to read the output line.
int RunCheck(Io& io) {
  const app::AppPaths paths = app::AppPaths::FromEnvironment();
  MessageTexts texts(paths);
  on::UpdateCheck check(paths, texts.Language());
  const on::UpdateCheckResult result = check.Run();
  if (!result.serverReached) {
    io.err << "rctools-cli: the update server "
           << on::ServerSettings::Read(app::Settings(paths)).UpdateBase()
           << " could not be reached (or has no update list)\n";
    return 1;
  }
  io.out << "update available: " << (result.updateAvailable ? "yes" : "no") << "\n"
         << "remote count:     " << (result.remoteCount.empty() ? "-" : result.remoteCount) << "\n";
  if (result.updateAvailable) {
    io.out << texts.Text(on::kMsgOfferText) << "\n"
           << texts.Text(on::kMsgRemoteCountTip, result.remoteCount) << "\n";
  }
  return 0;
}

// Redraws one line on the error stream: the leading carriage return goes back over the previous
// bar and no newline follows. The caller must end the line before it prints anything else. Draws
// nothing outside the file phase or when current is past the last entry.
void DrawBar(Io& io, const on::DataUpdateView& view) {
  if (view.phase != on::DataUpdatePhase::kFiles || view.current >= view.entries.size()) return;
  // A gauge maximum of 0 or less becomes 1, which avoids a division by zero and keeps the clamp
  // range valid. With position 50 of 200 the bar gets 50 * 40 / 200 = 10 marks and 30 blanks, and
  // shows 25%.
  const std::int64_t max = view.gaugeMax > 0 ? view.gaugeMax : 1;
  const std::int64_t pos = std::clamp<std::int64_t>(view.gaugePos, 0, max);
  const int filled = static_cast<int>(pos * kOnlineBarWidth / max);
  io.err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kOnlineBarWidth - filled), ' ') << "] "
         << std::setw(3) << (pos * 100 / max) << "% " << view.entries[view.current].fileName
         << std::flush;
}

// Drives the update by polling: each round waits, processes events, then prints only what differs
// from the round before. After the loop it reports the file lists and the time, and turns the
// outcome into the exit code.
int RunDataUpdate(Io& io) {
  const app::AppPaths paths = app::AppPaths::FromEnvironment();
  // Installing writes the data folder: one writer at a time.
  const auto guard = TakeWriterGuard(paths, io);
  // The guard is a local of the whole function, so it is held until the last return; without it
  // the update is not even started.
  if (!guard) return 1;
  MessageTexts texts(paths);
  io.out << "server: " << on::ServerSettings::Read(app::Settings(paths)).UpdateBase() << "\n";

  const auto start = Clock::now();
  on::DataUpdate update(paths);
  update.Start();
  int shownStatus = 0;  // "Please wait..."
  int shownTip = 0;
  // No entry has this index, so the first file, index 0, also counts as a change.
  std::size_t barFile = static_cast<std::size_t>(-1);
  bool barDrawn = false;
  const bool bars = DrawsProgressBars(io);
  // Closes an open bar line so that the next text starts on its own line. Calling it with no bar
  // open does nothing.
  auto endBar = [&] {
    if (barDrawn) io.err << "\n";
    barDrawn = false;
  };
  for (;;) {
    update.WaitForEvents(kEventWait);
    update.ProcessEvents();
    // A copy, so all tests in this round see the same state.
    const on::DataUpdateView view = update.View();
    if (view.statusMessage != shownStatus) {
      shownStatus = view.statusMessage;
      endBar();
      if (shownStatus > 0) io.out << texts.Text(shownStatus) << "\n" << std::flush;
    }
    if (view.tipMessage != shownTip) {
      shownTip = view.tipMessage;
      endBar();
      io.out << texts.Text(shownTip, view.remoteCount) << "\n" << std::flush;
    }
    // Tested only after the status and tip have been compared, so the messages of the final round
    // are still printed.
    if (update.Finished()) break;
    if (view.phase == on::DataUpdatePhase::kFiles) {
      // Without bars this change of index is what yields one line per file. The index is sampled
      // once a round, so a file that comes and goes between two rounds gets no line.
      if (view.current != barFile) {
        endBar();
        if (!bars && view.current < view.entries.size()) {
          io.err << "file " << view.entries[view.current].fileName << "\n" << std::flush;
        }
      }
      barFile = view.current;
      if (bars) {
        DrawBar(io, view);
        barDrawn = true;
      }
    }
  }
  endBar();

  // The copy inside the loop is gone by now; this one holds the final outcome and lists.
  const on::DataUpdateView view = update.View();
  if (view.outcome == on::DataUpdateOutcome::kUnreachable) {
    io.err << "rctools-cli: the update server could not be reached (or has no update list); "
              "nothing was installed\n";
    return 1;
  }
  for (const std::string& name : view.skippedNames) {
    io.err << "refused file name from the server: " << name << "\n";
  }
  // Reasons are matched to names by index. Where the reason list is shorter, the name is printed
  // alone.
  for (std::size_t i = 0; i < view.rejected.size(); ++i) {
    io.err << "not installed (check failed): " << view.rejected[i]
           << (i < view.rejectedWhy.size() ? ": " + view.rejectedWhy[i] : std::string()) << "\n";
  }
  for (const std::string& name : view.installed) io.out << "installed: " << name << "\n";
  const double totalMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  io.out << std::fixed << std::setprecision(1) << "time: " << totalMs << " ms (own work "
         << view.ownWorkMs << " ms)\n";

  switch (view.outcome) {
    case on::DataUpdateOutcome::kInstallerStarted:
      io.out << "the installer of the new program has been started\n";
      return 0;
    // Only a program update gets an explanation here; any other failure ends with 1 after the
    // lists printed above.
    case on::DataUpdateOutcome::kFailed:
      if (view.programUpdate) {
        io.err << (view.installer == on::InstallerResult::kNoPublisherKey
                       ? "program update refused: no publisher key in [Server] publisherKey\n"
                       : "program update refused: the installer is missing or not signed by the "
                         "publisher\n");
      }
      return 1;
    // Takes the remaining outcomes, since the unreachable case returned earlier. With 2 rejected
    // out of 5 entries it prints "2 of 5 files were not installed" and returns 1.
    default:
      // Installed in part is no success: the files named above are missing.
      if (!view.rejected.empty()) {
        io.err << "rctools-cli: " << view.rejected.size() << " of " << view.entries.size()
               << " files were not installed\n";
        return 1;
      }
      return 0;
  }
}

}  // namespace

int RunUpdate(const Args& args, Io& io) {
  if (args.size() == 1 && args[0] == "check") return RunCheck(io);
  if (args.size() == 1 && args[0] == "run") return RunDataUpdate(io);
  io.err << "usage: rctools-cli update check|run\n";
  return 2;
}

int RunMessages(const Args& args, Io& io) {
  if (!args.empty()) {
    io.err << "usage: rctools-cli messages\n";
    return 2;
  }
  const app::AppPaths paths = app::AppPaths::FromEnvironment();
  const MessageTexts texts(paths);
  io.out << on::MessageWindowText(paths, texts.Language()) << "\n";
  return 0;
}

// Gets the text either from a slot or from a file into body, then sends both the same way. Works
// on a copy of the arguments because TakeOption takes the option and its value out: with --slot
// nothing may remain, without it exactly the file name.
int RunUpload(const Args& argsIn, Io& io) {
  Args args = argsIn;
  std::string slotName;
  const bool fromSlot = TakeOption(args, "--slot", slotName);
  if (args.size() != (fromSlot ? 0u : 1u)) {
    io.err << "usage: rctools-cli upload <ir-file> | --slot <slot>\n";
    return 2;
  }
  // Both branches return when it stays empty, so it can be dereferenced below without another
  // test.
  std::optional<std::string> body;
  if (fromSlot) {
    const int slot = ParseSlotName(slotName);
    if (slot < 0) {
      io.err << "rctools-cli: no slot '" << slotName << "' (TV, VCR/DVD, SAT, AUX or 1..4)\n";
      return 2;
    }
    body = SlotUploadText(slot, io);
    if (!body) return 1;
  } else {
    std::error_code error;
    body = app::ReadFileBytes(args[0], error);
    if (!body) {
      io.err << args[0] << ": " << error.message() << "\n";
      return 1;
    }
  }
  const app::AppPaths paths = app::AppPaths::FromEnvironment();
  const on::ServerSettings server = on::ServerSettings::Read(app::Settings(paths));
  // The span only points at the bytes in body, so body must stay alive and unchanged during the
  // call.
  const on::UploadResult result = on::UploadSlotCodes(
      paths, std::span(reinterpret_cast<const std::uint8_t*>(body->data()), body->size()),
      server.uploadUser, server.uploadPassword);
  switch (result.status) {
    case on::UploadStatus::kAccepted: {
      MessageTexts texts(paths);
      io.out << texts.Text(on::kMsgUploadAccepted) << "\n";
      return 0;
    }
    case on::UploadStatus::kNotAccepted:
      io.err << "the server did not accept the upload\n";
      return 1;
    case on::UploadStatus::kError:
      break;
  }
  io.err << "upload failed: " << result.error << "\n";
  return 1;
}

}  // namespace rct::cli
