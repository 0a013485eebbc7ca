#pragma once
// The own database "data\MyDatabase.dat": remotes the user saved from a slot,
// with the identified code of every key. Little-endian; string[n] = length
// byte + n character bytes; "--" = reserved, written as zero.
//
//   0    int32      format version, 1
//   4    string[17] signature "Vantro Electronic"
//   22   -- x47     69  -- x4     73  -- x8
//   81   int32      N, number of entries
//   85   int32      size of the whole file in bytes
//   89   float64    time of writing, days since 1899-12-30 (fraction = time of day)
//   97   -- x255
//   352  N entries: a 163-byte head, then its K key entries of 129 bytes
//
// Entry head (TFileMyData as stored, 163 bytes):
//
//   0   string[5]   ID, a decimal number     6   string[16]  device type
//   23  string[32]  brand                    56  string[32]  model
//   89  uint8       K, number of key entries
//   90  uint8       1 when the slot had an origin other than the catalogue
//   91  float64     time of saving           99  64 bytes reserved, kept as read
//
// Key entry (129 bytes), one per key of the slot, in key-index order:
//
//   0   4 bytes     the key record's first bytes, kept as read
//   4   uint8       key number               5   string[12]  key name
//   18  int32       protocol index when saved (-1 = no code; not used on load)
//   22  string[8]   protocol name            31  string[32]  display name
//   64  uint8       number of parameters     65  8 x int64   parameter values
//
// A database that does not read back exactly (version, signature, size
// field, entries within the file and filling it) is damaged: it is shown as
// empty and never written over, so the user's file survives for repair.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "device/current_remote.h"
#include "protocol/library.h"
#include "userdata/user_file.h"

namespace rct::userdata {

inline constexpr std::size_t kMyDbHeaderSize = 352;
inline constexpr std::size_t kMyDbEntryHeadSize = 163;
inline constexpr std::size_t kMyDbKeyEntrySize = 129;
inline constexpr std::int32_t kMyDbVersion = 1;
inline constexpr std::string_view kMyDbSignature = "Vantro Electronic";
inline constexpr std::size_t kMyDbMaxKeys = 255;  // K is one byte
inline constexpr std::size_t kMyDbIdChars = 5;
inline constexpr std::string_view kMyDatabaseFile = "data\\MyDatabase.dat";

struct TMyKeyEntry {
  std::array<std::uint8_t, 4> head{};
  std::uint8_t keyNumber = 0;
  device::TextField<12> keyName;
  std::int32_t protocolIndex = device::kNoProtocol;
  device::TextField<8> protocolName;
  device::TextField<32> displayName;
  std::uint8_t paramCount = 0;
  std::array<std::int64_t, device::kMaxParams> params{};

  friend bool operator==(const TMyKeyEntry&, const TMyKeyEntry&) = default;
};

struct TFileMyData {
  device::TextField<5> id;
  device::TextField<16> deviceType;
  device::TextField<32> brand;
  device::TextField<32> model;
  std::uint8_t originFlag = 0;  // 1: saved from a slot of origin kind other than 0
  double savedAt = 0.0;
  std::array<std::uint8_t, 64> reserved{};
  std::vector<TMyKeyEntry> keys;  // K = keys.size(), at most 255

  friend bool operator==(const TFileMyData&, const TFileMyData&) = default;
};

// Results of LoadMyDatabase.
inline constexpr int kMyDbLoaded = 0;   // also for a missing file (no entries)
inline constexpr int kMyDbDamaged = 1;  // unreadable or damaged: no entries, never written over

// The database as loaded. Savers and DeleteEntry refuse to write while
// `result` is kMyDbDamaged.
struct TMyDatabase {
  int result = kMyDbLoaded;
  std::vector<TFileMyData> entries;
  std::string problem;  // why the file counts as damaged, for the user
};

// Reads the bytes of a database file.
TMyDatabase ParseMyDatabase(std::span<const std::uint8_t> bytes);
// Loads a database file; a missing file is an empty database.
TMyDatabase LoadMyDatabase(const std::filesystem::path& file);

// The bytes of a database holding `entries`, written at time `now`.
// nullopt when an entry holds more than 255 key entries.
std::optional<std::vector<std::uint8_t>> SerialiseMyDatabase(std::span<const TFileMyData> entries,
                                                             double now);

// A slot's key record as a database key entry.
TMyKeyEntry MyKeyEntryOf(const device::TSrcKeyInfoItem& key);

// The first entry whose ID equals `id` exactly, or -1.
int FindEntryById(const TMyDatabase& db, std::string_view id);
// The same after loading `file`.
int FindEntryById(const std::filesystem::path& file, std::string_view id);
// The first entry whose device type, brand and model equal the slot's
// (case-sensitive), or -1.
int FindEntryForSlot(const device::TCurrCodeInfo& remote, int slot,
                     std::span<const TFileMyData> entries);
// The largest ID (blanks removed, read as a decimal number; IDs that are not
// numbers are passed over) plus 1, as decimal text; "1" for none.
std::string NextEntryId(std::span<const TFileMyData> entries);

enum class MyDbStatus : std::uint8_t {
  kSaved,
  kDamagedDatabase,  // the database did not load cleanly: the file is left alone
  kBadSlot,          // slot outside 0 .. 9
  kBadIndex,         // no such entry
  kTooManyKeys,      // the slot holds more than 255 key records
  kIdsExhausted,     // the next ID would not fit the 5 characters of the field
  kWriteFailed,      // see `write`; file and entries unchanged
};

struct [[nodiscard]] MyDbResult {
  MyDbStatus status = MyDbStatus::kSaved;
  std::string id;     // the saved entry's ID (kSaved from SaveSlotToMyDatabase)
  WriteResult write;  // for kWriteFailed
  bool ok() const { return status == MyDbStatus::kSaved; }
  // A line for the user; empty on success.
  std::string Message(const std::filesystem::path& file) const;
};

// Rewrites `file` with `entries` (saved at options.Now()); on success they
// replace `db.entries`, otherwise file and `db` are unchanged. The one writer
// of the database: every change goes through it.
MyDbResult WriteMyDatabase(const std::filesystem::path& file, TMyDatabase& db,
                           std::vector<TFileMyData> entries, const WriteOptions& options = {});

// Stores slot `slot` of `remote` as entry `index` (overwritten, keeping its
// ID, position and reserved bytes) or, when `index` is -1, as a new entry
// with NextEntryId; then rewrites `file`. `db.entries` changes only when the
// file was written.
MyDbResult SaveSlotToMyDatabase(const std::filesystem::path& file, TMyDatabase& db,
                                const device::TCurrCodeInfo& remote, int slot, int index,
                                const WriteOptions& options = {});

// Rewrites `file` without entry `index`; `db.entries` loses it only when the
// file was written.
MyDbResult DeleteEntry(const std::filesystem::path& file, TMyDatabase& db, int index,
                       const WriteOptions& options = {});

// Replaces the keys of slot `slot` with entry `index`'s codes, each protocol
// looked up by name in `library` (keys whose protocol is missing stay empty);
// origin kind := own database, history position := -1. False, nothing
// changed, for a bad slot or entry index.
bool LoadEntryIntoSlot(std::span<const TFileMyData> entries, int index,
                       device::TCurrCodeInfo& remote, int slot,
                       const protocol::TMyClientGsList& library);

}  // namespace rct::userdata
