/*
 * Converts the edited remote's header and key records to and from fixed-size byte images, and
 * prepares the slot data that goes into them. Writers zero the whole image and then store fields
 * at fixed offsets; parsers read the same offsets back, so both sides must change together. Counts
 * that bound an array are limited in both directions. FillSlotKeyCounts has to run before a header
 * is written, because the writer stores the key counts it finds and does not look at the key
 * lists.
 */
#include "device/current_remote.h"

#include <cstring>

#include "app/byte_layout.h"

namespace rct::device {
namespace {

// Offsets within the remote header.
constexpr std::size_t kHdrTemplateLoaded = 4;
constexpr std::size_t kHdrKeysPerHalf = 9;
constexpr std::size_t kHdrListedKeys = 10;
constexpr std::size_t kHdrKeyCounts = 11;
constexpr std::size_t kHdrModelIndex = 21;
constexpr std::size_t kHdrCodeIndex = 61;
// A string[16] takes 17 bytes with its length byte, so ten brands fill 81 to 250 and the models
// start at 251.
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

// Ties the last offset to the record size: 617 + 10 x 17 = 787, and 17 trailing bytes make 804.
static_assert(kHdrSlotName + kMaxSlots * 17 + 17 == kRemoteHeaderSize);
// Likewise 278 + 3 x 4096 = 12566, and 17 trailing bytes make 12583.
static_assert(kLists + 3 * kTimingListSlots * 4 + 17 == kKeyRecordSize);

using app::LoadLe;
using app::StoreLe;

}  // namespace

void WriteRemoteHeader(const TRemoteHeader& header,
                       std::span<std::uint8_t, kRemoteHeaderSize> out) {
  std::uint8_t* b = out.data();
  // Clearing first gives the uninterpreted bytes a fixed value; SerialiseRemoteHeader relies on
  // it, as its array starts uninitialised.
  std::memset(b, 0, kRemoteHeaderSize);
  StoreLe(b + kHdrTemplateLoaded, header.templateLoaded);
  b[kHdrKeysPerHalf] = header.keysPerHalf;
  b[kHdrListedKeys] = header.listedKeys;
  b[kHdrSlotCount] = static_cast<std::uint8_t>(std::min<std::size_t>(header.slotCount, kMaxSlots));
  // All ten slots are written whatever slotCount says, so the fields of unused slots survive a
  // round trip.
  for (std::size_t i = 0; i < kMaxSlots; ++i) {
    const TSlotInfo& slot = header.slots[i];
    b[kHdrKeyCounts + i] = slot.keyCount;
    StoreLe(b + kHdrModelIndex + 4 * i, slot.modelIndex);
    StoreLe(b + kHdrCodeIndex + 2 * i, slot.codeIndex);
    slot.brand.Store(b + kHdrBrand + 17 * i);
    slot.model.Store(b + kHdrModel + 17 * i);
    slot.deviceType.Store(b + kHdrDeviceType + 9 * i);
    slot.label.Store(b + kHdrLabel + 9 * i);
    b[kHdrOrigin + i] = static_cast<std::uint8_t>(slot.origin);
    slot.name.Store(b + kHdrSlotName + 17 * i);
  }
}

std::array<std::uint8_t, kRemoteHeaderSize> SerialiseRemoteHeader(const TRemoteHeader& header) {
  std::array<std::uint8_t, kRemoteHeaderSize> bytes;
  WriteRemoteHeader(header, bytes);
  return bytes;
}

std::optional<TRemoteHeader> ParseRemoteHeader(std::span<const std::uint8_t> bytes) {
  // Longer input is accepted and the rest ignored, so a caller may pass a view that runs on past
  // the header.
  if (bytes.size() < kRemoteHeaderSize) return std::nullopt;
  const std::uint8_t* b = bytes.data();
  TRemoteHeader header;
  header.templateLoaded = LoadLe<std::int32_t>(b + kHdrTemplateLoaded);
  header.keysPerHalf = b[kHdrKeysPerHalf];
  header.listedKeys = b[kHdrListedKeys];
  // Limited so that later loops over the slots stay inside the array: a stored 200 becomes 10.
  header.slotCount = static_cast<std::uint8_t>(std::min<std::size_t>(b[kHdrSlotCount], kMaxSlots));
  for (std::size_t i = 0; i < kMaxSlots; ++i) {
    TSlotInfo& slot = header.slots[i];
    slot.keyCount = b[kHdrKeyCounts + i];
    slot.modelIndex = LoadLe<std::int32_t>(b + kHdrModelIndex + 4 * i);
    slot.codeIndex = LoadLe<std::uint16_t>(b + kHdrCodeIndex + 2 * i);
    slot.brand = TextField<16>::Load(b + kHdrBrand + 17 * i);
    slot.model = TextField<16>::Load(b + kHdrModel + 17 * i);
    slot.deviceType = TextField<8>::Load(b + kHdrDeviceType + 9 * i);
    slot.label = TextField<8>::Load(b + kHdrLabel + 9 * i);
    slot.origin = static_cast<SlotOrigin>(b[kHdrOrigin + i]);
    slot.name = TextField<16>::Load(b + kHdrSlotName + 17 * i);
  }
  return header;
}

void WriteKeyRecord(const TSrcKeyInfoItem& key, std::span<std::uint8_t, kKeyRecordSize> out) {
  std::uint8_t* b = out.data();
  std::memset(b, 0, kKeyRecordSize);
  b[kKeyNumber] = key.keyNumber;
  key.keyName.Store(b + kKeyName);
  StoreLe(b + kProtocolIndex, key.protocolIndex);
  key.protocolName.Store(b + kProtocolName);
  key.displayName.Store(b + kDisplayName);
  b[kParamCount] = static_cast<std::uint8_t>(std::min<std::size_t>(key.paramCount, kMaxParams));
  for (std::size_t i = 0; i < kMaxParams; ++i) {
    StoreLe(b + kParams + 8 * i, key.params[i]);
    b[kParamDigits + i] = key.paramDigits[i];
  }
  // Stored as given, not summed from the lists here; code that changes the lists has to set it as
  // well.
  StoreLe(b + kLearnedCount, key.learnedTimingCount);
  StoreLe(b + kCarrier, key.carrierHz);
  for (std::size_t list = 0; list < 3; ++list) {
    const std::vector<std::int32_t>& values = key.timingListsUs[list];
    // A list of 1500 values is stored as its first 1023, and the last of the 1024 places stays
    // zero.
    const std::size_t count = std::min(values.size(), kMaxTimingCount);
    StoreLe(b + kListCounts + 2 * list, static_cast<std::uint16_t>(count));
    // Each list has a fixed area of 4096 bytes however few values it holds, so list B starts at
    // 278 + 4096 = 4374.
    std::uint8_t* area = b + kLists + list * kTimingListSlots * 4;
    for (std::size_t j = 0; j < count; ++j) {
      StoreLe(area + 4 * j, values[j]);
    }
  }
}

void AppendKeyRecord(const TSrcKeyInfoItem& key, std::vector<std::uint8_t>& out) {
  const std::size_t used = out.size();
  out.resize(used + kKeyRecordSize);
  // The span is made after the resize, which may move the buffer; the old size marks where the new
  // record begins.
  WriteKeyRecord(key, std::span<std::uint8_t, kKeyRecordSize>(out.data() + used, kKeyRecordSize));
}

std::optional<TSrcKeyInfoItem> ParseKeyRecord(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kKeyRecordSize) return std::nullopt;
  const std::uint8_t* b = bytes.data();
  TSrcKeyInfoItem key;
  key.keyNumber = b[kKeyNumber];
  key.keyName = TextField<12>::Load(b + kKeyName);
  key.protocolIndex = LoadLe<std::int32_t>(b + kProtocolIndex);
  key.protocolName = TextField<8>::Load(b + kProtocolName);
  key.displayName = TextField<32>::Load(b + kDisplayName);
  key.paramCount = static_cast<std::uint8_t>(std::min<std::size_t>(b[kParamCount], kMaxParams));
  for (std::size_t i = 0; i < kMaxParams; ++i) {
    key.params[i] = LoadLe<std::int64_t>(b + kParams + 8 * i);
    key.paramDigits[i] = b[kParamDigits + i];
  }
  key.learnedTimingCount = LoadLe<std::uint16_t>(b + kLearnedCount);
  key.carrierHz = LoadLe<std::int32_t>(b + kCarrier);
  for (std::size_t list = 0; list < 3; ++list) {
    // The limit comes before the resize and the reads, so a stored count of 5000 cannot run into
    // the next list or past the record.
    const std::size_t count =
        std::min<std::size_t>(LoadLe<std::uint16_t>(b + kListCounts + 2 * list), kMaxTimingCount);
    const std::uint8_t* area = b + kLists + list * kTimingListSlots * 4;
    std::vector<std::int32_t>& values = key.timingListsUs[list];
    values.resize(count);
    for (std::size_t j = 0; j < count; ++j) {
      values[j] = LoadLe<std::int32_t>(area + 4 * j);
    }
  }
  return key;
}

std::optional<std::int32_t> KeyRecordProtocolIndex(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kKeyRecordSize) return std::nullopt;
  // Reads just these four bytes, sparing a scan over many records the cost of building names and
  // timing lists.
  return LoadLe<std::int32_t>(bytes.data() + kProtocolIndex);
}

bool FillSlotKeyCounts(TCurrCodeInfo& remote) {
  // The sizes are checked in a pass of their own, so a failure returns before any count has
  // changed. Without the check, 256 records would be stored as 0 in the one-byte count.
  const int inUse = remote.SlotsInUse();
  for (int i = 0; i < inUse; ++i) {
    if (remote.slotKeys[static_cast<std::size_t>(i)].size() > 255) return false;
  }
  for (std::size_t i = 0; i < kMaxSlots; ++i) {
    // A slot beyond those in use gets 0 even if it still holds keys.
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
  // Tested against the ten slots there are, not slotCount, so a slot can be filled before it is in
  // use.
  if (slot < 0 || slot >= static_cast<int>(kMaxSlots)) return false;
  // 43 keys per half give 86 records, and 0 leaves the slot empty. From 128 upwards the result is
  // at least 256, which FillSlotKeyCounts refuses for a slot in use.
  const int count = 2 * remote.header.keysPerHalf;
  TSrcKeyInfoItems keys;
  keys.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) keys.push_back(EmptyKeyRecord(remote.templateKeys, i));
  // The new list is complete before it replaces the old one, so running out of memory while
  // building it leaves the slot as it was. The header's keyCount is not updated here.
  remote.slotKeys[static_cast<std::size_t>(slot)] = std::move(keys);
  remote.historyPosition = -1;
  return true;
}

}  // namespace rct::device
