// Importing the IR files of other tools with the real protocol library and
// key layout: every format through the same Scan, the kernel keymaps of the
// keytable tool, and hostile files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "editor/importer.h"
#include "editor_fixture.h"
#include "userdata/ir_formats.h"
#include "userdata/ir_slot.h"
#include "userdata/my_database.h"
#include "userdata/slot_codes.h"

namespace rct::editor {
namespace {

using ::rct::test::TempDir;
using ::rct::test::WriteFile;
using test::EditorTest;

// Adds lookups on top of the started application: KeyOn finds the imported key that landed on a
// named layout key, Title gives the protocol title behind a key, and NecDurations makes raw
// timings from the real protocol tree, so that the raw test files hold a frame the library itself
// defines.
class ImportFormatsTest : public EditorTest {
 protected:
  // The key of `candidate` on the layout key named `layoutName`.
  const userdata::TMyKeyEntry* KeyOn(const ImportCandidate& candidate,
                                     std::string_view layoutName) {
    // The candidate's keys run parallel to the template's key names, so the index of a name is
    // also the index of its code. The loop is bounded by both sizes, and the shorter list ends the
    // search.
    const auto& names = Editor().Remote().templateKeys;
    for (std::size_t i = 0; i < names.size() && i < candidate.keys.size(); ++i) {
      if (names[i].name == layoutName) return &candidate.keys[i];
    }
    // A name the layout lacks gives null, which callers must check before they read the key.
    return nullptr;
  }

  std::string Title(const userdata::TMyKeyEntry& key) {
    // The key is looked up by its stored protocol name. An unknown name gives index -1, which must
    // not reach the library's subscript; the empty title returned instead fails a comparison with
    // a real one.
    const int index = protocol::FindProtocol(Context().Library(), key.protocolName.View());
    return index < 0 ? std::string()
                     : std::string(Context()
                                       .Library()[static_cast<std::size_t>(index)]
                                       .tree.Protocol()
                                       .title.View());
  }

  // Durations of a NEC1 frame of device `d`, function `f` (microseconds).
  std::string NecDurations(std::int64_t d, std::int64_t f) {
    std::string out;
    // The second value is the complement of the device, so device 9 is sent with 246. The learned
    // signal holds signed tenths of a microsecond while the text formats want plain microseconds:
    // an entry of -5640 becomes " 564". The space in front of each number lets the result follow a
    // line break or a tag directly.
    for (const std::int32_t t : LearnedSignalOf("PID0001", {d, 255 - d, f})) {
      out += " " + std::to_string((t < 0 ? -t : t) / 10);
    }
    return out;
  }

  // Separate from the application folder of the base class, so a scan sees just the files a test
  // wrote.
  TempDir folder_;
};

// Five formats describe the same two buttons, power as function 8 and volume up as function 2,
// under differing button names. The test expects the same layout keys and parameters from all of
// them.
TEST_F(ImportFormatsTest, EveryFormatBecomesCodedKeysOnTheLayoutsKeys) {
  struct Format {
    const char* file;
    std::string text;
    // The expected first parameter. It differs for each file, so a candidate matched with the
    // wrong file is noticed.
    std::int64_t device;
  };
  // The folder names run in alphabetical order because the results are compared by index with the
  // scan's path order. In the lircd text the bytes are bit-reversed: 0x20 stands for device 4 and
  // 0x10 for function 8. The keymap has them plain, 0x0608 being device 6, function 8.
  const std::vector<Format> formats = {
      {"TV/Acme/lircd.conf",
       "begin remote\n name acme\n bits 16\n flags SPACE_ENC|CONST_LENGTH\n header 9024 4512\n"
       " one 564 1692\n zero 564 564\n ptrail 564\n pre_data_bits 16\n pre_data 0x20DF\n"
       " gap 108000\n frequency 38000\n begin codes\n  KEY_POWER 0x10EF\n  KEY_VOLUMEUP 0x40BF\n"
       " end codes\nend remote\n",
       4},
      {"TV/Bcme/raw.lircd.conf",
       "begin remote\n name bcme\n flags RAW_CODES\n frequency 38000\n begin raw_codes\n"
       "  name Power\n" +
           NecDurations(9, 8) + "\n  name VOL+\n" + NecDurations(9, 2) +
           "\n end raw_codes\nend remote\n",
       9},
      {"TV/Ccme/codes.csv",
       "functionname,protocol,device,subdevice,function\nPOWER,NEC1,5,-1,8\nVOL+,NEC1,5,-1,2\n"
       "NOPE,Nonesuch-99,1,2,3\n",
       5},
      {"TV/Dcme/dcme.toml",
       "[[protocols]]\nname = \"dcme\"\nprotocol = \"nec\"\nvariant = \"nec\"\n"
       "[protocols.scancodes]\n0x0608 = \"KEY_POWER\"\n0x0602 = \"KEY_VOLUMEUP\"\n",
       6},
      {"TV/Ecme/ecme.girr",
       "<remotes><remote name=\"e\"><commands><command name=\"Power\"><parameters "
       "protocol=\"NEC1\"><parameter name=\"D\" value=\"7\"/><parameter name=\"F\" value=\"8\"/>"
       "</parameters></command><command name=\"Vol_up\"><raw frequency=\"38000\"><intro>" +
           NecDurations(7, 2) + "</intro></raw></command></commands></remote></remotes>",
       7},
  };
  for (const Format& f : formats) WriteFile(folder_ / f.file, f.text);
  IrImporter importer(Context());
  const ImportScan scan = importer.Scan(folder_.path());
  ASSERT_EQ(scan.status, ImportScanStatus::kScanned);
  // Reasons for skipped files are reported before the count is asserted, since that assertion
  // would end the test without telling which file was refused.
  for (const ImportSkip& s : scan.skipped) ADD_FAILURE() << s.file << ": " << s.reason;
  ASSERT_EQ(scan.candidates.size(), formats.size());
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const ImportCandidate& c = scan.candidates[i];
    SCOPED_TRACE(c.file.string());
    // The code list has a third row with an unknown protocol, which must not add to this count.
    EXPECT_EQ(c.codedKeys, 2);
    for (const auto& [layoutName, function] :
         {std::pair<std::string_view, std::int64_t>{"Power", 8}, {"Vol+", 2}}) {
      const userdata::TMyKeyEntry* key = KeyOn(c, layoutName);
      ASSERT_NE(key, nullptr);
      // Only the start of the title is compared, so any NEC variant is accepted. The value between
      // device and function, params[1], is left unchecked.
      EXPECT_TRUE(Title(*key).starts_with("NEC")) << Title(*key);
      EXPECT_EQ(key->params[0], formats[i].device) << layoutName;
      EXPECT_EQ(key->params[2], function) << layoutName;
    }
  }
  // The unknown protocol of the code list is named in the file's notes.
  const auto& csvNotes = scan.candidates[2].notes;
  // A row that cannot be imported leaves the rest of its file usable and appears as a note on the
  // candidate, not as a skipped file.
  EXPECT_TRUE(std::any_of(csvNotes.begin(), csvNotes.end(), [](const std::string& n) {
    return n.find("Nonesuch-99") != std::string::npos;
  }));
}

// Coded keys written as lircd.conf and imported again: protocols the daemon
// sends by parameters become parameterised remotes, the others raw codes;
// every key comes back on its key with its protocol and values.
TEST_F(ImportFormatsTest, WrittenLircdConfReadsBackToTheSameKeys) {
  // One key for the round trip: the code put in, a piece of text that proves which encoding the
  // writer chose, and the protocol expected back.
  struct Case {
    const char* protocol;
    std::vector<std::int64_t> params;
    std::string written;             // what the file holds for it
    const char* readBack = nullptr;  // the protocol read back, when not `protocol`
  };
  // For the NEC1 rows pre_data is the first two values with the bits of each byte reversed: 4 and
  // 251 give 0x20 and 0xDF, and 0x86 and 0x05 give 0x61 and 0xA0. The second row shows that the
  // second value need not be the complement of the first.
  const std::vector<Case> cases = {
      {"PID0001", {4, 251, 8}, "pre_data 0x20DF"},         // NEC1 device 4
      {"PID0001", {0x86, 0x05, 0x0F}, "pre_data 0x61A0"},  // NEC1 with a free S
      // Samsung32 is not identified from durations: the same frame comes
      // back as NECx2.
      {"PID0007", {7, 7, 2}, "header 4500 4500", "PID0006"},
      {"PID0043", {2, 20, 33}, "flags RC5|CONST_LENGTH"},   // RC5
      {"PID0043", {0, 20, 6}, "toggle_bit_mask 0x800"},     // RC5 with field bit 0
      {"PID0176", {1, 0, 0x20, 0x8A}, "rc6_mask 0x10000"},  // RC6 mode 0
      {"PID0060", {21, 1}, "bits  12"},                     // Sony 12-bit
      {"PID0061", {61, 164}, "bits  15"},                   // Sony 15-bit
      {"PID0062", {0x60, 26, 57}, "bits  20"},              // Sony 20-bit
      {"PID0070", {128, 9, 183}, "flags RAW_CODES"},        // Panasonic: no encoding
  };
  protocol::TMyClientGsList& library = Context().Library();
  // A copy, so the codes set below do not change the editor's own remote.
  device::TCurrCodeInfo remote = Editor().Remote();
  // Slot 0 needs its keys before codes can be set on them, and the size check keeps the loop below
  // within the key list.
  ASSERT_TRUE(device::RecreateSlotKeys(remote, 0));
  ASSERT_GE(remote.slotKeys[0].size(), cases.size());
  // Case i goes on key i. The comparison after the import relies on this position.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const int index = protocol::FindProtocol(library, cases[i].protocol);
    ASSERT_GE(index, 0) << cases[i].protocol;
    ASSERT_TRUE(userdata::SetKeyCode(remote.slotKeys[0][i], library, index, cases[i].params));
  }
  const userdata::IrFormatText out =
      userdata::FormatSlotAs(userdata::IrFormat::kLircd, remote, 0, library, "TV remote");
  ASSERT_TRUE(out.written);
  for (const auto& issue : out.issues) ADD_FAILURE() << issue.name << ": " << issue.message;
  // The text is searched as a whole, so this shows that an encoding occurs, not which key it
  // belongs to.
  for (const Case& c : cases) EXPECT_NE(out.text.find(c.written), std::string::npos) << c.written;

  WriteFile(folder_ / "TV" / "Acme" / "written.lircd.conf", out.text);
  IrImporter importer(Context());
  const ImportScan scan = importer.Scan(folder_.path());
  for (const ImportSkip& s : scan.skipped) ADD_FAILURE() << s.file << ": " << s.reason;
  // One file makes one candidate, although its text holds several encodings side by side.
  ASSERT_EQ(scan.candidates.size(), 1u);
  const ImportCandidate& c = scan.candidates[0];
  for (const std::string& note : c.notes) ADD_FAILURE() << note;
  EXPECT_EQ(c.codedKeys, static_cast<int>(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const userdata::TMyKeyEntry& key = c.keys[i];
    // The name written is expected back unless the case gives another: the PID0007 frame returns
    // as PID0006 with the same values 7, 7, 2.
    EXPECT_EQ(key.protocolName.Str(), cases[i].readBack ? cases[i].readBack : cases[i].protocol)
        << i;
    // The key's parameter list can be longer than the case's, so just the leading values are
    // compared, two of them for the 12-bit Sony code.
    const std::vector<std::int64_t> values(key.params.begin(),
                                           key.params.begin() + cases[i].params.size());
    EXPECT_EQ(values, cases[i].params) << cases[i].protocol << " " << cases[i].written;
  }
}

// Every keymap the keytable tool installs imports with no code left out
// whose protocol the library has.
TEST_F(ImportFormatsTest, InstalledKernelKeymapsLeaveOutOnlyProtocolsTheLibraryLacks) {
  // The input comes from the machine the test runs on, so without these keymaps the test is
  // skipped, not failed.
  const std::filesystem::path keymaps = "/lib/udev/rc_keymaps";
  if (!std::filesystem::is_directory(keymaps)) GTEST_SKIP() << "ir-keytable is not installed";
  protocol::TMyClientGsList& library = Context().Library();
  waveform::SignalIdentifier identifier(library);
  std::size_t files = 0, codes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(keymaps)) {
    if (entry.path().extension() != ".toml") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string text = ::rct::test::ReadFile(entry.path());
    const userdata::IrReadResult read =
        userdata::ParseIrFormat(userdata::IrFormat::kKeymap,
                                {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    // A file counts as read even when single codes were left out; those are listed as issues and
    // checked one by one below.
    ASSERT_TRUE(read.ok());
    // Left out: protocols the library lacks, and scancodes the protocol
    // cannot carry (tables that mix in other remotes' codes).
    for (const userdata::IrIssue& issue : read.issues) {
      EXPECT_TRUE(issue.message.find("has no counterpart") != std::string::npos ||
                  issue.message.find("no RC5 remote sends it") != std::string::npos)
          << issue.message;
    }
    // Each keymap starts from a fresh copy, otherwise the keys taken by one file would be missing
    // for the next.
    device::TCurrCodeInfo remote = Editor().Remote();
    const userdata::IrSlotRead slot = userdata::ReadIrSignalSlot(read.file, remote, 0, identifier);
    for (const userdata::IrSlotIssue& issue : slot.issues) {
      if (issue.message == "no key is free for it") continue;  // more buttons than keys
      // Only a protocol the library lacks (so far the StreamZap remote's) may be missing.
      EXPECT_NE(issue.message.find("is not in the protocol library"), std::string::npos)
          << issue.name << ": " << issue.message;
      // Both checks must hold: a protocol may be missing from the library, but only this one. A
      // keymap with another unknown protocol fails here and shows the gap.
      EXPECT_NE(issue.message.find("StreamZap"), std::string::npos) << issue.message;
    }
    codes += read.file.signals.size();
  }
  // Without these lower bounds an empty folder, or a parser that returned no signals, would pass
  // because the loop would have nothing to check.
  EXPECT_GT(files, 100u);
  EXPECT_GT(codes, 2500u);
}

// Each file strains the readers in another way: sheer size, nesting, a cut-off text, binary bytes,
// a self-include and an oversized number. None may yield a candidate or stop the scan.
TEST_F(ImportFormatsTest, HostileFilesAreSkippedWithAReasonAndTheDatabaseIsNotTouched) {
  // A million different scancodes all name the same button.
  std::string manyKeys = "[[protocols]]\nprotocol = \"nec\"\n[protocols.scancodes]\n";
  for (int i = 0; i < 1'000'000; ++i) manyKeys += std::to_string(i) + " = \"KEY_POWER\"\n";
  std::string deep = "<remotes>";
  // The elements are never closed, so a reader that recurses for each level would need 200,000
  // stack frames.
  for (int i = 0; i < 200'000; ++i) deep += "<x>";
  WriteFile(folder_ / "keys.toml", manyKeys);
  WriteFile(folder_ / "deep.girr", deep);
  WriteFile(folder_ / "cut.lircd.conf", "begin remote\n bits 16\n one 564 1692\n zero 5");
  // The length is given because the text starts with a zero byte, which would otherwise end it at
  // once and leave an empty file.
  WriteFile(folder_ / "garbage.csv", std::string("\x00\x01\xff,,,,\n\xfe", 9));
  // The file includes itself, so following includes without a limit would not end.
  WriteFile(folder_ / "loop.lircd.conf", "include \"loop.lircd.conf\"\nbegin remote\nend remote\n");
  // The scancode does not fit into 64 bits.
  WriteFile(folder_ / "big.toml",
            "[[protocols]]\nprotocol = \"nec\"\n[protocols.scancodes]\n"
            "0xFFFFFFFFFFFFFFFFFFFFFFFF = \"KEY_POWER\"\n");
  IrImporter importer(Context());
  const ImportScan scan = importer.Scan(folder_.path());
  ASSERT_EQ(scan.status, ImportScanStatus::kScanned);
  EXPECT_TRUE(scan.candidates.empty());
  EXPECT_EQ(scan.skipped.size(), 6u);
  for (const ImportSkip& s : scan.skipped) EXPECT_FALSE(s.reason.empty()) << s.file;
  // Scanning alone must not create the database file.
  EXPECT_FALSE(std::filesystem::exists(importer.Database()));
}

TEST_F(ImportFormatsTest, AFolderThatCannotBeReadIsListedWithItsReason) {
  // The permission bits removed below do not stop root from reading, so the test would prove
  // nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  WriteFile(folder_ / "open" / "a.csv",
            "functionname,protocol,device,subdevice,function\n"
            "POWER,NEC1,12,-1,8\n");
  std::filesystem::create_directories(folder_ / "closed");
  std::filesystem::permissions(folder_ / "closed", std::filesystem::perms::none);
  IrImporter importer(Context());
  const ImportScan scan = importer.Scan(folder_.path());
  // Access is restored before the first assertion, since a failing ASSERT leaves the test at once
  // and the folder would stay closed.
  std::filesystem::permissions(folder_ / "closed", std::filesystem::perms::owner_all);
  ASSERT_EQ(scan.skipped.size(), 1u);
  // The entry names the folder itself, as its contents could not be listed. The readable folder
  // beside it still gives its candidate.
  EXPECT_EQ(scan.skipped[0].file.filename(), "closed");
  EXPECT_NE(scan.skipped[0].reason.find("cannot be read"), std::string::npos);
  EXPECT_EQ(scan.candidates.size(), 1u);
}

}  // namespace
}  // namespace rct::editor
