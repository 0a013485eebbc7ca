/*
 * Reads the server's update list into a name-to-value table and decides what it means for this
 * installation. Two judges share the same name checks and date comparison: one builds the full
 * download plan, the other only says whether an offer is worthwhile and stops at the first
 * difference. The installed dates come from a callback, so no settings are touched here. A writer
 * produces the same format for the server side.
 */
#include "online/up_list.h"

#include <algorithm>

#include "app/ini_file.h"

namespace rct::online {
namespace {

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool IsBlankByte(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// Entry i of a list names a file only if a "filename<i>" line exists, so no
// more entries need looking at than the list has lines.
std::size_t EntriesToScan(std::int32_t fileCount, const UpList& list) {
  // A negative count must be caught before the cast, which would make it huge. A count of
  // 2000000000 in a list of 5 lines scans 5 entries.
  if (fileCount <= 0) return 0;
  return std::min(static_cast<std::size_t>(fileCount), list.LineCount());
}

}  // namespace

bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name.size() > kMaxUpdateFileName) return false;
  // A leading '.' would make a hidden file, or one in the form of the
  // temporary files that are cleared away at start.
  if (name.front() == '.' || name.find("..") != std::string_view::npos) return false;
  // Slashes, backslashes, colons and blanks all fail this test, so a name cannot lead into another
  // folder.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

bool IsUserFileName(std::string_view name) {
  for (const std::string_view own :
       {"MyDatabase.dat", "learned.dat", "History.dat", "HistoryTemp.dat"}) {
    if (app::EqualsNoCase(name, own)) return true;
  }
  return false;
}

UpList UpList::Parse(std::span<const std::uint8_t> bytes) {
  return Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

UpList UpList::Parse(std::string_view text) {
  UpList list;
  list.blank_ = std::all_of(text.begin(), text.end(), IsBlankByte);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    ++list.lineCount_;
    // A line without '=' still counts as a line but stores nothing. Only the first '=' splits, so
    // "a=b=c" gives "a" the value "b=c", and try_emplace keeps the first value of a repeated name.
    if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
      list.values_.try_emplace(LowerAscii(line.substr(0, equals)), line.substr(equals + 1));
    }
    // CR LF is one line break; a lone CR or LF is one too.
    start = end + 1;
    // When the last line has no break, `end` is the text's size and `start` moves past it, which
    // ends the loop.
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++start;
  }
  return list;
}

// A missing name and an empty value look alike here; Has() tells them apart.
std::string UpList::Value(std::string_view name) const {
  const auto it = values_.find(LowerAscii(name));
  return it == values_.end() ? std::string() : it->second;
}

bool UpList::Has(std::string_view name) const {
  return values_.contains(LowerAscii(name));
}

UpdatePlan PlanDataUpdate(const UpList& list, const InstalledDate& installedDate) {
  UpdatePlan plan;
  plan.remoteCount = list.Value("remoteCount");
  // Blanks are trimmed for the test only; the plan keeps the text as it was sent.
  if (app::TrimBlanks(plan.remoteCount).empty()) {
    plan.kind = UpdatePlanKind::kNoInformation;
    return plan;
  }
  // The comparison is exact, so a missing "softid" also leads to a program update.
  if (list.Value("softid") != kThisSoftId) {
    plan.kind = UpdatePlanKind::kProgramUpdate;
    // The installer and its signature have no date in the list, so they are planned without
    // comparing any.
    plan.entries.push_back({std::string(kInstallerName), {}, false});
    plan.entries.push_back({std::string(kInstallerSignatureName), {}, false});
    return plan;
  }
  const std::optional<std::int32_t> fileCount = app::ParseDecimal(list.Value("filecount"));
  if (!fileCount) {
    plan.kind = UpdatePlanKind::kBadFileCount;
    return plan;
  }
  plan.kind = UpdatePlanKind::kDataFiles;
  const std::size_t scan = EntriesToScan(*fileCount, list);
  for (std::size_t i = 0; i < scan; ++i) {
    const std::string index = std::to_string(i);
    std::string name = list.Value("filename" + index);
    if (!IsSafeFileName(name) || IsUserFileName(name)) {
      // An empty name usually means a gap in the numbering, so it is passed over without being
      // reported.
      if (!name.empty()) plan.skippedNames.push_back(std::move(name));
      continue;
    }
    std::string date = list.Value("filedate" + index);
    // Any difference counts, an older date included. If the installed date equals the listed one,
    // the file is left out, so a plan with no entries means the data is up to date.
    if (date != installedDate(name))
      plan.entries.push_back({std::move(name), std::move(date), false});
  }
  return plan;
}

CheckVerdict EvaluateUpdateCheck(const UpList& list, const InstalledDate& installedDate) {
  CheckVerdict verdict;
  if (list.Blank()) return verdict;
  const std::string softId = list.Value("softid");
  if (softId.empty()) return verdict;
  // Set before the remaining checks, so the count is reported even when no update is offered.
  verdict.remoteCount = list.Value("remoteCount");
  if (softId != kThisSoftId) {
    verdict.updateAvailable = true;
    return verdict;
  }
  const std::optional<std::int32_t> fileCount = app::ParseDecimal(list.Value("filecount"));
  if (!fileCount) return verdict;
  const std::size_t scan = EntriesToScan(*fileCount, list);
  for (std::size_t i = 0; i < scan; ++i) {
    const std::string index = std::to_string(i);
    const std::string name = list.Value("filename" + index);
    // A name the data update would refuse is not worth an offer.
    if (!IsSafeFileName(name) || IsUserFileName(name)) continue;
    // One differing file is enough for an offer.
    if (list.Value("filedate" + index) != installedDate(name)) {
      verdict.updateAvailable = true;
      return verdict;
    }
  }
  return verdict;
}

std::string WriteUpList(const UpListSource& source) {
  std::string text;
  text += "remoteCount=" + source.remoteCount + "\r\n";
  text += "softid=" + source.softId + "\r\n";
  // The count comes from the vector itself, so it always matches the indexes 0 to n-1 written
  // below. One file gives "filecount=1", "filename0=" and "filedate0=".
  text += "filecount=" + std::to_string(source.files.size()) + "\r\n";
  for (std::size_t i = 0; i < source.files.size(); ++i) {
    text += "filename" + std::to_string(i) + "=" + source.files[i].name + "\r\n";
    text += "filedate" + std::to_string(i) + "=" + source.files[i].date + "\r\n";
  }
  return text;
}

}  // namespace rct::online
