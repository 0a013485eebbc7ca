#include "userdata/history.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "userdata_fixtures.h"

namespace rct::userdata {
namespace {

using namespace test;

class HistoryTest : public UserFileTest {
 protected:
  HistoryTest() : UserFileTest("History.dat") {}

  // A remote told apart by the model of slot 0, which has one coded key.
  device::TCurrCodeInfo Remote(std::string_view model, int slots = 2) {
    device::TCurrCodeInfo r = TestRemote(slots);
    r.header.slots[0].model = model;
    Code(r, library, 0, 1, "PID0001", {1, 2, 3});
    return r;
  }
  void Add(std::string_view model) {
    device::TCurrCodeInfo r = Remote(model);
    ASSERT_EQ(AddToHistory(file, r).status, HistoryAdd::kAdded) << model;
    EXPECT_EQ(r.historyPosition, 0);
  }
  std::vector<std::string> Captions() {
    std::vector<std::string> out;
    for (const auto& item : HistoryMenuItems(file)) out.push_back(item.caption);
    return out;
  }
};

TEST_F(HistoryTest, NewEntryLayoutAndTitle) {
  EXPECT_EQ(HistoryMenuItems(file), (std::vector<HistoryMenuItem>{{"None", -1, false}}));
  device::TCurrCodeInfo r = Remote("RC-1");
  r.header.slots[1].label = "1234";  // no coded key: "NULL |" whatever the label
  ASSERT_TRUE(AddToHistory(file, r).ok());

  const std::string bytes = ReadFile(file);
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
  ASSERT_EQ(bytes.size(), 1392u + 804u + 2u * 86u * 12583u);
  EXPECT_EQ(bytes.substr(0, 11), "\x0Aquillgrove");
  EXPECT_EQ(LoadI32(b + 16), 1);
  EXPECT_EQ(LoadI32(b + 20), 1411380);
  EXPECT_EQ(app::LoadLe32(b + 24), bytes.size());
  EXPECT_EQ(app::LoadLe32(b + 28), 1392u);
  EXPECT_EQ(bytes.substr(68, 13), "\x0CRC-1 |NULL |");
  EXPECT_EQ(b[68 + 126], 0);    // unused title empty
  EXPECT_EQ(b[1392 + 11], 86);  // per-slot key counts in the stored header
  EXPECT_EQ(b[1392 + 12], 86);
  EXPECT_EQ(b[1392 + 13], 0);
  EXPECT_EQ(Captions(), std::vector<std::string>{"0 RC-1 |NULL |"});

  device::TCurrCodeInfo back = TestRemote(4);
  ASSERT_TRUE(LoadHistoryEntry(file, 0, back));
  EXPECT_EQ(back.header.slotCount, 2);
  EXPECT_EQ(back.header.slots[0].model, "RC-1");
  EXPECT_EQ(back.slotKeys[0], r.slotKeys[0]);
  EXPECT_EQ(back.slotKeys[1], r.slotKeys[1]);
}

TEST_F(HistoryTest, TitlePieces) {
  device::TCurrCodeInfo r = TestRemote(4);
  for (int s = 0; s < 4; ++s) Code(r, library, s, 0, "PID0001", {0, 0, s});
  r.header.slots[0].model = "M";
  r.header.slots[0].label = "L0";
  r.header.slots[1].label = "L1";
  EXPECT_EQ(HistoryTitle(r), "M |L1 |Other |Other |");
  r.header.slots[2].model = std::string(16, 'x');
  r.header.slotCount = 10;
  for (int s = 4; s < 10; ++s) {
    device::RecreateSlotKeys(r, s);
    Code(r, library, s, 0, "PID0001", {0, 0, 0});
    r.header.slots[static_cast<std::size_t>(s)].model = std::string(16, 'y');
  }
  EXPECT_EQ(HistoryTitle(r).size(), 125u);
}

TEST_F(HistoryTest, NewestAndTestRemotesAreNotAdded) {
  device::TCurrCodeInfo r = Remote("A");
  ASSERT_TRUE(AddToHistory(file, r).ok());
  const std::string once = ReadFile(file);
  EXPECT_EQ(AddToHistory(file, r).status, HistoryAdd::kAlreadyNewest);  // programmed twice
  EXPECT_EQ(ReadFile(file), once);

  device::TCurrCodeInfo t = Remote("B");
  t.header.slots[1].label = "test";
  EXPECT_EQ(AddToHistory(file, t).status, HistoryAdd::kTestRemote);
  EXPECT_EQ(ReadFile(file), once);
  EXPECT_EQ(t.historyPosition, -1);
}

TEST_F(HistoryTest, LoadedEntryMovesToTheTop) {
  for (const char* m : {"E4", "E3", "E2", "E1", "E0"}) Add(m);
  ASSERT_EQ(Captions(), (std::vector<std::string>{"0 E0 |NULL |", "1 E1 |NULL |", "2 E2 |NULL |",
                                                  "3 E3 |NULL |", "4 E4 |NULL |"}));
  device::TCurrCodeInfo r = TestRemote();
  ASSERT_TRUE(LoadHistoryEntry(file, 3, r));
  r.historyPosition = 3;
  ASSERT_TRUE(AddToHistory(file, r).ok());
  EXPECT_EQ(Captions(), (std::vector<std::string>{"0 E3 |NULL |", "1 E0 |NULL |", "2 E1 |NULL |",
                                                  "3 E2 |NULL |", "4 E4 |NULL |"}));
  // Copied entries read back whole.
  device::TCurrCodeInfo e4 = TestRemote();
  ASSERT_TRUE(LoadHistoryEntry(file, 4, e4));
  EXPECT_EQ(e4.header.slots[0].model, "E4");
  EXPECT_EQ(e4.slotKeys[0], Remote("E4").slotKeys[0]);
}

TEST_F(HistoryTest, EleventhEntryPushesTheOldestOut) {
  for (int i = 0; i < 11; ++i) Add("R" + std::to_string(i));
  const auto captions = Captions();
  ASSERT_EQ(captions.size(), 10u);
  EXPECT_EQ(captions.front(), "0 R10 |NULL |");
  EXPECT_EQ(captions.back(), "9 R1 |NULL |");
  EXPECT_EQ(ReadFile(file).size(), 1392u + 10u * (804u + 2u * 86u * 12583u));
}

TEST_F(HistoryTest, DamagedHistoryReadsAsEmptyAndIsReplacedWhenAdding) {
  Add("A");
  Add("B");
  const std::string good = ReadFile(file);
  auto with = [&](std::size_t at, std::uint32_t value) {
    std::string s = good;
    app::StoreLe32(reinterpret_cast<std::uint8_t*>(s.data()) + at, value);
    return s;
  };
  const std::uint32_t size = static_cast<std::uint32_t>(good.size());
  const std::uint32_t entry1 =
      app::LoadLe32(reinterpret_cast<const std::uint8_t*>(good.data()) + 32);
  std::string countOf1 = good;  // entry 1's slot 0 claims 255 records
  countOf1[entry1 + 11] = static_cast<char>(255);
  struct Case {
    const char* what;
    std::string bytes;
    bool menu;  // the header still checks out
  };
  const Case cases[] = {
      {"size field", with(24, size + 1), false},
      {"magic", with(20, 1411381), false},
      {"count 11", with(16, 11), false},
      {"negative count", with(16, 0xFFFFFFFF), false},
      {"short", good.substr(0, 1000), false},
      {"offset past end", with(32, size + 10), true},
      {"header past end", with(32, size - 100), true},
      {"slot counts past end", countOf1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file, c.bytes);
    EXPECT_EQ(HistoryMenuItems(file).size(), c.menu ? 2u : 0u);
    device::TCurrCodeInfo r = Remote("X");
    const device::TCurrCodeInfo before = r;
    EXPECT_FALSE(LoadHistoryEntry(file, 1, r));
    EXPECT_EQ(r.header, before.header);
    EXPECT_EQ(r.slotKeys, before.slotKeys);

    // Adding replaces a damaged file; an unreadable entry is left out.
    ASSERT_TRUE(AddToHistory(file, r).ok());
    EXPECT_EQ(Captions().size(), c.menu ? 2u : 1u);
    EXPECT_EQ(Captions().front(), "0 X |NULL |");
  }
  device::TCurrCodeInfo r = TestRemote();
  EXPECT_FALSE(LoadHistoryEntry(file, -1, r));
  EXPECT_FALSE(LoadHistoryEntry(dir / "none.dat", 0, r));
}

TEST_F(HistoryTest, EntryWithoutSlotsGetsTheNullCaption) {
  device::TCurrCodeInfo r = TestRemote(0);
  ASSERT_TRUE(AddToHistory(file, r).ok());
  EXPECT_EQ(HistoryMenuItems(file), (std::vector<HistoryMenuItem>{{"NULL", 0, true}}));
}

TEST_F(HistoryTest, FailedWriteKeepsTheOldHistory) {
  Add("A");
  const std::string before = ReadFile(file);
  device::TCurrCodeInfo r = Remote("B");
  const HistoryAddResult cut =
      test::WithFileSizeLimit(before.size(), [&] { return AddToHistory(file, r); });
  EXPECT_EQ(cut.status, HistoryAdd::kWriteFailed);
  EXPECT_FALSE(cut.write.ok());
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(r.historyPosition, -1);  // still not in the history
  // The user is told the file and the cause, not only that saving failed.
  EXPECT_EQ(cut.Message(file), "Save history file error: " + file.string() + ": " +
                                   cut.write.error.message() + "; the previous file is unchanged");
  device::TCurrCodeInfo c = Remote("C");
  EXPECT_EQ(AddToHistory(file, c).Message(file), "");
}

TEST(ProgramVersionText, FourPartsFromTheBuild) {
  EXPECT_EQ(ProgramVersionText({1, 2, 3, "1.2.3"}), "Version 1.2.3.0");
  EXPECT_EQ(ProgramVersionText({}), "");
  const app::VersionInfo v = app::ProgramVersion();
  EXPECT_EQ(ProgramVersionText(), "Version " + std::string(v.text) + ".0");
}

}  // namespace
}  // namespace rct::userdata
