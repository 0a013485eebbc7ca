/*
 * Packs a whole remote into the byte image of the learned-codes file and brings single slots back
 * out of it. Reading goes through ReadStoredSlot, which checks the image and hands out the header
 * and one slot's records. RestoreSlotFromLearnedCodes rebuilds a slot from these alone, while
 * RestoreLearnedDetails first compares them with what was read back from the remote. Both prepare
 * the new keys aside and change the remote only after their last check.
 */
#include "userdata/learned_codes.h"

#include <algorithm>

#include "userdata/slot_codes.h"

namespace rct::userdata {
namespace {

// Ten slots of at most 255 records each and the header: no valid file is larger.
constexpr std::uint64_t kMaxLearnedCodesBytes =
    kLearnedCodesHeaderSize + device::kMaxSlots * 255ULL * device::kKeyRecordSize;

}  // namespace

// The counts written come from the key arrays, not from the header passed in, because
// ReadStoredSlot finds a slot by adding up the counts of those before it.
std::optional<std::vector<std::uint8_t>> BuildLearnedCodes(const device::TCurrCodeInfo& remote) {
  device::TCurrCodeInfo counted;
  counted.header = remote.header;
  std::size_t records = 0;
  for (int s = 0; s < remote.SlotsInUse(); ++s) {
    const std::size_t n = remote.slotKeys[static_cast<std::size_t>(s)].size();
    if (n > 255) return std::nullopt;
    counted.header.slots[static_cast<std::size_t>(s)].keyCount = static_cast<std::uint8_t>(n);
    records += n;
  }
  // Slots not in use get no records, so a count left over from the header would promise keys that
  // the file does not hold.
  for (std::size_t s = static_cast<std::size_t>(remote.SlotsInUse()); s < device::kMaxSlots; ++s) {
    counted.header.slots[s].keyCount = 0;
  }

  std::vector<std::uint8_t> out;
  out.reserve(kLearnedCodesHeaderSize + records * device::kKeyRecordSize);
  out.resize(kLearnedCodesHeaderSize);
  app::StoreLe32(out.data(), static_cast<std::uint32_t>(kLearnedCodesVersion));
  device::WriteRemoteHeader(counted.header, std::span<std::uint8_t, device::kRemoteHeaderSize>(
                                                out.data() + 8, device::kRemoteHeaderSize));
  for (int s = 0; s < remote.SlotsInUse(); ++s) {
    for (const device::TSrcKeyInfoItem& key : remote.slotKeys[static_cast<std::size_t>(s)]) {
      device::AppendKeyRecord(key, out);
    }
  }
  // The total is known only now. out.data() is fetched again because appending records may have
  // moved the buffer.
  app::StoreLe32(out.data() + 4, static_cast<std::uint32_t>(out.size()));
  return out;
}

WriteResult SaveLearnedCodes(const std::filesystem::path& file, const device::TCurrCodeInfo& remote,
                             const WriteOptions& options) {
  const auto bytes = BuildLearnedCodes(remote);
  if (!bytes) return {std::make_error_code(std::errc::invalid_argument)};
  return {options.Write(file, *bytes)};
}

namespace {

// The stored header and the records of one stored slot.
struct StoredSlot {
  device::TRemoteHeader header;
  std::vector<device::TSrcKeyInfoItem> keys;
};

// The size field must equal the real length, so a file cut short is refused before a record is
// looked at. One record that does not parse refuses the whole slot.
std::optional<StoredSlot> ReadStoredSlot(std::span<const std::uint8_t> bytes, int slot) {
  if (!IsSlotIndex(slot) || bytes.size() < kLearnedCodesHeaderSize) return std::nullopt;
  if (LoadI32(bytes.data()) != kLearnedCodesVersion) return std::nullopt;
  if (app::LoadLe32(bytes.data() + 4) != bytes.size()) return std::nullopt;
  auto stored = device::ParseRemoteHeader(bytes.subspan(8));
  if (!stored) return std::nullopt;
  const auto s = static_cast<std::size_t>(slot);
  // Skip the records of the slots before, by their stored counts.
  std::size_t pos = kLearnedCodesHeaderSize;
  // With 86 keys in slot 0, slot 1 starts at 812 + 86 x 12583 = 1082950. Checking each skip before
  // adding it keeps pos within the image, so the subtraction cannot wrap.
  for (std::size_t before = 0; before < s; ++before) {
    const std::size_t skip = stored->slots[before].keyCount * device::kKeyRecordSize;
    if (bytes.size() - pos < skip) return std::nullopt;
    pos += skip;
  }
  const std::size_t count = stored->slots[s].keyCount;
  // The division rounds down, so a partial record at the end does not count as one.
  if ((bytes.size() - pos) / device::kKeyRecordSize < count) return std::nullopt;
  StoredSlot result{*stored, {}};
  for (std::size_t j = 0; j < count; ++j, pos += device::kKeyRecordSize) {
    auto record = device::ParseKeyRecord(bytes.subspan(pos, device::kKeyRecordSize));
    if (!record) return std::nullopt;
    result.keys.push_back(std::move(*record));
  }
  return result;
}

bool IsOwnOrigin(device::SlotOrigin origin) {
  return origin == device::SlotOrigin::kLearned || origin == device::SlotOrigin::kIrTextFile;
}

// The stored key's code and learned signal, key name included, on `key`.
void TakeStoredKey(device::TSrcKeyInfoItem& key, const device::TSrcKeyInfoItem& record,
                   std::int32_t protocolIndex) {
  // Assigning the record overwrites every field, so the number the template gave this key is kept
  // aside and put back.
  const std::uint8_t keyNumber = key.keyNumber;
  key = record;
  key.keyNumber = keyNumber;
  key.protocolIndex = protocolIndex;
}

// Protocols are compared by name because the stored index may belong to other library data. The
// cap at kMaxParams keeps the comparison inside the arrays when a count is larger.
bool SameCode(const device::TSrcKeyInfoItem& a, const device::TSrcKeyInfoItem& b) {
  if (TrimBlanks(a.protocolName.View()) != TrimBlanks(b.protocolName.View())) return false;
  if (a.paramCount != b.paramCount) return false;
  const std::size_t n = std::min<std::size_t>(a.paramCount, device::kMaxParams);
  return std::equal(a.params.begin(), a.params.begin() + static_cast<std::ptrdiff_t>(n),
                    b.params.begin());
}

}  // namespace

bool RestoreSlotFromLearnedCodes(std::span<const std::uint8_t> bytes, device::TCurrCodeInfo& remote,
                                 int slot, const protocol::TMyClientGsList* library) {
  const auto stored = ReadStoredSlot(bytes, slot);
  if (!stored) return false;
  const auto s = static_cast<std::size_t>(slot);
  const device::SlotOrigin origin = stored->header.slots[s].origin;
  if (!IsOwnOrigin(origin)) return false;

  // Built aside, so that a failure leaves the slot as it was.
  device::TCurrCodeInfo rebuilt;
  rebuilt.header = remote.header;
  rebuilt.templateKeys = remote.templateKeys;
  device::RecreateSlotKeys(rebuilt, slot);
  device::TSrcKeyInfoItems& keys = rebuilt.slotKeys[s];
  for (std::size_t j = 0; j < stored->keys.size() && j < keys.size(); ++j) {
    const device::TSrcKeyInfoItem& record = stored->keys[j];
    // A key stored without a protocol stays empty here, even if it has a learned signal or a name.
    // RestoreLearnedDetails does carry those over.
    if (record.protocolIndex < 0) continue;
    std::int32_t index = record.protocolIndex;
    if (library != nullptr) {
      index = protocol::FindProtocol(*library, TrimBlanks(record.protocolName.View()));
      if (index < 0) continue;
    }
    TakeStoredKey(keys[j], record, index);
  }
  remote.slotKeys[s] = std::move(keys);
  remote.header.slots[s].origin = origin;
  remote.historyPosition = -1;
  return true;
}

LearnedDetails RestoreLearnedDetails(std::span<const std::uint8_t> bytes,
                                     device::TCurrCodeInfo& remote, int slot, int codedKeysInRemote,
                                     const protocol::TMyClientGsList& library) {
  const auto stored = ReadStoredSlot(bytes, slot);
  if (!stored) return LearnedDetails::kNoStoredSlot;
  const auto s = static_cast<std::size_t>(slot);
  const device::SlotOrigin origin = stored->header.slots[s].origin;
  if (origin == device::SlotOrigin::kCatalogue) return LearnedDetails::kNoStoredSlot;

  // The stored protocols as the library knows them now.
  std::vector<std::int32_t> storedIndex(stored->keys.size(), device::kNoProtocol);
  // Counted before the library lookup, so a stored key whose protocol is gone still counts as
  // coded and does not make the slot differ.
  int storedCoded = 0;
  for (std::size_t j = 0; j < stored->keys.size(); ++j) {
    if (!stored->keys[j].IsCoded()) continue;
    ++storedCoded;
    storedIndex[j] =
        protocol::FindProtocol(library, TrimBlanks(stored->keys[j].protocolName.View()));
  }
  if (storedCoded != codedKeysInRemote) return LearnedDetails::kDiffers;
  const device::TSrcKeyInfoItems& read = remote.slotKeys[s];
  // This looks only at keys the read-back coded. A stored coded key that the read-back lacks
  // passes, since the totals compared above already agree.
  for (std::size_t j = 0; j < read.size(); ++j) {
    if (!read[j].IsCoded()) continue;
    if (j >= stored->keys.size() || !stored->keys[j].IsCoded() ||
        !SameCode(read[j], stored->keys[j])) {
      return LearnedDetails::kDiffers;
    }
  }

  device::TSrcKeyInfoItems keys = read;
  // A read-back that made no keys at all still gets the template's layout, so that the stored
  // records have keys to land on.
  if (keys.empty()) {
    device::TCurrCodeInfo rebuilt;
    rebuilt.header = remote.header;
    rebuilt.templateKeys = remote.templateKeys;
    device::RecreateSlotKeys(rebuilt, slot);
    keys = std::move(rebuilt.slotKeys[s]);
  }
  for (std::size_t j = 0; j < keys.size() && j < stored->keys.size(); ++j) {
    const device::TSrcKeyInfoItem& record = stored->keys[j];
    if (record.IsCoded() && storedIndex[j] < 0) continue;  // protocol gone: keep what was read
    // A record with no code, no signal and no name has nothing to give, so the key stays as read.
    if (!record.IsCoded() && !record.IsLearned() && record.keyName.empty()) continue;
    TakeStoredKey(keys[j], record, record.IsCoded() ? storedIndex[j] : device::kNoProtocol);
  }
  remote.slotKeys[s] = std::move(keys);
  // A stored origin that is neither learned nor from an IR text file is not taken over, although
  // the keys are.
  if (IsOwnOrigin(origin)) remote.header.slots[s].origin = origin;
  remote.header.slots[s].deviceType = stored->header.slots[s].deviceType;
  return LearnedDetails::kRestored;
}

std::optional<std::vector<std::uint8_t>> ReadLearnedCodes(const std::filesystem::path& file) {
  std::error_code error;
  return ReadUserFile(file, kMaxLearnedCodesBytes, error);
}

bool RestoreSlotFromLearnedCodes(const std::filesystem::path& file, device::TCurrCodeInfo& remote,
                                 int slot, const protocol::TMyClientGsList* library) {
  const auto bytes = ReadLearnedCodes(file);
  return bytes && RestoreSlotFromLearnedCodes(*bytes, remote, slot, library);
}

}  // namespace rct::userdata
