/*
 * Checks the user's database file of saved slots: a header, then entries with a description and
 * key codes. A caller loads the file into a TMyDatabase, saves a slot as a new entry or over an
 * existing one, or deletes an entry; entries are found by ID or by the description of a slot.
 * Saving and deleting write the file anew from the loaded entries, so they depend on a good load
 * and refuse a damaged database. A missing file counts as an empty one.
 */
#include "userdata/my_database.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "support/temp_dir.h"
#include "userdata/user_file.h"
#include "userdata_fixtures.h"

namespace rct::userdata {
namespace {

using namespace test;

// The fraction .25 is exact in binary, so the stored double can be compared with plain equality.
constexpr double kFixedTime = 45000.25;

// Options that replace only the clock, so that the time stamps in the file have a known value.
WriteOptions FixedClock() {
  WriteOptions o;
  o.clock = [] { return kFixedTime; };
  return o;
}

void Describe(device::TCurrCodeInfo& remote, int slot, std::string_view type,
              std::string_view brand, std::string_view model) {
  auto& info = remote.header.slots[static_cast<std::size_t>(slot)];
  info.deviceType = type;
  info.brand = brand;
  info.model = model;
}

class MyDatabaseTest : public UserFileTest {
 protected:
  MyDatabaseTest() : UserFileTest("MyDatabase.dat") {}
  device::TCurrCodeInfo remote = TestRemote();

  std::string Save(int slot, int index = -1) {
    // Loads the file each time, so a call works on what the previous one left on disk. Index -1
    // adds an entry; an existing index overwrites that entry.
    TMyDatabase db = LoadMyDatabase(file);
    EXPECT_EQ(db.result, kMyDbLoaded);
    const MyDbResult r = SaveSlotToMyDatabase(file, db, remote, slot, index, FixedClock());
    EXPECT_TRUE(r.ok()) << r.Message(file);
    return r.id;
  }
  void Delete(std::string_view id) {
    TMyDatabase db = LoadMyDatabase(file);
    const int index = FindEntryById(db, id);
    ASSERT_GE(index, 0) << id;
    ASSERT_TRUE(DeleteEntry(file, db, index).ok());
  }
};

// A FIFO in place of a user file is refused at once; a reader that waited
// for a writer is let go (and the test fails) after a few seconds.
TEST_F(MyDatabaseTest, AFifoInPlaceOfTheFileIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  // Runs in another thread so that the test can time out: opening a FIFO for reading normally
  // waits until a writer opens it.
  auto load = std::async(std::launch::async, [this] {
    std::error_code error;
    const bool read = ReadUserFile(file, 1 << 20, error).has_value();
    return std::pair(read, LoadMyDatabase(file).result);
  });
  if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Two rounds, because the task reads twice and either read may be waiting. The task has to end
    // before FAIL returns, as the destructor of the future waits for it.
    for (int i = 0;
         i < 2 && load.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++i) {
      // With O_NONBLOCK this fails at once if no reader is there. Opening lets a waiting reader
      // through, and closing gives it the end of the file.
      const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    FAIL() << "the read waited for a writer";
  }
  const auto [read, result] = load.get();
  EXPECT_FALSE(read);
  // Something exists under the name, so this is not a missing file and must not load as an empty
  // database.
  EXPECT_EQ(result, kMyDbDamaged);
}

TEST_F(MyDatabaseTest, IdsCountUpAndStartAgainWhenEmpty) {
  EXPECT_EQ(LoadMyDatabase(file).result, kMyDbLoaded);  // missing = empty
  Describe(remote, 0, "TV", "Acme", "RC-1");
  EXPECT_EQ(Save(0), "1");
  EXPECT_EQ(LoadMyDatabase(file).entries.size(), 1u);
  Describe(remote, 1, "SAT", "Acme", "RC-2");
  EXPECT_EQ(Save(1), "2");
  Delete("1");
  Describe(remote, 2, "AUX", "Other", "X");
  // One above the highest ID in use, not above the number of entries: only "2" is left, so the
  // next is "3".
  EXPECT_EQ(Save(2), "3");
  Delete("2");
  Delete("3");
  EXPECT_TRUE(LoadMyDatabase(file).entries.empty());
  EXPECT_EQ(Save(2), "1");
  EXPECT_EQ(FindEntryById(file, "1"), 0);
  EXPECT_EQ(FindEntryById(file, "01"), -1);  // IDs compare exactly
}

TEST_F(MyDatabaseTest, NextIdReadsIdsWithBlanksAndPassesOverOthers) {
  std::vector<TFileMyData> entries(3);
  entries[0].id = " 12 ";
  entries[1].id = "abc";
  entries[2].id = "7";
  // 12 is the highest number once the blanks are trimmed, and "abc" is passed over.
  EXPECT_EQ(NextEntryId(entries), "13");
  EXPECT_EQ(NextEntryId({}), "1");

  // An ID of 100000 does not fit the five characters: refused, not cut to "10000".
  TMyDatabase db;
  db.entries.resize(1);
  db.entries[0].id = "99999";
  const MyDbResult r = SaveSlotToMyDatabase(file, db, remote, 0, -1);
  EXPECT_EQ(r.status, MyDbStatus::kIdsExhausted);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(MyDatabaseTest, FileLayoutIsByteExact) {
  Describe(remote, 0, "TV", "Acme", "RC-1");
  remote.header.slots[0].origin = device::SlotOrigin::kLearned;
  Code(remote, library, 0, 5, "PID0001", {0x12, 0x34, 0x56}, "Power");
  Save(0);

  const std::string bytes = ReadFile(file);
  // Header 352, entry 163 and 86 key entries of 129 bytes make 11609.
  ASSERT_EQ(bytes.size(), 352u + 163u + 86u * 129u);
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
  EXPECT_EQ(LoadI32(b + 0), 1);
  // Texts have a length byte in front: 0x11 is 17, the length of the signature.
  EXPECT_EQ(bytes.substr(4, 18), std::string("\x11") + "Vantro Electronic");
  EXPECT_EQ(LoadI32(b + 81), 1);
  EXPECT_EQ(app::LoadLe32(b + 85), bytes.size());
  EXPECT_EQ(LoadF64(b + 89), kFixedTime);
  // The gaps are written as zeros: bytes 22 to 80 between signature and count, and 97 to 351 after
  // the time stamp.
  EXPECT_EQ(bytes.substr(22, 59), std::string(59, '\0'));
  EXPECT_EQ(bytes.substr(97, 255), std::string(255, '\0'));

  const std::uint8_t* e = b + 352;
  EXPECT_EQ(bytes.substr(352, 2),
            "\x01"
            "1");
  EXPECT_EQ(bytes.substr(352 + 6, 3), "\x02TV");
  // The literal is split because A and c are hexadecimal digits and would otherwise be read as
  // part of the escape.
  EXPECT_EQ(bytes.substr(352 + 23, 5),
            "\x04"
            "Acme");
  EXPECT_EQ(bytes.substr(352 + 56, 5), "\x04RC-1");
  EXPECT_EQ(e[89], 86);
  EXPECT_EQ(e[90], 1);  // saved from a slot of learned codes
  EXPECT_EQ(LoadF64(e + 91), kFixedTime);

  const std::uint8_t* k = e + 163 + 5 * 129;  // key entry 5
  EXPECT_EQ(k[4], 0x10 + 5);
  EXPECT_EQ(bytes.substr(352 + 163 + 5 * 129 + 5, 6), "\x05Power");
  EXPECT_EQ(LoadI32(k + 18), protocol::FindProtocol(library, "PID0001"));
  EXPECT_EQ(bytes.substr(352 + 163 + 5 * 129 + 22, 8), "\x07PID0001");
  EXPECT_EQ(bytes.substr(352 + 163 + 5 * 129 + 31, 5), "\x04NEC1");
  EXPECT_EQ(k[64], 3);
  // Parameters take 8 bytes each, low byte first, so the third starts 16 bytes after the first.
  EXPECT_EQ(app::LoadLe64(k + 65), 0x12u);
  EXPECT_EQ(app::LoadLe64(k + 65 + 16), 0x56u);
  EXPECT_EQ(LoadI32(e + 163 + 18), -1);  // key entry 0 has no code
}

TEST_F(MyDatabaseTest, SaveAndLoadRestoresCodesByProtocolName) {
  Describe(remote, 1, "TV", "Acme", "RC-1");
  Code(remote, library, 1, 0, "PID0001", {1, 2, 3}, "Power");
  Code(remote, library, 1, 85, "PID0043", {5, 9});
  Code(remote, library, 1, 7, "PID0020", {4, 60}, "Vol+");
  test::Learn(remote, 1, 9, 38000, {9000, -4500});  // learned only: not stored
  Save(1);

  // Protocol PID0020 is missing from today's library, and the others moved.
  protocol::TMyClientGsList reordered;
  // Walks backwards so that the positions change. The elements are moved out, so library must not
  // be used for lookups after this loop.
  for (auto it = library.rbegin(); it != library.rend(); ++it) {
    if (it->tree.Protocol().name.View() == "PID0020") continue;
    reordered.push_back(std::move(*it));
  }
  device::TCurrCodeInfo loaded = TestRemote();
  loaded.historyPosition = 3;
  const TMyDatabase db = LoadMyDatabase(file);
  ASSERT_EQ(db.entries.size(), 1u);
  ASSERT_TRUE(LoadEntryIntoSlot(db.entries, 0, loaded, 2, reordered));

  const auto& keys = loaded.slotKeys[2];
  ASSERT_EQ(keys.size(), 86u);
  EXPECT_EQ(keys[0].protocolIndex, protocol::FindProtocol(reordered, "PID0001"));
  EXPECT_EQ(keys[0].protocolName, "PID0001");
  EXPECT_EQ(keys[0].displayName, "NEC1");
  EXPECT_EQ(keys[0].keyName, "Power");
  EXPECT_EQ(keys[0].paramCount, 3);
  EXPECT_EQ(keys[0].params[2], 3);
  EXPECT_EQ(keys[0].paramDigits[0], 8);
  EXPECT_EQ(keys[85].protocolIndex, protocol::FindProtocol(reordered, "PID0043"));
  EXPECT_EQ(keys[85].paramCount, 2);  // the toggle is no parameter
  EXPECT_EQ(keys[85].params[1], 9);
  // Key 85 is key 42 of the second half, whose numbers are 0x38 higher: 16 + 42 + 56 = 114.
  EXPECT_EQ(keys[85].keyNumber, 0x10 + 42 + 0x38);
  EXPECT_FALSE(keys[7].IsCoded());  // unknown protocol: empty key
  EXPECT_EQ(keys[7].keyName, "");
  EXPECT_FALSE(keys[9].IsLearned());
  EXPECT_EQ(loaded.header.slots[2].origin, device::SlotOrigin::kMyDatabase);
  EXPECT_EQ(loaded.historyPosition, -1);

  // Index 1 is past the only entry, and the next line tries a slot number that is refused.
  EXPECT_FALSE(LoadEntryIntoSlot(db.entries, 1, loaded, 2, reordered));
  EXPECT_FALSE(LoadEntryIntoSlot(db.entries, 0, loaded, 10, reordered));
}

TEST_F(MyDatabaseTest, OverwriteKeepsIdPositionAndReservedBytes) {
  Describe(remote, 0, "TV", "Acme", "RC-1");
  Describe(remote, 1, "TV", "Acme", "RC-2");
  Save(0);
  Save(1);
  // The third save puts entry "2" in the middle, so that a change of position would show.
  Save(0);
  // Something a newer program put into the reserved bytes of entry "2".
  TMyDatabase db = LoadMyDatabase(file);
  db.entries[1].reserved[10] = 0x5A;
  // Overwriting index 2, which is ID "3", writes the whole file anew, and that carries the changed
  // byte of ID "2" to disk.
  ASSERT_TRUE(SaveSlotToMyDatabase(file, db, remote, 0, 2, FixedClock()).ok());

  Code(remote, library, 1, 3, "PID0001", {7, 7, 7});
  db = LoadMyDatabase(file);
  const int index = FindEntryForSlot(remote, 1, db.entries);
  ASSERT_EQ(index, 1);
  const MyDbResult r = SaveSlotToMyDatabase(file, db, remote, 1, index, FixedClock());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.id, "2");

  db = LoadMyDatabase(file);
  ASSERT_EQ(db.entries.size(), 3u);
  EXPECT_EQ(db.entries[1].id, "2");
  EXPECT_EQ(db.entries[1].model, "RC-2");
  EXPECT_EQ(db.entries[1].keys[3].protocolName, "PID0001");
  EXPECT_EQ(db.entries[1].reserved[10], 0x5A);
  EXPECT_EQ(FindEntryForSlot(remote, 2, db.entries), -1);  // no slot of that description
}

// Every way the file can be damaged: the database loads empty with result 1,
// and neither saving nor deleting touches the file.
TEST_F(MyDatabaseTest, DamagedDatabaseIsNeverWrittenOver) {
  Describe(remote, 0, "TV", "Acme", "RC-1");
  Save(0);
  Save(0);
  const std::string good = ReadFile(file);

  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string wrongSize = good;
  wrongSize[85] = static_cast<char>(wrongSize[85] + 1);
  std::string wrongVersion = good;
  wrongVersion[0] = 2;
  std::string noSignature = good;
  // Byte 4 is the length and byte 5 the first letter, so this shows that the signature is compared
  // with case.
  noSignature[5] = 'v';
  std::string tooMany = good;
  tooMany[81] = 3;
  std::string hugeCount = good;
  // Sets the top byte of the count, which then claims 0x40000002 entries, far more than the file
  // can hold.
  hugeCount[84] = 0x40;
  std::string fewerKeys = good;  // entry 0 claims 87 keys: entry 1 would run past the end
  fewerKeys[352 + 89] = 87;
  std::string trailing = good + "x";
  trailing[85] = static_cast<char>(trailing[85] + 1);  // size field agrees, count does not
  const Case cases[] = {
      {"size field", wrongSize},
      {"version", wrongVersion},
      {"signature", noSignature},
      {"count", tooMany},
      {"huge count", hugeCount},
      {"keys past end", fewerKeys},
      {"trailing bytes", trailing},
      {"short", good.substr(0, 300)},
      {"cut entry", good.substr(0, 352 + 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file, c.bytes);
    TMyDatabase db = LoadMyDatabase(file);
    EXPECT_EQ(db.result, kMyDbDamaged);
    EXPECT_TRUE(db.entries.empty());
    EXPECT_FALSE(db.problem.empty());
    EXPECT_EQ(SaveSlotToMyDatabase(file, db, remote, 0, -1).status, MyDbStatus::kDamagedDatabase);
    db.entries.resize(1);  // even with an entry to delete
    EXPECT_EQ(DeleteEntry(file, db, 0).status, MyDbStatus::kDamagedDatabase);
    EXPECT_EQ(ReadFile(file), c.bytes);
  }
  // A folder where the file should be: unreadable, so damaged too.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_EQ(LoadMyDatabase(file).result, kMyDbDamaged);
}

TEST_F(MyDatabaseTest, FailedWriteLeavesFileAndEntriesAsTheyWere) {
  Describe(remote, 0, "TV", "Acme", "RC-1");
  Save(0);
  const std::string before = ReadFile(file);
  TMyDatabase db = LoadMyDatabase(file);

  // The write stops half-way through the new file.
  const auto newSize = before.size() + 163 + 86 * 129;
  // Half the new size is 11433 bytes, too little for the 22866 that two entries need.
  const MyDbResult cut = test::WithFileSizeLimit(
      newSize / 2, [&] { return SaveSlotToMyDatabase(file, db, remote, 0, -1); });
  EXPECT_EQ(cut.status, MyDbStatus::kWriteFailed);
  EXPECT_EQ(cut.write.error, std::errc::file_too_large);
  EXPECT_EQ(ReadFile(file), before);
  // The entry must not stay in memory after a failed write; otherwise db would no longer match the
  // file.
  EXPECT_EQ(db.entries.size(), 1u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left

  WriteOptions full;
  // Takes the place of the real write and reports a full disk, so the message can be tested
  // without filling one.
  full.writer = [](const std::filesystem::path&, std::span<const std::uint8_t>) {
    return std::make_error_code(std::errc::no_space_on_device);
  };
  const MyDbResult noSpace = DeleteEntry(file, db, 0, full);
  EXPECT_EQ(noSpace.status, MyDbStatus::kWriteFailed);
  EXPECT_TRUE(noSpace.write.DiskFull());
  EXPECT_NE(noSpace.Message(file).find("disk is full"), std::string::npos);
  EXPECT_EQ(db.entries.size(), 1u);
  EXPECT_EQ(ReadFile(file), before);
}

}  // namespace
}  // namespace rct::userdata
