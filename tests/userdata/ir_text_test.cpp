/*
 * Checks the text files that hold one slot of a remote as lines of key, name and code. WriteIrText
 * turns a slot into text, ReadIrText and ReadProntoText place such lines on keys, and OpenIrFile
 * picks a reader by what the file says of itself or else by the filter. A read that finds
 * something usable replaces the slot and its header data; one that finds nothing leaves the remote
 * as it was. SaveIrText has to keep the old file when a write fails.
 */
#include "userdata/ir_text.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "userdata_fixtures.h"
#include "waveform/identification.h"

namespace rct::userdata {
namespace {

using rct::test::ReadFile;
using rct::test::TempDir;
using rct::test::WriteFile;
using test::Bytes;
using test::Code;
using test::TestLibrary;
using test::TestRemote;

class IrTextTest : public ::testing::Test {
 protected:
  protocol::TMyClientGsList library = TestLibrary();
  device::TCurrCodeInfo remote = TestRemote();

  int Read(std::string_view text, int slot = 1) {
    return ReadIrText(Bytes(text), remote, slot, library);
  }
  const device::TSrcKeyInfoItem& Key(int slot, int key) {
    return remote.slotKeys[static_cast<std::size_t>(slot)].at(static_cast<std::size_t>(key));
  }
};

TEST_F(IrTextTest, WriterLines) {
  remote.header.slots[0].brand = "Acme";  // no model, no device type
  // Only the digits of the protocol name are written, and the parameters as hexadecimal without
  // leading zeros: 0x12, 0 and 0xAB become 12 0 AB.
  Code(remote, library, 0, 5, "PID0001", {0x12, 0, 0xAB}, "Power");
  // A learned line holds the carrier in hexadecimal, the lengths of the three timing lists, then
  // the times: 38000 is 9470, 9000 is 2328 and -4500 is 001194.
  test::Learn(remote, 0, 7, 38000, {9000, -4500});
  Code(remote, library, 0, 9, "PID0043", {5, 0});
  test::Learn(remote, 0, 9, 38000, {1});  // coded and learned: written coded
  // Positive times take at least four digits (560 is 0230, 70000 is 11170). Zero and negative ones
  // take exactly six digits of the magnitude, so 0x1234567 is cut to 234567.
  test::Learn(remote, 0, 20, 455000, {70000, 0, -0x1234567}, {560}, {-560});
  // The count covers coded keys only: 5 and 9 make 2, although four key lines follow.
  EXPECT_EQ(WriteIrText(remote, 0, library),
            "FileFormat=VTXTOOL\r\n"
            "Remote control descripe=:  \r\n"
            "  Brand=Acme\r\n"
            "\r\n"
            "Button's counts=2\r\n"
            "5,Power=0001 12 0 AB\r\n"
            "7,=9470 0002 0000 0000 2328 001194\r\n"
            "9,=0043 5 0\r\n"
            "20,=6F158 0003 0001 0001 11170 000000 234567 0230 000230\r\n");

  remote.header.slots[1].deviceType = "TV";
  remote.header.slots[1].brand = "Acme";
  remote.header.slots[1].model = "RC-1";
  EXPECT_EQ(WriteIrText(remote, 1, library),
            "FileFormat=VTXTOOL\r\nRemote control descripe=:  \r\n  Device=TV\r\n  Brand=Acme\r\n"
            "  Model=RC-1\r\n\r\nButton's counts=0\r\n");
}

TEST_F(IrTextTest, WriteReadRoundTripRestoresCodedKeysOnly) {
  auto& info = remote.header.slots[0];
  info.deviceType = "VCR";
  info.brand = "Acme";
  info.model = "RC-1";
  Code(remote, library, 0, 0, "PID0001", {1, 0xFE, 0x40}, "Power");
  Code(remote, library, 0, 44, "PID0043", {31, 63}, "Shift Mute");
  // 0xFFFFFFFF checks that a full 32-bit parameter comes back as an unsigned value.
  Code(remote, library, 0, 85, "PID0295", {0xFFFFFFFF, 0, 1, 2});
  test::Learn(remote, 0, 3, 38000, {9000, -4500, 560});
  const std::string text = WriteIrText(remote, 0, library);

  // This and modelIndex get values that the read has to reset; the checks below expect -1 for
  // both.
  remote.historyPosition = 2;
  remote.header.slots[1].modelIndex = 5;
  ASSERT_EQ(Read(text), kIrTextLoaded);
  for (int k : {0, 44, 85}) {
    EXPECT_EQ(Key(1, k), Key(0, k)) << k;
  }
  EXPECT_EQ(device::CountCodedOrLearnedKeysOfSlot(remote, 1), 3);  // the learned key stays empty
  const auto& back = remote.header.slots[1];
  EXPECT_EQ(back.label, "File");
  EXPECT_EQ(back.deviceType, "VCR");
  EXPECT_EQ(back.brand, "Acme");
  EXPECT_EQ(back.model, "RC-1");
  EXPECT_EQ(back.modelIndex, -1);
  EXPECT_EQ(back.codeIndex, 0xFFFF);
  EXPECT_EQ(back.origin, device::SlotOrigin::kIrTextFile);
  EXPECT_EQ(remote.historyPosition, -1);
}

TEST_F(IrTextTest, ReaderPlacesSkipsAndStops) {
  ASSERT_EQ(Read("FileFormat=VTXTOOL\n"
                 "3,Early=0001 1 1 1\n"  // before "Button's counts": not a key line
                 "Button's counts=9\n"
                 "1,One=0001 1 2 3\n"
                 "Power=0001 4 5 6\n"  // no index: first key not coded (0)
                 "Vol=0001 7 8 9\n"    // then 2
                 "4,Bad=9999 1 2\n"    // no such protocol: skipped
                 "5,Few=0001 1 2\n"    // too few parameters
                 "6,Hex=0001 1 2 G\n"  // not hexadecimal
                 "7,Ok=0043 1F 3F\r\n"
                 "90,Mute=0001 1 1 1\n"  // beyond the 86 keys: stops reading
                 "8,Late=0001 1 1 1\n"),
            kIrTextLoaded);
  EXPECT_EQ(Key(1, 1).keyName, "One");
  EXPECT_EQ(Key(1, 1).params[2], 3);
  EXPECT_EQ(Key(1, 0).keyName, "");  // a name without index gives no key name
  EXPECT_EQ(Key(1, 0).params[0], 4);
  EXPECT_EQ(Key(1, 2).params[0], 7);
  EXPECT_EQ(Key(1, 7).params[1], 0x3F);
  // These are keys 0, 1, 2 and 7. A bad line costs only itself, whereas index 90 ends the reading,
  // so Late is lost.
  EXPECT_EQ(device::CountCodedKeysOfSlot(remote, 1), 4);
  EXPECT_FALSE(Key(1, 3).IsCoded());
  EXPECT_FALSE(Key(1, 8).IsCoded());

  // Negative index: stops as well. Without "Button's counts" every line is a key line.
  ASSERT_EQ(Read("0,A=0001 1 1 1\n-1,B=0001 2 2 2\n1,C=0001 3 3 3\n"), kIrTextLoaded);
  // Only A is left: the four codes of the read before are gone too, since a successful read
  // replaces the whole slot.
  EXPECT_EQ(device::CountCodedKeysOfSlot(remote, 1), 1);
}

TEST_F(IrTextTest, FileWithoutUsableLinesChangesNothing) {
  Code(remote, library, 1, 0, "PID0001", {1, 2, 3});
  // Differs from the -1 that a successful read sets, so a reset would be noticed.
  remote.historyPosition = 4;
  const device::TCurrCodeInfo before = remote;
  // The second text names a protocol but gives no parameters; the third holds only a
  // learned-signal line, which this reader does not take.
  for (const char* text :
       {"", "FileFormat=VTXTOOL\r\nButton's counts=1\r\n1,X=0001\r\n",
        "Button's counts=1\r\n1,X=9470 0002 0000 0000 2328 001194\r\n", "\xFF\xFE\0\r\r"}) {
    EXPECT_EQ(Read(text), kIrTextNoKeys) << text;
    EXPECT_EQ(remote.slotKeys, before.slotKeys);
    EXPECT_EQ(remote.header, before.header);
    EXPECT_EQ(remote.historyPosition, 4);
  }
}

TEST_F(IrTextTest, ProntoFileIdentifiesRawCodesAndSkipsWhatDoesNotFit) {
  const std::string nec = test::RenderPronto(library, "PID0001", {0x12, 0x34, 0x56}, 38000);
  const std::string rc5 =
      test::RenderPronto(library, "PID0043", {7, 33}, 36000);  // the toggle is no key value
  const std::string text =
      "FileFormat=Pronto\r\n  Brand=Acme\r\nButton's counts=5\r\n"
      "0,Power=" +
      nec +
      "\r\n"
      "90,Mute=" +
      nec +
      "\r\n"  // beyond the slot: skipped, reading goes on
      "Vol=" +
      rc5 +
      "\r\n"                                      // first uncoded key: 1
      "3,None=0000 006D 0001 0000 0010 0020\r\n"  // no protocol decodes it
      "4,Bad=0000 006D 0009 0000 0010 0020\r\n"   // more pairs than words
      "5,Nec=900A 0000 0000 0000 1234 ABCD\r\n";  // predefined NEC
  waveform::SignalIdentifier identifier(library);
  // Unlike ReadIrText, this reader passes over an index beyond the slot, so Vol and Nec after the
  // line for 90 still arrive.
  ASSERT_EQ(ReadProntoText(Bytes(text), remote, 2, identifier), kIrTextLoaded);
  EXPECT_EQ(Key(2, 0).protocolName, "PID0001");
  EXPECT_EQ(Key(2, 0).keyName, "Power");
  // params has more than three places, so the first three are copied into an array. The outer
  // parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ((std::array{Key(2, 0).params[0], Key(2, 0).params[1], Key(2, 0).params[2]}),
            (std::array<std::int64_t, 3>{0x12, 0x34, 0x56}));
  EXPECT_EQ(Key(2, 0).paramDigits[0], 8);
  EXPECT_EQ(Key(2, 0).keyNumber, 0x10);
  EXPECT_EQ(Key(2, 1).protocolName, "PID0043");
  EXPECT_EQ(Key(2, 1).params[0], 7);
  EXPECT_EQ(Key(2, 1).params[1], 33);
  EXPECT_FALSE(Key(2, 3).IsCoded());
  EXPECT_FALSE(Key(2, 4).IsCoded());
  EXPECT_EQ(Key(2, 5).protocolName, "PID0295");
  // The words 1234 ABCD end in the byte 0xCD, which becomes the fourth parameter.
  EXPECT_EQ(Key(2, 5).params[3], 0xCD);
  EXPECT_EQ(device::CountCodedKeysOfSlot(remote, 2), 3);
  EXPECT_EQ(remote.header.slots[2].brand, "Acme");
  EXPECT_EQ(remote.header.slots[2].origin, device::SlotOrigin::kIrTextFile);

  // Nothing that converts to a protocol: result 1.
  EXPECT_EQ(ReadProntoText(Bytes("Button's counts=1\r\n0,X=0000 006D 0001 0000 0010 0020\r\n"),
                           remote, 2, identifier),
            kIrTextNoKeys);
  // Still the three keys of the first read, because a read without result does not clear the slot.
  EXPECT_EQ(device::CountCodedKeysOfSlot(remote, 2), 3);
  // A negative index stops a Pronto file too.
  ASSERT_EQ(ReadProntoText(Bytes("0,A=" + nec + "\n-1,B=" + nec + "\n2,C=" + nec + "\n"), remote, 2,
                           identifier),
            kIrTextLoaded);
  // Key 0 only: the line after the negative index is not reached, and the three earlier keys were
  // replaced.
  EXPECT_EQ(device::CountCodedKeysOfSlot(remote, 2), 1);
}

TEST_F(IrTextTest, OpeningGoesByTagThenByFilter) {
  TempDir dir;
  waveform::SignalIdentifier identifier(library);
  const std::string nec = test::RenderPronto(library, "PID0001", {1, 2, 3}, 38000);
  WriteFile(dir / "own.txt", "FileFormat=VTXTOOL\r\nButton's counts=1\r\n0,A=0001 1 2 3\r\n");
  WriteFile(dir / "pronto.txt", "FileFormat= pronto \r\nButton's counts=1\r\n0,A=" + nec + "\r\n");
  WriteFile(dir / "own-untagged.txt", "Button's counts=1\r\n0,A=0001 1 2 3\r\n");
  WriteFile(dir / "pronto-untagged.txt", "Button's counts=1\r\n0,A=" + nec + "\r\n");
  WriteFile(dir / "keys.ir",
            "Filetype: IR signals file\nVersion: 1\n#\nname: Power\ntype: parsed\nprotocol: NEC\n"
            "address: 04 00 00 00\ncommand: 08 00 00 00\n");
  EXPECT_EQ(ReadFileFormat(dir / "pronto.txt"), "pronto");
  EXPECT_EQ(ReadFileFormat(dir / "own-untagged.txt"), "");
  // A missing file and a missing tag look the same here; OpenIrFile tells them apart with
  // kIrTextUnreadable.
  EXPECT_EQ(ReadFileFormat(dir / "missing.txt"), "");

  struct Case {
    const char* file;
    IrFileFilter filter;
    int result;
    const char* protocol;  // of key 0 afterwards
  };
  // The filter decides only for files that do not show their format. The untagged own file fails
  // under kPronto because its line is no Pronto code, and kUei finds no reader for an untagged
  // file.
  const Case cases[] = {
      {"pronto.txt", IrFileFilter::kOwnFormat, kIrTextLoaded, "PID0001"},  // the tag wins
      {"pronto.txt", IrFileFilter::kUei, kIrTextLoaded, "PID0001"},
      {"own.txt", IrFileFilter::kPronto, kIrTextLoaded, "PID0001"},
      {"own-untagged.txt", IrFileFilter::kOwnFormat, kIrTextLoaded, "PID0001"},
      {"own-untagged.txt", IrFileFilter::kPronto, kIrTextNoKeys, ""},
      {"pronto-untagged.txt", IrFileFilter::kPronto, kIrTextLoaded, "PID0001"},
      {"pronto-untagged.txt", IrFileFilter::kUei, kIrTextNoReader, ""},
      {"keys.ir", IrFileFilter::kOwnFormat, kIrTextLoaded, "PID0001"},  // known by its first line
      {"missing.txt", IrFileFilter::kOwnFormat, kIrTextUnreadable, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A new remote for each case, so that key 0 shows this read alone and stays empty after a
    // failure.
    device::TCurrCodeInfo r = TestRemote();
    EXPECT_EQ(OpenIrFile(dir / c.file, c.filter, r, 0, identifier), c.result);
    EXPECT_EQ(r.slotKeys[0][0].protocolName, c.protocol);
  }
}

TEST_F(IrTextTest, SavingReplacesTheFileWholeOrNotAtAll) {
  TempDir dir;
  const auto file = dir / "remote.txt";
  Code(remote, library, 0, 0, "PID0001", {1, 2, 3});
  const std::string text = WriteIrText(remote, 0, library);
  ASSERT_TRUE(SaveIrText(file, text).ok());
  EXPECT_EQ(ReadFile(file), text);

  Code(remote, library, 0, 1, "PID0001", {4, 5, 6});
  // The second key adds one line of 15 bytes, "1,=0001 4 5 6" with its line end, so 10 bytes above
  // the old size is too little for the new text.
  const WriteResult r = test::WithFileSizeLimit(
      text.size() + 10, [&] { return SaveIrText(file, WriteIrText(remote, 0, library)); });
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(ReadFile(file), text);
}

}  // namespace
}  // namespace rct::userdata
