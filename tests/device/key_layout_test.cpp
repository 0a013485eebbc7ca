/*
 * Builds key layout templates in memory or in temporary directories, reads them back, and checks
 * how a template becomes the key layout of a TCurrCodeInfo. FortyThreeKeys and FourSlotHeader
 * supply a known good template that most cases alter in one place. The format cases go through
 * BuildTemplate and ParseTemplate, and the directory cases through SaveTemplate, ListTemplates and
 * LoadKeyLayout. The remaining cases use the loaded layout: key numbers, the test slot and the key
 * counters. A shifted key has no entry of its own; its values derive from the plain key 43 places
 * before it.
 */
#include "device/key_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "device/current_remote.h"
#include "support/temp_dir.h"

namespace rct::device {
namespace {

// 43 keys: entry 0 is "Power" with key number 12, entry 1 has a 10-character
// name, the others are numbered 20, 21, ... Every second key is listed.
std::vector<TNetKeyInfoItem> FortyThreeKeys() {
  std::vector<TNetKeyInfoItem> entries;
  for (int i = 0; i < kKeysPerHalf; ++i) {
    TNetKeyInfoItem e;
    // Entry 0 breaks the run on purpose, so a lookup that computed numbers from the index would
    // fail. Entry 1 gets 19 and entry 42 gets 60.
    e.keyNumber = static_cast<std::uint8_t>(i == 0 ? 12 : 18 + i);
    // Positions count from 1, so here entry i has position i + 1.
    e.position = static_cast<std::uint8_t>(i + 1);
    // Even indexes are listed: 0, 2, ... 42, which makes 22 of 43.
    e.listed = (i % 2 == 0) ? 1 : 0;
    e.name = i == 0 ? "Power" : i == 1 ? "Channel Up" : "Key " + std::to_string(i);
    entries.push_back(e);
  }
  return entries;
}

// A header that reaches two field limits: the last text has 64 characters and the last slot name
// exactly 32. keyCount and slotCount stay at their defaults, because the writer takes both counts
// from the vectors.
TKeyTitle FourSlotHeader() {
  TKeyTitle h;
  h.title = "4:1";
  h.texts = {"first", "second", "third", std::string(64, 'x')};
  h.stamp = {1, 2, 3, 4, 5, 6, 7, 8};
  h.slotNames = {"TV", "VCR/DVD", "SAT", "AUX with a rather long slot name"};
  return h;
}

// Returns the bytes of a template that is expected to be valid. It uses EXPECT_TRUE because the
// ASSERT macros return without a value and so don't compile in a function that returns one; after
// a failure the caller goes on with whatever bytes came back.
std::vector<std::uint8_t> Build(const TKeyTitle& header, const std::vector<TNetKeyInfoItem>& keys) {
  TemplateBuild build = BuildTemplate(header, keys);
  EXPECT_TRUE(build.ok()) << build.message;
  return build.bytes;
}

// The ASSERT ends only this helper, not the calling test, which goes on after a failed save.
void WriteTemplate(const std::filesystem::path& file, const TKeyTitle& header,
                   const std::vector<TNetKeyInfoItem>& keys) {
  ASSERT_EQ(SaveTemplate(file, header, keys).message, "");
}

// Checks fixed offsets first and the round trip second. A round trip alone would still pass if
// writer and reader shared the same wrong offset.
TEST(KeyLayoutTemplate, WriterProducesTheFileLayoutAndTheReaderReadsItBack) {
  const TKeyTitle header = FourSlotHeader();
  const std::vector<TNetKeyInfoItem> keys = FortyThreeKeys();
  const std::vector<std::uint8_t> bytes = Build(header, keys);

  // A 653-byte header and 155 bytes per entry: 653 + 6665 = 7318.
  ASSERT_EQ(bytes.size(), 653u + 43u * 155u);
  EXPECT_EQ(bytes[0], 3);  // title length
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "4:1");
  EXPECT_EQ(bytes[33], 43);  // E, little-endian
  EXPECT_EQ(bytes[36], 0);
  // Each text takes 65 bytes, a length and 64 characters. Text 0 starts at 37, so text 1 starts at
  // 102.
  EXPECT_EQ(bytes[102], 6);  // text 1
  // The 8-byte stamp lies between the texts: text 1 ends at 166, the stamp fills 167 to 174, and
  // text 2 follows at 175.
  EXPECT_EQ(bytes[167], 1);  // stamp
  EXPECT_EQ(bytes[174], 8);
  EXPECT_EQ(bytes[240], 64);      // text 3, full width
  EXPECT_EQ(bytes[305], 4);       // n
  // Slot names take 33 bytes each, a length and 32 characters, starting right after the slot count
  // at 305.
  EXPECT_EQ(bytes[306 + 33], 7);  // slot name 1, "VCR/DVD"
  // Start of entry 1, which differs from entry 0 in every field checked below.
  const std::size_t second = 653 + 155;
  EXPECT_EQ(bytes[second + 0], 19);  // key number
  EXPECT_EQ(bytes[second + 1], 2);   // position
  EXPECT_EQ(bytes[second + 2], 0);   // not listed
  // The name length is at 10 and the characters start at 11.
  EXPECT_EQ(bytes[second + 10], 10);
  EXPECT_EQ(std::string(bytes.begin() + second + 11, bytes.begin() + second + 21), "Channel Up");

  const TemplateContent read = ParseTemplate(bytes);
  ASSERT_EQ(read.result, TemplateRead::kOk);
  TKeyTitle expected = header;
  // The source header never had its counts set; the reader fills them from E and n, so the
  // expected value needs them too.
  expected.keyCount = 43;
  expected.slotCount = 4;
  EXPECT_EQ(read.header, expected);
  EXPECT_EQ(read.entries, keys);
}

// A stored length above the field width is cut to that width rather than refused, and the reader
// must not run on into the next field.
TEST(KeyLayoutTemplate, StoredLengthsBeyondAFieldReadAsItsWidth) {
  TKeyTitle header = FourSlotHeader();
  header.slotNames.resize(1);
  std::vector<TNetKeyInfoItem> keys(1);
  std::vector<std::uint8_t> bytes = Build(header, keys);
  bytes[0] = 255;         // title
  bytes[306] = 200;       // slot name 0
  bytes[653 + 10] = 255;  // key name: the characters after the 24th are not used
  // Writes 40 letters where the field holds 24, so a reader that trusted the length 255 would
  // return more than "a" to "x".
  for (std::size_t i = 0; i < 40; ++i)
    bytes[653 + 11 + i] = static_cast<std::uint8_t>('a' + i % 26);

  const TemplateContent read = ParseTemplate(bytes);
  ASSERT_EQ(read.result, TemplateRead::kOk);
  EXPECT_EQ(read.header.title.size(), 32u);
  EXPECT_EQ(read.header.slotNames[0].size(), 32u);
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[0].name, "abcdefghijklmnopqrstuvwx");
}

TEST(KeyLayoutTemplate, DamagedFilesAreRefusedWithoutReadingPastTheirEnd) {
  const std::vector<std::uint8_t> good = Build(FourSlotHeader(), FortyThreeKeys());
  // One way to damage the good template: cut it to keep bytes, then overwrite one byte. Since at =
  // 0 means no overwrite, byte 0 can't be a target in this table.
  struct Case {
    const char* what;
    std::size_t keep;  // leading bytes kept
    std::size_t at;    // byte to overwrite (0 = none)
    std::uint8_t value;
    TemplateRead expected;
  };
  // E is a signed 32-bit number at 33 to 36. Setting byte 36 to 0x7F makes it 0x7F00002B, far more
  // entries than the file has; 0x80 sets the sign bit. Lowering E to 42 is accepted, as the 43rd
  // entry then merely counts as trailing bytes.
  const Case cases[] = {
      {"empty file", 0, 0, 0, TemplateRead::kDamaged},
      {"header cut short", 652, 0, 0, TemplateRead::kDamaged},
      {"header only", 653, 0, 0, TemplateRead::kDamaged},
      {"last entry cut short", good.size() - 1, 0, 0, TemplateRead::kDamaged},
      {"E huge", good.size(), 36, 0x7F, TemplateRead::kDamaged},
      {"E negative", good.size(), 36, 0x80, TemplateRead::kDamaged},
      {"eleven slots", good.size(), 305, 11, TemplateRead::kDamaged},
      {"E smaller than the entries", good.size(), 33, 42, TemplateRead::kOk},
  };
  for (const Case& c : cases) {
    // An exact-size copy, so that a read past the end trips the sanitizer.
    std::vector<std::uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(c.keep));
    if (c.at != 0) bytes[c.at] = c.value;
    const TemplateContent read = ParseTemplate(bytes);
    EXPECT_EQ(read.result, c.expected) << c.what;
    // A refused template must not hand over the entries read before the damage was found.
    if (c.expected != TemplateRead::kOk) {
      EXPECT_TRUE(read.entries.empty()) << c.what;
    }
  }
  // A cut exactly on an entry boundary is refused as well: E still says 43 but only 42 entries are
  // there.
  EXPECT_EQ(ParseTemplate(std::vector<std::uint8_t>(good.begin(), good.end() - 155)).result,
            TemplateRead::kDamaged);

  // Bytes after the last entry are ignored, so the count comes from E and not from the file size.
  std::vector<std::uint8_t> trailing = good;
  trailing.resize(good.size() + 100, 0xEE);
  const TemplateContent read = ParseTemplate(trailing);
  EXPECT_EQ(read.result, TemplateRead::kOk);
  EXPECT_EQ(read.entries.size(), 43u);
}

// The writer refuses where the reader would clamp, so no name is silently shortened on saving.
TEST(KeyLayoutTemplate, WriterRefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*spoil)(TKeyTitle&, std::vector<TNetKeyInfoItem>&);
  };
  // Each case is one past its limit: title 32, text 64, slots 10, slot name 32, key name 24.
  const Case cases[] = {
      {"title", [](TKeyTitle& h, auto&) { h.title = std::string(33, 't'); }},
      {"text", [](TKeyTitle& h, auto&) { h.texts[2] = std::string(65, 't'); }},
      {"slot count", [](TKeyTitle& h, auto&) { h.slotNames.resize(11, "S"); }},
      {"slot name", [](TKeyTitle& h, auto&) { h.slotNames[0] = std::string(33, 's'); }},
      {"key name", [](TKeyTitle&, auto& k) { k[5].name = std::string(25, 'k'); }},
  };
  for (const Case& c : cases) {
    TKeyTitle header = FourSlotHeader();
    std::vector<TNetKeyInfoItem> keys = FortyThreeKeys();
    c.spoil(header, keys);
    const TemplateBuild build = BuildTemplate(header, keys);
    EXPECT_FALSE(build.ok()) << c.what;
    EXPECT_TRUE(build.bytes.empty()) << c.what;
  }
}

// The extension matches in either case, while a directory named d.rk and a file shorter than the
// 653-byte header are left out. A template with no keys is still listed, since listing needs only
// the header.
TEST(KeyLayoutTemplate, ListingTakesPlainRkFilesWithReadableHeadersByName) {
  rct::test::TempDir dir;
  TKeyTitle b = FourSlotHeader();
  b.title = "second";
  WriteTemplate(dir / "b.rk", b, FortyThreeKeys());
  WriteTemplate(dir / "A.RK", FourSlotHeader(), {});
  WriteTemplate(dir / "c.txt", FourSlotHeader(), FortyThreeKeys());
  std::filesystem::create_directory(dir / "d.rk");
  rct::test::WriteFile(dir / "short.rk", std::string(100, '\0'));

  const TKeyTitleList list = ListTemplates(dir.path());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].fileName, "A.RK");
  EXPECT_EQ(list[0].keyCount, 0);
  EXPECT_EQ(list[1].fileName, "b.rk");
  EXPECT_EQ(list[1].title, "second");
  EXPECT_EQ(list[1].keyCount, 43);
  EXPECT_EQ(list[1].slotNames, b.slotNames);

  // A missing directory gives an empty list. A missing file gives kUnreadable, which keeps it
  // apart from a file that opens but is kDamaged.
  EXPECT_TRUE(ListTemplates(dir / "missing").empty());
  const TemplateContent missing = LoadTemplateKeys(dir / "missing.rk");
  EXPECT_EQ(missing.result, TemplateRead::kUnreadable);
  EXPECT_TRUE(missing.entries.empty());
  const TemplateContent loaded = LoadTemplateKeys(dir / "b.rk");
  EXPECT_EQ(loaded.result, TemplateRead::kOk);
  EXPECT_EQ(loaded.entries, FortyThreeKeys());
}

// Indexes 0 to 42 are plain keys and 43 to 85 their shifted counterparts, numbered 0x38 (56)
// higher. 255 stands for no number: an index out of range, a missing entry or a sum beyond a byte.
TEST(KeyLayoutTemplate, KeyNumbersOfPlainAndShiftedKeys) {
  std::vector<TNetKeyInfoItem> keys = FortyThreeKeys();
  keys[42].keyNumber = 200;  // 200 + 0x38 does not fit in a byte
  const struct {
    int index;
    // Index 43 is the shifted entry 0: 12 + 56 = 68. Index 85 is the shifted entry 42: 200 + 56 =
    // 256, which gives 255 instead of wrapping to 0.
    int expected;
  } cases[] = {{0, 12}, {1, 19}, {42, 200}, {43, 68}, {44, 75}, {85, 255}, {86, 255}, {-1, 255}};
  for (const auto& c : cases) EXPECT_EQ(KeyNumber(keys, c.index), c.expected) << c.index;

  keys.resize(10);  // a template that lacks entries
  EXPECT_EQ(KeyNumber(keys, 9), 27);
  EXPECT_EQ(KeyNumber(keys, 10), 255);
  // Index 53 is the shifted form of entry 10, which the shortened template lacks.
  EXPECT_EQ(KeyNumber(keys, 53), 255);
  EXPECT_EQ(KeyNumber({}, 0), 255);
  EXPECT_EQ(CountListedKeys(FortyThreeKeys()), 22);
}

// The lookup goes by the position stored in the entry, not by the order of entries.
TEST(KeyLayoutTemplate, KeyIndexOfACatalogueKeyNumber) {
  // Positions in reverse order, so that entry and position differ.
  std::vector<TNetKeyInfoItem> keys = FortyThreeKeys();
  // Entry e now has position 43 - e, so position 1 is in entry 42 and position 43 in entry 0.
  for (std::size_t e = 0; e < keys.size(); ++e)
    keys[e].position = static_cast<std::uint8_t>(kKeysPerHalf - e);
  const struct {
    int keyNumber;
    // Number 44 is shifted: position 44 - 42 = 2 is in entry 41, and 41 + 43 gives index 84.
    int index;
  } cases[] = {{0, 42},  {42, 0},             // plain: position number + 1
               {43, 85}, {85, 43}, {44, 84},  // shifted: position number - 42
               {86, -1}, {-1, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(KeyIndexOfKeyNumber(keys, c.keyNumber), c.index) << c.keyNumber;
  EXPECT_EQ(KeyIndexOfKeyNumber({}, 0), -1);
}

TEST(KeyLayoutLoading, FirstListedTemplateDefinesTheLayout) {
  rct::test::TempDir dir;
  TKeyTitle other = FourSlotHeader();
  other.slotNames = {"ONE", "TWO"};
  std::vector<TNetKeyInfoItem> otherKeys = FortyThreeKeys();
  otherKeys[0].keyNumber = 99;
  // Written first but later by name, so picking by creation order would load key number 99 and two
  // slots.
  WriteTemplate(dir / "z.rk", other, otherKeys);
  WriteTemplate(dir / "main.rk", FourSlotHeader(), FortyThreeKeys());

  TCurrCodeInfo remote;
  // Old values that loading must clear: a key count in a slot in use, and a name in a slot beyond
  // the template's four.
  remote.header.slots[2].keyCount = 86;
  remote.header.slots[7].name = "stale";
  ASSERT_EQ(LoadKeyLayout(remote, dir.path()), KeyLayoutLoad::kLoaded);
  EXPECT_EQ(remote.templateKeys, FortyThreeKeys());
  EXPECT_EQ(remote.header.templateLoaded, 1);
  EXPECT_EQ(remote.header.keysPerHalf, 43);
  EXPECT_EQ(remote.header.listedKeys, 22);
  EXPECT_EQ(remote.header.slotCount, 4);
  EXPECT_EQ(remote.header.slots[1].name, "VCR/DVD");
  EXPECT_EQ(remote.header.slots[3].name, "AUX with a rathe");  // first 16 characters
  EXPECT_EQ(remote.header.slots[7].name, "");
  for (const TSlotInfo& slot : remote.header.slots) EXPECT_EQ(slot.keyCount, 0);

  // What a file receives once the template is loaded.
  const auto bytes = SerialiseRemoteHeader(remote.header);
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes[9], 43);
}

// Loading has to be all or nothing: no result but kLoaded may touch the header or the keys.
TEST(KeyLayoutLoading, FailuresLeaveTheRemoteUnchanged) {
  const std::vector<std::uint8_t> good = Build(FourSlotHeader(), FortyThreeKeys());
  // 42 entries make a well-formed template, but a layout needs exactly 43, hence
  // kUnsupportedLayout and not kDamaged.
  std::vector<TNetKeyInfoItem> fewer = FortyThreeKeys();
  fewer.pop_back();
  const struct {
    const char* what;
    std::vector<std::uint8_t> file;  // empty: no template at all
    KeyLayoutLoad expected;
  } cases[] = {
      {"no template", {}, KeyLayoutLoad::kNoTemplate},
      {"truncated", std::vector<std::uint8_t>(good.begin(), good.end() - 1),
       KeyLayoutLoad::kDamaged},
      {"42 keys", Build(FourSlotHeader(), fewer), KeyLayoutLoad::kUnsupportedLayout},
  };
  for (const auto& c : cases) {
    rct::test::TempDir dir;
    if (!c.file.empty()) rct::test::WriteFile(dir / "layout.rk", c.file);
    TCurrCodeInfo remote;
    EXPECT_EQ(LoadKeyLayout(remote, dir.path()), c.expected) << c.what;
    EXPECT_EQ(remote.header, TRemoteHeader()) << c.what;
    EXPECT_TRUE(remote.templateKeys.empty()) << c.what;
  }
}

// Starts each test with the 43-key, four-slot layout applied in memory. If SetUp fails fatally,
// googletest skips the test body.
class TestSlot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ApplyKeyLayout(remote_, FourSlotHeader(), FortyThreeKeys()), KeyLayoutLoad::kLoaded);
  }
  TCurrCodeInfo remote_;
};

TEST_F(TestSlot, FillsEveryKeyWithItsTestCode) {
  // The slot gets old identification first, so the checks below prove that filling clears it.
  TSlotInfo& slot = remote_.header.slots[1];
  slot.brand = "Brand";
  slot.model = "Model";
  slot.deviceType = "TV";
  slot.modelIndex = 5;
  slot.codeIndex = 7;
  remote_.historyPosition = 3;
  // 8 is the index under which the keys below report the protocol "PID0051".
  ASSERT_TRUE(FillTestSlot(remote_, 1, "TEST", 8));
  EXPECT_EQ(remote_.historyPosition, -1);

  EXPECT_EQ(slot.label, "TEST");
  EXPECT_EQ(slot.brand, "");
  EXPECT_EQ(slot.model, "");
  EXPECT_EQ(slot.deviceType, "");
  EXPECT_EQ(slot.modelIndex, -1);
  EXPECT_EQ(slot.codeIndex, 0xFFFF);
  const TSrcKeyInfoItems& keys = remote_.slotKeys[1];
  ASSERT_EQ(keys.size(), 86u);
  for (int i = 0; i < 86; ++i) {
    const TSrcKeyInfoItem& key = keys[static_cast<std::size_t>(i)];
    EXPECT_EQ(key.protocolIndex, 8);
    EXPECT_EQ(key.protocolName, "PID0051");
    EXPECT_FALSE(key.IsLearned());
    EXPECT_EQ(key.keyNumber, KeyNumber(remote_.templateKeys, i));
    EXPECT_EQ(key.paramCount, 3);
    EXPECT_EQ(key.params[0], 0);
    EXPECT_EQ(key.params[1], 255);
    // The third parameter is the key's index, so each of the 86 keys sends a different code.
    EXPECT_EQ(key.params[2], i);
    EXPECT_EQ(key.paramDigits[2], 8);
  }
  EXPECT_EQ(keys[0].keyName, "Power");
  EXPECT_EQ(keys[43].keyName, "Shift Power");
  EXPECT_EQ(keys[43].keyNumber, 68);
  EXPECT_EQ(keys[1].keyName, "Channel Up");
  EXPECT_EQ(keys[44].keyName, "Shift Channe");  // cut to 12 characters
  EXPECT_EQ(CountCodedKeysOfSlot(remote_, 1), 86);
}

TEST_F(TestSlot, RefusedWithoutTheTestProtocolOrASlot) {
  // One default key in the slot, so that even a partial fill would show up in the comparison.
  remote_.slotKeys[0] = {TSrcKeyInfoItem{}};
  remote_.historyPosition = 3;
  const TCurrCodeInfo before = remote_;
  // A refused call must leave the history position at 3 as well; a successful one sets it to -1.
  EXPECT_FALSE(FillTestSlot(remote_, 0, "TEST", -1));  // "PID0051" not in the library
  EXPECT_FALSE(FillTestSlot(remote_, 10, "TEST", 8));
  EXPECT_FALSE(FillTestSlot(remote_, -1, "TEST", 8));
  EXPECT_EQ(remote_.header, before.header);
  EXPECT_EQ(remote_.slotKeys, before.slotKeys);
  EXPECT_EQ(remote_.historyPosition, 3);
}

// A key can be coded, learned, both or neither. A key that is both counts once, and as identified.
TEST(KeyCounters, CodedAndLearnedKeysOfTheSlotsInUse) {
  TCurrCodeInfo remote;
  remote.header.slotCount = 2;
  TSrcKeyInfoItem coded;
  // Index 0 is a valid protocol, so a counter testing for a value above zero would miss this key.
  coded.protocolIndex = 0;
  TSrcKeyInfoItem learned;
  learned.learnedTimingCount = 2;
  TSrcKeyInfoItem both = coded;
  both.learnedTimingCount = 3;
  const TSrcKeyInfoItem empty;

  remote.slotKeys[0] = {learned, empty, learned};  // learned only, none identified
  EXPECT_EQ(CountCodedKeys(remote), 0);
  EXPECT_TRUE(HasUnidentifiedLearnedKeys(remote));
  EXPECT_EQ(CountCodedOrLearnedKeysOfSlot(remote, 0), 2);

  remote.slotKeys[0] = {coded, both, empty};
  remote.slotKeys[1] = {coded, empty};
  remote.slotKeys[2] = {coded, learned};  // not in use
  // Two in slot 0 and one in slot 1. Slot 2 lies beyond slotCount and adds nothing here.
  EXPECT_EQ(CountCodedKeys(remote), 3);
  EXPECT_FALSE(HasUnidentifiedLearnedKeys(remote));
  EXPECT_EQ(CountCodedKeysOfSlot(remote, 0), 2);
  EXPECT_EQ(CountCodedOrLearnedKeysOfSlot(remote, 0), 2);
  // The per-slot counters ignore slotCount: slot 2 is counted although not in use. An index
  // outside the slot array gives 0.
  EXPECT_EQ(CountCodedKeysOfSlot(remote, 2), 1);
  EXPECT_EQ(CountCodedOrLearnedKeysOfSlot(remote, 2), 2);
  EXPECT_EQ(CountCodedKeysOfSlot(remote, 10), 0);
  EXPECT_EQ(CountCodedOrLearnedKeysOfSlot(remote, -1), 0);

  // Bringing slot 2 into use adds its coded key to the total, and its learned key turns the
  // unidentified check true.
  remote.header.slotCount = 3;
  EXPECT_EQ(CountCodedKeys(remote), 4);
  EXPECT_TRUE(HasUnidentifiedLearnedKeys(remote));
}

}  // namespace
}  // namespace rct::device
