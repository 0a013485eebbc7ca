/*
 * Checks the snapshot file that holds the key records of a remote's slots in use, with names,
 * codes and learned signals. SaveLearnedCodes writes the snapshot to a file and BuildLearnedCodes
 * gives it as bytes. RestoreSlotFromLearnedCodes takes one slot back, while RestoreLearnedDetails
 * adds names and signals to a slot already rebuilt from a remote, provided the codes agree. Both
 * look at the stored origin of the slot, so the tests set it before saving. Refused input must
 * leave the target unchanged, and a failed save the earlier file.
 */
#include "userdata/learned_codes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.h"
#include "userdata_fixtures.h"

namespace rct::userdata {
namespace {

using namespace test;

class LearnedCodesTest : public UserFileTest {
 protected:
  LearnedCodesTest() : UserFileTest("learned.dat") {}
  device::TCurrCodeInfo remote = TestRemote();
};

TEST_F(LearnedCodesTest, FileHoldsHeaderAndEveryKeyRecordOfTheSlotsInUse) {
  remote.slotKeys[6].resize(3);  // a slot not in use is not written
  ASSERT_TRUE(SaveLearnedCodes(file, remote).ok());
  const std::string bytes = ReadFile(file);
  // 8 bytes of version and size, 804 of remote header, then 4 slots of 86 records with 12583 bytes
  // each: 4329364 bytes in all.
  ASSERT_EQ(bytes.size(), 8u + 804u + 4u * 86u * 12583u);
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
  EXPECT_EQ(LoadI32(b), 1);
  EXPECT_EQ(app::LoadLe32(b + 4), bytes.size());
  const auto header = device::ParseRemoteHeader(std::span(b + 8, 804));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->keysPerHalf, 43);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(header->slots[static_cast<std::size_t>(s)].keyCount, 86);
  // Slot 6 was given three keys above, but its stored count is 0, in step with the records left
  // out. The counts must agree with the records, because they tell where a slot's records begin.
  EXPECT_EQ(header->slots[6].keyCount, 0);
}

TEST_F(LearnedCodesTest, RestoresOneSlotPastEarlierSlotsOfOtherSizes) {
  // Slot 2 now starts after 10 + 40 records, not after 2 x 86 = 172; a reader that used today's
  // key count would look in the wrong place.
  remote.slotKeys[0].resize(10);  // stored counts differ from today's 86
  remote.slotKeys[1].resize(40);
  Code(remote, library, 1, 2, "PID0001", {9, 9, 9});  // a decoy in slot 1
  // Without this origin the slot would not be restored, as the test of the four origins below
  // shows.
  remote.header.slots[2].origin = device::SlotOrigin::kLearned;
  Code(remote, library, 2, 2, "PID0001", {1, 2, 3}, "Power");
  Code(remote, library, 2, 85, "PID0043", {4, 5});
  test::Learn(remote, 2, 2, 38000, {9000, -4500});
  remote.slotKeys[2][2].paramDigits[0] = 7;
  remote.slotKeys[2][2].keyNumber = 99;  // key numbers are not restored
  ASSERT_TRUE(SaveLearnedCodes(file, remote).ok());

  device::TCurrCodeInfo target = TestRemote();
  target.historyPosition = 2;
  ASSERT_TRUE(RestoreSlotFromLearnedCodes(file, target, 2));
  const auto& keys = target.slotKeys[2];
  ASSERT_EQ(keys.size(), 86u);
  EXPECT_EQ(keys[2].protocolName, "PID0001");
  EXPECT_EQ(keys[2].displayName, "NEC1");
  EXPECT_EQ(keys[2].keyName, "Power");
  EXPECT_EQ(keys[2].paramCount, 3);
  EXPECT_EQ(keys[2].params[0], 1);
  EXPECT_EQ(keys[2].keyNumber, 0x12);
  // The learned signal and the digit counts come back with the code.
  EXPECT_TRUE(keys[2].IsLearned());
  EXPECT_EQ(keys[2].carrierHz, 38000);
  EXPECT_EQ(keys[2].timingListsUs[0], (std::vector<std::int32_t>{9000, -4500}));
  EXPECT_EQ(keys[2].paramDigits[0], 7);
  EXPECT_EQ(keys[85].params[1], 5);
  EXPECT_EQ(device::CountCodedKeysOfSlot(target, 2), 2);
  EXPECT_EQ(target.header.slots[2].origin, device::SlotOrigin::kLearned);
  EXPECT_EQ(target.historyPosition, -1);
}

TEST_F(LearnedCodesTest, RestoredKeysFindTheirProtocolByNameInTodaysLibrary) {
  remote.header.slots[2].origin = device::SlotOrigin::kLearned;
  Code(remote, library, 2, 0, "PID0001", {1, 2, 3});
  Code(remote, library, 2, 1, "PID0043", {4, 5});
  ASSERT_TRUE(SaveLearnedCodes(file, remote).ok());

  // A data update reordered the library and dropped RC5.
  protocol::TMyClientGsList updated = TestLibrary();
  // Reversing gives PID0001 another index, so a key restored by its stored index would point to
  // the wrong protocol.
  std::reverse(updated.begin(), updated.end());
  std::erase_if(updated, [](const protocol::TMyClientGs& p) {
    return p.tree.Protocol().name.View() == "PID0043";
  });
  device::TCurrCodeInfo target = TestRemote();
  ASSERT_TRUE(RestoreSlotFromLearnedCodes(file, target, 2, &updated));
  const auto& keys = target.slotKeys[2];
  EXPECT_EQ(keys[0].protocolIndex, protocol::FindProtocol(updated, "PID0001"));
  // Confirms that the index really moved; without that, the check above would prove little.
  EXPECT_NE(keys[0].protocolIndex, protocol::FindProtocol(library, "PID0001"));
  EXPECT_EQ(keys[0].params[2], 3);
  // A code whose protocol is gone comes back as an empty key, and the slot as a whole is still
  // restored.
  EXPECT_FALSE(keys[1].IsCoded());
}

// A slot rebuilt from a read-back (codes only) gets names and learned signals
// back only from a stored slot that holds the same codes.
TEST_F(LearnedCodesTest, ReadBackSlotTakesNamesAndSignalsOnlyFromTheSameCodes) {
  remote.header.slots[1].origin = device::SlotOrigin::kLearned;
  remote.header.slots[1].deviceType = "DVD";
  Code(remote, library, 1, 0, "PID0001", {1, 2, 3}, "Play");
  Code(remote, library, 1, 5, "PID0043", {4, 5}, "Stop");
  test::Learn(remote, 1, 0, 38000, {9000, -4500, 560});
  const auto bytes = BuildLearnedCodes(remote);
  ASSERT_TRUE(bytes);

  struct Case {
    const char* what;
    std::int64_t readValue;  // the value read back for key 0's first parameter
    bool readKey5;           // the reader rebuilt key 5
    int codedInRemote;       // what the image header counts
    LearnedDetails expected;
  };
  // The stored slot has two coded keys. In the second case key 5 is missing from the reading, but
  // the count of 2 agrees, so the gap is filled from the snapshot. In the last case 3 against 2 is
  // refused although the codes themselves are equal.
  const Case cases[] = {
      {"same codes", 1, true, 2, LearnedDetails::kRestored},
      {"a key the reader could not rebuild", 1, false, 2, LearnedDetails::kRestored},
      {"another value", 7, true, 2, LearnedDetails::kDiffers},
      {"another number of coded keys", 1, true, 3, LearnedDetails::kDiffers},
  };
  for (const Case& c : cases) {
    device::TCurrCodeInfo read = TestRemote();
    read.header.slots[1].origin = device::SlotOrigin::kIrTextFile;
    Code(read, library, 1, 0, "PID0001", {c.readValue, 2, 3});
    if (c.readKey5) Code(read, library, 1, 5, "PID0043", {4, 5});
    const device::TSrcKeyInfoItems before = read.slotKeys[1];
    EXPECT_EQ(RestoreLearnedDetails(*bytes, read, 1, c.codedInRemote, library), c.expected)
        << c.what;
    const auto& keys = read.slotKeys[1];
    if (c.expected != LearnedDetails::kRestored) {
      EXPECT_EQ(keys, before) << c.what;
      EXPECT_EQ(read.header.slots[1].origin, device::SlotOrigin::kIrTextFile) << c.what;
      continue;
    }
    EXPECT_EQ(keys[0].keyName, "Play") << c.what;
    EXPECT_TRUE(keys[0].IsLearned()) << c.what;
    EXPECT_EQ(keys[0].timingListsUs[0].size(), 3u) << c.what;
    EXPECT_EQ(keys[5].keyName, "Stop") << c.what;
    EXPECT_EQ(keys[5].params[1], 5) << c.what;
    // Key numbers stay those of the slot that was read, just as RestoreSlotFromLearnedCodes keeps
    // the target's.
    EXPECT_EQ(keys[5].keyNumber, before[5].keyNumber) << c.what;
    EXPECT_EQ(device::CountCodedKeysOfSlot(read, 1), 2) << c.what;
    EXPECT_EQ(read.header.slots[1].origin, device::SlotOrigin::kLearned) << c.what;
    EXPECT_EQ(read.header.slots[1].deviceType, "DVD") << c.what;
  }

  // A stored catalogue slot is not the user's own.
  remote.header.slots[1].origin = device::SlotOrigin::kCatalogue;
  // Key 0 agrees and the count is 2, which was enough above; the stored origin alone makes the
  // difference.
  device::TCurrCodeInfo read = TestRemote();
  Code(read, library, 1, 0, "PID0001", {1, 2, 3});
  EXPECT_EQ(RestoreLearnedDetails(*BuildLearnedCodes(remote), read, 1, 2, library),
            LearnedDetails::kNoStoredSlot);
}

TEST_F(LearnedCodesTest, OnlySlotsOfLearnedCodesOrFilesAreRestored) {
  const std::pair<device::SlotOrigin, bool> cases[] = {
      {device::SlotOrigin::kCatalogue, false},
      {device::SlotOrigin::kMyDatabase, false},
      {device::SlotOrigin::kLearned, true},
      {device::SlotOrigin::kIrTextFile, true},
  };
  for (const auto& [origin, restored] : cases) {
    remote.header.slots[1].origin = origin;
    Code(remote, library, 1, 0, "PID0001", {1, 2, 3});
    ASSERT_TRUE(SaveLearnedCodes(file, remote).ok());
    device::TCurrCodeInfo target = TestRemote();
    EXPECT_EQ(RestoreSlotFromLearnedCodes(file, target, 1), restored);
    EXPECT_EQ(target.slotKeys[1][0].IsCoded(), restored);
    // A refused slot keeps the origin of a fresh target, so kMyDatabase from the file must not
    // show up here.
    EXPECT_EQ(target.header.slots[1].origin, restored ? origin : device::SlotOrigin::kCatalogue);
  }
}

TEST_F(LearnedCodesTest, DamagedFilesRestoreNothingAndChangeNothing) {
  remote.header.slots[3].origin = device::SlotOrigin::kIrTextFile;
  Code(remote, library, 3, 0, "PID0001", {1, 2, 3});
  const auto good = BuildLearnedCodes(remote);
  ASSERT_TRUE(good);

  std::vector<std::uint8_t> wrongVersion = *good;
  wrongVersion[0] = 2;
  std::vector<std::uint8_t> wrongSize = *good;
  // Flips the lowest bit of the size field, so that it no longer matches the length.
  wrongSize[4] ^= 1;
  std::vector<std::uint8_t> cut(good->begin(), good->end() - 12583);  // last record missing
  // The size field is set to the shortened length, so only the missing record can give the damage
  // away.
  app::StoreLe32(cut.data() + 4, static_cast<std::uint32_t>(cut.size()));
  std::vector<std::uint8_t> bigCount = *good;  // slot 0 claims 255 records
  // Slot 0 really has 86 records. Claiming 255 asks for 169 more than that, which pushes the start
  // of slot 3 past the end of the file.
  bigCount[8 + 11] = 255;
  // One byte less than the 812 that version, size and remote header need.
  const std::vector<std::uint8_t> shortFile(good->begin(), good->begin() + 811);
  const std::pair<const char*, const std::vector<std::uint8_t>*> cases[] = {
      {"version", &wrongVersion}, {"size", &wrongSize},  {"cut", &cut},
      {"count", &bigCount},       {"short", &shortFile},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    device::TCurrCodeInfo target = TestRemote();
    Code(target, library, 3, 5, "PID0043", {1, 1});
    target.historyPosition = 4;
    const device::TCurrCodeInfo before = target;
    EXPECT_FALSE(RestoreSlotFromLearnedCodes(*bytes, target, 3));
    EXPECT_EQ(target.slotKeys, before.slotKeys);
    EXPECT_EQ(target.header, before.header);
    EXPECT_EQ(target.historyPosition, 4);
  }
  device::TCurrCodeInfo target = TestRemote();
  // The undamaged bytes do restore, so the refusals above come from the damage.
  EXPECT_TRUE(RestoreSlotFromLearnedCodes(*good, target, 3));
  EXPECT_FALSE(RestoreSlotFromLearnedCodes(*good, target, 10));
  EXPECT_FALSE(RestoreSlotFromLearnedCodes(dir / "missing.dat", target, 3));
}

TEST_F(LearnedCodesTest, FailedWriteKeepsThePreviousSnapshot) {
  ASSERT_TRUE(SaveLearnedCodes(file, remote).ok());
  const std::string before = ReadFile(file);
  Code(remote, library, 0, 0, "PID0001", {1, 2, 3});
  // Half the old size is reached in the middle of the records, so the write fails after part of
  // the data has gone out.
  const WriteResult r =
      test::WithFileSizeLimit(before.size() / 2, [&] { return SaveLearnedCodes(file, remote); });
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(ReadFile(file), before);

  remote.slotKeys[0].resize(256);  // more records than the header can count
  // The count is a single byte, so 255 is the largest; 256 is refused with an error and the old
  // file stays.
  EXPECT_EQ(SaveLearnedCodes(file, remote).error, std::errc::invalid_argument);
  EXPECT_EQ(ReadFile(file), before);
}

}  // namespace
}  // namespace rct::userdata
