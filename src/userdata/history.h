#pragma once
// The programming history "data\History.dat": the last ten remotes programmed
// successfully, newest first. Little-endian; string[n] = length byte + n
// character bytes; "--" = not interpreted, written as zero.
//
//   0     string[10]    signature "quillgrove"
//   11    -- x5
//   16    int32         E, number of entries (0 .. 10)
//   20    int32         magic number 1411380
//   24    int32         size of the whole file in bytes
//   28    10 x int32    file offset of each entry's data, entry 0 first
//   68    10 x string[125]  title of each entry (empty for unused ones)
//   1328  -- x64
//   1392  entry data, entry 0 first: the remote header (804 bytes, per-slot
//         key counts set), then for each slot in use all its key records
//         (12583 bytes each)
//
// Entry title: per slot in use, "NULL |" when it has no coded key, else its
// model + " |", else its label + " |", else "Other |"; cut to 125 characters.
//
// The file is replaced whole (temporary file renamed over it), so a failed
// write leaves the previous history as it was.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/version_info.h"
#include "device/current_remote.h"
#include "userdata/user_file.h"

namespace rct::userdata {

inline constexpr std::size_t kHistoryHeaderSize = 1392;
inline constexpr std::int32_t kHistoryMagic = 1411380;
inline constexpr int kMaxHistoryEntries = 10;
inline constexpr std::size_t kHistoryTitleChars = 125;
inline constexpr std::string_view kHistorySignature = "quillgrove";
inline constexpr std::string_view kHistoryFile = "data\\History.dat";
// What the user is shown when the history cannot be replaced.
inline constexpr std::string_view kSaveHistoryErrorText = "Save history file error";
inline constexpr std::string_view kSaveHistoryErrorCaption = "Info";

// The title of a remote as the history lists it.
std::string HistoryTitle(const device::TCurrCodeInfo& remote);

enum class HistoryAdd : std::uint8_t {
  kAdded,          // now entry 0; the remote's history position is 0
  kAlreadyNewest,  // history position 0: nothing written
  kTestRemote,     // a slot in use is labelled "TEST": nothing written
  kTooManyKeys,    // a slot in use holds more than 255 key records
  kWriteFailed,    // see `write`; the previous history is unchanged
};

struct [[nodiscard]] HistoryAddResult {
  HistoryAdd status = HistoryAdd::kAdded;
  WriteResult write;
  bool ok() const { return status == HistoryAdd::kAdded; }
  // For kWriteFailed: the error text with the file and its cause
  // ("Save history file error: <file>: the disk is full; ..."); empty otherwise.
  std::string Message(const std::filesystem::path& file) const;
};

// Adds `remote` as entry 0 of the history in `file`. An existing entry it
// was loaded from moves to the top; otherwise the oldest of ten drops out.
// A missing, damaged or foreign file counts as an empty history; an old
// entry that cannot be read is left out.
HistoryAddResult AddToHistory(const std::filesystem::path& file, device::TCurrCodeInfo& remote,
                              const WriteOptions& options = {});

// The bytes of the history file `old` (empty or damaged: no entries) with
// `remote` added as entry 0; kAdded or the reason nothing is to be written.
struct HistoryBuild {
  HistoryAdd status = HistoryAdd::kAdded;
  std::vector<std::uint8_t> bytes;
};
HistoryBuild BuildHistoryWithEntry(std::span<const std::uint8_t> old,
                                   const device::TCurrCodeInfo& remote);

// Entry k of a history: the remote header as stored and the key records of
// each slot in use. nullopt when the file is damaged or foreign, k is not
// one of its entries, or the entry runs past the end of the file.
struct HistoryEntry {
  device::TRemoteHeader header;
  std::vector<device::TSrcKeyInfoItems> slotKeys;  // one per slot in use
};
std::optional<HistoryEntry> ParseHistoryEntry(std::span<const std::uint8_t> bytes, int k);

// Replaces the remote header and the key arrays of the slots in use of
// `remote` with entry k of `file`. False, with `remote` unchanged, as
// ParseHistoryEntry. The caller sets the history position to k.
bool LoadHistoryEntry(const std::filesystem::path& file, int k, device::TCurrCodeInfo& remote);

// The history menu as data: one item per entry ("<i> <title>", or "NULL"
// for an empty title; tag i; enabled), a single disabled "None" when there
// is no file, nothing for a damaged one.
struct HistoryMenuItem {
  std::string caption;
  int tag = -1;
  bool enabled = true;
  friend bool operator==(const HistoryMenuItem&, const HistoryMenuItem&) = default;
};
std::vector<HistoryMenuItem> HistoryMenuItems(const std::filesystem::path& file);
// The same from the file's first bytes (at least the 1392-byte header) and its size.
std::vector<HistoryMenuItem> HistoryMenuItemsFromHeader(std::span<const std::uint8_t> head,
                                                        std::uint64_t fileSize);

// "Version " and the four parts of the program's version, separated by "."
// (the build number, which this program does not have, is 0).
std::string ProgramVersionText();
std::string ProgramVersionText(const app::VersionInfo& version);

}  // namespace rct::userdata
