/*
 * Converts a saved-remotes database between its packed little-endian byte layout and TMyDatabase,
 * and moves slots of a remote in and out of it. Reading goes from LoadMyDatabase through
 * ParseMyDatabase, which turns down the whole file at the first inconsistency instead of keeping a
 * partial list. Saving and deleting work on a copy of the entries, which WriteMyDatabase
 * serialises and writes; the caller's TMyDatabase takes over the copy only once the write has
 * succeeded. A caller therefore loads first and passes the same object to later changes, which are
 * refused if that load found damage.
 */
#include "userdata/my_database.h"

#include <algorithm>
#include <cstring>

#include "userdata/slot_codes.h"

namespace rct::userdata {
namespace {

// Header offsets.
constexpr std::size_t kVersionAt = 0;
constexpr std::size_t kSignatureAt = 4;
constexpr std::size_t kDatabaseCountAt = 81;
constexpr std::size_t kDatabaseSizeAt = 85;
constexpr std::size_t kWrittenAt = 89;

// Entry head offsets.
constexpr std::size_t kIdAt = 0;
// The offsets are packed without padding, and a text field of N characters takes N + 1 bytes: the
// 16-character device type starts at 6 and ends at 22, so the brand starts at 23.
constexpr std::size_t kDeviceTypeAt = 6;
constexpr std::size_t kBrandAt = 23;
constexpr std::size_t kModelAt = 56;
constexpr std::size_t kKeyCountAt = 89;
constexpr std::size_t kOriginAt = 90;
constexpr std::size_t kSavedAt = 91;
constexpr std::size_t kReservedAt = 99;
// The reserved block is the last part of the head, so the head is 99 + 64 = 163 bytes. The
// assertion stops the build if an offset and the declared size drift apart.
static_assert(kReservedAt + 64 == kMyDbEntryHeadSize);

// Key entry offsets.
constexpr std::size_t kKeyNumberAt = 4;
constexpr std::size_t kKeyNameAt = 5;
constexpr std::size_t kProtocolIndexAt = 18;
constexpr std::size_t kProtocolNameAt = 22;
constexpr std::size_t kDisplayNameAt = 31;
constexpr std::size_t kParamCountAt = 64;
constexpr std::size_t kParamsAt = 65;
// The parameters are 8 bytes each and close the key entry; changing kMaxParams changes the file
// format, not just memory use.
static_assert(kParamsAt + 8 * device::kMaxParams == kMyDbKeyEntrySize);

// The largest database a user could have made: far beyond any real one, and
// a bound on what a damaged size field can make us read.
constexpr std::uint64_t kMaxMyDbFileBytes = 256ULL << 20;

// Starts from a fresh TMyDatabase, so entries parsed before the problem was found are dropped with
// it.
TMyDatabase Damaged(std::string problem) {
  TMyDatabase db;
  db.result = kMyDbDamaged;
  db.problem = std::move(problem);
  return db;
}

// Does no bounds check: the caller must have made sure that kMyDbKeyEntrySize bytes follow p. All
// kMaxParams values are read whatever the stored count says, so writing the key again keeps the
// unused ones too.
TMyKeyEntry ParseKeyEntry(const std::uint8_t* p) {
  TMyKeyEntry key;
  std::memcpy(key.head.data(), p, key.head.size());
  key.keyNumber = p[kKeyNumberAt];
  key.keyName = LoadText<12>(p + kKeyNameAt);
  key.protocolIndex = LoadI32(p + kProtocolIndexAt);
  key.protocolName = LoadText<8>(p + kProtocolNameAt);
  key.displayName = LoadText<32>(p + kDisplayNameAt);
  key.paramCount = p[kParamCountAt];
  for (std::size_t i = 0; i < device::kMaxParams; ++i) {
    key.params[i] = static_cast<std::int64_t>(app::LoadLe64(p + kParamsAt + 8 * i));
  }
  return key;
}

// The mirror of ParseKeyEntry; a field added to one must be added to the other at the same offset.
void WriteKeyEntry(const TMyKeyEntry& key, std::uint8_t* p) {
  std::memcpy(p, key.head.data(), key.head.size());
  p[kKeyNumberAt] = key.keyNumber;
  StoreText(p + kKeyNameAt, key.keyName);
  app::StoreLe32(p + kProtocolIndexAt, static_cast<std::uint32_t>(key.protocolIndex));
  StoreText(p + kProtocolNameAt, key.protocolName);
  StoreText(p + kDisplayNameAt, key.displayName);
  p[kParamCountAt] = key.paramCount;
  for (std::size_t i = 0; i < device::kMaxParams; ++i) {
    app::StoreLe64(p + kParamsAt + 8 * i, static_cast<std::uint64_t>(key.params[i]));
  }
}

MyDbResult Fail(MyDbStatus status) {
  MyDbResult r;
  r.status = status;
  return r;
}

}  // namespace

TMyDatabase ParseMyDatabase(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kMyDbHeaderSize) return Damaged("shorter than its header");
  const std::uint8_t* h = bytes.data();
  if (LoadI32(h + kVersionAt) != kMyDbVersion) return Damaged("unknown format version");
  if (LoadText<17>(h + kSignatureAt) != kMyDbSignature) return Damaged("no database signature");
  // An exact match is required, so both a truncated file and one with bytes appended are turned
  // down before any entry is read.
  if (app::LoadLe32(h + kDatabaseSizeAt) != bytes.size())
    return Damaged("stored size differs from the file size");
  const std::int32_t count = LoadI32(h + kDatabaseCountAt);
  if (count < 0) return Damaged("negative entry count");

  std::size_t pos = kMyDbHeaderSize;
  // An entry without keys is just a head, so this is the highest count the file could hold: 1000
  // bytes after the header give 1000 / 163 = 6. Checking it before reserve() keeps a wrong count
  // from requesting a huge allocation.
  const std::size_t fits = (bytes.size() - pos) / kMyDbEntryHeadSize;
  if (static_cast<std::size_t>(count) > fits) return Damaged("more entries than the file holds");
  TMyDatabase db;
  db.entries.reserve(static_cast<std::size_t>(count));
  for (std::int32_t e = 0; e < count; ++e) {
    // The check before the loop counted heads only; the keys of earlier entries may have used up
    // that space. The subtraction cannot wrap, because pos advances only over bytes already
    // checked.
    if (bytes.size() - pos < kMyDbEntryHeadSize)
      return Damaged("entry runs past the end of the file");
    const std::uint8_t* p = bytes.data() + pos;
    TFileMyData entry;
    entry.id = LoadText<5>(p + kIdAt);
    entry.deviceType = LoadText<16>(p + kDeviceTypeAt);
    entry.brand = LoadText<32>(p + kBrandAt);
    entry.model = LoadText<32>(p + kModelAt);
    entry.originFlag = p[kOriginAt];
    entry.savedAt = LoadF64(p + kSavedAt);
    std::memcpy(entry.reserved.data(), p + kReservedAt, entry.reserved.size());
    const std::size_t keys = p[kKeyCountAt];
    pos += kMyDbEntryHeadSize;
    // Compares whole key entries left with the count byte, so the inner loop can call
    // ParseKeyEntry without checks of its own.
    if ((bytes.size() - pos) / kMyDbKeyEntrySize < keys) {
      return Damaged("entry runs past the end of the file");
    }
    entry.keys.reserve(keys);
    for (std::size_t k = 0; k < keys; ++k) {
      entry.keys.push_back(ParseKeyEntry(bytes.data() + pos));
      pos += kMyDbKeyEntrySize;
    }
    db.entries.push_back(std::move(entry));
  }
  // Catches a count that is too low for the data, which the size check in the header cannot see.
  if (pos != bytes.size()) return Damaged("bytes after the last entry");
  return db;
}

TMyDatabase LoadMyDatabase(const std::filesystem::path& file) {
  std::error_code error;
  const auto bytes = ReadUserFile(file, kMaxMyDbFileBytes, error);
  if (!bytes) {
    // A file that does not exist yet is an empty database, with the same result value as a
    // successful parse, so the first save can create it. Other read errors count as damage, which
    // keeps a later save from replacing a file that could not be read.
    if (error == std::errc::no_such_file_or_directory) return {};
    return Damaged("cannot be read: " + error.message());
  }
  return ParseMyDatabase(*bytes);
}

// Sizes the whole output first, then fills it in place. Returns nullopt when an entry has more
// than kMyDbMaxKeys keys or when the totals do not fit the header fields.
std::optional<std::vector<std::uint8_t>> SerialiseMyDatabase(std::span<const TFileMyData> entries,
                                                             double now) {
  std::size_t total = kMyDbHeaderSize;
  for (const TFileMyData& e : entries) {
    if (e.keys.size() > kMyDbMaxKeys) return std::nullopt;
    total += kMyDbEntryHeadSize + e.keys.size() * kMyDbKeyEntrySize;
  }
  // The size field is 32 bits unsigned, while ParseMyDatabase reads the count as signed and
  // rejects negative values, hence the two different limits.
  if (total > UINT32_MAX || entries.size() > INT32_MAX) return std::nullopt;
  // Zero filling gives header bytes that no field covers a defined value.
  std::vector<std::uint8_t> out(total, 0);
  std::uint8_t* h = out.data();
  app::StoreLe32(h + kVersionAt, static_cast<std::uint32_t>(kMyDbVersion));
  StoreText(h + kSignatureAt, device::TextField<17>(kMyDbSignature));
  app::StoreLe32(h + kDatabaseCountAt, static_cast<std::uint32_t>(entries.size()));
  StoreF64(h + kWrittenAt, now);
  std::size_t pos = kMyDbHeaderSize;
  for (const TFileMyData& e : entries) {
    std::uint8_t* p = out.data() + pos;
    StoreText(p + kIdAt, e.id);
    StoreText(p + kDeviceTypeAt, e.deviceType);
    StoreText(p + kBrandAt, e.brand);
    StoreText(p + kModelAt, e.model);
    // The first loop has already limited the key count, so it is checked before being narrowed to
    // one byte.
    p[kKeyCountAt] = static_cast<std::uint8_t>(e.keys.size());
    p[kOriginAt] = e.originFlag;
    StoreF64(p + kSavedAt, e.savedAt);
    std::memcpy(p + kReservedAt, e.reserved.data(), e.reserved.size());
    pos += kMyDbEntryHeadSize;
    for (const TMyKeyEntry& key : e.keys) {
      WriteKeyEntry(key, out.data() + pos);
      pos += kMyDbKeyEntrySize;
    }
  }
  app::StoreLe32(h + kDatabaseSizeAt, static_cast<std::uint32_t>(out.size()));
  return out;
}

int FindEntryById(const TMyDatabase& db, std::string_view id) {
  for (std::size_t i = 0; i < db.entries.size(); ++i) {
    if (db.entries[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// Reads and parses the whole file on each call. A missing or damaged file has no entries, so it
// gives -1 just like an unknown ID.
int FindEntryById(const std::filesystem::path& file, std::string_view id) {
  return FindEntryById(LoadMyDatabase(file), id);
}

// Matches device type, brand and model exactly, case included, and returns the first match when
// several entries share all three. The index can be passed on to SaveSlotToMyDatabase to overwrite
// that entry; -1 there appends a new one.
int FindEntryForSlot(const device::TCurrCodeInfo& remote, int slot,
                     std::span<const TFileMyData> entries) {
  if (!IsSlotIndex(slot)) return -1;
  const device::TSlotInfo& info = remote.header.slots[static_cast<std::size_t>(slot)];
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TFileMyData& e = entries[i];
    if (e.deviceType.View() == info.deviceType.View() && e.brand.View() == info.brand.View() &&
        e.model.View() == info.model.View()) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// One more than the largest numeric ID: "3" and "7" give "8", and an empty list gives "1". Gaps
// are not filled, but deleting the entry with the largest ID makes that number available again.
std::string NextEntryId(std::span<const TFileMyData> entries) {
  std::int64_t largest = 0;
  for (const TFileMyData& e : entries) {
    std::string digits;
    for (const char c : e.id.View()) {
      // Drops blanks and control characters, so a padded " 12" counts as 12. The cast keeps bytes
      // above 127 from comparing as negative where char is signed.
      if (static_cast<unsigned char>(c) > 32) digits += c;
    }
    const auto value = ParseDecimal(digits);
    if (value && *value > largest) largest = *value;
  }
  return std::to_string(largest + 1);
}

std::string MyDbResult::Message(const std::filesystem::path& file) const {
  switch (status) {
    case MyDbStatus::kSaved:
      return {};
    case MyDbStatus::kDamagedDatabase:
      return file.string() +
             ": the database is damaged and was not changed; repair or move it away first";
    case MyDbStatus::kBadSlot:
      return "no such slot";
    case MyDbStatus::kBadIndex:
      return "no such database entry";
    case MyDbStatus::kTooManyKeys:
      return "the slot holds more keys than a database entry can";
    case MyDbStatus::kIdsExhausted:
      return "the database has used up its entry IDs";
    case MyDbStatus::kWriteFailed:
      return write.Message(file);
  }
  return {};
}

TMyKeyEntry MyKeyEntryOf(const device::TSrcKeyInfoItem& k) {
  TMyKeyEntry key;
  key.keyNumber = k.keyNumber;
  key.keyName = k.keyName;
  key.protocolIndex = k.protocolIndex;
  key.protocolName = k.protocolName;
  key.displayName = k.displayName;
  // The count is clamped before narrowing, so it never exceeds the number of values a key entry
  // has room for.
  key.paramCount =
      static_cast<std::uint8_t>(std::min<std::size_t>(k.paramCount, device::kMaxParams));
  key.params = k.params;
  return key;
}

// Takes the new list by value and moves it into db only after the write, so on failure db still
// holds the entries it had before.
MyDbResult WriteMyDatabase(const std::filesystem::path& file, TMyDatabase& db,
                           std::vector<TFileMyData> entries, const WriteOptions& options) {
  const auto bytes = SerialiseMyDatabase(entries, options.Now());
  if (!bytes) return Fail(MyDbStatus::kTooManyKeys);
  MyDbResult r;
  r.write.error = options.Write(file, *bytes);
  if (!r.write.ok()) {
    r.status = MyDbStatus::kWriteFailed;
    return r;
  }
  db.entries = std::move(entries);
  return r;
}

// Index -1 appends a new entry and 0 or higher replaces that one: with three entries, -1 to 2 are
// accepted. All checks come before any change, and the new ID is reported in the result only after
// a successful write.
MyDbResult SaveSlotToMyDatabase(const std::filesystem::path& file, TMyDatabase& db,
                                const device::TCurrCodeInfo& remote, int slot, int index,
                                const WriteOptions& options) {
  if (db.result != kMyDbLoaded) return Fail(MyDbStatus::kDamagedDatabase);
  if (!IsSlotIndex(slot)) return Fail(MyDbStatus::kBadSlot);
  if (index < -1 || index >= static_cast<int>(db.entries.size()))
    return Fail(MyDbStatus::kBadIndex);
  const auto s = static_cast<std::size_t>(slot);
  const device::TSrcKeyInfoItems& keys = remote.slotKeys[s];
  if (keys.size() > kMyDbMaxKeys) return Fail(MyDbStatus::kTooManyKeys);

  std::vector<TFileMyData> entries = db.entries;
  TFileMyData entry;
  if (index >= 0) {
    entry = entries[static_cast<std::size_t>(index)];  // keeps ID and reserved bytes
  } else {
    const std::string id = NextEntryId(entries);
    if (id.size() > kMyDbIdChars) return Fail(MyDbStatus::kIdsExhausted);
    entry.id = id;
  }
  const device::TSlotInfo& info = remote.header.slots[s];
  entry.deviceType = info.deviceType.View();
  entry.brand = info.brand.View();
  entry.model = info.model.View();
  // Only a catalogue slot gives 0; a slot filled by LoadEntryIntoSlot has origin kMyDatabase and
  // is therefore saved with 1.
  entry.originFlag = info.origin != device::SlotOrigin::kCatalogue ? 1 : 0;
  entry.savedAt = options.Now();
  entry.keys.clear();
  entry.keys.reserve(keys.size());
  for (const device::TSrcKeyInfoItem& k : keys) entry.keys.push_back(MyKeyEntryOf(k));
  // Copied now because entry is moved into the list below, before the result that reports the ID
  // exists.
  const std::string id = entry.id.Str();
  if (index >= 0) {
    entries[static_cast<std::size_t>(index)] = std::move(entry);
  } else {
    entries.push_back(std::move(entry));
  }
  MyDbResult r = WriteMyDatabase(file, db, std::move(entries), options);
  if (r.ok()) r.id = id;
  return r;
}

// Entries after the deleted one move down by one, so indexes a caller kept from before are stale:
// after deleting 1 of three, the former 2 is 1.
MyDbResult DeleteEntry(const std::filesystem::path& file, TMyDatabase& db, int index,
                       const WriteOptions& options) {
  if (db.result != kMyDbLoaded) return Fail(MyDbStatus::kDamagedDatabase);
  if (index < 0 || index >= static_cast<int>(db.entries.size())) return Fail(MyDbStatus::kBadIndex);
  std::vector<TFileMyData> entries = db.entries;
  entries.erase(entries.begin() + index);
  return WriteMyDatabase(file, db, std::move(entries), options);
}

// Keys are paired by position, not by key number, and surplus keys on either side are ignored. The
// entry's device type, brand and model are not copied. A bad slot or index returns false with the
// remote untouched.
bool LoadEntryIntoSlot(std::span<const TFileMyData> entries, int index,
                       device::TCurrCodeInfo& remote, int slot,
                       const protocol::TMyClientGsList& library) {
  if (!IsSlotIndex(slot) || index < 0 || static_cast<std::size_t>(index) >= entries.size()) {
    return false;
  }
  const TFileMyData& entry = entries[static_cast<std::size_t>(index)];
  // Rebuilds the slot's keys before any are filled, so codes from its previous contents do not mix
  // with the loaded ones. The number of rebuilt keys also limits how many stored keys are taken.
  device::RecreateSlotKeys(remote, slot);
  device::TSrcKeyInfoItems& keys = remote.slotKeys[static_cast<std::size_t>(slot)];
  const std::size_t n = std::min(keys.size(), entry.keys.size());
  for (std::size_t i = 0; i < n; ++i) {
    const TMyKeyEntry& stored = entry.keys[i];
    // The stored index may point elsewhere in today's library; the name counts.
    const int found = protocol::FindProtocol(library, TrimBlanks(stored.protocolName.View()));
    device::TSrcKeyInfoItem& key = keys[i];
    // The protocol's parameter count decides how many stored values are taken.
    if (!SetKeyCode(key, library, found, stored.params)) continue;
    key.protocolName = stored.protocolName;
    key.keyName = stored.keyName;
  }
  remote.header.slots[static_cast<std::size_t>(slot)].origin = device::SlotOrigin::kMyDatabase;
  remote.historyPosition = -1;
  return true;
}

}  // namespace rct::userdata
