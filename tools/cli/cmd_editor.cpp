// rctools-cli slots / program: the remote editor as a scripting front end,
// so that a whole session runs without the window.
//
//   slots show [--keys <slot>]            the four slots (and one slot's key grid)
//   slots set <slot> <value> [--yes]      value: a code number, "TEST", "mydb:<id>",
//                                         "" (empty the slot) or model search text
//   slots identify                        read the remote back and restore the slots
//   slots learn --key <row> [--slot s]    wait for a learned signal and put it on
//                                         the key of that key-grid row
//   slots move-up|move-down|delete --key <row> [--slot s] [--yes]
//   slots name --key <row> <name> [--slot s]
//   slots copy-key --from-slot a --from-key <row> --key <row> [--slot s] [--yes]
//   slots code --key <row> [--slot s] <PIDnnnn> [value...] [--yes]
//                                         a key's protocol and values by hand
//   slots undo | redo                     go back one edit of the slots / forward again
//   slots save-ir <file> [--slot s] [--device t --brand b --model m]
//   slots open-ir <file> [--slot s] [--format own|pronto|uei] [--yes]
//   slots mydb-add [--slot s] [--device t --brand b --model m] [--yes]
//   program                               build the image and write it
//
// <slot> is TV, VCR/DVD (or VCR, DVD), SAT, AUX or 1..4. Between calls the
// remote being edited is kept in edited-remote.dat (learned-codes format) in
// the application folder, and the edits that can be undone and redone in
// edited-remote.undo; without it, the remote is read first, as the
// program does when it starts. Questions of the editor are answered yes with
// --yes; without it they end the command with exit code 1.

#include <chrono>
#include <iomanip>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <system_error>

#include "app/app_paths.h"
#include "app/settings.h"
#include "catalogue_rows.h"
#include "cli.h"
#include "context/app_context.h"
#include "device/device_backend.h"
#include "device/key_layout.h"
#include "device_options.h"
#include "editor/catalogue_browser.h"
#include "editor/program_run.h"
#include "editor/remote_editor.h"
#include "editor/remote_link.h"
#include "editor/session_file.h"
#include "editor/undo_history.h"
#include "terminal_progress.h"
#include "userdata/my_database.h"
#include "writer_guard.h"

namespace rct::cli {
namespace {

using namespace std::chrono_literals;
namespace ed = rct::editor;

constexpr auto kTransferTimeout = 120s;
constexpr int kSlotsLearnTimeoutS = 30;

constexpr char kSlotsUsage[] =
    "usage: rctools-cli slots show [--keys <slot>]\n"
    "       rctools-cli slots set <slot> <code|TEST|mydb:<id>|model text|\"\"> [--yes]\n"
    "       rctools-cli slots identify\n"
    "       rctools-cli slots learn --key <row> [--slot s] [--timeout s] [--simulate "
    "random|\"PIDnnnn v...\"]\n"
    "                               [--sim-signal carrier:us,us,...]\n"
    "       rctools-cli slots move-up|move-down|delete --key <row> [--slot s] [--yes]\n"
    "       rctools-cli slots name --key <row> <name> [--slot s]\n"
    "       rctools-cli slots copy-key --from-slot a --from-key <row> --key <row> [--slot s] "
    "[--yes]\n"
    "       rctools-cli slots code --key <row> [--slot s] <PIDnnnn> [value...] [--yes]\n"
    "       rctools-cli slots undo | redo\n"
    "       rctools-cli slots save-ir <file> [--slot s] [--device t --brand b --model m]\n"
    "       rctools-cli slots open-ir <file> [--slot s] [--format own|pronto|uei] [--yes]\n"
    "       rctools-cli slots mydb-add [--slot s] [--device t --brand b --model m] [--yes]\n"
    "       rctools-cli program\n"
    "<slot>: TV, VCR/DVD, SAT, AUX or 1..4\n";

// TV, VCR/DVD, SAT, AUX (any letter case), VCR or DVD, or 1..4; -1 otherwise.
int ParseSlot(std::string_view text) {
  const std::string upper = ed::UpperAscii(text);
  for (int s = 0; s < ed::kShownSlots; ++s) {
    if (upper == ed::UpperAscii(ed::kDeviceNames[static_cast<std::size_t>(s)])) return s;
  }
  if (upper == "VCR" || upper == "DVD") return 1;
  int n = 0;
  if (ParseInt(text, n) && n >= 1 && n <= ed::kShownSlots) return n - 1;
  return -1;
}

std::string_view ColourName(ed::LabelColour colour) {
  switch (colour) {
    case ed::LabelColour::kGreen:
      return "green";
    case ed::LabelColour::kBlue:
      return "blue";
    case ed::LabelColour::kRed:
      return "red";
    case ed::LabelColour::kWindow:
      break;
  }
  return "plain";
}

// One run of the editor: the data files, the remote being edited, the device.
class EditorSession {
 public:
  EditorSession() : context_(app::AppPaths::FromEnvironment()) {}

  // Whether a remote being edited is kept from an earlier run.
  bool HasKeptRemote() const { return std::filesystem::exists(StateFile()); }

  // Loads the data files and the remote being edited; a writer first takes
  // the single-instance guard (held until the session ends), so that what
  // it loads is not changed by another writer before it saves. Empty on
  // success.
  std::string Open(bool writer) {
    app::StartupResult started = context_.Start(CommandStartup(writer));
    if (!started.ok) return started.text;
    guard_ = std::move(started.guard);
    if (writer) warning_ = std::move(started.warning);
    editor_ = std::make_unique<ed::RemoteEditor>(context_);
    if (!editor_->TemplateLoaded()) return "no key layout template (*.rk) in the data folder";
    if (const auto kept = ed::LoadEditedRemote(StateFile())) {
      editor_->AdoptRemote(kept->header, kept->slotKeys);
      editor_->Remote().historyPosition = kept->historyPosition;
      // Steps that cannot be read are dropped: the remote itself is whole.
      if (auto steps = ed::LoadUndoHistory(UndoFile())) editor_->AdoptHistory(std::move(*steps));
      return {};
    }
    if (std::filesystem::exists(StateFile()))
      return StateFile().string() + " is damaged; delete it to start afresh";
    return {};
  }

  // Without slots (no remote kept yet) the remote is read first.
  std::string NeedSlots(Io& io) {
    if (editor_->SlotsInUse() > 0) return {};
    io.out << "reading the remote first\n";
    return Identify(io);
  }

  std::string Identify(Io& io) {
    DeviceLink& device = Link();
    if (!device.link.Connected()) return NotConnected(io);
    editor_->BeginIdentify();
    TerminalProgress progress(io);
    const device::TransferOutcome read = device.link.Read(kTransferTimeout, &progress);
    progress.Finish();
    if (read.byteCount == 0) return read.stopped ? "the read timed out" : "the read failed";
    Print(editor_->OnReadImage(read.data, read.readDataOffset), io);
    if (device::CountCodedKeys(editor_->Remote()) == 0) {
      io.out << "the remote holds no codes this program can show (nothing programmed yet, or a "
                "test image); the slots are empty\n";
    }
    return {};
  }

  // Why this writer's files cannot be saved (a folder that cannot be made or
  // written, with the cause); empty when they can.
  const std::string& Warning() const { return warning_; }

  std::string Save() {
    const userdata::WriteResult written = ed::SaveEditedRemote(StateFile(), editor_->Remote());
    if (!written.ok()) return written.Message(StateFile());
    const userdata::WriteResult steps = ed::SaveUndoHistory(UndoFile(), editor_->History());
    return steps.ok() ? std::string() : steps.Message(UndoFile());
  }

  // Made at its first use. A learn script (what the simulated remote plays
  // when it learns) makes it anew: the link of a read before it has none.
  DeviceLink& Link(std::vector<device::SimulatedSignal> learnScript = {}) {
    if (!link_ || !learnScript.empty()) {
      link_.reset();
      link_ = std::make_unique<DeviceLink>(context_.Paths(), std::move(learnScript));
    }
    return *link_;
  }

  // Prints why the remote cannot be reached; the reason for Fail.
  std::string NotConnected(Io& io) {
    PrintNotConnected(*link_, io);
    return "nothing was transferred";
  }

  // Message boxes as text lines; a question is printed and counts as unanswered.
  bool Print(const ed::ActionResult& result, Io& io) {
    for (const ed::Notice& n : result.notices) {
      (n.kind == ed::NoticeKind::kError ? io.err : io.out) << Text(n) << "\n";
    }
    if (result.question) {
      io.err << "question: " << Text(*result.question) << "\n(answer it with --yes)\n";
      return false;
    }
    return true;
  }

  std::string Text(const ed::Notice& n) {
    if (n.message < 0) {
      std::string text = n.text;
      if (const std::size_t at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, n.argument);
      return text;
    }
    return context_.Language().MessageTextUtf8(n.message, n.argument);
  }

  void Show(Io& io) {
    io.out << "slots in use: " << editor_->SlotsInUse() << "\n";
    for (int s = 0; s < editor_->SlotsInUse(); ++s) {
      const ed::SlotView& view = editor_->View(s);
      io.out << std::left << std::setw(8) << view.deviceName << std::right << " code \""
             << view.codeText << "\" (" << ColourName(view.codeColour) << "), brand \""
             << view.brandLabel << "\", model \"" << view.modelLabel << "\", type \""
             << view.deviceType << "\", origin " << ed::SlotSourceName(view.source)
             << ", coded keys " << view.codedKeys << ", learned keys " << view.learnedKeys << "\n";
    }
  }

  void ShowKeys(int slot, Io& io) {
    editor_->SelectSlot(slot);
    editor_->FillKeyGrid();
    for (const ed::KeyRow& row : editor_->KeyRows()) {
      io.out << std::setw(3) << row.number << "  " << std::left << std::setw(24) << row.keyName
             << std::setw(14) << row.customName << std::setw(8) << row.state << std::right
             << row.protocol << "\n";
    }
  }

  context::AppContext& Context() { return context_; }
  ed::RemoteEditor& Editor() { return *editor_; }

 private:
  std::filesystem::path StateFile() const {
    return context_.Paths().Resolve(ed::kEditedRemoteFile);
  }
  std::filesystem::path UndoFile() const { return context_.Paths().Resolve(ed::kUndoFile); }

  context::AppContext context_;
  std::string warning_;
  std::unique_ptr<app::InstanceGuard> guard_;  // a writer's, held to the end
  std::unique_ptr<ed::RemoteEditor> editor_;
  std::unique_ptr<DeviceLink> link_;
};

int Fail(Io& io, const std::string& why) {
  io.err << "rctools-cli: " << why << "\n";
  return 1;
}

bool TakeSlot(Args& args, int& slot, Io& io) {
  std::string text;
  slot = 0;
  if (!TakeOption(args, "--slot", text)) return true;
  slot = ParseSlot(text);
  if (slot >= 0) return true;
  io.err << "rctools-cli: no slot '" << text << "' (TV, VCR/DVD, SAT, AUX or 1..4)\n";
  return false;
}

bool TakeRow(Args& args, int& row, Io& io) {
  std::string text;
  if (TakeOption(args, "--key", text) && ParseInt(text, row) && row >= 1) return true;
  io.err << "rctools-cli: --key wants a key-grid row (from 1)\n";
  return false;
}

// --device/--brand/--model, defaulting to the slot's own fields.
std::optional<ed::RemoteInfo> TakeRemoteInfo(Args& args, EditorSession& session, int slot, Io& io) {
  const device::TSlotInfo& info =
      session.Editor().Remote().header.slots[static_cast<std::size_t>(slot)];
  ed::RemoteInfo remote{info.deviceType.Str(), info.brand.Str(), info.model.Str()};
  TakeOption(args, "--device", remote.deviceType);
  TakeOption(args, "--brand", remote.brand);
  TakeOption(args, "--model", remote.model);
  if (const auto missing = ed::CheckRemoteInfo(remote)) {
    io.err << "rctools-cli: " << session.Text(*missing)
           << " (give --device, --brand and --model)\n";
    return std::nullopt;
  }
  return remote;
}

int SetSlot(Args& args, EditorSession& session, Io& io) {
  const bool yes = HasFlag(args, "--yes");
  if (args.size() != 2) {
    io.err << kSlotsUsage;
    return 2;
  }
  const int slot = ParseSlot(args[0]);
  if (slot < 0) return Fail(io, "no slot '" + args[0] + "' (TV, VCR/DVD, SAT, AUX or 1..4)");
  ed::RemoteEditor& editor = session.Editor();
  const std::string value = ed::TrimText(args[1]);
  const ed::Answer answer = yes ? ed::Answer(true) : std::nullopt;
  ed::ActionResult result;
  const bool number = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
  if (value.empty() || number || ed::UpperAscii(value) == "TEST") {
    result = editor.CodeFieldChanged(slot, value, answer);
    if (!session.Print(result, io)) return 1;
    if (editor.View(slot).brandLabel == ed::kUnknownCodeBrand) {
      return Fail(io, "no code number " + value + " in the key data; the slot is now empty");
    }
  } else if (value.rfind("mydb:", 0) == 0) {
    const userdata::TMyDatabase db = userdata::LoadMyDatabase(editor.Files().myDatabase);
    const int entry = userdata::FindEntryById(db, value.substr(5));
    if (entry < 0) return Fail(io, "no entry with ID " + value.substr(5) + " in the own database");
    if (editor.Remote().header.slots[static_cast<std::size_t>(slot)].origin ==
            device::SlotOrigin::kLearned &&
        !yes) {
      ed::ActionResult asking;
      ed::Notice question;
      question.kind = ed::NoticeKind::kQuestion;
      question.message = ed::msg::kReplaceLearnedCodes;
      asking.question = question;
      session.Print(asking, io);
      return 1;
    }
    if (!editor.FillFromMyDatabase(entry, slot)) {
      ed::Notice notFound;
      notFound.message = ed::msg::kNotFound;
      return Fail(io, session.Text(notFound));
    }
  } else {
    const std::vector<ListedModel> matching = SearchModels(editor.Browser(), value);
    if (matching.empty()) return Fail(io, "no model matches \"" + value + "\"");
    // One match, or one model of exactly that name, is taken; several are
    // listed for the user to choose by code number.
    const ListedModel* chosen = matching.size() == 1 ? &matching.front() : nullptr;
    for (const ListedModel& m : matching) {
      if (matching.size() > 1 && ed::UpperAscii(m.row.model) == ed::UpperAscii(value)) {
        chosen = chosen ? nullptr : &m;
        if (!chosen) break;
      }
    }
    if (!chosen) {
      io.err << matching.size() << " models match \"" << value
             << "\"; set the slot by the code number of one of them:\n";
      PrintModels(matching, kModelsPerPage, io.err);
      return 1;
    }
    result = editor.ChooseModel(slot, chosen->row.modelIndex, answer);
    if (!session.Print(result, io) || !result.done) return 1;
  }
  session.Show(io);
  return 0;
}

int Learn(Args& args, EditorSession& session, Io& io) {
  const bool yes = HasFlag(args, "--yes");
  int slot = 0;
  int row = 0;
  if (!TakeSlot(args, slot, io) || !TakeRow(args, row, io)) return 2;
  int timeout = 0;
  if (!TakeTimeout(args, kSlotsLearnTimeoutS, timeout, io)) return 2;
  std::vector<device::SimulatedSignal> script;
  if (!TakeSimulatedPresses(args, session.Context().Paths(), script, io)) return 2;
  if (!TakeSimSignals(args, script, io)) return 2;
  if (!args.empty()) {
    io.err << kSlotsUsage;
    return 2;
  }
  if (script.empty()) script.push_back(DemoSignal(0x04, 0x08));
  ed::RemoteEditor& editor = session.Editor();
  editor.SetMode(ed::EditorMode::kLearning);
  editor.SelectSlot(slot);
  editor.FillKeyGrid();
  if (row > static_cast<int>(editor.KeyRows().size()))
    return Fail(io, "the key grid has " + std::to_string(editor.KeyRows().size()) + " rows");
  editor.SelectRow(row);
  DeviceLink& device = session.Link(std::move(script));
  if (!device.link.Connected()) return Fail(io, session.NotConnected(io));
  io.out << "learning: point a remote at the device and press a key" << std::endl;
  const auto signal = device.link.WaitForLearnedSignal(std::chrono::seconds(timeout));
  if (!signal) return Fail(io, "no signal learned within " + std::to_string(timeout) + " s");
  const ed::ActionResult result = editor.OnLearnedSignal(
      signal->durationsTenthsUs, signal->carrierHz, yes ? ed::Answer(true) : std::nullopt);
  if (!session.Print(result, io)) return 1;
  const auto& keys = editor.Remote().slotKeys[static_cast<std::size_t>(slot)];
  if (!result.done || static_cast<std::size_t>(row) > keys.size() ||
      static_cast<std::size_t>(row) > editor.KeyRows().size()) {
    return Fail(io, "the signal was not stored");
  }
  const ed::KeyRow& shown = editor.KeyRows()[static_cast<std::size_t>(row - 1)];
  const device::TSrcKeyInfoItem& key = keys[static_cast<std::size_t>(row - 1)];
  io.out << "key " << row << " (" << shown.keyName
         << "): " << (shown.state.empty() ? "-" : shown.state) << " " << shown.result;
  if (key.IsCoded()) {
    io.out << ", " << key.protocolName.View() << " " << key.displayName.View();
    for (std::size_t p = 0; p < key.paramCount; ++p) io.out << " " << key.params[p];
  }
  io.out << "\n";
  return 0;
}

int KeyEdit(const std::string& verb, Args& args, EditorSession& session, Io& io) {
  const bool yes = HasFlag(args, "--yes");
  const ed::Answer answer = yes ? ed::Answer(true) : std::nullopt;
  int slot = 0;
  int row = 0;
  std::string fromSlotText;
  std::string fromRowText;
  int fromSlot = 0;
  int fromRow = 0;
  if (verb == "copy-key") {
    if (!TakeOption(args, "--from-slot", fromSlotText) ||
        (fromSlot = ParseSlot(fromSlotText)) < 0 || !TakeOption(args, "--from-key", fromRowText) ||
        !ParseInt(fromRowText, fromRow) || fromRow < 1) {
      io.err << "rctools-cli: copy-key wants --from-slot <slot> and --from-key <row>\n";
      return 2;
    }
  }
  if (!TakeSlot(args, slot, io) || !TakeRow(args, row, io)) return 2;
  ed::RemoteEditor& editor = session.Editor();
  editor.SetMode(ed::EditorMode::kLearning);
  if (verb == "copy-key") {
    editor.SelectSlot(fromSlot);
    editor.FillKeyGrid();
    editor.SelectRow(fromRow);
    if (!editor.CopyKey()) return Fail(io, "key " + fromRowText + " holds no code to copy");
  }
  editor.SelectSlot(slot);
  editor.FillKeyGrid();
  editor.SelectRow(row);
  bool done = false;
  if (verb == "copy-key" || verb == "code" || verb == "delete") {
    ed::ActionResult result;
    if (verb == "copy-key") {
      if (!args.empty()) {
        io.err << kSlotsUsage;
        return 2;
      }
      result = editor.PasteKey(answer);
    } else if (verb == "delete") {
      if (!args.empty()) {
        io.err << kSlotsUsage;
        return 2;
      }
      result = editor.DeleteKey(answer);
    } else {
      if (args.empty()) {
        io.err << kSlotsUsage;
        return 2;
      }
      std::vector<std::int64_t> values;
      for (std::size_t i = 1; i < args.size(); ++i) {
        int v = 0;
        if (!ParseInt(args[i], v)) return Fail(io, "\"" + args[i] + "\" is not a value");
        values.push_back(v);
      }
      result = editor.SetKeyCode(args[0], values, answer);
    }
    if (!session.Print(result, io)) return 1;
    done = result.done;
  } else if (verb == "name") {
    if (args.size() != 1) {
      io.err << kSlotsUsage;
      return 2;
    }
    done = editor.SetCustomKeyName(row, args[0]);
  } else if (!args.empty()) {
    io.err << kSlotsUsage;
    return 2;
  } else if (verb == "move-up") {
    done = editor.MoveUp();
  } else if (verb == "move-down") {
    done = editor.MoveDown();
  }
  if (!done) return Fail(io, verb + " is not possible on row " + std::to_string(row));
  session.ShowKeys(slot, io);
  return 0;
}

int SaveIr(Args& args, EditorSession& session, Io& io) {
  int slot = 0;
  if (!TakeSlot(args, slot, io)) return 2;
  session.Editor().SelectSlot(slot);
  const auto info = TakeRemoteInfo(args, session, slot, io);
  if (!info) return 2;
  if (args.size() != 1) {
    io.err << kSlotsUsage;
    return 2;
  }
  const ed::ActionResult result = session.Editor().SaveToIrFile(args[0], info);
  if (!session.Print(result, io) || !result.done) return 1;
  io.out << "saved " << ed::kDeviceNames[static_cast<std::size_t>(slot)] << " to " << args[0]
         << "\n";
  return 0;
}

int OpenIr(Args& args, EditorSession& session, Io& io) {
  int slot = 0;
  if (!TakeSlot(args, slot, io)) return 2;
  const bool yes = HasFlag(args, "--yes");
  std::string format = "own";
  TakeOption(args, "--format", format);
  userdata::IrFileFilter filter = userdata::IrFileFilter::kOwnFormat;
  if (format == "pronto") {
    filter = userdata::IrFileFilter::kPronto;
  } else if (format == "uei") {
    filter = userdata::IrFileFilter::kUei;
  } else if (format != "own") {
    io.err << "rctools-cli: --format wants own, pronto or uei\n";
    return 2;
  }
  if (args.size() != 1) {
    io.err << kSlotsUsage;
    return 2;
  }
  session.Editor().SelectSlot(slot);
  const ed::ActionResult result =
      session.Editor().OpenFromIrFile(args[0], filter, yes ? ed::Answer(true) : std::nullopt);
  if (!session.Print(result, io) || !result.done) return 1;
  session.Show(io);
  return 0;
}

int MyDbAdd(Args& args, EditorSession& session, Io& io) {
  int slot = 0;
  if (!TakeSlot(args, slot, io)) return 2;
  const bool yes = HasFlag(args, "--yes");
  session.Editor().SelectSlot(slot);
  const auto info = TakeRemoteInfo(args, session, slot, io);
  if (!info) return 2;
  if (!args.empty()) {
    io.err << kSlotsUsage;
    return 2;
  }
  const ed::ActionResult result =
      session.Editor().AddToMyDatabase(info, yes ? ed::Answer(true) : std::nullopt);
  if (!session.Print(result, io) || !result.done) return 1;
  return 0;
}

int ProgramRemote(EditorSession& session, Io& io) {
  ed::ProgramRun run(session.Editor());
  if (!run.Writes()) {
    ed::ActionResult refused;
    refused.notices = run.Decision().notices;
    session.Print(refused, io);
    return 1;
  }
  DeviceLink& device = session.Link();
  if (!device.link.Connected()) return Fail(io, session.NotConnected(io));
  TerminalProgress progress(io);
  // The progress is drawn from the transfer's thread while this one waits.
  ed::RunningTransfer write = run.Start(
      device.link, std::shared_ptr<device::TransferObserver>(std::shared_ptr<void>(), &progress));
  // The simulated remote refuses a write it cannot keep (its memory file
  // cannot be saved): stop at once and say why, rather than retrying until
  // the time limit.
  const auto deadline = std::chrono::steady_clock::now() + kTransferTimeout;
  while (!write.WaitFor(20ms)) {
    if ((device.simulated && device.simulated->SaveError()) ||
        std::chrono::steady_clock::now() >= deadline) {
      write.RequestStop();
      break;
    }
  }
  const device::TransferOutcome written = write.Finish();
  progress.Finish();
  if (written.byteCount == 0) {
    if (device.simulated) {
      if (const std::error_code error = device.simulated->SaveError()) {
        return Fail(io, "the simulated remote refused the write: its memory file " +
                            std::string(device::kSimulatedMemoryFileName) +
                            " cannot be saved: " + error.message());
      }
    }
    return Fail(io, written.stopped ? "the write timed out" : "the write failed");
  }
  const ed::ActionResult kept = run.Confirmed();
  session.Print(kept, io);
  io.out << "programmed " << run.Decision().imageSize << " bytes (" << written.byteCount / 4
         << " packets confirmed)\n";
  if (!kept.done) {
    return Fail(io,
                "the remote is programmed, but its codes were not saved on this computer "
                "(learned codes or history, see above)");
  }
  return 0;
}

// The verbs that only look: no guard, nothing saved, never the remote.
bool LooksOnly(const std::string& verb) {
  return verb == "show";
}

int RestoreHistory(Args& args, EditorSession& session, Io& io) {
  const bool yes = HasFlag(args, "--yes");
  int entry = -1;
  if (args.size() != 1 || !ParseInt(args[0], entry) || entry < 0) {
    io.err << "usage: rctools-cli history restore <k> [--yes]\n";
    return 2;
  }
  const ed::ActionResult result =
      session.Editor().RestoreHistory(entry, false, yes ? ed::Answer(true) : std::nullopt);
  if (!session.Print(result, io)) return 1;
  if (!result.done) return Fail(io, "no readable history entry " + args[0]);
  session.Show(io);
  return 0;
}

int RunSession(const std::string& verb, Args& rest, Io& io) {
  EditorSession session;
  const bool looksOnly = LooksOnly(verb);
  if (const std::string why = session.Open(!looksOnly); !why.empty()) return Fail(io, why);
  if (!session.Warning().empty()) {
    io.err << "rctools-cli: warning: nothing can be saved on this computer: " << session.Warning()
           << "\n";
  }
  if (looksOnly && !session.HasKeptRemote()) {
    // Nothing kept yet: reading the remote would make this a writer.
    session.Show(io);
    io.out << "no remote is being edited yet: 'rctools-cli slots identify' reads the remote, "
              "'rctools-cli slots set' fills a slot\n";
    return 0;
  }
  int code = 0;
  if (verb == "identify") {
    if (!rest.empty()) {
      io.err << kSlotsUsage;
      return 2;
    }
    if (const std::string why = session.Identify(io); !why.empty()) return Fail(io, why);
    session.Show(io);
  } else {
    if (const std::string why = session.NeedSlots(io); !why.empty()) return Fail(io, why);
    if (verb == "show") {
      std::string keys;
      if (TakeOption(rest, "--keys", keys)) {
        const int slot = ParseSlot(keys);
        if (slot < 0) return Fail(io, "no slot '" + keys + "'");
        session.ShowKeys(slot, io);
      } else {
        session.Show(io);
      }
      if (looksOnly) return 0;
    } else if (verb == "set") {
      code = SetSlot(rest, session, io);
    } else if (verb == "learn") {
      code = Learn(rest, session, io);
    } else if (verb == "move-up" || verb == "move-down" || verb == "delete" || verb == "name" ||
               verb == "copy-key" || verb == "code") {
      code = KeyEdit(verb, rest, session, io);
    } else if (verb == "undo" || verb == "redo") {
      if (!rest.empty()) {
        io.err << kSlotsUsage;
        return 2;
      }
      ed::RemoteEditor& editor = session.Editor();
      if (!(verb == "undo" ? editor.Undo() : editor.Redo())) {
        code = Fail(io, "nothing to " + verb);
      } else {
        io.out << verb << " done; " << editor.History().UndoSteps() << " step(s) to undo, "
               << editor.History().RedoSteps() << " to redo\n";
        session.Show(io);
      }
    } else if (verb == "save-ir") {
      code = SaveIr(rest, session, io);
    } else if (verb == "open-ir") {
      code = OpenIr(rest, session, io);
    } else if (verb == "mydb-add") {
      code = MyDbAdd(rest, session, io);
    } else if (verb == "restore") {
      code = RestoreHistory(rest, session, io);
    } else if (verb == "program") {
      if (!rest.empty()) {
        io.err << kSlotsUsage;
        return 2;
      }
      code = ProgramRemote(session, io);
    } else {
      io.err << kSlotsUsage;
      return 2;
    }
  }
  if (const std::string why = session.Save(); !why.empty()) return Fail(io, why);
  return code;
}

}  // namespace

int RunSlots(const Args& args, Io& io) {
  if (args.empty()) {
    io.err << kSlotsUsage;
    return 2;
  }
  Args rest(args.begin() + 1, args.end());
  return RunSession(args[0], rest, io);
}

int RunHistoryRestore(const Args& args, Io& io) {
  Args rest = args;
  return RunSession("restore", rest, io);
}

std::optional<std::string> SlotUploadText(int slot, Io& io) {
  EditorSession session;
  if (const std::string why = session.Open(!session.HasKeptRemote()); !why.empty()) {
    Fail(io, why);
    return std::nullopt;
  }
  if (const std::string why = session.NeedSlots(io); !why.empty()) {
    Fail(io, why);
    return std::nullopt;
  }
  ed::RemoteEditor& editor = session.Editor();
  editor.SelectSlot(slot);
  const ed::ActionResult checked = editor.CheckUpload();
  if (!session.Print(checked, io) || !checked.done) return std::nullopt;
  return editor.UploadText();
}

int ParseSlotName(std::string_view text) {
  return ParseSlot(text);
}

int RunProgram(const Args& args, Io& io) {
  Args rest = args;
  return RunSession("program", rest, io);
}

}  // namespace rct::cli
