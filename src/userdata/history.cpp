/*
 * Builds, reads and lists the ten-entry programming history. Adding a remote lays the new file out
 * as ordered pieces, some made here and some ranges of the old file's key records, which are then
 * written out in turn or joined in memory. Whatever reads an entry passes the header check first
 * and then the entry check, so offsets and counts taken from a file are bounded before they index
 * anything. The menu needs just the fixed header and the file's size. A remote's historyPosition
 * ties it to its stored entry: 0 stops an add, and a successful add to the file sets it to 0.
 */
#include "userdata/history.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "device/key_layout.h"
#include "userdata/user_file.h"

namespace rct::userdata {
namespace {

constexpr std::size_t kCountAt = 16;
constexpr std::size_t kMagicAt = 20;
constexpr std::size_t kSizeAt = 24;
constexpr std::size_t kOffsetsAt = 28;
constexpr std::size_t kTitlesAt = 68;
// One length byte plus 125 characters makes 126 bytes, so title 1 starts at 68 + 126 = 194.
constexpr std::size_t kTitleSize = kHistoryTitleChars + 1;
// 68 + 10 * 126 + 64 = 1392: changing the entry limit or the title length moves the entry data,
// and this stops the build when the header size was not changed with it.
static_assert(kTitlesAt + kMaxHistoryEntries * kTitleSize + 64 == kHistoryHeaderSize);

// Ten entries of ten slots with 255 records each: no valid history is larger.
constexpr std::uint64_t kMaxHistoryBytes =
    kHistoryHeaderSize + kMaxHistoryEntries * (device::kRemoteHeaderSize +
                                               device::kMaxSlots * 255ULL * device::kKeyRecordSize);

// The entry count of a history whose header checks out, else nullopt.
std::optional<int> CheckedCount(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  // `head` may be the whole file or just its first bytes, which is why the real file size comes as
  // a separate argument.
  if (head.size() < kHistoryHeaderSize) return std::nullopt;
  // A file cut short or with bytes appended no longer matches its stored size and is refused here.
  if (app::LoadLe32(head.data() + kSizeAt) != fileSize) return std::nullopt;
  if (LoadI32(head.data() + kMagicAt) != kHistoryMagic) return std::nullopt;
  const std::int32_t count = LoadI32(head.data() + kCountAt);
  // The count is signed and later bounds loops over the offset and title tables, so a negative one
  // or one above ten must not get through.
  if (count < 0 || count > kMaxHistoryEntries) return std::nullopt;
  return count;
}

// Where one stored entry lies: its header and each slot's records.
struct EntryView {
  device::TRemoteHeader header;
  std::size_t recordsAt = 0;                            // first key record
  std::array<std::size_t, device::kMaxSlots> counts{};  // records per slot in use
  std::size_t records = 0;
};

// Finds entry k without parsing its key records: it adds up the per-slot counts of the stored
// header and checks that so many records fit before the end of the file. Callers may then step
// through the records without further bounds checks.
std::optional<EntryView> ViewEntry(std::span<const std::uint8_t> bytes, int k) {
  const auto count = CheckedCount(bytes, bytes.size());
  if (!count || k < 0 || k >= *count) return std::nullopt;
  const std::uint32_t offset =
      app::LoadLe32(bytes.data() + kOffsetsAt + 4 * static_cast<std::size_t>(k));
  // A subspan starting past the end is undefined, so this must come before the header is parsed.
  if (offset > bytes.size()) return std::nullopt;
  const auto header = device::ParseRemoteHeader(bytes.subspan(offset));
  if (!header) return std::nullopt;
  EntryView view;
  view.header = *header;
  view.recordsAt = offset + device::kRemoteHeaderSize;
  // Whole records that fit after the header. The unsigned subtraction relies on ParseRemoteHeader
  // having accepted a complete header; otherwise it would wrap to a huge number.
  const std::size_t room = (bytes.size() - view.recordsAt) / device::kKeyRecordSize;
  // slotCount comes from the file and may exceed the fixed arrays, hence the cap.
  for (int s = 0; s < std::min<int>(header->slotCount, device::kMaxSlots); ++s) {
    view.counts[static_cast<std::size_t>(s)] = header->slots[static_cast<std::size_t>(s)].keyCount;
    view.records += header->slots[static_cast<std::size_t>(s)].keyCount;
  }
  // With room for 3 records, two slots of 2 records each ask for 4 and the entry is refused.
  if (view.records > room) return std::nullopt;
  return view;
}

// `coded` has one flag per slot in use, and its length sets how many slots are named. An uncoded
// slot followed by one of model "X1" gives "NULL |X1 |".
std::string TitleOf(const device::TRemoteHeader& header, std::span<const bool> coded) {
  std::string title;
  for (std::size_t s = 0; s < coded.size(); ++s) {
    const device::TSlotInfo& slot = header.slots[s];
    if (!coded[s]) {
      title += "NULL |";
    } else if (!slot.model.empty()) {
      title += slot.model.Str() + " |";
    } else if (!slot.label.empty()) {
      title += slot.label.Str() + " |";
    } else {
      title += "Other |";
    }
  }
  if (title.size() > kHistoryTitleChars) title.resize(kHistoryTitleChars);
  return title;
}

// Writes in place, so `out` must already hold the whole file header. Title 2 goes to 68 + 2 * 126
// = 320.
void StoreTitle(std::vector<std::uint8_t>& out, int entry, const std::string& title) {
  StoreText(out.data() + kTitlesAt + kTitleSize * static_cast<std::size_t>(entry),
            device::TextField<kHistoryTitleChars>(title));
}

// The remote header as an entry stores it: counts of the slots in use as
// given, of the others 0.
void AppendHeader(std::vector<std::uint8_t>& out, device::TRemoteHeader header,
                  std::span<const std::size_t> counts) {
  for (std::size_t s = 0; s < device::kMaxSlots; ++s) {
    // The cast loses nothing: the new remote's counts were checked against 255, and an old entry's
    // counts were read from this same field.
    header.slots[s].keyCount = s < counts.size() ? static_cast<std::uint8_t>(counts[s]) : 0;
  }
  const std::size_t at = out.size();
  out.resize(at + device::kRemoteHeaderSize);
  device::WriteRemoteHeader(header, std::span<std::uint8_t, device::kRemoteHeaderSize>(
                                        out.data() + at, device::kRemoteHeaderSize));
}

}  // namespace

// Judges the slots by the keys in memory. Old entries are judged by their stored records instead,
// and both end in TitleOf, so old and new titles follow one rule.
std::string HistoryTitle(const device::TCurrCodeInfo& remote) {
  std::array<bool, device::kMaxSlots> flags{};
  const int inUse = remote.SlotsInUse();
  for (int s = 0; s < inUse; ++s)
    flags[static_cast<std::size_t>(s)] = device::CountCodedKeysOfSlot(remote, s) > 0;
  return TitleOf(remote.header,
                 std::span<const bool>(flags.data(), static_cast<std::size_t>(inUse)));
}

namespace {

// A new history file as pieces in order: bytes made here (the file header,
// the new entry, the old entries' headers) and the old entries' key records,
// which stay where they are in the old file. Writing the pieces one after
// another copies no old record in memory.
struct HistoryLayout {
  struct Piece {
    bool fromOld = false;  // else from `made`
    // An offset rather than a pointer, so it stays valid when `made` grows and reallocates.
    std::size_t at = 0;
    std::size_t size = 0;
  };
  HistoryAdd status = HistoryAdd::kAdded;
  std::vector<std::uint8_t> made;
  std::vector<Piece> pieces;
  std::size_t size = 0;

  // The spans point into `made` and `old`, so both must outlive them, and `old` must be the same
  // bytes the layout was made from.
  std::vector<std::span<const std::uint8_t>> Spans(std::span<const std::uint8_t> old) const {
    std::vector<std::span<const std::uint8_t>> out;
    out.reserve(pieces.size());
    for (const Piece& p : pieces) {
      out.push_back((p.fromOld ? old : std::span<const std::uint8_t>(made)).subspan(p.at, p.size));
    }
    return out;
  }
};

// Decides whether the remote may be added, then lays out the file header, the new entry and the
// old entries that still fit. On a refusal the status says why and there are no pieces.
HistoryLayout LayOutHistoryWithEntry(std::span<const std::uint8_t> old,
                                     const device::TCurrCodeInfo& remote) {
  HistoryLayout build;
  if (remote.historyPosition == 0) {
    build.status = HistoryAdd::kAlreadyNewest;
    return build;
  }
  const int inUse = remote.SlotsInUse();
  std::array<std::size_t, device::kMaxSlots> counts{};
  std::size_t newRecords = 0;
  for (int s = 0; s < inUse; ++s) {
    const auto& slot = remote.header.slots[static_cast<std::size_t>(s)];
    if (app::EqualsNoCase(slot.label.View(), "TEST")) {
      build.status = HistoryAdd::kTestRemote;
      return build;
    }
    const std::size_t n = remote.slotKeys[static_cast<std::size_t>(s)].size();
    // The header keeps each slot's count in one byte; 256 would be stored as 0 and the records
    // would no longer match it.
    if (n > 255) {
      build.status = HistoryAdd::kTooManyKeys;
      return build;
    }
    counts[static_cast<std::size_t>(s)] = n;
    newRecords += n;
  }

  const int oldCount = CheckedCount(old, old.size()).value_or(0);
  // A position outside the old history moves nothing. With five old entries, position 3 leaves out
  // old entry 3 and the new file again has five; position -1 keeps all readable ones and makes
  // six.
  const int moved = remote.historyPosition >= 0 && remote.historyPosition < oldCount
                        ? remote.historyPosition
                        : -1;

  std::vector<std::uint8_t>& out = build.made;
  out.reserve(kHistoryHeaderSize +
              static_cast<std::size_t>(kMaxHistoryEntries + 1) * device::kRemoteHeaderSize +
              newRecords * device::kKeyRecordSize);
  // Bytes of `made` before this mark already belong to a piece; those after it are still open.
  std::size_t madeInPieces = 0;
  // The file position of the next byte made: the closed pieces plus the open tail. Right after the
  // file header it is 0 + 1392.
  const auto fileSize = [&] { return build.size + (out.size() - madeInPieces); };
  // Must run before a piece of the old file is added, or the bytes made so far would land behind
  // it.
  const auto closeMade = [&] {
    if (out.size() == madeInPieces) return;
    build.pieces.push_back({false, madeInPieces, out.size() - madeInPieces});
    build.size += out.size() - madeInPieces;
    madeInPieces = out.size();
  };
  // Zero filling leaves unused offsets, unused titles and the uninterpreted gaps as zeros.
  out.resize(kHistoryHeaderSize, 0);
  StoreText(out.data(), device::TextField<10>(kHistorySignature));
  app::StoreLe32(out.data() + kMagicAt, static_cast<std::uint32_t>(kHistoryMagic));

  // Both the number of entries laid out and the index of the next offset and title, so a skipped
  // old entry leaves no gap in the tables.
  int written = 0;
  // Entry 0: the remote itself.
  app::StoreLe32(out.data() + kOffsetsAt, static_cast<std::uint32_t>(fileSize()));
  AppendHeader(out, remote.header, std::span(counts.data(), static_cast<std::size_t>(inUse)));
  for (int s = 0; s < inUse; ++s) {
    for (const auto& key : remote.slotKeys[static_cast<std::size_t>(s)])
      device::AppendKeyRecord(key, out);
  }
  StoreTitle(out, written++, HistoryTitle(remote));

  // The old entries follow, copied as stored; the one moved to the top and
  // any that cannot be read are left out.
  for (int k = 0; k < oldCount && written < kMaxHistoryEntries; ++k) {
    if (k == moved) continue;
    const auto view = ViewEntry(old, k);
    if (!view) continue;
    const int slots = std::min<int>(view->header.slotCount, device::kMaxSlots);
    std::array<bool, device::kMaxSlots> coded{};
    // Runs on across the slots, because their records lie back to back.
    std::size_t at = view->recordsAt;
    for (int s = 0; s < slots; ++s) {
      for (std::size_t j = 0; j < view->counts[static_cast<std::size_t>(s)];
           ++j, at += device::kKeyRecordSize) {
        // One record with a protocol index of 0 or more makes the slot coded; no index counts as
        // -1.
        if (device::KeyRecordProtocolIndex(old.subspan(at)).value_or(-1) >= 0)
          coded[static_cast<std::size_t>(s)] = true;
      }
    }
    // Taken before the header is appended, so that it names the entry's first byte.
    app::StoreLe32(out.data() + kOffsetsAt + 4 * static_cast<std::size_t>(written),
                   static_cast<std::uint32_t>(fileSize()));
    AppendHeader(out, view->header,
                 std::span(view->counts.data(), static_cast<std::size_t>(slots)));
    // The entry's header must come directly before its records, which the next piece takes from
    // the old file.
    closeMade();
    build.pieces.push_back({true, view->recordsAt, view->records * device::kKeyRecordSize});
    build.size += view->records * device::kKeyRecordSize;
    // The title is made anew from the stored header and records, not copied from the old title
    // table.
    StoreTitle(out, written++,
               TitleOf(view->header,
                       std::span<const bool>(coded.data(), static_cast<std::size_t>(slots))));
  }

  closeMade();
  // The count and size are known only now. Patching them in place is fine after closing the
  // pieces, since those refer to `made` by offset and its length does not change.
  app::StoreLe32(out.data() + kCountAt, static_cast<std::uint32_t>(written));
  app::StoreLe32(out.data() + kSizeAt, static_cast<std::uint32_t>(build.size));
  return build;
}

}  // namespace

HistoryBuild BuildHistoryWithEntry(std::span<const std::uint8_t> old,
                                   const device::TCurrCodeInfo& remote) {
  const HistoryLayout layout = LayOutHistoryWithEntry(old, remote);
  HistoryBuild build;
  build.status = layout.status;
  if (layout.status != HistoryAdd::kAdded) return build;
  build.bytes.reserve(layout.size);
  for (const auto& piece : layout.Spans(old))
    build.bytes.insert(build.bytes.end(), piece.begin(), piece.end());
  return build;
}

std::string HistoryAddResult::Message(const std::filesystem::path& file) const {
  if (status != HistoryAdd::kWriteFailed) return {};
  return std::string(kSaveHistoryErrorText) + ": " + write.Message(file);
}

HistoryAddResult AddToHistory(const std::filesystem::path& file, device::TCurrCodeInfo& remote,
                              const WriteOptions& options) {
  HistoryAddResult result;
  // Checked here as well as in the layout, which saves reading the file.
  if (remote.historyPosition == 0) {
    result.status = HistoryAdd::kAlreadyNewest;
    return result;
  }
  std::error_code readError;
  // A history that cannot be read counts as empty and is replaced.
  const auto old = ReadUserFile(file, kMaxHistoryBytes, readError);
  const std::span<const std::uint8_t> oldBytes =
      old ? std::span<const std::uint8_t>(*old) : std::span<const std::uint8_t>();
  const HistoryLayout layout = LayOutHistoryWithEntry(oldBytes, remote);
  result.status = layout.status;
  if (layout.status != HistoryAdd::kAdded) return result;
  // The pieces still point into `old` and `layout`, so both have to live until the write returns.
  result.write.error = options.Write(file, layout.Spans(oldBytes));
  if (!result.write.ok()) {
    result.status = HistoryAdd::kWriteFailed;
    return result;
  }
  // Set only after the write succeeded, so a failed add can be tried again; a second add after
  // success stops at kAlreadyNewest.
  remote.historyPosition = 0;
  return result;
}

// One key record that does not parse refuses the whole entry, so a caller never gets a slot with
// keys missing.
std::optional<HistoryEntry> ParseHistoryEntry(std::span<const std::uint8_t> bytes, int k) {
  const auto view = ViewEntry(bytes, k);
  if (!view) return std::nullopt;
  HistoryEntry entry;
  entry.header = view->header;
  const int slots = std::min<int>(view->header.slotCount, device::kMaxSlots);
  std::size_t at = view->recordsAt;
  entry.slotKeys.resize(static_cast<std::size_t>(slots));
  for (int s = 0; s < slots; ++s) {
    auto& keys = entry.slotKeys[static_cast<std::size_t>(s)];
    keys.reserve(view->counts[static_cast<std::size_t>(s)]);
    for (std::size_t j = 0; j < view->counts[static_cast<std::size_t>(s)];
         ++j, at += device::kKeyRecordSize) {
      auto key = device::ParseKeyRecord(bytes.subspan(at, device::kKeyRecordSize));
      if (!key) return std::nullopt;
      keys.push_back(std::move(*key));
    }
  }
  return entry;
}

bool LoadHistoryEntry(const std::filesystem::path& file, int k, device::TCurrCodeInfo& remote) {
  std::error_code error;
  const auto bytes = ReadUserFile(file, kMaxHistoryBytes, error);
  if (!bytes) return false;
  auto entry = ParseHistoryEntry(*bytes, k);
  if (!entry) return false;
  // The first change to `remote`: each failure has returned by now. Slots beyond the entry's own
  // count keep their key arrays.
  remote.header = entry->header;
  for (std::size_t s = 0; s < entry->slotKeys.size(); ++s)
    remote.slotKeys[s] = std::move(entry->slotKeys[s]);
  return true;
}

std::vector<HistoryMenuItem> HistoryMenuItemsFromHeader(std::span<const std::uint8_t> head,
                                                        std::uint64_t fileSize) {
  std::vector<HistoryMenuItem> items;
  const auto count = CheckedCount(head, fileSize);
  if (!count) return items;
  for (int i = 0; i < *count; ++i) {
    const auto title = LoadText<kHistoryTitleChars>(head.data() + kTitlesAt +
                                                    kTitleSize * static_cast<std::size_t>(i));
    // Numbering starts at 0, as in "0 X1 |"; an empty title shows a plain "NULL" without a number.
    items.push_back(
        {title.empty() ? std::string("NULL") : std::to_string(i) + " " + title.Str(), i, true});
  }
  return items;
}

std::vector<HistoryMenuItem> HistoryMenuItems(const std::filesystem::path& file) {
  std::error_code error;
  const auto prefix = ReadUserFilePrefix(file, kHistoryHeaderSize, error);
  if (!prefix) {
    // Only a missing file gives the "None" item; other read errors give an empty menu, like a
    // damaged file.
    if (error == std::errc::no_such_file_or_directory) return {{"None", -1, false}};
    return {};
  }
  return HistoryMenuItemsFromHeader(prefix->bytes, prefix->fileSize);
}

std::string ProgramVersionText(const app::VersionInfo& version) {
  if (version.text.empty()) return {};
  return "Version " + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
         std::to_string(version.patch) + ".0";
}

std::string ProgramVersionText() {
  return ProgramVersionText(app::ProgramVersion());
}

}  // namespace rct::userdata
