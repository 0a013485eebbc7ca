/*
 * Checks the fixed byte layouts of the remote header (804 bytes) and the key record (12583 bytes).
 * The tests serialise filled values, compare bytes at literal offsets, then parse them back, so a
 * mistake that writer and parser share still shows. Further tests feed short buffers and oversized
 * stored counts. The last ones check how empty key records are made, how a slot's key list is
 * rebuilt and how the key counts in the header follow the lists.
 */
#include "device/current_remote.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace rct::device {
namespace {

// The top byte is cast first because a uint8_t promotes to int, where a value of 128 or more
// shifted by 24 would reach the sign bit. The caller must keep at + 3 inside the span.
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
// A text field is one length byte followed by its characters. Bytes behind the stored length are
// not looked at.
std::string Text(std::span<const std::uint8_t> b, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(b.data() + at + 1), b[at]);
}
bool AllZero(std::span<const std::uint8_t> b, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

// Slots 4 to 9 are filled although slotCount is 4, which lets the tests show that slots not in use
// are stored as well. Slot 0 holds the values for no model and no code.
TRemoteHeader FilledHeader() {
  TRemoteHeader h;
  h.templateLoaded = 1;
  h.keysPerHalf = 43;
  h.listedKeys = 40;
  h.slotCount = 4;
  for (std::size_t i = 0; i < kMaxSlots; ++i) {
    TSlotInfo& s = h.slots[i];
    s.keyCount = static_cast<std::uint8_t>(i < 4 ? 86 : 0);
    s.modelIndex = i == 0 ? -1 : static_cast<std::int32_t>(1000 * i);
    s.codeIndex = i == 0 ? kNoCodeIndex : static_cast<std::uint16_t>(300 + i);
    s.brand = "Brand " + std::to_string(i);
    s.model = "A model name that is too long";  // cut to 16
    s.deviceType = "TV";
    s.label = i == 3 ? "File" : std::to_string(1234 + i);
    s.origin = i == 3 ? SlotOrigin::kIrTextFile : SlotOrigin::kCatalogue;
    s.name = std::string("Slot ") + static_cast<char>('A' + i);
  }
  return h;
}

TSrcKeyInfoItem FilledKey() {
  TSrcKeyInfoItem k;
  k.keyNumber = 68;
  k.keyName = "Shift Power";
  k.protocolIndex = 123;
  k.protocolName = "PID0338";
  k.displayName = "A protocol display name";
  k.paramCount = 3;
  k.params = {-2, 255, 0x0102030405060708, 0, 0, 0, 0, 7};
  k.paramDigits = {3, 3, 8, 0, 0, 0, 0, 1};
  k.carrierHz = 38000;
  k.timingListsUs[0] = {9000, -4500, 560, -560};
  // An empty list between a short and a full one shows that each list has its own fixed place and
  // does not move up behind the one before it.
  k.timingListsUs[1] = {};
  k.timingListsUs[2].assign(1023, -1);
  k.timingListsUs[2][1022] = 0x7FFFFFFF;
  k.learnedTimingCount = 4 + 1023;
  return k;
}

TEST(RemoteHeader, FilledHeaderIsStoredByteForByteAndReadBack) {
  const TRemoteHeader header = FilledHeader();
  const std::array<std::uint8_t, kRemoteHeaderSize> bytes = SerialiseRemoteHeader(header);
  static_assert(sizeof(bytes) == 804);

  EXPECT_EQ(Le32(bytes, 4), 1u);
  EXPECT_EQ(bytes[9], 43);
  EXPECT_EQ(bytes[10], 40);
  // Per-slot values lie in columns: ten key counts from 11, ten 4-byte model indexes from 21, ten
  // 2-byte code indexes from 61. Slot 9's model index is therefore at 21 + 36 = 57.
  EXPECT_EQ(bytes[11 + 3], 86);
  EXPECT_EQ(bytes[11 + 4], 0);
  EXPECT_EQ(Le32(bytes, 21), 0xFFFFFFFFu);  // model index -1
  EXPECT_EQ(Le32(bytes, 21 + 4 * 9), 9000u);
  EXPECT_EQ(Le16(bytes, 61), 0xFFFF);
  EXPECT_EQ(Le16(bytes, 61 + 2 * 2), 302);
  // Brand, model and name take 17 bytes a slot (length plus 16 characters), device type and label
  // 9. Ten brands from 81 end at 251, where the models start.
  EXPECT_EQ(Text(bytes, 81 + 17 * 9), "Brand 9");
  EXPECT_EQ(Text(bytes, 251), "A model name tha");
  EXPECT_EQ(Text(bytes, 421 + 9 * 1), "TV");
  EXPECT_EQ(Text(bytes, 511 + 9 * 3), "File");
  EXPECT_EQ(bytes[601 + 3], 3);
  EXPECT_EQ(bytes[616], 4);
  EXPECT_EQ(Text(bytes, 617 + 17 * 2), "Slot C");
  // Not interpreted: zero.
  EXPECT_TRUE(AllZero(bytes, 0, 4));
  EXPECT_TRUE(AllZero(bytes, 8, 1));
  EXPECT_TRUE(AllZero(bytes, 611, 5));
  EXPECT_TRUE(AllZero(bytes, 787, 17));

  const std::optional<TRemoteHeader> read = ParseRemoteHeader(bytes);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, header);
  EXPECT_EQ(SerialiseRemoteHeader(*read), bytes);
}

TEST(KeyRecord, FilledRecordIsStoredByteForByteAndReadBack) {
  const TSrcKeyInfoItem key = FilledKey();
  std::vector<std::uint8_t> bytes = {0xAB};  // appended after what is already there
  AppendKeyRecord(key, bytes);
  ASSERT_EQ(bytes.size(), 1 + kKeyRecordSize);
  const std::span<const std::uint8_t> r = std::span<const std::uint8_t>(bytes).subspan(1);
  static_assert(kKeyRecordSize == 12583);

  EXPECT_EQ(r[4], 68);
  EXPECT_EQ(Text(r, 5), "Shift Power");
  EXPECT_EQ(Le32(r, 18), 123u);
  EXPECT_EQ(Text(r, 22), "PID0338");
  EXPECT_EQ(Text(r, 31), "A protocol display name");
  EXPECT_EQ(r[193], 3);
  EXPECT_EQ(Le32(r, 194), 0xFFFFFFFEu);  // -2 as int64
  EXPECT_EQ(Le32(r, 198), 0xFFFFFFFFu);
  // Each parameter takes 8 bytes, low half first, so the third starts at 194 + 16 and its high
  // half at 194 + 20.
  EXPECT_EQ(Le32(r, 194 + 16), 0x05060708u);
  EXPECT_EQ(Le32(r, 194 + 20), 0x01020304u);
  EXPECT_EQ(r[258 + 2], 8);
  EXPECT_EQ(r[258 + 7], 1);
  EXPECT_EQ(Le16(r, 266), 1027);
  EXPECT_EQ(Le32(r, 268), 38000u);
  EXPECT_EQ(Le16(r, 272), 4);
  EXPECT_EQ(Le16(r, 274), 0);
  EXPECT_EQ(Le16(r, 276), 1023);
  EXPECT_EQ(Le32(r, 278), 9000u);
  EXPECT_EQ(Le32(r, 278 + 4), static_cast<std::uint32_t>(-4500));
  // Each timing list has room for 1024 values of 4 bytes, so the lists start at 278, 4374 and
  // 8470. Four used values fill 16 bytes; the rest must be zero.
  EXPECT_TRUE(AllZero(r, 278 + 16, 4096 - 16));
  EXPECT_TRUE(AllZero(r, 4374, 4096));
  EXPECT_EQ(Le32(r, 8470), 0xFFFFFFFFu);
  EXPECT_EQ(Le32(r, 8470 + 4 * 1022), 0x7FFFFFFFu);
  EXPECT_TRUE(AllZero(r, 8470 + 4 * 1023, 4));  // the 1024th slot stays unused
  EXPECT_TRUE(AllZero(r, 0, 4));
  EXPECT_TRUE(AllZero(r, 64, 129));
  EXPECT_TRUE(AllZero(r, 12566, 17));

  const std::optional<TSrcKeyInfoItem> read = ParseKeyRecord(r);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, key);
  std::vector<std::uint8_t> again;
  AppendKeyRecord(*read, again);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), r.begin(), r.end()));
}

// One missing byte is enough for a refusal: the parsers take a whole record or none.
TEST(KeyRecord, ShortInputIsRefusedWithoutReadingPastItsEnd) {
  std::vector<std::uint8_t> record;
  AppendKeyRecord(FilledKey(), record);
  // Exact-size copies, so that a read past the end trips the sanitizer.
  EXPECT_FALSE(ParseKeyRecord(std::vector<std::uint8_t>(record.begin(), record.end() - 1)));
  EXPECT_FALSE(ParseKeyRecord({}));
  const auto header = SerialiseRemoteHeader(FilledHeader());
  EXPECT_FALSE(ParseRemoteHeader(std::vector<std::uint8_t>(header.begin(), header.end() - 1)));
}

TEST(KeyRecord, StoredValuesBeyondTheRecordsRoomAreReadWithinIt) {
  std::vector<std::uint8_t> record;
  AppendKeyRecord(FilledKey(), record);
  std::memset(record.data(), 0x5A, 4);  // not interpreted: ignored
  std::memset(record.data() + 64, 0x5A, 129);
  // The parser accepts the record but limits each count to what fits: name length 200 becomes 12,
  // parameter count 200 becomes 8 and list count 65535 becomes 1023.
  record[5] = 200;     // key name length
  record[193] = 200;   // parameter count
  record[272] = 0xFF;  // list A count 0xFFFF
  record[273] = 0xFF;
  const std::optional<TSrcKeyInfoItem> key = ParseKeyRecord(record);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->keyName.size(), 12u);
  EXPECT_EQ(key->paramCount, 8);
  EXPECT_EQ(key->timingListsUs[0].size(), 1023u);
  // Bytes the parser skips are not kept, so writing the record again gives zeros where 0x5A stood.
  std::vector<std::uint8_t> again;
  AppendKeyRecord(*key, again);
  EXPECT_TRUE(AllZero(again, 0, 4));
  EXPECT_TRUE(AllZero(again, 64, 129));

  auto header = SerialiseRemoteHeader(FilledHeader());
  header[616] = 200;  // slots in use
  header[81] = 255;   // brand length
  const std::optional<TRemoteHeader> h = ParseRemoteHeader(header);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->slotCount, 10);
  EXPECT_EQ(h->slots[0].brand.size(), 16u);
}

TEST(KeyRecord, EmptyRecordsForAKeyIndex) {
  std::vector<TNetKeyInfoItem> layout(43);
  for (std::size_t i = 0; i < layout.size(); ++i)
    layout[i].keyNumber = static_cast<std::uint8_t>(10 + i);

  // Indexes run through both halves of the 43-key layout. Index 44 is 43 + 1, the second key
  // (number 11) in the shifted half, which adds 0x38 and gives 67. Index 86 lies behind both
  // halves and gives 255.
  const TSrcKeyInfoItem shifted = EmptyKeyRecord(layout, 44);
  EXPECT_EQ(shifted.keyNumber, 11 + 0x38);
  EXPECT_EQ(shifted.protocolIndex, -1);
  EXPECT_FALSE(shifted.IsCoded());
  EXPECT_FALSE(shifted.IsLearned());
  std::vector<std::uint8_t> bytes;
  AppendKeyRecord(shifted, bytes);
  EXPECT_EQ(bytes[4], 11 + 0x38);
  EXPECT_EQ(Le32(bytes, 18), 0xFFFFFFFFu);
  // Key number and protocol index are the two fields that differ from zero in an empty record, so
  // both are cleared before the rest is compared.
  bytes[4] = 0;
  std::memset(bytes.data() + 18, 0, 4);
  EXPECT_TRUE(AllZero(bytes, 0, bytes.size())) << "all other bytes are zero";
  EXPECT_EQ(EmptyKeyRecord(layout, 86).keyNumber, 255);

  TCurrCodeInfo remote;
  remote.templateKeys = layout;
  remote.header.keysPerHalf = 43;
  // The single old record must give way to 2 * 43 empty ones, and the history position must go
  // back to -1.
  remote.slotKeys[2] = {FilledKey()};
  remote.historyPosition = 4;
  ASSERT_TRUE(RecreateSlotKeys(remote, 2));
  EXPECT_EQ(remote.historyPosition, -1);
  ASSERT_EQ(remote.slotKeys[2].size(), 86u);
  for (int i = 0; i < 86; ++i) {
    EXPECT_EQ(remote.slotKeys[2][static_cast<std::size_t>(i)], EmptyKeyRecord(layout, i));
  }
  EXPECT_FALSE(RecreateSlotKeys(remote, 10));
}

TEST(RemoteHeader, KeyCountsFollowTheSlotsInUse) {
  TCurrCodeInfo remote;
  remote.header.slotCount = 2;
  remote.slotKeys[0].resize(86);
  remote.slotKeys[1].resize(3);
  remote.slotKeys[2].resize(86);  // not in use: its records are not written
  remote.header.slots[5].keyCount = 9;
  ASSERT_TRUE(FillSlotKeyCounts(remote));
  EXPECT_EQ(remote.header.slots[0].keyCount, 86);
  EXPECT_EQ(remote.header.slots[1].keyCount, 3);
  EXPECT_EQ(remote.header.slots[2].keyCount, 0);
  EXPECT_EQ(remote.header.slots[5].keyCount, 0);

  // A count is stored in one byte, so 256 records cannot be expressed. The call fails and the slot
  // keeps its earlier count of 3 rather than wrapping to 0.
  remote.slotKeys[1].resize(256);
  EXPECT_FALSE(FillSlotKeyCounts(remote));
  EXPECT_EQ(remote.header.slots[1].keyCount, 3);
}

TEST(RemoteHeader, ANewRemoteHasNoModelOrCode) {
  const TCurrCodeInfo remote;
  EXPECT_EQ(remote.historyPosition, -1);
  // The defaults must be written as all-one bits, since zeroed fields would read back as index 0.
  const auto bytes = SerialiseRemoteHeader(remote.header);
  for (std::size_t i = 0; i < kMaxSlots; ++i) {
    EXPECT_EQ(Le32(bytes, 21 + 4 * i), 0xFFFFFFFFu);
    EXPECT_EQ(Le16(bytes, 61 + 2 * i), 0xFFFF);
  }
}

}  // namespace
}  // namespace rct::device
