#include "userdata/learned_codes.h"

#include "userdata/slot_codes.h"

namespace rct::userdata {
namespace {

// Ten slots of at most 255 records each and the header: no valid file is larger.
constexpr std::uint64_t kMaxLearnedCodesBytes =
    kLearnedCodesHeaderSize + device::kMaxSlots * 255ULL * device::kKeyRecordSize;

}  // namespace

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
  app::StoreLe32(out.data() + 4, static_cast<std::uint32_t>(out.size()));
  return out;
}

WriteResult SaveLearnedCodes(const std::filesystem::path& file, const device::TCurrCodeInfo& remote,
                             const WriteOptions& options) {
  const auto bytes = BuildLearnedCodes(remote);
  if (!bytes) return {std::make_error_code(std::errc::invalid_argument)};
  return {options.Write(file, *bytes)};
}

bool RestoreSlotFromLearnedCodes(std::span<const std::uint8_t> bytes, device::TCurrCodeInfo& remote,
                                 int slot, const protocol::TMyClientGsList* library) {
  if (!IsSlotIndex(slot) || bytes.size() < kLearnedCodesHeaderSize) return false;
  if (LoadI32(bytes.data()) != kLearnedCodesVersion) return false;
  if (app::LoadLe32(bytes.data() + 4) != bytes.size()) return false;
  const auto stored = device::ParseRemoteHeader(bytes.subspan(8));
  if (!stored) return false;
  const auto s = static_cast<std::size_t>(slot);
  const device::SlotOrigin origin = stored->slots[s].origin;
  if (origin != device::SlotOrigin::kLearned && origin != device::SlotOrigin::kIrTextFile)
    return false;

  // Skip the records of the slots before, by their stored counts.
  std::size_t pos = kLearnedCodesHeaderSize;
  for (std::size_t before = 0; before < s; ++before) {
    const std::size_t skip = stored->slots[before].keyCount * device::kKeyRecordSize;
    if (bytes.size() - pos < skip) return false;
    pos += skip;
  }
  const std::size_t count = stored->slots[s].keyCount;
  if ((bytes.size() - pos) / device::kKeyRecordSize < count) return false;

  // Built aside, so that a failure leaves the slot as it was.
  device::TCurrCodeInfo rebuilt;
  rebuilt.header = remote.header;
  rebuilt.templateKeys = remote.templateKeys;
  device::RecreateSlotKeys(rebuilt, slot);
  device::TSrcKeyInfoItems& keys = rebuilt.slotKeys[s];
  for (std::size_t j = 0; j < count; ++j, pos += device::kKeyRecordSize) {
    if (j >= keys.size()) continue;
    const auto record = device::ParseKeyRecord(bytes.subspan(pos, device::kKeyRecordSize));
    if (!record) return false;
    if (record->protocolIndex < 0) continue;
    std::int32_t index = record->protocolIndex;
    if (library != nullptr) {
      index = protocol::FindProtocol(*library, TrimBlanks(record->protocolName.View()));
      if (index < 0) continue;
    }
    device::TSrcKeyInfoItem& key = keys[j];
    key.protocolIndex = index;
    key.protocolName = record->protocolName;
    key.displayName = record->displayName;
    key.paramCount = record->paramCount;
    key.keyName = record->keyName;
    key.params = record->params;
  }
  remote.slotKeys[s] = std::move(keys);
  remote.header.slots[s].origin = origin;
  remote.historyPosition = -1;
  return true;
}

bool RestoreSlotFromLearnedCodes(const std::filesystem::path& file, device::TCurrCodeInfo& remote,
                                 int slot, const protocol::TMyClientGsList* library) {
  std::error_code error;
  const auto bytes = ReadUserFile(file, kMaxLearnedCodesBytes, error);
  return bytes && RestoreSlotFromLearnedCodes(*bytes, remote, slot, library);
}

}  // namespace rct::userdata
