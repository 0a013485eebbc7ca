/*
 * Turns IR files into entries of the own database in two passes. Scan gathers and sorts the paths,
 * then passes each to ReadOne, which decodes the file into slot 0 of a scratch remote and records
 * a candidate or a skip. Commit loads the database afresh, checks the chosen candidates again,
 * builds the longer entry list in memory and writes it at the end. Both passes find duplicates
 * with a set of signature strings that starts from the stored entries and grows with each one
 * accepted.
 */
#include "editor/importer.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "app/ini_file.h"
#include "app/text_codec.h"
#include "device/key_layout.h"
#include "userdata/ir_formats.h"
#include "userdata/ir_slot.h"
#include "userdata/ir_text.h"
#include "waveform/identification.h"

namespace rct::editor {
namespace {

namespace ud = rct::userdata;

// IR files are a few kilobytes; anything far larger is not one.
constexpr std::uint64_t kMaxIrFileBytes = 4ULL << 20;

// The extension is given with its dot, because path::extension() returns ".ir" for "tv.ir".
bool HasExtension(const std::filesystem::path& file, std::string_view extension) {
  return app::EqualsNoCase(file.extension().string(), extension);
}

// Underscores are replaced before trimming, so a blank made from one at the edge of the name is
// trimmed like any other.
std::string FolderName(const std::filesystem::path& folder) {
  std::string name = folder.filename().string();
  std::replace(name.begin(), name.end(), '_', ' ');
  return std::string(ud::TrimBlanks(name));
}

// The file name without its extension, and without a leading brand followed
// by an underscore, blank or minus sign (underscores in the name count as
// blanks when the brand is compared, as they do in folder names).
std::string ModelFromFileName(const std::filesystem::path& file, std::string_view brand) {
  std::string stem = file.stem().string();
  std::string spaced = stem;
  // One byte replaces one byte, so positions in the spaced copy also hold in the stem. The stem
  // itself keeps its underscores, and they remain in the model name.
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  // With brand "Abc", "Abc_TV_1" has 8 bytes, more than 3 + 1, and its byte 3 is a separator, so
  // "TV_1" remains. "Abc_" has only 4 bytes and is left whole, which keeps the model from becoming
  // empty.
  if (!brand.empty() && stem.size() > brand.size() + 1 &&
      app::EqualsNoCase(std::string_view(spaced).substr(0, brand.size()), brand)) {
    const char separator = stem[brand.size()];
    if (separator == '_' || separator == ' ' || separator == '-') stem.erase(0, brand.size() + 1);
  }
  return std::string(ud::TrimBlanks(stem));
}

// `text` cut to at most `size` bytes without splitting a character of a
// double-byte code page (lead bytes 0x81..0xFE take the next byte with them).
std::string FitField(std::string text, std::size_t size, std::string_view codePage) {
  if (text.size() <= size) return text;
  const bool doubleByte =
      app::EqualsNoCase(codePage, "CP936") || app::EqualsNoCase(codePage, "CP950") ||
      app::EqualsNoCase(codePage, "CP949") || app::EqualsNoCase(codePage, "CP932");
  std::size_t end = 0;
  // The early return ensures the text is longer than the field, so text[end] is in range. With a
  // 32-byte field and a lead byte at position 31, 31 + 2 exceeds 32, so the loop stops and 31
  // bytes are kept.
  while (end < size) {
    const auto byte = static_cast<unsigned char>(text[end]);
    const std::size_t step = doubleByte && byte >= 0x81 && byte <= 0xFE ? 2 : 1;
    if (end + step > size) break;
    end += step;
  }
  text.resize(end);
  return text;
}

// What makes two entries the same remote: the protocol and parameter values
// on each coded key position. Key names and the remote's names do not count.
template <typename Key>
std::string Signature(std::span<const Key> keys) {
  // A key at position 2 with protocol "P" and parameters 4 and 8 adds "2:P,4,8;". The separators
  // keep parameters 1,23 apart from 12,3, and the position makes the same code on another key
  // count as different.
  std::string s;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const Key& k = keys[i];
    // Keys without a protocol add nothing, but they still advance the position of the keys after
    // them.
    if (k.protocolIndex < 0) continue;
    s += std::to_string(i);
    s += ':';
    s += ud::TrimBlanks(k.protocolName.View());
    // The stored count is capped at the array's capacity, so an oversized count cannot lead to a
    // read past the parameters.
    const std::size_t n = std::min<std::size_t>(k.paramCount, device::kMaxParams);
    for (std::size_t j = 0; j < n; ++j) {
      s += ',';
      s += std::to_string(k.params[j]);
    }
    s += ';';
  }
  return s;
}

// Reads one file into slot 0 of `remote`. Returns a reader result; `notes`
// gets the signals the reader left out.
int ReadIrFile(std::span<const std::uint8_t> bytes, const std::filesystem::path& file,
               device::TCurrCodeInfo& remote, waveform::SignalIdentifier& identifier,
               ud::RawIdentityCache& cache, std::vector<std::string>& notes) {
  // The format tag decides first, then recognition by name and content, then the signal-file test.
  // Untagged text that matches none of these is tried with the two text readers at the end.
  const std::string tag = ud::ReadFileFormat(bytes);
  if (app::EqualsNoCase(tag, ud::kOwnFormatTag)) {
    return ud::ReadIrText(bytes, remote, 0, identifier.Library());
  }
  if (app::EqualsNoCase(tag, ud::kProntoFormatTag)) {
    return ud::ReadProntoText(bytes, remote, 0, identifier);
  }
  // Signal files are excluded here because the branch below hands their bytes straight to the slot
  // reader, without a separate parsing step.
  if (const auto format = ud::DetectIrFormat(file, bytes);
      format && *format != ud::IrFormat::kIrSignals) {
    const ud::IrReadResult parsed = ud::ParseIrFormat(*format, bytes);
    // Parser issues are copied before the success test, so a file that fails to parse still has a
    // first note for ReadOne to show as the skip detail.
    for (const ud::IrIssue& issue : parsed.issues) {
      notes.push_back((issue.line > 0 ? "line " + std::to_string(issue.line) + ": " : "") +
                      issue.message);
    }
    if (!parsed.ok()) return ud::kIrTextNoKeys;
    // The cache outlives this call: Scan keeps one for all its files, so identities found for one
    // file are available to the next.
    const ud::IrSlotRead r = ud::ReadIrSignalSlot(parsed.file, remote, 0, identifier, &cache);
    for (const ud::IrSlotIssue& issue : r.issues) {
      notes.push_back((issue.line > 0 ? "line " + std::to_string(issue.line) + ": " : "") +
                      (issue.name.empty() ? "" : issue.name + ": ") + issue.message);
    }
    return r.result;
  }
  // Either sign is enough: the extension alone, or content that looks like a signal file under
  // another name.
  if (HasExtension(file, ".ir") || ud::LooksLikeIrSignalFile(bytes)) {
    const ud::IrSlotRead r = ud::ReadIrSignalSlot(bytes, remote, 0, identifier, &cache);
    for (const ud::IrSlotIssue& issue : r.issues) {
      notes.push_back("line " + std::to_string(issue.line) + ": " +
                      (issue.name.empty() ? "" : issue.name + ": ") + issue.message);
    }
    return r.result;
  }
  // Untagged text: the own format, else Pronto codes.
  const int own = ud::ReadIrText(bytes, remote, 0, identifier.Library());
  // Only a successful load ends here. After any other result the second reader decides, and its
  // result is the one reported.
  if (own == ud::kIrTextLoaded) return own;
  return ud::ReadProntoText(bytes, remote, 0, identifier);
}

// Results without a code of their own become kOther; ReadOne then puts the result number into the
// detail, so it is not lost.
ImportSkipCode ReaderProblem(int result) {
  switch (result) {
    case ud::kIrTextNoKeys:
      return ImportSkipCode::kNoUsableKey;
    case ud::kIrTextUnreadable:
      return ImportSkipCode::kUnreadable;
    case ud::kIrTextNotIrFile:
      return ImportSkipCode::kOtherKind;
    default:
      return ImportSkipCode::kOther;
  }
}

struct SkipText {
  std::string_view key;
  std::string_view english;
};

// In the order of ImportSkipCode.
constexpr std::array<SkipText, kImportSkipCodes> kSkipTexts = {{
    {"SkipOther", "not imported"},
    {"SkipFolderUnreadable", "the folder cannot be read"},
    {"SkipNoTemplate", "no protocol library or key layout template in the data folder"},
    {"SkipTooLarge", "too large for an IR file"},
    {"SkipUnreadable", "the file cannot be read"},
    {"SkipNoUsableKey", "no usable key (not an IR file, or a damaged one)"},
    {"SkipOtherKind", "an .ir file of another kind or version"},
    {"SkipTooManyKeys", "more keys than an entry can hold"},
    {"SkipNotIdentified", "no signal was identified (%1 raw signals no protocol decodes)"},
    {"SkipNoKeyFits", "no key of the file fits the key layout"},
    {"SkipDuplicate", "duplicate: the same codes as an entry or an earlier file"},
    {"SkipNoBrand", "no brand given"},
    {"SkipNoModel", "no model given"},
    {"SkipNoKeys", "no keys to store"},
}};

}  // namespace

// One identifier (its parsed protocol texts are kept from file to file), the
// raw signals already identified, the signatures of the entries and of the
// files read so far.
// `remote` is the layout that each file is read into (readers change slot 0
// and the header only, which are set back before each file).
struct IrImporter::ScanState {
  ScanState(protocol::TMyClientGsList& library, const device::TCurrCodeInfo& layout)
      : identifier(library), remote(layout) {}
  waveform::SignalIdentifier identifier;
  // A copy of the layout, so reading files never alters the importer's own layout_, from which the
  // header is restored.
  device::TCurrCodeInfo remote;
  ud::RawIdentityCache identities;
  std::unordered_set<std::string> signatures;
};

// The enumerator's value is the row number, so a new code needs its row at the same position and a
// higher kImportSkipCodes. A forgotten row at the end would yield empty texts.
std::string_view ImportSkipText(ImportSkipCode code) {
  return kSkipTexts[static_cast<std::size_t>(code)].english;
}

std::string_view ImportSkipKey(ImportSkipCode code) {
  return kSkipTexts[static_cast<std::size_t>(code)].key;
}

// A detail of "3" turns "(%1 raw signals ...)" into "(3 raw signals ...)". A text without the mark
// gets ": " and the detail, or stays as it is when the detail is empty. Only the first mark is
// replaced.
std::string ImportSkip::Join(std::string_view text, std::string_view detail) {
  std::string out(text);
  if (const std::size_t at = out.find("%1"); at != std::string::npos) {
    out.replace(at, 2, detail);
  } else if (!detail.empty()) {
    out += ": ";
    out += detail;
  }
  return out;
}

// Members are initialized in the order they are declared, so the reason is built from the detail
// before the detail is moved away. Declaring detail ahead of reason would break this.
ImportSkip::ImportSkip(std::filesystem::path f, ImportSkipCode c, std::string d)
    : file(std::move(f)), reason(Join(ImportSkipText(c), d)), code(c), detail(std::move(d)) {}

std::string ImportCommit::Message(const std::filesystem::path& database) const {
  switch (status) {
    case ImportCommitStatus::kSaved:
      return {};
    case ImportCommitStatus::kCancelled:
      return "import cancelled; " + database.string() + " is unchanged";
    case ImportCommitStatus::kDamagedDatabase:
      return database.string() + ": damaged (" + problem + "); nothing imported";
    case ImportCommitStatus::kIdsExhausted:
      return database.string() + ": the database has used up its entry IDs; nothing imported";
    case ImportCommitStatus::kWriteFailed:
      return write.Message(database) + "; nothing imported";
  }
  return {};
}

IrImporter::IrImporter(const context::AppContext& context)
    : database_(context.Paths().Resolve(ud::kMyDatabaseFile)),
      codePage_(context.Settings().CodePage()) {
  // Trees cannot be shared with the program's (the decoder writes into
  // them), so the importer reads its own copy of the library file.
  if (protocol::LoadProtocolLibrary(context.Paths().Resolve("data\\sys02.lib"), library_) !=
      protocol::kLibraryLoaded) {
    return;  // TemplateLoaded() stays false: nothing can be identified
  }
  // Reached only with the protocol library loaded, so the flag being true means that both parts
  // are present.
  templateLoaded_ = device::LoadKeyLayout(layout_, context.Paths().Resolve("data")) ==
                    device::KeyLayoutLoad::kLoaded;
}

// Whether the importer is ready is taken from the layout's own templateLoaded mark; nothing is
// loaded from disk here.
IrImporter::IrImporter(protocol::TMyClientGsList library, const device::TCurrCodeInfo& layout,
                       std::filesystem::path database, std::string codePage)
    : library_(std::move(library)),
      layout_(layout),
      templateLoaded_(layout.header.templateLoaded != 0),
      database_(std::move(database)),
      codePage_(std::move(codePage)) {}

ImportScan IrImporter::Scan(const std::filesystem::path& fileOrFolder,
                            const ImportDefaults& defaults, const ImportProgressFn& progress,
                            std::stop_token stop) {
  ImportScan scan;
  // The entries are needed before any file is read, since the signatures of the stored remotes
  // decide which files are duplicates. A database that does not load therefore ends the scan at
  // once.
  ud::TMyDatabase db = ud::LoadMyDatabase(database_);
  if (db.result != ud::kMyDbLoaded) {
    scan.status = ImportScanStatus::kDamagedDatabase;
    scan.problem = db.problem;
    return scan;
  }
  ScanState state(library_, layout_);
  for (const ud::TFileMyData& e : db.entries) {
    state.signatures.insert(Signature(std::span<const ud::TMyKeyEntry>(e.keys)));
  }

  std::error_code error;
  // The error_code form reports a failed lookup through `error` instead of throwing.
  const auto status = std::filesystem::status(fileOrFolder, error);
  if (error || !std::filesystem::exists(status)) {
    scan.status = ImportScanStatus::kNotFound;
    scan.problem = fileOrFolder.string() + ": no such file or folder";
    return scan;
  }

  // The files to read, in path order; the folder names start at `top`.
  std::filesystem::path top;
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(status)) {
    top = std::filesystem::absolute(fileOrFolder, error).lexically_normal();
    // A path that ends in a separator, such as "ir/", has an empty file name. Its parent path is
    // the same folder without the separator, so FolderName gets "ir" and not an empty text.
    if (!top.has_filename()) top = top.parent_path();
    // Folder by folder, so that a folder that cannot be read is listed
    // with its reason instead of passed over.
    std::vector<std::filesystem::path> folders{top};
    // A list of pending folders replaces recursion. The order in which they are visited does not
    // matter, because the files are sorted afterwards.
    while (!folders.empty()) {
      const std::filesystem::path folder = std::move(folders.back());
      folders.pop_back();
      std::error_code listError;
      std::filesystem::directory_iterator it(folder, listError);
      // increment() with an error code is used because ++ would throw. A failure in the middle of
      // a folder ends its loop, but files already found there stay in the list and the folder is
      // reported below.
      for (const std::filesystem::directory_iterator end; !listError && it != end;
           it.increment(listError)) {
        if (stop.stop_requested()) {
          scan.status = ImportScanStatus::kCancelled;
          return scan;
        }
        std::error_code typeError;
        // The type is taken without following links, so a linked folder is not entered and a link
        // back to a parent cannot cause an endless walk. The regular-file test does follow links,
        // so a link to a file is still read.
        const auto type = it->symlink_status(typeError).type();
        if (type == std::filesystem::file_type::directory) {
          folders.push_back(it->path());
        } else if (!it->is_regular_file(typeError)) {
          continue;
        } else if (ud::IsImportFileName(it->path())) {
          files.push_back(it->path());
        } else {
          ++scan.otherFiles;
        }
      }
      if (listError) {
        scan.skipped.push_back({folder, ImportSkipCode::kFolderUnreadable, listError.message()});
      }
    }
    std::sort(files.begin(), files.end());
  } else {
    // A file named directly is not tested with IsImportFileName; its content is tried whatever it
    // is called.
    const std::filesystem::path file = std::filesystem::absolute(fileOrFolder, error);
    top = file.parent_path();
    files.push_back(file);
  }

  ImportProgress report;
  report.total = files.size();
  for (const std::filesystem::path& file : files) {
    if (stop.stop_requested()) {
      scan.status = ImportScanStatus::kCancelled;
      return scan;
    }
    // Folder names from `top` down to the file's folder, nearest last.
    std::vector<std::string> folders{FolderName(top)};
    // With top "/ir" and file "/ir/TV/Abc/x.ir" the relative path is "TV/Abc", and the list
    // becomes "ir", "TV", "Abc". A file directly in `top` gives ".", which is left out, so only
    // "ir" remains.
    const std::filesystem::path relative = file.parent_path().lexically_relative(top);
    for (const auto& part : relative) {
      if (part != "." && !part.empty()) folders.push_back(FolderName(part));
    }
    ReadOne(file, folders, defaults, scan, state);
    // Skipped files count as done too, so the last report of a full scan has done equal to total.
    ++report.done;
    report.file = file;
    if (progress) progress(report);
  }
  return scan;
}

// Adds exactly one item to the scan for each call, either a candidate or a skip with its reason.
void IrImporter::ReadOne(const std::filesystem::path& file, const std::vector<std::string>& folders,
                         const ImportDefaults& defaults, ImportScan& scan, ScanState& state) {
  if (!templateLoaded_) {
    scan.skipped.push_back({file, ImportSkipCode::kNoTemplate});
    return;
  }
  std::error_code error;
  const auto bytes = ud::ReadUserFile(file, kMaxIrFileBytes, error);
  if (!bytes) {
    if (error == std::errc::file_too_large) {
      scan.skipped.push_back({file, ImportSkipCode::kTooLarge});
    } else {
      scan.skipped.push_back({file, ImportSkipCode::kUnreadable, error.message()});
    }
    return;
  }
  device::TCurrCodeInfo& remote = state.remote;
  // The scratch remote still holds the previous file's names and keys. Without this reset they
  // could show up in the candidate made from the present file.
  remote.header = layout_.header;
  device::RecreateSlotKeys(remote, 0);
  ImportCandidate candidate;
  candidate.file = file;
  const int result =
      ReadIrFile(*bytes, file, remote, state.identifier, state.identities, candidate.notes);
  if (result != ud::kIrTextLoaded) {
    // For the three known results the detail is the first note, if there is one; for others it is
    // the result number.
    scan.skipped.push_back(
        {file, ReaderProblem(result),
         result == ud::kIrTextNoKeys || result == ud::kIrTextNotIrFile ||
                 result == ud::kIrTextUnreadable
             ? (candidate.notes.empty() ? std::string() : candidate.notes.front())
             : "File error code:" + std::to_string(result)});
    return;
  }
  const device::TSrcKeyInfoItems& keys = remote.slotKeys[0];
  if (keys.size() > ud::kMyDbMaxKeys) {
    scan.skipped.push_back({file, ImportSkipCode::kTooManyKeys});
    return;
  }
  candidate.keys.reserve(keys.size());
  for (const device::TSrcKeyInfoItem& k : keys) {
    if (k.IsCoded()) {
      ++candidate.codedKeys;
    } else if (k.IsLearned()) {
      ++candidate.unidentifiedKeys;
    }
    // Keys without a code are stored as well, so that an index in the candidate remains the key's
    // position in the slot, which Signature compares.
    candidate.keys.push_back(ud::MyKeyEntryOf(k));
  }
  // Raw signals that no protocol decoded and files where no key found a place get different
  // reasons, though neither leaves anything to store.
  if (candidate.codedKeys == 0) {
    if (candidate.unidentifiedKeys > 0) {
      scan.skipped.push_back(
          {file, ImportSkipCode::kNotIdentified, std::to_string(candidate.unidentifiedKeys)});
    } else {
      scan.skipped.push_back({file, ImportSkipCode::kNoKeyFits});
    }
    return;
  }
  // insert() tests and records in one step: `second` is false when the signature was already
  // there. It comes after the other rejections, so a file skipped for another reason cannot make a
  // later one a duplicate.
  if (!state.signatures.insert(Signature(std::span<const ud::TMyKeyEntry>(candidate.keys)))
           .second) {
    scan.skipped.push_back({file, ImportSkipCode::kDuplicate});
    return;
  }

  const device::TSlotInfo& info = remote.header.slots[0];
  const app::text::AnsiCodec codec(codePage_);
  const std::string fileType = codec.FromAnsi(ud::TrimBlanks(info.deviceType.View()));
  const std::string fileBrand = codec.FromAnsi(ud::TrimBlanks(info.brand.View()));
  const std::string fileModel = codec.FromAnsi(ud::TrimBlanks(info.model.View()));
  // Folders "ir", "TV", "Abc" give the brand "Abc" and the device type "TV". With a single folder
  // the type stays empty.
  const std::string folderBrand = folders.empty() ? std::string() : folders.back();
  const std::string folderType = folders.size() >= 2 ? folders[folders.size() - 2] : std::string();
  candidate.deviceType = !defaults.deviceType.empty() ? defaults.deviceType
                         : !fileType.empty()          ? fileType
                                                      : folderType;
  candidate.brand = !defaults.brand.empty() ? defaults.brand
                    : !fileBrand.empty()    ? fileBrand
                                            : folderBrand;
  // The brand must be settled first, because it is what gets stripped from the front of the file
  // name.
  candidate.model = !fileModel.empty() ? fileModel : ModelFromFileName(file, candidate.brand);
  scan.candidates.push_back(std::move(candidate));
}

// Everything is prepared in local lists and the file is written only near the end, so each return
// before that leaves the database as it was.
ImportCommit IrImporter::Commit(std::span<const ImportCandidate> candidates, std::stop_token stop,
                                const ud::WriteOptions& options) {
  ImportCommit out;
  // Read again: the database may have changed since the scan.
  ud::TMyDatabase db = ud::LoadMyDatabase(database_);
  if (db.result != ud::kMyDbLoaded) {
    out.status = ImportCommitStatus::kDamagedDatabase;
    out.problem = db.problem;
    return out;
  }
  std::unordered_set<std::string> signatures;
  for (const ud::TFileMyData& e : db.entries) {
    signatures.insert(Signature(std::span<const ud::TMyKeyEntry>(e.keys)));
  }

  const app::text::AnsiCodec codec(codePage_);
  // Taken once, so all entries of one import carry the same time.
  const double now = options.Now();
  std::vector<ud::TFileMyData> entries = db.entries;
  std::vector<ImportCommit::Added> added;
  for (const ImportCandidate& c : candidates) {
    if (stop.stop_requested()) {
      out.status = ImportCommitStatus::kCancelled;
      return out;
    }
    if (!c.selected) continue;
    const std::string brand(ud::TrimBlanks(c.brand));
    const std::string model(ud::TrimBlanks(c.model));
    // The names are trimmed first, so one made of blanks counts as missing. When both are missing,
    // the brand is the one reported. An empty device type is accepted.
    if (brand.empty() || model.empty()) {
      out.skipped.push_back(
          {c.file, brand.empty() ? ImportSkipCode::kNoBrand : ImportSkipCode::kNoModel});
      continue;
    }
    if (c.keys.empty() || c.keys.size() > ud::kMyDbMaxKeys) {
      out.skipped.push_back({c.file, ImportSkipCode::kNoKeys});
      continue;
    }
    // Catches entries stored since the scan and a candidate passed twice. It follows the name
    // check, so a candidate without a brand does not block a later one with the same codes.
    if (!signatures.insert(Signature(std::span<const ud::TMyKeyEntry>(c.keys))).second) {
      out.skipped.push_back({c.file, ImportSkipCode::kDuplicate});
      continue;
    }
    ud::TFileMyData entry;
    // The ID is computed from the list that already holds the entries appended in this loop, so
    // each new entry is taken into account for the next ID.
    const std::string id = ud::NextEntryId(entries);
    // One ID that is too long abandons the whole import, including candidates already accepted, as
    // none of them has been written yet.
    if (id.size() > ud::kMyDbIdChars) {
      out.status = ImportCommitStatus::kIdsExhausted;
      return out;
    }
    entry.id = id;
    const std::string& page = codec.CodePage();
    // Converted before cutting, because the limits count bytes in the code page and a character
    // may take a different number of bytes in UTF-8.
    entry.deviceType = FitField(codec.ToAnsi(ud::TrimBlanks(c.deviceType)), 16, page);
    entry.brand = FitField(codec.ToAnsi(brand), 32, page);
    entry.model = FitField(codec.ToAnsi(model), 32, page);
    entry.originFlag = 1;  // the codes are the user's own, not the catalogue's
    entry.savedAt = now;
    entry.keys = c.keys;
    entries.push_back(std::move(entry));
    added.push_back({c.file, id});
  }
  if (added.empty()) return out;  // nothing to write
  // The last point at which a stop request is honoured; once the write begins, the token is no
  // longer looked at.
  if (stop.stop_requested()) {
    out.status = ImportCommitStatus::kCancelled;
    out.skipped.clear();
    return out;
  }
  const ud::MyDbResult written = ud::WriteMyDatabase(database_, db, std::move(entries), options);
  if (!written.ok()) {
    out.status = ImportCommitStatus::kWriteFailed;
    out.write = written.write;
    // This status is turned into an error code so that the write result, from which Message builds
    // its text, carries a cause.
    if (written.status == ud::MyDbStatus::kTooManyKeys)
      out.write.error = std::make_error_code(std::errc::value_too_large);
    return out;
  }
  // Handed over only after a successful write, so the caller never sees IDs of entries that were
  // not stored.
  out.added = std::move(added);
  return out;
}

}  // namespace rct::editor
