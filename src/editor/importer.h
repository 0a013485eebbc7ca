#pragma once
// Importing remotes the user already has as IR files into the own database.
//
//   Scan     walks a file or a folder (recursively) and reads every ".ir"
//            signal file, own-format or Pronto text file, lircd.conf, CSV
//            code list, kernel keymap and Girr file with the IR file
//            readers (userdata/ir_formats.h); raw signals go through the
//            learning cascade. Folders that cannot be read are listed.
//            Each file that yields at least one coded key becomes a
//            candidate entry; everything else is listed with the reason.
//            Nothing is written.
//   Commit   appends the chosen candidates (their names possibly edited by
//            the caller) to the own database in one atomic rewrite.
//
// Names of a candidate, in this order of preference:
//   device type   ImportDefaults::deviceType, the file's "Device" line, the
//                 second-nearest folder
//   brand         ImportDefaults::brand, the file's "Brand" line, the
//                 nearest folder
//   model         the file's "Model" line, the file name without its
//                 extension (and without a leading "<brand>_" or "<brand> ")
// The folders counted are those from the scanned folder itself (for a single
// file: its folder) down to the file; underscores in them become blanks.
//
// A file whose codes equal those of an existing entry or of an earlier file
// (same protocol and parameters on the same keys; names do not count) is a
// duplicate and is skipped. Files are read in path order, so "earlier" is
// stable from run to run.
//
// Threads: Scan and Commit may run on a worker thread, one call at a time
// per importer. The importer works on its own copy of the protocol library
// and key layout, so the program's objects are not touched; the progress
// callback runs on the calling thread.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "context/app_context.h"
#include "device/current_remote.h"
#include "protocol/library.h"
#include "userdata/my_database.h"
#include "userdata/user_file.h"

namespace rct::editor {

// Names that replace what files and folders say when not empty (UTF-8).
struct ImportDefaults {
  std::string deviceType;
  std::string brand;
};

// One file that can become an own-database entry.
struct ImportCandidate {
  std::filesystem::path file;
  // UTF-8; the caller may edit them before Commit. Stored in the settings'
  // code page, cut to the field sizes (16, 32 and 32 bytes).
  std::string deviceType;
  std::string brand;
  std::string model;
  bool selected = true;  // Commit leaves out candidates that are not
  int codedKeys = 0;
  int unidentifiedKeys = 0;                 // raw signals no protocol decodes: not stored
  std::vector<std::string> notes;           // signals left out of the file, and why
  std::vector<userdata::TMyKeyEntry> keys;  // every key of a slot, as an entry stores them
};

// Why a file (or folder) was not imported. The window shows each code in
// the user's language (section frmImport of the language files, the key
// ImportSkipKey names); `detail` (the system's or a reader's words, or a
// count for %1) is added as it is.
enum class ImportSkipCode : std::uint8_t {
  kOther,
  kFolderUnreadable,
  kNoTemplate,
  kTooLarge,
  kUnreadable,
  kNoUsableKey,
  kOtherKind,
  kTooManyKeys,
  kNotIdentified,
  kNoKeyFits,
  kDuplicate,
  kNoBrand,
  kNoModel,
  kNoKeys,
};
inline constexpr int kImportSkipCodes = 14;

// The English text of a code ("%1" stands for the detail where it has one)
// and the key of its text in the language files.
std::string_view ImportSkipText(ImportSkipCode code);
std::string_view ImportSkipKey(ImportSkipCode code);

struct ImportSkip {
  std::filesystem::path file;
  std::string reason;  // English: the code's text with the detail
  ImportSkipCode code = ImportSkipCode::kOther;
  std::string detail;

  ImportSkip() = default;
  ImportSkip(std::filesystem::path f, ImportSkipCode c, std::string d = {});
  // `text` with the detail put in for "%1", or after a colon.
  static std::string Join(std::string_view text, std::string_view detail);
};

struct ImportProgress {
  std::size_t done = 0;  // files read so far
  std::size_t total = 0;
  std::filesystem::path file;  // the file just read
};
using ImportProgressFn = std::function<void(const ImportProgress&)>;

enum class ImportScanStatus {
  kScanned,
  kCancelled,        // candidates and skips hold what was read until then
  kNotFound,         // the file or folder does not exist
  kDamagedDatabase,  // the own database does not load: it is never written over
};

struct ImportScan {
  ImportScanStatus status = ImportScanStatus::kScanned;
  std::string problem;  // for kNotFound and kDamagedDatabase
  std::vector<ImportCandidate> candidates;
  std::vector<ImportSkip> skipped;
  std::size_t otherFiles = 0;  // files in the folder of no format the readers know by name
};

enum class ImportCommitStatus {
  kSaved,            // `added` lists the new entries (possibly none)
  kCancelled,        // asked to stop before writing: nothing written
  kDamagedDatabase,  // nothing written
  kIdsExhausted,     // the IDs would not fit the 5 characters of the field
  kWriteFailed,      // see `write`; the database file is unchanged
};

struct ImportCommit {
  struct Added {
    std::filesystem::path file;
    std::string id;
  };
  ImportCommitStatus status = ImportCommitStatus::kSaved;
  std::vector<Added> added;
  std::vector<ImportSkip> skipped;  // duplicates met at commit, entries without a brand or model
  userdata::WriteResult write;
  std::string problem;
  // A line for the user; empty on success.
  std::string Message(const std::filesystem::path& database) const;
};

class IrImporter {
 public:
  // Loads its own copy of the protocol library and the key layout from the
  // context's data folder, and takes the own database file and the code page
  // from its paths and settings.
  explicit IrImporter(const context::AppContext& context);
  // The same from the parts (tests, tools): `layout` is a remote record with
  // a key layout applied.
  IrImporter(protocol::TMyClientGsList library, const device::TCurrCodeInfo& layout,
             std::filesystem::path database, std::string codePage = "CP1252");

  // False when the protocol library or the key layout template could not be
  // loaded: Scan then skips every file.
  bool TemplateLoaded() const { return templateLoaded_; }
  const std::filesystem::path& Database() const { return database_; }

  ImportScan Scan(const std::filesystem::path& fileOrFolder, const ImportDefaults& defaults = {},
                  const ImportProgressFn& progress = {}, std::stop_token stop = {});

  // Appends the selected candidates to the own database as new entries with
  // consecutive IDs; the file is rewritten once, or not at all.
  ImportCommit Commit(std::span<const ImportCandidate> candidates, std::stop_token stop = {},
                      const userdata::WriteOptions& options = {});

 private:
  // What one Scan shares between its files.
  struct ScanState;
  void ReadOne(const std::filesystem::path& file, const std::vector<std::string>& folders,
               const ImportDefaults& defaults, ImportScan& scan, ScanState& state);

  protocol::TMyClientGsList library_;
  device::TCurrCodeInfo layout_;
  bool templateLoaded_ = false;
  std::filesystem::path database_;
  std::string codePage_;
};

}  // namespace rct::editor
