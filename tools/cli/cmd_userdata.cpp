// rctools-cli: the user's own files.
//
//   mydb list                       the entries of data/MyDatabase.dat
//   mydb show <id>                  one entry, key by key
//   mydb delete <id>                removes an entry (refused for a damaged file)
//   mydb import <file-or-folder>    IR files into new entries (cmd_import.cpp)
//   history list                    the history menu
//   history show <k>                history entry k, slot by slot and key by key
//   history restore <k> [--yes]     the slots of the remote being edited from entry k
//   irfile show <file>              the slot an IR file yields, key by key
//   irfile convert <in> <out>       an IR file through a slot into another
//
// IR files in: the own format, Pronto and .ir signal files, lircd.conf, CSV
// code lists, kernel keymaps and Girr files, recognised by their tag, name or
// first lines, else by --format. Out: by the name of <out> (".ir", ".csv",
// ".girr" or ".xml", ".conf" or "lircd.conf") or --to, else the own format.
// The protocol library is data/sys02.lib unless --library names another
// library file or a folder of protocol definitions.

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "app/app_paths.h"
#include "cli.h"
#include "device/current_remote.h"
#include "device/key_layout.h"
#include "userdata/history.h"
#include "userdata/ir_formats.h"
#include "userdata/ir_slot.h"
#include "userdata/ir_text.h"
#include "userdata/my_database.h"
#include "waveform/identification.h"
#include "waveform/library_source.h"
#include "writer_guard.h"

namespace rct::cli {
namespace {

namespace ud = rct::userdata;

constexpr char kMyDbUsage[] =
    "usage: rctools-cli mydb list\n"
    "       rctools-cli mydb show <id>\n"
    "       rctools-cli mydb delete <id>\n"
    "       rctools-cli mydb import <file-or-folder> [--type T] [--brand B] [--yes]\n";
constexpr char kHistoryUsage[] =
    "usage: rctools-cli history list\n"
    "       rctools-cli history show <k>\n"
    "       rctools-cli history restore <k> [--yes]\n";
constexpr char kIrFileUsage[] =
    "usage: rctools-cli irfile show <file> [--format urc|pronto|ir|lircd|csv|keymap|girr] "
    "[--library path]\n"
    "       rctools-cli irfile convert <in> <out> [--format ...] [--to urc|ir|lircd|csv|girr] "
    "[--library path]\n";

// Formats v as upper-case hex digits without a prefix: 255 gives "FF". Negative values print as
// their 64-bit two's complement, so -1 becomes sixteen F digits.
std::string Hex(std::int64_t v) {
  std::ostringstream s;
  s << std::uppercase << std::hex << v;
  return s.str();
}

// Prints one key as one line: its index in the slot, key number and name, then the coded part, the
// learned part or both. std::setw holds for the next output only, but std::left stays set on the
// stream, so each left-aligned field is followed by std::right to keep the numbers right-aligned.
void PrintKey(std::ostream& out, std::size_t index, const device::TSrcKeyInfoItem& key) {
  out << "  " << std::setw(2) << index << "  " << std::setw(3) << static_cast<int>(key.keyNumber)
      << "  " << std::left << std::setw(13) << key.keyName.Str() << std::right;
  if (key.IsCoded()) {
    out << key.protocolName.Str() << " " << std::left << std::setw(20) << key.displayName.Str()
        << std::right;
    // paramCount comes from the key data, so the loop is capped at kMaxParams; a larger count
    // prints just the first kMaxParams values.
    for (std::size_t j = 0; j < std::min<std::size_t>(key.paramCount, device::kMaxParams); ++j) {
      out << " " << Hex(key.params[j]);
    }
  }
  // Not an else branch: a key can hold a protocol code and a learned signal at once, and " + "
  // then joins the two. The three numbers are the lengths of the timing lists, so lists of 4, 68
  // and 0 entries print as "4/68/0".
  if (key.IsLearned()) {
    out << (key.IsCoded() ? "  + " : "") << "learned " << key.carrierHz << " Hz, timings "
        << key.timingListsUs[0].size() << "/" << key.timingListsUs[1].size() << "/"
        << key.timingListsUs[2].size();
  }
  out << "\n";
}

// The coded or learned keys of one slot.
void PrintSlot(std::ostream& out, const device::TCurrCodeInfo& remote, int slot) {
  // The caller must pass a slot that exists in both header.slots and slotKeys; neither index is
  // checked here.
  const device::TSlotInfo& info = remote.header.slots[static_cast<std::size_t>(slot)];
  out << "slot " << slot << " \"" << info.name.Str() << "\": label \"" << info.label.Str()
      << "\", device \"" << info.deviceType.Str() << "\", brand \"" << info.brand.Str()
      << "\", model \"" << info.model.Str() << "\", origin " << static_cast<int>(info.origin)
      << ", " << device::CountCodedKeysOfSlot(remote, slot) << " coded of "
      << remote.slotKeys[static_cast<std::size_t>(slot)].size() << " keys\n";
  const auto& keys = remote.slotKeys[static_cast<std::size_t>(slot)];
  // Keys with neither a code nor a learned signal are skipped, but i still counts them. The
  // printed index is therefore the key's position in the slot, and gaps in the numbers are normal.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].IsCoded() || keys[i].IsLearned()) PrintKey(out, i, keys[i]);
  }
}

// ---------------------------------------------------------------------------
// mydb

int RunMyDbList(const ud::TMyDatabase& db, Io& io) {
  io.out << std::left << std::setw(7) << "ID" << std::setw(17) << "device" << std::setw(22)
         << "brand" << std::setw(22) << "model"
         << "coded keys\n"
         << std::right;
  // std::setw pads but does not cut, so a brand longer than its 22 columns pushes the rest of that
  // row to the right.
  for (const ud::TFileMyData& e : db.entries) {
    // A negative protocolIndex marks a key without a code, the same test RunMyDbShow uses to skip
    // keys. An entry of 40 keys with 12 codes is listed as "12/40".
    const auto coded = std::count_if(e.keys.begin(), e.keys.end(),
                                     [](const auto& k) { return k.protocolIndex >= 0; });
    io.out << std::left << std::setw(7) << e.id.Str() << std::setw(17) << e.deviceType.Str()
           << std::setw(22) << e.brand.Str() << std::setw(22) << e.model.Str() << std::right
           << coded << "/" << e.keys.size() << "\n";
  }
  io.out << db.entries.size() << " entries\n";
  return 0;
}

int RunMyDbShow(const ud::TFileMyData& e, Io& io) {
  io.out << "ID " << e.id.Str() << ": device \"" << e.deviceType.Str() << "\", brand \""
         << e.brand.Str() << "\", model \"" << e.model.Str() << "\", " << e.keys.size() << " keys"
         << (e.originFlag ? ", own codes" : "") << "\n";
  // Keys without a code are left out, yet the index printed stays the position within the entry,
  // so it can be matched against the stored key list.
  for (std::size_t i = 0; i < e.keys.size(); ++i) {
    const ud::TMyKeyEntry& k = e.keys[i];
    if (k.protocolIndex < 0) continue;
    io.out << "  " << std::setw(2) << i << "  " << std::setw(3) << static_cast<int>(k.keyNumber)
           << "  " << std::left << std::setw(13) << k.keyName.Str() << k.protocolName.Str() << " "
           << std::setw(20) << k.displayName.Str() << std::right;
    // Capped like the loop in PrintKey, so the stored count cannot lead past kMaxParams.
    for (std::size_t j = 0; j < std::min<std::size_t>(k.paramCount, device::kMaxParams); ++j) {
      io.out << " " << Hex(k.params[j]);
    }
    io.out << "\n";
  }
  return 0;
}

}  // namespace

int RunMyDbImport(const Args& args, Io& io);  // cmd_import.cpp

// Returns 2 for a wrong command line, 1 when the database, the guard or the entry fails, and 0 on
// success. The arguments are checked before any file is touched.
int RunMyDb(const Args& argsIn, Io& io) {
  // Import has options of its own, so it branches off before the word count is checked. It
  // receives the whole argument list, still starting with "import".
  if (!argsIn.empty() && argsIn[0] == "import") return RunMyDbImport(argsIn, io);
  Args args = argsIn;
  // "list" must stand alone and the other two take exactly one ID: "list 5" has two words and
  // "show" has one, so both end in the usage text. args.empty() comes first because the later
  // tests read args[0].
  if (args.empty() || (args[0] == "list" ? args.size() != 1 : args.size() != 2) ||
      (args[0] != "list" && args[0] != "show" && args[0] != "delete")) {
    io.err << kMyDbUsage;
    return 2;
  }
  const app::AppPaths paths = app::AppPaths::FromEnvironment();
  const std::filesystem::path file = paths.Resolve(ud::kMyDatabaseFile);
  // Deleting rewrites the file: one writer at a time, guard before loading.
  const auto guard = args[0] == "delete" ? TakeWriterGuard(paths, io) : nullptr;
  if (args[0] == "delete" && !guard) return 1;
  ud::TMyDatabase db = ud::LoadMyDatabase(file);
  // Stands before the verbs part ways, so that list, show and delete alike work on a fully loaded
  // database only.
  if (db.result != ud::kMyDbLoaded) {
    io.err << file.string() << ": damaged (" << db.problem << "); nothing is shown or changed\n";
    return 1;
  }
  if (args[0] == "list") return RunMyDbList(db, io);
  // The argument is an entry's ID, not its position; the lookup turns it into the index that show
  // and delete work with, or a negative number when there is no such ID.
  const int index = ud::FindEntryById(db, args[1]);
  if (index < 0) {
    io.err << "no entry with ID " << args[1] << " in " << file.string() << "\n";
    return 1;
  }
  if (args[0] == "show") return RunMyDbShow(db.entries[static_cast<std::size_t>(index)], io);
  const ud::MyDbResult r = ud::DeleteEntry(file, db, index);
  if (!r.ok()) {
    io.err << r.Message(file) << "\n";
    return 1;
  }
  io.out << "deleted entry " << args[1] << "; " << db.entries.size() << " left\n";
  return 0;
}

// Exit codes follow RunMyDb: 2 for a wrong command line, 1 for a file or entry that cannot be
// read, 0 otherwise.
int RunHistory(const Args& args, Io& io) {
  // Restore parses its own options and gets the arguments without the leading word, unlike mydb
  // import, which keeps it.
  if (!args.empty() && args[0] == "restore")
    return RunHistoryRestore({args.begin() + 1, args.end()}, io);
  if (args.empty() ||
      (args[0] == "list" ? args.size() != 1 : args[0] != "show" || args.size() != 2)) {
    io.err << kHistoryUsage;
    return 2;
  }
  const app::AppPaths paths = app::AppPaths::FromEnvironment();
  const std::filesystem::path file = paths.Resolve(ud::kHistoryFile);
  if (args[0] == "list") {
    const auto items = ud::HistoryMenuItems(file);
    // A file without any history still yields menu items, shown as disabled, so an empty list is
    // treated as a damaged file and not as "nothing there".
    if (items.empty()) {
      io.err << file.string() << ": damaged; the history menu is empty\n";
      return 1;
    }
    for (const auto& item : items)
      io.out << item.caption << (item.enabled ? "" : " (no history yet)") << "\n";
    return 0;
  }
  // Every way the number can be wrong ends as -1 and so in one usage message. std::stoi throws for
  // text without a number and for values beyond int, but stops quietly at trailing characters:
  // "3x" gives 3 with used == 1, and the length 2 exposes it. "-4" parses and is caught by the
  // test for k < 0.
  int k = -1;
  try {
    std::size_t used = 0;
    k = std::stoi(args[1], &used);
    if (used != args[1].size()) k = -1;
  } catch (const std::exception&) {
    k = -1;
  }
  if (k < 0) {
    io.err << kHistoryUsage;
    return 2;
  }
  // k has no upper limit here; whether such an entry exists and can be read is left to
  // LoadHistoryEntry.
  device::TCurrCodeInfo remote;
  if (!ud::LoadHistoryEntry(file, k, remote)) {
    io.err << file.string() << ": no readable entry " << k << "\n";
    return 1;
  }
  io.out << "history entry " << k << ": " << ud::HistoryTitle(remote) << "\n";
  for (int s = 0; s < remote.SlotsInUse(); ++s) PrintSlot(io.out, remote, s);
  return 0;
}

namespace {

// The protocol library and key layout an IR file is read with.
struct IrFileSetup {
  protocol::TMyClientGsList library;
  // Only slot 0 is used: Setup creates its keys, ReadInto fills them, and RunIrFile prints or
  // writes them.
  device::TCurrCodeInfo remote;
};

// Fills setup before any IR file is read. Returns false only when the protocol library fails to
// load; a missing key layout costs the key names but not the run.
bool Setup(const std::string& libraryPath, IrFileSetup& setup, Io& io) {
  const app::AppPaths paths = app::AppPaths::FromEnvironment();
  std::string error;
  // Both loaders report through a message that is empty on success, so one check below serves all
  // three cases. A path that does not exist is not a directory and goes to LoadLibraryFile.
  if (!libraryPath.empty()) {
    error = std::filesystem::is_directory(libraryPath)
                ? waveform::LoadLibraryFromDefinitionFolder(libraryPath, setup.library).message
                : waveform::LoadLibraryFile(libraryPath, setup.library).message;
  } else {
    error = waveform::LoadLibraryFile(paths.Resolve("data\\sys02.lib"), setup.library).message;
  }
  if (!error.empty()) {
    io.err << "protocol library: " << error << "\n";
    return false;
  }
  if (device::LoadKeyLayout(setup.remote, paths.Resolve("data")) !=
      device::KeyLayoutLoad::kLoaded) {
    // Keys are then known by index only.
    io.err << "note: no key layout template in the data folder; keys have no names\n";
    device::TKeyTitle header;
    header.slotNames = {"Slot"};
    std::vector<device::TNetKeyInfoItem> entries(static_cast<std::size_t>(device::kKeysPerHalf));
    for (std::size_t i = 0; i < entries.size(); ++i)
      entries[i].keyNumber = static_cast<std::uint8_t>(i);
    device::ApplyKeyLayout(setup.remote, header, std::move(entries));
  }
  device::RecreateSlotKeys(setup.remote, 0);
  return true;
}

// Reads `file` into slot 0; prints what could not be used.
bool ReadInto(const std::filesystem::path& file, const std::string& format, IrFileSetup& setup,
              Io& io) {
  // The identifier is built on setup.library, so Setup must have loaded the library before this
  // call.
  waveform::SignalIdentifier identifier(setup.library);
  std::error_code readError;
  // The limit is 64 * 2^20 = 67,108,864 bytes, so a huge file given by mistake is not read into
  // memory.
  const auto bytes = ud::ReadUserFile(file, 64ULL << 20, readError);
  if (!bytes) {
    io.err << file.string() << ": " << readError.message() << "\n";
    return false;
  }
  int result = 0;
  const std::string tag = ud::ReadFileFormat(*bytes);
  // A file carrying one of these two tags, in upper or lower case, skips format detection and is
  // opened by the last branch below.
  const bool tagged =
      app::EqualsNoCase(tag, ud::kOwnFormatTag) || app::EqualsNoCase(tag, ud::kProntoFormatTag);
  // A named format wins; detection runs only when --format is absent and the file has no tag. The
  // names "urc", "pronto" and "ir" give no value here, because the later branches handle them.
  std::optional<ud::IrFormat> other = format == "lircd"    ? std::optional(ud::IrFormat::kLircd)
                                      : format == "csv"    ? std::optional(ud::IrFormat::kCodeList)
                                      : format == "keymap" ? std::optional(ud::IrFormat::kKeymap)
                                      : format == "girr"   ? std::optional(ud::IrFormat::kGirr)
                                      : format.empty() && !tagged ? ud::DetectIrFormat(file, *bytes)
                                                                  : std::nullopt;
  // A file detected as .ir signals is passed on to the next branch, which reads the bytes
  // directly.
  if (other && *other != ud::IrFormat::kIrSignals) {
    const ud::IrReadResult parsed = ud::ParseIrFormat(*other, *bytes);
    // Issues are printed before the result is checked, so a rejected file still shows which lines
    // caused trouble, and an accepted one shows what was skipped.
    for (const auto& issue : parsed.issues)
      io.err << file.string() << ":" << issue.line << ": " << issue.message << "\n";
    if (!parsed.ok()) {
      io.err << file.string() << ": not a " << ud::IrFormatName(*other) << " file\n";
      return false;
    }
    // ParseIrFormat brings each of these formats into one common structure, so filling the slot
    // and identifying signals goes through ReadIrSignalSlot just as for .ir files.
    const ud::IrSlotRead r = ud::ReadIrSignalSlot(parsed.file, setup.remote, 0, identifier);
    for (const auto& issue : r.issues) {
      io.err << file.string() << ":" << issue.line << ": "
             << (issue.name.empty() ? "" : issue.name + ": ") << issue.message << "\n";
    }
    // The tag outranks the option: a tagged file goes to the last branch even with --format ir. An
    // untagged file that looks like .ir signals is read here even when "urc" or "pronto" was
    // named.
    result = r.result;
  } else if (!tagged && (format == "ir" || ud::LooksLikeIrSignalFile(*bytes))) {
    const ud::IrSlotRead r = ud::ReadIrSignalSlot(*bytes, setup.remote, 0, identifier);
    for (const auto& issue : r.issues) {
      io.err << file.string() << ":" << issue.line << ": "
             << (issue.name.empty() ? "" : issue.name + ": ") << issue.message << "\n";
    }
    result = r.result;
  } else {
    const ud::IrFileFilter filter =
        format == "pronto" ? ud::IrFileFilter::kPronto : ud::IrFileFilter::kOwnFormat;
    // OpenIrFile takes the path and not the bytes read above; those served only to choose the
    // branch.
    result = ud::OpenIrFile(file, filter, setup.remote, 0, identifier);
  }
  // All three branches leave their outcome in result, so failures to fill the slot are reported in
  // one place.
  if (result != ud::kIrTextLoaded) {
    io.err << file.string() << ": " << ud::IrFileErrorText(result, file) << "\n";
    return false;
  }
  return true;
}

bool EndsWithIr(const std::string& path) {
  // The length test must come first: for a shorter path size() - 3 would wrap around and substr
  // would throw. Case is ignored, so "TV.IR" counts too.
  return path.size() >= 3 &&
         app::EqualsNoCase(std::string_view(path).substr(path.size() - 3), ".ir");
}

}  // namespace

// Takes the options, sets up library and layout, reads the file into slot 0, then prints that slot
// or writes it out. Nothing is written unless the input was read successfully.
int RunIrFile(const Args& argsIn, Io& io) {
  Args args = argsIn;
  std::string format;
  std::string to;
  std::string library;
  // The options are removed first, so the word counts below see only the verb and its paths. An
  // option given twice, or last without a value, leaves words behind and usually ends in the usage
  // text.
  TakeOption(args, "--format", format);
  TakeOption(args, "--to", to);
  TakeOption(args, "--library", library);
  const bool show = args.size() == 2 && args[0] == "show";
  const bool convert = args.size() == 3 && args[0] == "convert";
  // --to accepts fewer names than --format: Pronto files and kernel keymaps can be read but not
  // written.
  if ((!show && !convert) ||
      (!format.empty() && format != "urc" && format != "pronto" && format != "ir" &&
       format != "lircd" && format != "csv" && format != "keymap" && format != "girr") ||
      (!to.empty() && to != "urc" && to != "ir" && to != "lircd" && to != "csv" && to != "girr")) {
    io.err << kIrFileUsage;
    return 2;
  }
  IrFileSetup setup;
  if (!Setup(library, setup, io)) return 1;
  if (!ReadInto(args[1], format, setup, io)) return 1;
  if (show) {
    PrintSlot(io.out, setup.remote, 0);
    return 0;
  }
  const std::filesystem::path out = args[2];
  // --to decides alone when given; otherwise the output name does. "--to urc out.ir" therefore
  // writes the own format despite the name.
  const bool asIr = to.empty() ? EndsWithIr(args[2]) : to == "ir";
  // Detection gets no content, as the output is still to be written, so only the name can decide.
  // No value means .ir or the own format, told apart by asIr.
  const std::optional<ud::IrFormat> target = to == "lircd"  ? std::optional(ud::IrFormat::kLircd)
                                             : to == "csv"  ? std::optional(ud::IrFormat::kCodeList)
                                             : to == "girr" ? std::optional(ud::IrFormat::kGirr)
                                             : to.empty() && !asIr ? ud::DetectIrFormat(out, {})
                                                                   : std::nullopt;
  // A name that is detected as a keymap has no writer and falls through to the own format.
  if (target && *target != ud::IrFormat::kKeymap && *target != ud::IrFormat::kIrSignals) {
    // The file name without its extension is passed along with the slot: "tv.csv" gives "tv".
    const ud::IrFormatText made =
        ud::FormatSlotAs(*target, setup.remote, 0, setup.library, out.stem().string());
    // Keys that the target format cannot hold are reported but do not fail the command; only a
    // failed write returns 1.
    for (const auto& issue : made.issues)
      io.err << "left out: " << issue.name << ": " << issue.message << "\n";
    const ud::WriteOptions options;
    // The span only views made.text, which stays alive until after the write.
    const ud::WriteResult w{options.Write(
        out, std::span(reinterpret_cast<const std::uint8_t*>(made.text.data()), made.text.size()))};
    if (!w.ok()) {
      io.err << w.Message(out) << "\n";
      return 1;
    }
  } else if (asIr) {
    const ud::IrSlotSave saved = ud::SaveIrSignalSlot(out, setup.remote, 0, setup.library);
    for (const auto& issue : saved.issues)
      io.err << "left out: " << issue.name << ": " << issue.message << "\n";
    if (!saved.write.ok()) {
      io.err << saved.write.Message(out) << "\n";
      return 1;
    }
  } else {
    const ud::WriteResult w = ud::SaveIrText(out, ud::WriteIrText(setup.remote, 0, setup.library));
    if (!w.ok()) {
      io.err << w.Message(out) << "\n";
      return 1;
    }
  }
  io.out << "wrote " << out.string() << " ("
         << device::CountCodedOrLearnedKeysOfSlot(setup.remote, 0) << " keys)\n";
  return 0;
}

}  // namespace rct::cli
