/*
 * Feeds key data payloads to a KeyDataWorkStream and checks both of its steps. Loading a code list
 * unpacks the payload, keeps it in the stream and fills a list of code numbers; LoadKeyRecords
 * then searches the kept payload for one code, so its answer depends on the last list load.
 * Well-formed input comes from the production writer, while RawPayload lays out the odd structures
 * byte by byte. Failures are told apart by status: no payload, wrong size, or code not found.
 */
#include "catalogue/key_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/container.h"
#include "support/temp_dir.h"

namespace rct::catalogue {
namespace {

using Bytes = std::vector<std::uint8_t>;
using app::CompressContainer;

// Parameters count up from param0, so a shifted or swapped parameter shows, and Param(0) alone is
// enough to identify a record.
KeyDataRecord Key(std::string_view protocol, std::uint8_t keyNumber, std::uint32_t param0) {
  KeyDataRecord r;
  r.protocolName.Assign(protocol);
  r.keyNumber = keyNumber;
  for (std::size_t i = 0; i < kKeyDataParamCount; ++i) r.SetParam(i, param0 + i);
  return r;
}

// Lays out a payload field by field, independently of the writer, for the
// structures the writer never produces.
struct RawItem {
  // The code is stored as text of up to five characters, so it can also hold forms that are no
  // plain number, such as 12A, or leading zeros.
  std::string codeText;
  std::vector<KeyDataRecord> records;
  std::optional<std::uint8_t> recordCount{};  // K as stored, when not records.size()
  std::optional<std::uint32_t> cutTo{};       // keep only this many bytes of the item
};
// The data bytes are opaque and skipped by their length. The items are written only when the
// payload's flag is not 0.
struct RawBlock {
  Bytes data;
  std::vector<RawItem> items;
};

// The header is 236 bytes: total size at 98, flag at 102, block count at 103, length of the extra
// area at 107. After the extra area each block has 801 bytes of its own header, a length and its
// data, then, if the flag is set, an item count and the items, each with a length in front.
Bytes RawPayload(std::uint8_t flag, const Bytes& extra, const std::vector<RawBlock>& blocks) {
  Bytes out(236, 0xEE);  // uninterpreted header bytes are not zero in the wild
  out[102] = flag;
  StoreLe32(&out[103], static_cast<std::uint32_t>(blocks.size()));
  StoreLe32(&out[107], static_cast<std::uint32_t>(extra.size()));
  ByteWriter w(out);
  w.PutBytes(extra);
  for (const RawBlock& block : blocks) {
    out.insert(out.end(), 801, 0xBB);
    w.PutLe32(static_cast<std::uint32_t>(block.data.size()));
    w.PutBytes(block.data);
    if (flag == 0) continue;
    w.PutLe32(static_cast<std::uint32_t>(block.items.size()));
    for (const RawItem& item : block.items) {
      Bytes data;
      ByteWriter d(data);
      d.PutShortString<5>(item.codeText);
      d.PutU8(item.recordCount.value_or(static_cast<std::uint8_t>(item.records.size())));
      for (const auto& r : item.records) d.PutRecord(r);
      // Cutting comes before the length is written, so the stored length matches the shortened
      // item and the walk can still step over it.
      if (item.cutTo) data.resize(*item.cutTo);
      w.PutLe32(static_cast<std::uint32_t>(data.size()));
      w.PutBytes(data);
    }
  }
  // The total size goes in last because it covers the whole payload, whose length is known only
  // now.
  StoreLe32(&out[98], static_cast<std::uint32_t>(out.size()));
  return out;
}

class KeyDataTest : public ::testing::Test {
 protected:
  int LoadFile(const Bytes& container) {
    test::WriteFile(dir_ / "keysData.rif", container);
    return stream_.LoadCodeList(dir_ / "keysData.rif", list_);
  }
  int LoadPayload(const Bytes& payload) { return stream_.LoadCodeListPayload(payload, list_); }

  test::TempDir dir_;
  // Holds the payload between calls, so consecutive loads within a test build on each other's
  // outcome.
  KeyDataWorkStream stream_;
  TIRIntegerArr list_;
};

TEST_F(KeyDataTest, WrittenFileLoadsBackItemForItem) {
  KeyDataSource source;
  // Covers the edges: 99999 is the largest code that fits five digits, 0 is the smallest, 255 is
  // the top key number, and one record has a blank protocol name.
  source.items = {{12, {Key("PID0001", 1, 100), Key("PID0002", 43, 0xFFFFFFF0u)}},
                  {99999, {Key("", 7, 0)}},
                  {0, {Key("PID0003", 255, 5)}}};
  // 300 items of 40 records at 42 bytes each add about half a megabyte, so the round trip also
  // covers a payload of real size.
  for (std::uint32_t code = 1000; code < 1300; ++code) {
    source.items.push_back({code, std::vector<KeyDataRecord>(40, Key("PID0100", 9, code))});
  }
  const BuildResult file = BuildKeyDataFile(source);
  ASSERT_TRUE(file.ok()) << file.message;
  ASSERT_EQ(LoadFile(file.bytes), 0);

  ASSERT_EQ(list_.size(), source.items.size());
  for (std::size_t i = 0; i < source.items.size(); ++i) {
    const auto& item = source.items[i];
    EXPECT_EQ(list_[i], static_cast<std::int32_t>(item.codeNumber));
    TVNTRmtorKeyDataItems records;
    ASSERT_EQ(stream_.LoadKeyRecords(list_[i], records), KeyRecordStatus::kLoaded);
    ASSERT_EQ(records.size(), item.records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
      EXPECT_EQ(records[k].ProtocolName(), item.records[k].ProtocolName());
      EXPECT_EQ(records[k].KeyNumber(), item.records[k].KeyNumber());
      for (std::size_t p = 0; p < kKeyDataParamCount; ++p)
        EXPECT_EQ(records[k].Param(p), item.records[k].Param(p));
    }
  }
  TVNTRmtorKeyDataItems blank;
  stream_.LoadKeyRecords(99999, blank);
  // A record with a blank protocol name and zero first parameter has no key, although its key
  // number is 7.
  EXPECT_FALSE(blank.at(0).HasKey());

  // 100000 needs six digits where the text field has five, and 256 records do not fit the one-byte
  // count, so the writer refuses both.
  EXPECT_FALSE(BuildKeyDataPayload({{{100000, {}}}}).ok());
  EXPECT_FALSE(BuildKeyDataPayload({{{1, std::vector<KeyDataRecord>(256)}}}).ok());
}

TEST_F(KeyDataTest, ItemsAreListedAndLoadedByTheirRules) {
  const RawBlock first{Bytes(50, 0xDA),
                       {
                           {"12A", {Key("PID0001", 1, 1)}},
                           {"", {Key("PID0001", 1, 2)}},
                           {"7", {}},                          // K = 0: not listed, yet first for 7
                           {"00123", {Key("PID0001", 2, 3)}},  // reads as 123
                           {"5", {Key("PID0001", 3, 4)}},
                           {"5", {Key("PID0009", 4, 5), Key("PID0009", 5, 6)}},
                           {"9", {}, std::nullopt, 0u},  // zero-length item
                           {"9", {}, std::nullopt, 6u},  // shorter than 7 bytes
                       }};
  const RawBlock second{
      Bytes{},
      {
          {"7", {Key("PID0007", 7, 7)}},
          {"8", {Key("PID0008", 8, 8)}, std::uint8_t{2}},  // K records overrun the item
          {"8", {Key("PID0008", 8, 9)}},
      }};
  ASSERT_EQ(LoadPayload(RawPayload(1, Bytes(33, 0xEA), {first, second})), 0);
  // Codes appear in file order, repeats included. 12A and the empty text are no numbers, the items
  // for 9 are too short, and the first 8 claims two records, 7 + 84 bytes, while holding 49. That
  // item is skipped without ending the walk, so the next 8 is listed.
  EXPECT_EQ(list_, (TIRIntegerArr{123, 5, 5, 7, 8}));

  // Listing and loading treat an item without records differently: 7 is listed because of the
  // second block, but loading it stops at the empty item in the first block and gives no records.
  const struct {
    std::int32_t code;
    KeyRecordStatus status;
    std::vector<std::uint32_t> firstParams;
  } loads[] = {
      {123, KeyRecordStatus::kLoaded, {3}},
      {5, KeyRecordStatus::kLoaded, {4}},  // the first item of a repeated code
      {7, KeyRecordStatus::kLoaded, {}},   // the K = 0 item comes first
      {8, KeyRecordStatus::kLoaded, {9}},
      {12, KeyRecordStatus::kNotFound, {}},
      {9, KeyRecordStatus::kNotFound, {}},
      {0, KeyRecordStatus::kNotFound, {}},
  };
  for (const auto& l : loads) {
    SCOPED_TRACE(l.code);
    // Old records fill the destination beforehand. Success must replace them, even with nothing,
    // and a code that is not found must leave them untouched.
    TVNTRmtorKeyDataItems records(3, Key("OLD", 0, 42));
    EXPECT_EQ(stream_.LoadKeyRecords(l.code, records), l.status);
    if (l.status != KeyRecordStatus::kLoaded) {
      ASSERT_EQ(records.size(), 3u) << "destination left as it was";
      EXPECT_EQ(records[0].ProtocolName(), "OLD");
      continue;
    }
    ASSERT_EQ(records.size(), l.firstParams.size());
    for (std::size_t i = 0; i < records.size(); ++i)
      EXPECT_EQ(records[i].Param(0), l.firstParams[i]);
  }
}

TEST_F(KeyDataTest, FlagZeroMeansNoItemListsAtAll) {
  // With the flag clear the walk must not read an item count after the block
  // data; the bytes that follow are the next block's header.
  ASSERT_EQ(LoadPayload(RawPayload(0, Bytes(5, 1), {{Bytes(10, 2), {}}, {Bytes{}, {}}})), 0);
  EXPECT_TRUE(list_.empty());
  TVNTRmtorKeyDataItems records;
  // The payload itself is valid, so the answer is kNotFound and not kNoData.
  EXPECT_EQ(stream_.LoadKeyRecords(0, records), KeyRecordStatus::kNotFound);
}

TEST_F(KeyDataTest, CodeIndexes) {
  const TIRIntegerArr list = {5, 123, 0, 123, 99999};
  // 123 stands at positions 1 and 3; the first one wins.
  EXPECT_EQ(CodeNumberIndex(list, 123), 1);
  EXPECT_EQ(CodeNumberIndex(list, 0), 2);
  EXPECT_EQ(CodeNumberIndex(list, 6), -1);
  // Blanks around the number are trimmed and leading zeros are fine, but signs, inner blanks and
  // letters give -1. So does a number too large for 32 bits, which must not wrap around to some
  // listed code, and 6, which is valid but not in the list.
  const struct {
    const char* text;
    int index;
  } cases[] = {
      {" 00123 ", 1},
      {"123", 1},
      {"\t99999\r\n", 4},
      {"0", 2},
      {"-5", -1},
      {"", -1},
      {"   ", -1},
      {"12A", -1},
      {"1 2", -1},
      {"+5", -1},
      {"99999999999999", -1},
      {"6", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CodeTextIndex(list, c.text), c.index) << '"' << c.text << '"';
}

TEST_F(KeyDataTest, StoredSizeMismatchIsReportedByTheKeyRecordLoad) {
  KeyDataSource source;
  source.items = {{42, {Key("PID0001", 1, 1)}}};
  Bytes payload = BuildKeyDataPayload(source).bytes;
  // The header still states the old length, so the payload is now one byte longer than it claims.
  payload.push_back(0);  // one byte more than stored

  EXPECT_EQ(LoadFile(CompressContainer(payload)), 1);
  EXPECT_TRUE(list_.empty());
  EXPECT_FALSE(stream_.Empty()) << "the work stream keeps the payload";
  TVNTRmtorKeyDataItems records(1, Key("OLD", 0, 0));
  // The stream kept the payload despite the failed list load, so the record load repeats the size
  // check and fails before it searches, although code 42 is there.
  EXPECT_EQ(stream_.LoadKeyRecords(42, records), KeyRecordStatus::kSizeMismatch);
  EXPECT_EQ(records[0].ProtocolName(), "OLD");

  // A payload shorter than the header fails the same way.
  EXPECT_EQ(LoadPayload(Bytes(235, 0)), 1);
  EXPECT_EQ(stream_.LoadKeyRecords(42, records), KeyRecordStatus::kSizeMismatch);
}

TEST_F(KeyDataTest, MissingAndUnreadableFilesAndTheWorkStream) {
  KeyDataSource source;
  source.items = {{42, {Key("PID0001", 1, 1)}}};
  const Bytes good = BuildKeyDataFile(source).bytes;
  ASSERT_EQ(LoadFile(good), 0);

  // A missing file leaves the work stream alone.
  EXPECT_EQ(stream_.LoadCodeList(dir_ / "absent.rif", list_), 1);
  TVNTRmtorKeyDataItems records;
  EXPECT_EQ(stream_.LoadKeyRecords(42, records), KeyRecordStatus::kLoaded);

  // A truncated stream empties it.
  list_ = {1};
  // Two missing bytes are enough to make unpacking fail. Unlike the absent file above, this drops
  // the former payload, so later record loads answer kNoData.
  EXPECT_EQ(LoadFile(Bytes(good.begin(), good.end() - 2)), 1);
  EXPECT_TRUE(list_.empty());
  EXPECT_TRUE(stream_.Empty());
  EXPECT_EQ(stream_.LoadKeyRecords(42, records), KeyRecordStatus::kNoData);

  // The same object works again after a failure; this entry point takes the compressed bytes
  // without a file.
  EXPECT_EQ(stream_.LoadCodeListContainer(good, list_), 0);
  EXPECT_EQ(list_, TIRIntegerArr{42});
}

TEST_F(KeyDataTest, HostileLengthsAndCountsEndTheWalk) {
  const RawBlock one{Bytes{}, {{"1", {Key("PID0001", 1, 1)}}}};
  // Overwrites one length or count after the payload is complete. The stored total size stays
  // right, so the size check passes and the walk itself has to find the damage.
  const auto patched = [&](std::size_t offset, std::uint32_t value) {
    Bytes p = RawPayload(1, Bytes{}, {one});
    StoreLe32(&p[offset], value);
    return p;
  };
  // Extra area and block data are both empty, so the fields follow directly: data length at 1037,
  // item count at 1041, first item length at 1045.
  constexpr std::size_t kBlockDataLength = 236 + 801;
  constexpr std::size_t kItemCount = kBlockDataLength + 4;
  constexpr std::size_t kItemLength = kItemCount + 4;
  // The very large values would wrap if added to a position in 32 bits. The last case is the
  // tightest: the item claims 50 bytes where 49 remain.
  const struct {
    const char* name;
    Bytes payload;
  } cases[] = {
      {"extra area past the end", patched(107, 0xFFFFFFFFu)},
      {"2^32-1 blocks", patched(103, 0xFFFFFFFFu)},
      {"block data past the end", patched(kBlockDataLength, 0xFFFFFFF0u)},
      {"2^32-1 items", patched(kItemCount, 0xFFFFFFFFu)},
      {"item past the end", patched(kItemLength, 0x7FFFFFFFu)},
      {"item one byte past the end", patched(kItemLength, 7 + 42 + 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadPayload(c.payload), 1);
    // With too many items or blocks the first item is still whole, yet its code is not listed: a
    // broken walk gives an empty list, not a partial one.
    EXPECT_TRUE(list_.empty());
    TVNTRmtorKeyDataItems records;
    // Code 2 is not in the payload, so the search cannot stop at the intact item and has to run
    // into the damage.
    EXPECT_NE(stream_.LoadKeyRecords(2, records), KeyRecordStatus::kLoaded);
    EXPECT_TRUE(records.empty());
  }
}

}  // namespace
}  // namespace rct::catalogue
