#include "device/current_remote.h"

#include <cstring>

namespace rct::device {
namespace {

// Offsets within the remote header.
constexpr std::size_t kHdrTemplateLoaded = 4;
constexpr std::size_t kHdrKeysPerHalf = 9;
constexpr std::size_t kHdrListedKeys = 10;
constexpr std::size_t kHdrKeyCounts = 11;
constexpr std::size_t kHdrModelIndex = 21;
constexpr std::size_t kHdrCodeIndex = 61;
constexpr std::size_t kHdrBrand = 81;
constexpr std::size_t kHdrModel = 251;
constexpr std::size_t kHdrDeviceType = 421;
constexpr std::size_t kHdrLabel = 511;
constexpr std::size_t kHdrOrigin = 601;
constexpr std::size_t kHdrSlotCount = 616;
constexpr std::size_t kHdrSlotName = 617;

// Offsets within the key record.
constexpr std::size_t kKeyNumber = 4;
constexpr std::size_t kKeyName = 5;
constexpr std::size_t kProtocolIndex = 18;
constexpr std::size_t kProtocolName = 22;
constexpr std::size_t kDisplayName = 31;
constexpr std::size_t kParamCount = 193;
constexpr std::size_t kParams = 194;
constexpr std::size_t kParamDigits = 258;
constexpr std::size_t kLearnedCount = 266;
constexpr std::size_t kCarrier = 268;
constexpr std::size_t kListCounts = 272;
constexpr std::size_t kLists = 278;

static_assert(kHdrSlotName + kMaxSlots * 17 + 17 == kRemoteHeaderSize);
static_assert(kLists + 3 * kTimingListSlots * 4 + 17 == kKeyRecordSize);

std::uint64_t Load(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void Store(std::uint8_t* p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

template <std::size_t N>
void StoreText(std::uint8_t* p, const TextField<N>& text) {
  p[0] = static_cast<std::uint8_t>(text.size());
  std::memcpy(p + 1, text.View().data(), text.size());
}

template <std::size_t N>
TextField<N> LoadText(const std::uint8_t* p) {
  const std::size_t length = std::min<std::size_t>(p[0], N);
  return TextField<N>(std::string_view(reinterpret_cast<const char*>(p + 1), length));
}

}  // namespace

void WriteRemoteHeader(const TRemoteHeader& header,
                       std::span<std::uint8_t, kRemoteHeaderSize> out) {
  std::uint8_t* b = out.data();
  std::memset(b, 0, kRemoteHeaderSize);
  Store(b + kHdrTemplateLoaded, static_cast<std::uint32_t>(header.templateLoaded), 4);
  b[kHdrKeysPerHalf] = header.keysPerHalf;
  b[kHdrListedKeys] = header.listedKeys;
  b[kHdrSlotCount] = static_cast<std::uint8_t>(std::min<std::size_t>(header.slotCount, kMaxSlots));
  for (std::size_t i = 0; i < kMaxSlots; ++i) {
    const TSlotInfo& slot = header.slots[i];
    b[kHdrKeyCounts + i] = slot.keyCount;
    Store(b + kHdrModelIndex + 4 * i, static_cast<std::uint32_t>(slot.modelIndex), 4);
    Store(b + kHdrCodeIndex + 2 * i, slot.codeIndex, 2);
    StoreText(b + kHdrBrand + 17 * i, slot.brand);
    StoreText(b + kHdrModel + 17 * i, slot.model);
    StoreText(b + kHdrDeviceType + 9 * i, slot.deviceType);
    StoreText(b + kHdrLabel + 9 * i, slot.label);
    b[kHdrOrigin + i] = static_cast<std::uint8_t>(slot.origin);
    StoreText(b + kHdrSlotName + 17 * i, slot.name);
  }
}

std::array<std::uint8_t, kRemoteHeaderSize> SerialiseRemoteHeader(const TRemoteHeader& header) {
  std::array<std::uint8_t, kRemoteHeaderSize> bytes;
  WriteRemoteHeader(header, bytes);
  return bytes;
}

std::optional<TRemoteHeader> ParseRemoteHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kRemoteHeaderSize) return std::nullopt;
  const std::uint8_t* b = bytes.data();
  TRemoteHeader header;
  header.templateLoaded = static_cast<std::int32_t>(Load(b + kHdrTemplateLoaded, 4));
  header.keysPerHalf = b[kHdrKeysPerHalf];
  header.listedKeys = b[kHdrListedKeys];
  header.slotCount = static_cast<std::uint8_t>(std::min<std::size_t>(b[kHdrSlotCount], kMaxSlots));
  for (std::size_t i = 0; i < kMaxSlots; ++i) {
    TSlotInfo& slot = header.slots[i];
    slot.keyCount = b[kHdrKeyCounts + i];
    slot.modelIndex = static_cast<std::int32_t>(Load(b + kHdrModelIndex + 4 * i, 4));
    slot.codeIndex = static_cast<std::uint16_t>(Load(b + kHdrCodeIndex + 2 * i, 2));
    slot.brand = LoadText<16>(b + kHdrBrand + 17 * i);
    slot.model = LoadText<16>(b + kHdrModel + 17 * i);
    slot.deviceType = LoadText<8>(b + kHdrDeviceType + 9 * i);
    slot.label = LoadText<8>(b + kHdrLabel + 9 * i);
    slot.origin = static_cast<SlotOrigin>(b[kHdrOrigin + i]);
    slot.name = LoadText<16>(b + kHdrSlotName + 17 * i);
  }
  return header;
}

void WriteKeyRecord(const TSrcKeyInfoItem& key, std::span<std::uint8_t, kKeyRecordSize> out) {
  std::uint8_t* b = out.data();
  std::memset(b, 0, kKeyRecordSize);
  b[kKeyNumber] = key.keyNumber;
  StoreText(b + kKeyName, key.keyName);
  Store(b + kProtocolIndex, static_cast<std::uint32_t>(key.protocolIndex), 4);
  StoreText(b + kProtocolName, key.protocolName);
  StoreText(b + kDisplayName, key.displayName);
  b[kParamCount] = static_cast<std::uint8_t>(std::min<std::size_t>(key.paramCount, kMaxParams));
  for (std::size_t i = 0; i < kMaxParams; ++i) {
    Store(b + kParams + 8 * i, static_cast<std::uint64_t>(key.params[i]), 8);
    b[kParamDigits + i] = key.paramDigits[i];
  }
  Store(b + kLearnedCount, key.learnedTimingCount, 2);
  Store(b + kCarrier, static_cast<std::uint32_t>(key.carrierHz), 4);
  for (std::size_t list = 0; list < 3; ++list) {
    const std::vector<std::int32_t>& values = key.timingListsUs[list];
    const std::size_t count = std::min(values.size(), kMaxTimingCount);
    Store(b + kListCounts + 2 * list, count, 2);
    std::uint8_t* area = b + kLists + list * kTimingListSlots * 4;
    for (std::size_t j = 0; j < count; ++j) {
      Store(area + 4 * j, static_cast<std::uint32_t>(values[j]), 4);
    }
  }
}

void AppendKeyRecord(const TSrcKeyInfoItem& key, std::vector<std::uint8_t>& out) {
  const std::size_t used = out.size();
  out.resize(used + kKeyRecordSize);
  WriteKeyRecord(key, std::span<std::uint8_t, kKeyRecordSize>(out.data() + used, kKeyRecordSize));
}

std::optional<TSrcKeyInfoItem> ParseKeyRecord(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kKeyRecordSize) return std::nullopt;
  const std::uint8_t* b = bytes.data();
  TSrcKeyInfoItem key;
  key.keyNumber = b[kKeyNumber];
  key.keyName = LoadText<12>(b + kKeyName);
  key.protocolIndex = static_cast<std::int32_t>(Load(b + kProtocolIndex, 4));
  key.protocolName = LoadText<8>(b + kProtocolName);
  key.displayName = LoadText<32>(b + kDisplayName);
  key.paramCount = static_cast<std::uint8_t>(std::min<std::size_t>(b[kParamCount], kMaxParams));
  for (std::size_t i = 0; i < kMaxParams; ++i) {
    key.params[i] = static_cast<std::int64_t>(Load(b + kParams + 8 * i, 8));
    key.paramDigits[i] = b[kParamDigits + i];
  }
  key.learnedTimingCount = static_cast<std::uint16_t>(Load(b + kLearnedCount, 2));
  key.carrierHz = static_cast<std::int32_t>(Load(b + kCarrier, 4));
  for (std::size_t list = 0; list < 3; ++list) {
    const std::size_t count =
        std::min<std::size_t>(Load(b + kListCounts + 2 * list, 2), kMaxTimingCount);
    const std::uint8_t* area = b + kLists + list * kTimingListSlots * 4;
    std::vector<std::int32_t>& values = key.timingListsUs[list];
    values.resize(count);
    for (std::size_t j = 0; j < count; ++j) {
      values[j] = static_cast<std::int32_t>(Load(area + 4 * j, 4));
    }
  }
  return key;
}

bool FillSlotKeyCounts(TCurrCodeInfo& remote) {
  const int inUse = remote.SlotsInUse();
  for (int i = 0; i < inUse; ++i) {
    if (remote.slotKeys[static_cast<std::size_t>(i)].size() > 255) return false;
  }
  for (std::size_t i = 0; i < kMaxSlots; ++i) {
    remote.header.slots[i].keyCount =
        static_cast<int>(i) < inUse ? static_cast<std::uint8_t>(remote.slotKeys[i].size()) : 0;
  }
  return true;
}

TSrcKeyInfoItem EmptyKeyRecord(std::span<const TNetKeyInfoItem> templateKeys, int index) {
  TSrcKeyInfoItem key;
  key.keyNumber = static_cast<std::uint8_t>(KeyNumber(templateKeys, index));
  return key;
}

bool RecreateSlotKeys(TCurrCodeInfo& remote, int slot) {
  if (slot < 0 || slot >= static_cast<int>(kMaxSlots)) return false;
  const int count = 2 * remote.header.keysPerHalf;
  TSrcKeyInfoItems keys;
  keys.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) keys.push_back(EmptyKeyRecord(remote.templateKeys, i));
  remote.slotKeys[static_cast<std::size_t>(slot)] = std::move(keys);
  remote.historyPosition = -1;
  return true;
}

}  // namespace rct::device
