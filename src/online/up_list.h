#pragma once
// "up.txt", the update server's list of what it offers: name=value lines
// (CR LF, LF or CR), names compared without letter case, the first line of a
// name counting.
//
//   remoteCount=1234      shown to the user; empty or missing = no update information
//   softid=16             the newest program; anything but "16" announces a newer one
//   filecount=3           data files 0 .. n-1
//   filename0=sys02.lib   a bare file name (no folder)
//   filedate0=2024-05-01  compared with the installed date as text, never parsed
//   ...
//
// The file names end up as paths below "Update\" and "Data\", so only bare
// names are accepted (IsSafeFileName), and never the name of one of the
// user's own files there (IsUserFileName); an entry with any other name is
// skipped.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rct::online {

inline constexpr std::string_view kUpListName = "up.txt";
// The software identifier of this program version.
inline constexpr std::string_view kThisSoftId = "16";
// What a program update downloads: the installer and its detached signature.
inline constexpr std::string_view kInstallerName = "setup.exe";
inline constexpr std::string_view kInstallerSignatureName = "setup.exe.sig";
// The longest file name an update list entry holds.
inline constexpr std::size_t kMaxUpdateFileName = 254;

// True for a name of 1..254 ASCII letters, digits, '.', '_' and '-' that
// does not start with '.' and holds no "..".
bool IsSafeFileName(std::string_view name);
// True for the user's own files in "Data" (own database, learned codes,
// history), which a data update must never replace; letter case is ignored.
bool IsUserFileName(std::string_view name);

class UpList {
 public:
  static UpList Parse(std::span<const std::uint8_t> bytes);
  static UpList Parse(std::string_view text);

  // The value after the first '=' of the first line whose part before it
  // equals `name` ignoring letter case; empty when there is none.
  std::string Value(std::string_view name) const;
  bool Has(std::string_view name) const;
  // True when the text holds nothing but blanks and line breaks.
  bool Blank() const { return blank_; }
  std::size_t LineCount() const { return lineCount_; }

 private:
  std::unordered_map<std::string, std::string> values_;  // lower-cased name -> value
  std::size_t lineCount_ = 0;
  bool blank_ = true;
};

// The date text recorded for an installed file ([updateinfo] of config.ini).
using InstalledDate = std::function<std::string(std::string_view fileName)>;

struct UpdateEntry {
  std::string fileName;
  std::string date;
  bool downloaded = false;
};

// What the data update makes of a list.
enum class UpdatePlanKind {
  kNoInformation,  // "remoteCount" empty or missing
  kProgramUpdate,  // "softid" is not "16": download the installer
  kDataFiles,      // the entries whose dates differ (possibly none)
  kBadFileCount,   // "filecount" is not a number
};

struct UpdatePlan {
  UpdatePlanKind kind = UpdatePlanKind::kNoInformation;
  std::string remoteCount;
  std::vector<UpdateEntry> entries;
  std::vector<std::string> skippedNames;  // entries refused for their file name
};

UpdatePlan PlanDataUpdate(const UpList& list, const InstalledDate& installedDate);

// What the automatic check makes of a list: true when the server has newer
// data or a newer program. Unlike the data update, a list without "softid"
// offers nothing.
struct CheckVerdict {
  bool updateAvailable = false;
  std::string remoteCount;
};
CheckVerdict EvaluateUpdateCheck(const UpList& list, const InstalledDate& installedDate);

// Writer for the server side: the lines of a list, CR LF.
struct UpListSource {
  std::string remoteCount;
  std::string softId = std::string(kThisSoftId);
  struct File {
    std::string name;
    std::string date;
  };
  std::vector<File> files;
};
std::string WriteUpList(const UpListSource& source);

}  // namespace rct::online
