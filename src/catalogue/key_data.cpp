/*
 * Reads key-data payloads into a work stream, answers record requests from it, and builds new
 * payloads. A load keeps the inflated bytes and walks them once to list the usable code numbers. A
 * later record request checks the header again and walks the same bytes up to the first match, so
 * there is no separate index to keep in step. Both walks share one item visitor that checks block
 * and item lengths, while the callbacks check that the records fit. The builder validates its
 * source and works out the total first, because the total is stored ahead of the items.
 */
#include "catalogue/key_data.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

#include "app/container.h"

namespace rct::catalogue {

using app::CompressContainer;
using app::ContainerFile;
using app::ContainerStatus;
using app::DecompressContainer;
using app::PayloadSizeField;
using app::ReadContainerFile;
using app::ReadFileBytes;
namespace {

// One length byte and five characters; the record count follows at offset 6 and the records start
// at 7.
constexpr std::size_t kCodeTextBytes = 6;  // string[5]
constexpr std::size_t kItemHeadBytes = kCodeTextBytes + 1;
constexpr std::uint32_t kMaxCodeNumber = 99999;
// The payload's own total size, at offset 98 of its header.
constexpr PayloadSizeField kKeyDataSizeField{98};

struct KeyDataHeader {
  bool itemLists = false;
  std::uint32_t blockCount = 0;
  std::uint32_t extraBytes = 0;
};

// The header when the payload is at least a header long and its stored total
// size is its real size.
std::optional<KeyDataHeader> ReadHeader(std::span<const std::uint8_t> payload) {
  // The length test must come first: it lets the fixed offsets up to 110 be read without further
  // checks.
  if (payload.size() < kKeyDataHeaderBytes ||
      LoadLe32(&payload[kKeyDataSizeField.offset]) != payload.size()) {
    return std::nullopt;
  }
  return KeyDataHeader{payload[102] != 0, LoadLe32(&payload[103]), LoadLe32(&payload[107])};
}

// The code number an item's string[5] spells, when it is 1-5 decimal digits.
std::optional<std::int32_t> ItemCode(std::span<const std::uint8_t> item) {
  // A length byte above 5 is cut to 5, so the record count at offset 6 is not taken for a digit.
  // Five digits give at most 99999, which cannot overflow. Leading zeros are accepted: "00042" and
  // "42" both give 42.
  const std::size_t length = std::min<std::size_t>(item[0], kCodeTextBytes - 1);
  if (length == 0) return std::nullopt;
  std::int32_t code = 0;
  for (std::size_t i = 1; i <= length; ++i) {
    if (item[i] < '0' || item[i] > '9') return std::nullopt;
    code = code * 10 + (item[i] - '0');
  }
  return code;
}

std::uint8_t ItemRecordCount(std::span<const std::uint8_t> item) {
  return item[kCodeTextBytes];
}

// With K = 2 the item needs 7 + 84 = 91 bytes; 90 fails, and spare bytes after the last record are
// allowed.
bool RecordsFit(std::span<const std::uint8_t> item) {
  return kItemHeadBytes + sizeof(KeyDataRecord) * ItemRecordCount(item) <= item.size();
}

// kStopped means the visitor ended the walk; kOverrun means a length or count led past the
// payload.
enum class WalkEnd { kComplete, kStopped, kOverrun };

// Visits the data of every item of at least 7 bytes, in file order, until the
// visitor returns true. Shorter items are skipped.
template <typename Visitor>
WalkEnd WalkItems(std::span<const std::uint8_t> payload, const KeyDataHeader& header,
                  Visitor&& visit) {
  ByteCursor cur(payload, kKeyDataHeaderBytes);
  if (!cur.Skip(header.extraBytes)) return WalkEnd::kOverrun;
  // Every block takes at least 805 bytes and every item 4, so each loop ends
  // within the payload whatever the counts say.
  for (std::uint32_t b = 0; b < header.blockCount; ++b) {
    if (!cur.Skip(kKeyDataBlockHeaderBytes)) return WalkEnd::kOverrun;
    const auto dataBytes = cur.ReadLe32();
    if (!dataBytes || !cur.Skip(*dataBytes)) return WalkEnd::kOverrun;
    // Without item lists a block ends here, and the next four bytes already belong to the
    // following block header. Such a payload loads successfully with an empty code list.
    if (!header.itemLists) continue;
    const auto itemCount = cur.ReadLe32();
    if (!itemCount) return WalkEnd::kOverrun;
    for (std::uint32_t i = 0; i < *itemCount; ++i) {
      const auto itemBytes = cur.ReadLe32();
      // Checked before the span is made, so the span cannot reach past the payload.
      if (!itemBytes || *itemBytes > cur.Remaining()) return WalkEnd::kOverrun;
      const std::span<const std::uint8_t> item(cur.Here(), *itemBytes);
      cur.Skip(*itemBytes);
      if (item.size() >= kItemHeadBytes && visit(item)) return WalkEnd::kStopped;
    }
  }
  // Bytes left over after the last block are not an error.
  return WalkEnd::kComplete;
}

}  // namespace

int KeyDataWorkStream::LoadCodeList(const std::filesystem::path& file, TIRIntegerArr& list) {
  list.clear();
  std::error_code ec;
  // Tested before payload_ is cleared, which is what keeps the earlier payload when the file is
  // missing. With `ec`, a failed lookup gives false instead of throwing and so counts as missing.
  if (!std::filesystem::exists(file, ec)) return 1;
  payload_.clear();
  ContainerFile container = ReadContainerFile(file, kKeyDataSizeField);
  if (container.status != ContainerStatus::kOk) return 1;
  return LoadCodeListPayload(std::move(container.payload), list);
}

int KeyDataWorkStream::LoadCodeListContainer(std::span<const std::uint8_t> container,
                                             TIRIntegerArr& list) {
  list.clear();
  payload_.clear();
  auto payload = DecompressContainer(container, kKeyDataSizeField);
  if (!payload) return 1;
  return LoadCodeListPayload(std::move(*payload), list);
}

int KeyDataWorkStream::LoadCodeListPayload(std::vector<std::uint8_t> payload, TIRIntegerArr& list) {
  list.clear();
  // Stored before the header is checked, so that after a bad load LoadKeyRecords can report
  // kSizeMismatch for these bytes.
  payload_ = std::move(payload);
  const auto header = ReadHeader(payload_);
  if (!header) return 1;
  const WalkEnd end = WalkItems(payload_, *header, [&](std::span<const std::uint8_t> item) {
    const auto code = ItemCode(item);
    if (code && ItemRecordCount(item) > 0 && RecordsFit(item)) list.push_back(*code);
    // Keep walking after a hit, so that an overrun in a later block is still found.
    return false;
  });
  // Codes gathered before the overrun are dropped: the list is complete or empty.
  if (end == WalkEnd::kOverrun) {
    list.clear();
    return 1;
  }
  return 0;
}

KeyRecordStatus KeyDataWorkStream::LoadKeyRecords(std::int32_t code,
                                                  TVNTRmtorKeyDataItems& records) const {
  if (payload_.empty()) return KeyRecordStatus::kNoData;
  const auto header = ReadHeader(payload_);
  if (!header) return KeyRecordStatus::kSizeMismatch;
  std::span<const std::uint8_t> found;
  // The walk's result is not needed: a match found ahead of a damaged length still loads, and an
  // overrun without a match leaves `found` empty.
  WalkItems(payload_, *header, [&](std::span<const std::uint8_t> item) {
    // Text that is not a number yields nullopt, which is unequal to every code. An item whose
    // records do not fit is passed over, so a later item with the same code can still match.
    if (ItemCode(item) != code || !RecordsFit(item)) return false;
    found = item;
    return true;
  });
  if (found.empty()) return KeyRecordStatus::kNotFound;
  records.resize(ItemRecordCount(found));
  // With no records data() may be null, so the copy is skipped.
  if (!records.empty()) {
    std::memcpy(static_cast<void*>(records.data()), found.data() + kItemHeadBytes,
                records.size() * sizeof(KeyDataRecord));
  }
  return KeyRecordStatus::kLoaded;
}

int CodeNumberIndex(const TIRIntegerArr& list, std::int32_t code) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == code) return static_cast<int>(i);
  }
  return -1;
}

int CodeTextIndex(const TIRIntegerArr& list, std::string_view text) {
  // Spaces and control characters around the number do not count.
  const auto isPad = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && isPad(text.front())) text.remove_prefix(1);
  while (!text.empty() && isPad(text.back())) text.remove_suffix(1);
  if (text.empty()) return -1;
  // This also rejects "-5", which from_chars would accept for a signed type. Digits too large for
  // 32 bits are caught by `ec` below.
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
  }
  std::int32_t code = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
  if (ec != std::errc() || end != text.data() + text.size()) return -1;
  return CodeNumberIndex(list, code);
}

BuildResult BuildKeyDataPayload(const KeyDataSource& source) {
  BuildResult result;
  // The two fours are the block-data length and the item count. An empty source gives 236 + 801 +
  // 8 = 1045 bytes; one item with two records adds 4 + 7 + 84 = 95, making 1140.
  std::uint64_t total = kKeyDataHeaderBytes + kKeyDataBlockHeaderBytes + 4 + 4;
  for (std::size_t i = 0; i < source.items.size(); ++i) {
    const auto& item = source.items[i];
    if (item.codeNumber > kMaxCodeNumber) {
      result.message = "item " + std::to_string(i) + ": code number over five digits";
      return result;
    }
    if (item.records.size() > std::numeric_limits<std::uint8_t>::max()) {
      result.message = "item " + std::to_string(i) + ": more than 255 key records";
      return result;
    }
    total += 4 + kItemHeadBytes + sizeof(KeyDataRecord) * item.records.size();
  }
  if (total > std::numeric_limits<std::uint32_t>::max() ||
      source.items.size() > std::numeric_limits<std::uint32_t>::max()) {
    result.message = "key data larger than 4 GiB";
    return result;
  }

  std::vector<std::uint8_t>& out = result.bytes;
  out.reserve(static_cast<std::size_t>(total));
  ByteWriter w(out);
  w.PutZeros(98);
  w.PutLe32(static_cast<std::uint32_t>(total));
  w.PutU8(1);    // every block carries an item list
  w.PutLe32(1);  // one block
  w.PutLe32(0);  // no extra area
  // 98 + 4 + 1 + 4 + 4 = 111 bytes are written by now, so 125 zeros complete the header.
  w.PutZeros(kKeyDataHeaderBytes - 111);
  w.PutZeros(kKeyDataBlockHeaderBytes);
  w.PutLe32(0);  // no block data
  w.PutLe32(static_cast<std::uint32_t>(source.items.size()));
  for (const auto& item : source.items) {
    w.PutLe32(
        static_cast<std::uint32_t>(kItemHeadBytes + sizeof(KeyDataRecord) * item.records.size()));
    // The five-digit check above guarantees that the text fits the field.
    w.PutShortString<5>(std::to_string(item.codeNumber));
    w.PutU8(static_cast<std::uint8_t>(item.records.size()));
    for (const auto& rec : item.records) w.PutRecord(rec);
  }
  return result;
}

BuildResult BuildKeyDataFile(const KeyDataSource& source) {
  BuildResult result = BuildKeyDataPayload(source);
  if (result.ok()) result.bytes = CompressContainer(result.bytes);
  return result;
}

}  // namespace rct::catalogue
