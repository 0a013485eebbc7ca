/*
 * Checks how a slot of a remote is filled from .ir signal text and turned back into such a file.
 * ReadIrSignalSlot puts signals on keys, as codes when a protocol is found and as learned timings
 * otherwise; SlotToIrSignals and SaveIrSignalSlot go the other way. The tests share a fixture with
 * a library, an identifier and a remote, built anew for each test. The last test writes slot 0 and
 * reads the file into slot 2, so that the two can be compared.
 */
#include "userdata/ir_slot.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "userdata/ir_text.h"
#include "userdata_fixtures.h"

namespace rct::userdata {
namespace {

using test::Bytes;
using test::Code;
using test::TestLibrary;
using test::TestRemote;

// A rendered signal as an .ir "data:" line (microseconds).
std::string DataLine(std::span<const std::int32_t> tenths) {
  // The input is signed tenths of a microsecond. The sign goes first and the division then cuts to
  // whole microseconds, so 90000 becomes 9000 and -45000 becomes 4500.
  std::string out = "data:";
  for (const std::int32_t d : tenths) out += " " + std::to_string((d < 0 ? -d : d) / 10);
  return out;
}

class IrSlotTest : public ::testing::Test {
 protected:
  protocol::TMyClientGsList library = TestLibrary();
  // Must stay below library, because members are initialised in declaration order and this one is
  // built from it.
  waveform::SignalIdentifier identifier{library};
  device::TCurrCodeInfo remote = TestRemote();

  const device::TSrcKeyInfoItem& Key(int slot, int key) {
    return remote.slotKeys[static_cast<std::size_t>(slot)].at(static_cast<std::size_t>(key));
  }
};

// What the mapping table makes of a parsed signal; the test needs that
// protocol in the test library.
MappedSignal Expected(const protocol::TMyClientGsList& library, const char* protocol,
                      std::uint32_t address, std::uint32_t command) {
  IrParsedSignal parsed;
  parsed.protocol = protocol;
  parsed.SetAddress(address);
  parsed.SetCommand(command);
  const MapResult mapped = MapParsedSignal(parsed);
  // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void; after
  // a failure the function still returns a signal.
  EXPECT_EQ(mapped.status, MapStatus::kMapped) << protocol;
  EXPECT_GE(protocol::FindProtocol(library, mapped.signal.protocolName), 0)
      << mapped.signal.protocolName;
  return mapped.signal;
}

void ExpectCode(const device::TSrcKeyInfoItem& key, const MappedSignal& code) {
  EXPECT_EQ(key.protocolName, code.protocolName);
  ASSERT_LE(code.params.size(), key.params.size());
  // Follows the key's own count: a key with more parameters than the mapping gives passes only if
  // the extra ones are 0.
  for (std::size_t j = 0; j < key.paramCount; ++j) {
    EXPECT_EQ(key.params[j], j < code.params.size() ? code.params[j] : 0) << j;
  }
}

TEST_F(IrSlotTest, SignalsBecomeCodedOrLearnedKeysPlacedByName) {
  const std::string nec1 = DataLine(test::Render(library, "PID0001", {0x20, 0x21, 0x40}));
  const std::string text =
      "Filetype: IR signals file\nVersion: 1\n"
      "#\nname: mute\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 00\ncommand: 08 00 00 00\n"
      "#\nname: Shift Power\ntype: parsed\nprotocol: NECext\naddress: 01 02 00 00\ncommand: 03 04 "
      "00 00\n"
      "#\nname: 5,Vol\ntype: raw\nfrequency: 38000\nduty_cycle: 0.33\n" +
      nec1 +
      "\n"
      "#\nname: Power\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 00\ncommand: 09 00 00 00\n"
      "#\nname: Odd\ntype: raw\nfrequency: 38000\nduty_cycle: 0.33\ndata: 3333 777 1234 4321 999\n"
      "#\nname: Sam\ntype: parsed\nprotocol: Samsung32\naddress: 07 00 00 00\ncommand: 02 00 00 "
      "00\n"
      "#\nname: 99,Far\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 00\ncommand: 0A 00 00 00\n";
  remote.historyPosition = 1;
  const IrSlotRead r = ReadIrSignalSlot(Bytes(text), remote, 1, identifier);
  ASSERT_EQ(r.result, kIrTextLoaded);
  // Coded are mute, Shift Power, Power and the identified raw signal Vol. Vol also keeps timings
  // yet counts as coded only, which leaves Odd as the one learned key.
  EXPECT_EQ(r.coded, 4);
  EXPECT_EQ(r.learned, 1);
  ASSERT_EQ(r.issues.size(), 2u);  // Samsung32 has no protocol here, key 99 does not exist
  EXPECT_EQ(r.issues[0].name, "Sam");
  // Counted from 1: two header lines and five blocks of six lines make 32, so Sam's "#" is on 33
  // and its name on 34.
  EXPECT_EQ(r.issues[0].line, 34u);  // its "name:" line
  EXPECT_EQ(r.issues[1].name, "99,Far");

  // Template names "Mute", "Shift Power" and "Power" place the signals.
  ExpectCode(Key(1, 1), Expected(library, "NEC", 4, 8));
  // The match with the template name ignores case, but the key takes the file's spelling.
  EXPECT_EQ(Key(1, 1).keyName, "mute");
  EXPECT_EQ(Key(1, 1).keyNumber, 0x11);
  EXPECT_FALSE(Key(1, 1).IsLearned());
  // Key 43 is key 0 of the second half. The bytes come low first: 01 02 reads as 0x0201 and 03 04
  // as 0x0403.
  ExpectCode(Key(1, 43), Expected(library, "NECext", 0x0201, 0x0403));
  ExpectCode(Key(1, 0), Expected(library, "NEC", 4, 9));
  // The raw NEC1 signal is identified and keeps its timings.
  EXPECT_EQ(Key(1, 5).keyName, "Vol");
  EXPECT_EQ(Key(1, 5).protocolName, "PID0001");
  EXPECT_EQ(Key(1, 5).params[2], 0x40);
  EXPECT_TRUE(Key(1, 5).IsLearned());
  EXPECT_EQ(Key(1, 5).carrierHz, 38000);
  EXPECT_EQ(Key(1, 5).timingListsUs[0].front(), 9000);
  // Nothing decodes "Odd": a learned key on the first free key.
  EXPECT_FALSE(Key(1, 2).IsCoded());
  // The times in the file carry no sign; the second and fourth become negative on reading. Power
  // and mute already held keys 0 and 1, so Odd went to 2.
  EXPECT_EQ(Key(1, 2).timingListsUs[0], (std::vector<std::int32_t>{3333, -777, 1234, -4321, 999}));
  EXPECT_EQ(Key(1, 2).learnedTimingCount, 5);
  EXPECT_EQ(Key(1, 2).keyNumber, 0x12);

  EXPECT_EQ(remote.header.slots[1].label, "File");
  EXPECT_EQ(remote.header.slots[1].origin, device::SlotOrigin::kIrTextFile);
  EXPECT_EQ(remote.historyPosition, -1);
}

TEST_F(IrSlotTest, UnusableFilesLeaveTheSlotAlone) {
  Code(remote, library, 1, 0, "PID0001", {1, 2, 3});
  const device::TCurrCodeInfo before = remote;
  // A well-formed file without a usable signal gives kIrTextNoKeys, while a wrong version or
  // another first line gives kIrTextNotIrFile.
  const std::pair<const char*, int> cases[] = {
      {"Filetype: IR signals file\nVersion: 1\n", kIrTextNoKeys},
      {"Filetype: IR signals file\nVersion: 1\n#\nname: X\ntype: parsed\nprotocol: Foo\n"
       "address: 00 00 00 00\ncommand: 00 00 00 00\n",
       kIrTextNoKeys},
      {"Filetype: IR signals file\nVersion: 2\n", kIrTextNotIrFile},
      {"FileFormat=VTXTOOL\r\n", kIrTextNotIrFile},
  };
  for (const auto& [text, result] : cases) {
    EXPECT_EQ(ReadIrSignalSlot(Bytes(text), remote, 1, identifier).result, result) << text;
    EXPECT_EQ(remote.slotKeys, before.slotKeys);
    EXPECT_EQ(remote.header, before.header);
  }
  EXPECT_EQ(
      ReadIrSignalSlot(std::filesystem::path("/nonexistent/x.ir"), remote, 1, identifier).result,
      kIrTextUnreadable);
}

TEST_F(IrSlotTest, WrittenSlotReadsBackOntoTheSameKeys) {
  // 0xFB is the inverse of 4 in eight bits (4 + 0xFB = 0xFF), the address pair of plain NEC.
  Code(remote, library, 0, 0, "PID0001", {4, 0xFB, 8});  // a parsed NEC signal
  Code(remote, library, 0, 1, "PID0295", {1, 2, 3, 4}, "Vol+");
  Code(remote, library, 0, 50, "PID0020", {0x15, 0x03});             // rendered raw
  Code(remote, library, 0, 60, "PID0903", {0x11, 0x22}, "Foo");      // rendered raw
  test::Learn(remote, 0, 70, 40000, {2400, -600, 1200, -600, 600});  // learned only
  Code(remote, library, 0, 80, "PID0902", {1});                      // no carrier: left out
  test::Learn(remote, 0, 81, 0, {100, -100, 100});                   // nor without one
  const auto nec = UnmapParsedSignal("PID0001", std::vector<std::uint32_t>{4, 0xFB, 8});
  ASSERT_TRUE(nec);
  // Makes sure that these two protocols have no parsed form; otherwise keys 50 and 60 would not
  // test the raw path.
  for (const char* unmapped : {"PID0020", "PID0903"}) {
    ASSERT_FALSE(UnmapParsedSignal(unmapped, std::vector<std::uint32_t>{1, 1})) << unmapped;
  }

  const IrSlotWrite made = SlotToIrSignals(remote, 0, library);
  ASSERT_EQ(made.file.signals.size(), 5u);
  ASSERT_EQ(made.issues.size(), 2u);
  EXPECT_EQ(made.issues[0].name, "Shift K37");
  const auto& s = made.file.signals;
  EXPECT_EQ(s[0].name, "Power");
  EXPECT_EQ(s[0].type, IrSignal::Type::kParsed);
  EXPECT_EQ(s[0].parsed, *nec);
  EXPECT_EQ(s[1].name, "Vol+");
  // A key without a name of its own gets its template name: 50 is 43 + 7, hence Shift K7. In the
  // same way 70 gives Shift K27 and 80 gives Shift K37.
  EXPECT_EQ(s[2].name, "Shift K7");
  EXPECT_EQ(s[2].type, IrSignal::Type::kRaw);
  EXPECT_EQ(s[2].raw.frequencyHz, 40000u);
  EXPECT_EQ(s[2].raw.durationsUs.front(), 2400u);
  EXPECT_EQ(s[3].name, "60,Foo");  // "Foo" alone would land on key 2
  EXPECT_EQ(s[4].name, "Shift K27");
  EXPECT_EQ(s[4].raw.durationsUs, (std::vector<std::uint32_t>{2400, 600, 1200, 600, 600}));

  rct::test::TempDir dir;
  const IrSlotSave saved = SaveIrSignalSlot(dir / "slot.ir", remote, 0, library);
  ASSERT_TRUE(saved.write.ok());
  EXPECT_EQ(saved.issues.size(), 2u);
  ASSERT_EQ(ReadIrSignalSlot(dir / "slot.ir", remote, 2, identifier).result, kIrTextLoaded);
  // The raw signals of 50 and 60 return as codes through the identifier, so protocol and
  // parameters match although the file held only their timings.
  for (int k : {0, 1, 50, 60}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Key(2, k).protocolName, Key(0, k).protocolName);
    EXPECT_EQ(Key(2, k).paramCount, Key(0, k).paramCount);
    EXPECT_EQ(Key(2, k).params, Key(0, k).params);
  }
  EXPECT_EQ(Key(2, 1).keyName, "Vol+");
  EXPECT_EQ(Key(2, 60).keyName, "Foo");
  EXPECT_FALSE(Key(2, 70).IsCoded());
  EXPECT_EQ(Key(2, 70).timingListsUs, Key(0, 70).timingListsUs);
  EXPECT_EQ(Key(2, 70).carrierHz, 40000);
  EXPECT_EQ(device::CountCodedOrLearnedKeysOfSlot(remote, 2), 5);
}

}  // namespace
}  // namespace rct::userdata
