/*
 * Checks that infrared remote files in several formats are read into one common signal list, and
 * that written files read back. Most tests build a file's text in memory, view it as bytes through
 * TextBytes and pass it to a parser, which returns a status, the signals and a list of issues. An
 * entry that cannot be used shows up as an issue while its neighbours are still read, so many
 * tests count signals and issues together. A signal carries its data in one of three forms, coded,
 * raw or parsed, and the assertions look at the form that the source entry should produce. The
 * tests share no state.
 */
#include "userdata/ir_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "userdata/code_list_csv.h"
#include "userdata/girr_file.h"
#include "userdata/key_names.h"
#include "userdata/keymap_file.h"
#include "userdata/lircd_conf.h"

namespace rct::userdata {
namespace {

// The span borrows the string's memory. A temporary may be passed straight into a parser call,
// since it lives until the full expression ends, but the span must not be stored beyond that.
// Taking the size from the string keeps embedded zero bytes in view.
std::span<const std::uint8_t> TextBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Builds the expected form of a signal given as protocol name plus named parameters. The
// parameters sit in a vector, so their order counts when signals are compared: D, S, F is not
// equal to D, F, S.
IrSignal Coded(std::string name, std::string protocol,
               std::vector<std::pair<std::string, std::int64_t>> params) {
  IrSignal s;
  s.name = std::move(name);
  s.type = IrSignal::Type::kCoded;
  s.coded.protocol = std::move(protocol);
  s.coded.params = std::move(params);
  return s;
}

// Durations are in microseconds and alternate pulse and space, starting with a pulse. The duty
// cycle keeps its default, which the whole-signal comparison after the Girr round trip relies on.
IrSignal Raw(std::string name, std::vector<std::uint32_t> durations, std::uint32_t hz = 38000) {
  IrSignal s;
  s.name = std::move(name);
  s.type = IrSignal::Type::kRaw;
  s.raw.frequencyHz = hz;
  s.raw.durationsUs = std::move(durations);
  return s;
}

TEST(KeyNames, ForeignNamesMeetTheLayoutNames) {
  // The pairs mix prefixes (KEY_, BTN_, KEY_NUMERIC_), letter cases and synonyms such as Source
  // for Input, and several spellings lead to the same layout name.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"KEY_POWER", "Power"}, {"KEY_VOLUMEUP", "Vol+"},
      {"Vol_up", "Vol+"},     {"VOL+", "Vol+"},
      {"vol_dn", "Vol-"},     {"CH-", "Ch-"},
      {"Ch_next", "Ch+"},     {"KEY_CHANNELDOWN", "Ch-"},
      {"Mute", "Mute"},       {"KEY_NUMERIC_5", "5"},
      {"KEY_0", "0"},         {"7", "7"},
      {"BTN_OK", "OK"},       {"KEY_FASTFORWARD", "Fast fwd"},
      {"ok", "OK"},           {"KEY_EPG", "Guide"},
      {"Source", "Input"},    {"KEY_NEXTSONG", "Next"},
  };
  for (const auto& [foreign, layout] : cases) {
    const auto got = LayoutKeyName(foreign);
    // This has to stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(got.has_value()) << foreign;
    EXPECT_EQ(*got, layout) << foreign;
  }
  // Near misses must not be guessed at: a bare prefix, a volume key without a direction, and two
  // digits where KEY_0 alone would match.
  for (const std::string_view unknown : {"KEY_", "KEY_VIDEO_NEXT", "Vol", "", "KEY_55"}) {
    EXPECT_FALSE(LayoutKeyName(unknown).has_value()) << unknown;
  }
}

TEST(IrFormats, FormatsAreKnownByNameAndByContent) {
  const std::string lirc = "# remote\nbegin remote\n name x\nend remote\n";
  const std::string girr = "<?xml version=\"1.0\"?>\n<remotes></remotes>";
  const std::string toml = "[[protocols]]\nprotocol = \"nec\"\n";
  // With empty content the file name alone has to decide.
  EXPECT_EQ(DetectIrFormat("a/lircd.conf", {}), IrFormat::kLircd);
  EXPECT_EQ(DetectIrFormat("a/TV.lircd.conf", {}), IrFormat::kLircd);
  EXPECT_EQ(DetectIrFormat("a/codes.csv", {}), IrFormat::kCodeList);
  EXPECT_EQ(DetectIrFormat("a/rc6_mce.toml", {}), IrFormat::kKeymap);
  EXPECT_EQ(DetectIrFormat("a/tv.girr", {}), IrFormat::kGirr);
  // These names say nothing useful, so the content decides. The LIRC sample opens with a comment
  // line, so looking at the first line alone would not be enough.
  EXPECT_EQ(DetectIrFormat("a/tv", TextBytes(lirc)), IrFormat::kLircd);
  EXPECT_EQ(DetectIrFormat("a/tv.txt", TextBytes(girr)), IrFormat::kGirr);
  EXPECT_EQ(DetectIrFormat("a/tv", TextBytes(toml)), IrFormat::kKeymap);
  EXPECT_EQ(DetectIrFormat("a/tv.txt", TextBytes(std::string("FileFormat=VTXTOOL\r\n"))),
            std::nullopt);
}

TEST(LircdConf, SpaceEncodedCodesRenderAsTheDaemonSendsThem) {
  const std::string conf =
      "begin remote\n  name TV\n  bits 8\n  flags SPACE_ENC|CONST_LENGTH\n"
      "  header 9000 4500\n  one 560 1690\n  zero 560 560\n  ptrail 560\n"
      "  pre_data_bits 8\n  pre_data 0x81\n  gap 108000\n  frequency 38000\n"
      "  begin codes\n    KEY_POWER 0x03   # comment\n    KEY_MUTE\n  end codes\nend remote\n";
  // The key without a code costs only itself: the status stays ok and the other key is still read.
  const IrReadResult r = ParseLircdConf(TextBytes(conf));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.file.signals.size(), 1u);
  ASSERT_EQ(r.issues.size(), 1u);  // KEY_MUTE has no code
  const IrRawSignal& raw = r.file.signals[0].raw;
  std::vector<std::uint32_t> want = {9000, 4500};
  // The pre-data byte goes out before the key's own code, each with its highest bit first. Every
  // bit is a 560 pulse followed by a space that carries the value: 1690 for a one, 560 for a zero.
  for (const std::uint32_t byte : {0x81U, 0x03U}) {
    for (int bit = 7; bit >= 0; --bit) {
      want.push_back(560);
      want.push_back((byte >> bit) & 1U ? 1690 : 560);
    }
  }
  want.push_back(560);
  // CONST_LENGTH makes the gap the length of the whole frame, not of the closing space. Header
  // 13500, four ones at 2250, twelve zeros at 1120 and the 560 trail add up to 36500, which leaves
  // a space of 71500.
  std::uint32_t total = 0;
  for (const std::uint32_t d : want) total += d;
  want.push_back(108000 - total);
  EXPECT_EQ(raw.durationsUs, want);
  EXPECT_EQ(raw.frequencyHz, 38000u);
}

TEST(LircdConf, Rc5PhasesMergeIntoRuns) {
  // SHIFT_ENC: a one is space then pulse, a zero pulse then space.
  const std::string conf =
      "begin remote\n name r\n bits 3\n flags RC5\n one 889 889\n zero 889 889\n"
      " plead 889\n gap 90000\n begin codes\n  K 0x5\n end codes\nend remote\n";
  // Neighbouring phases of the same level must be added together, or pulses and spaces would no
  // longer alternate in the list. In 0x5, bits 101, the pulse ending the first one joins the pulse
  // opening the zero to give 1778, and the following two spaces join likewise. Without
  // CONST_LENGTH the gap is used whole, as 90000.
  const IrReadResult r = ParseLircdConf(TextBytes(conf));
  ASSERT_EQ(r.file.signals.size(), 1u);
  // plead pulse, 1 (space pulse), 0 (pulse space), 1 (space pulse), gap
  EXPECT_EQ(r.file.signals[0].raw.durationsUs,
            (std::vector<std::uint32_t>{889, 889, 1778, 1778, 889, 90000}));
}

TEST(LircdConf, ARepeatCodeFollowsEachCode) {
  const std::string conf =
      "begin remote\n name r\n bits 1\n flags SPACE_ENC|CONST_LENGTH\n one 500 1500\n"
      " zero 500 500\n ptrail 500\n gap 20000\n repeat 9000 2250\n"
      " begin codes\n  K 0x1\n end codes\nend remote\n";
  // Each of the two frames is filled up to the gap separately. The code lasts 500 + 1500 + 500 =
  // 2500, leaving 17500 of 20000; the repeat lasts 9000 + 2250 + 500 = 11750, leaving 8250.
  const IrReadResult r = ParseLircdConf(TextBytes(conf));
  ASSERT_EQ(r.file.signals.size(), 1u);
  // code, space to 20 ms; repeat pair and ptrail, space to 20 ms
  EXPECT_EQ(r.file.signals[0].raw.durationsUs,
            (std::vector<std::uint32_t>{500, 1500, 500, 17500, 9000, 2250, 500, 8250}));
}

TEST(Writers, EveryWrittenFileReadsBackToTheSameSignals) {
  IrSignalFile file;
  file.signals.push_back(Coded("Power", "NEC1", {{"D", 4}, {"S", 251}, {"F", 8}}));
  file.signals.push_back(Coded("Vol \"+\"", "JVC", {{"D", 3}, {"F", 17}}));
  file.signals.push_back(Raw("Mute", {9000, 4500, 560, 1690, 560, 40000}, 36000));

  // A copy, so that the Girr and LIRC round trips below still work on the three signals without
  // the odd name.
  IrSignalFile withOddName = file;  // a protocol name as read from a file, quotes and all
  withOddName.signals.push_back(Coded("Info", "X,\"y\"", {{"D", 1}, {"F", 2}}));
  const IrReadResult csv = ParseCodeListCsv(TextBytes(FormatCodeListCsv(withOddName)));
  ASSERT_TRUE(csv.ok());
  // Four signals go in and three come back, because the raw one has no place in a code list. From
  // there on the indexes differ: the third signal read is the fourth one written.
  ASSERT_EQ(csv.file.signals.size(), 3u);
  EXPECT_EQ(csv.file.signals[0].coded, file.signals[0].coded);
  EXPECT_EQ(csv.file.signals[1].name, file.signals[1].name);
  EXPECT_EQ(csv.file.signals[1].coded, file.signals[1].coded);
  EXPECT_EQ(csv.file.signals[2].coded, withOddName.signals[3].coded);

  // The remote's name contains characters that XML reserves, so the file parses only if the writer
  // escapes them.
  const IrReadResult girr = ParseGirrFile(TextBytes(FormatGirrFile(file, "TV & <Co>")));
  ASSERT_TRUE(girr.ok()) << (girr.issues.empty() ? "" : girr.issues[0].message);
  ASSERT_EQ(girr.file.signals.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(girr.file.signals[i], file.signals[i]) << i;

  const IrReadResult lirc = ParseLircdConf(TextBytes(FormatLircdConfRaw(file, "TV remote")));
  ASSERT_TRUE(lirc.ok());
  // The raw LIRC form carries only the signal that has durations; the two coded ones are left out.
  ASSERT_EQ(lirc.file.signals.size(), 1u);
  EXPECT_EQ(lirc.file.signals[0].raw, file.signals[2].raw);
  EXPECT_EQ(lirc.file.signals[0].name, "Mute");
}

TEST(CodeListCsv, RowsBecomeSignalsAndUnknownNamesAreLeftToTheLibrary) {
  const std::string csv =
      "functionname,protocol,device,subdevice,function\r\n"
      "POWER,NEC1,4,-1,8\r\n\"VOL+, loud\",Sony12,1,,18\r\nX,JVC{2},3,-1,5\r\n"
      "Y,Tivo unit=0,133,48,9\r\nbad,NEC1,x,1,2\r\nshort,NEC1\r\nhuge,NEC1,99999999999999,1,2\r\n";
  const IrReadResult r = ParseCodeListCsv(TextBytes(csv));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.file.signals.size(), 4u);
  // The refused rows are the one with a device that is not a number, the one with too few fields,
  // and the one with a device number that is too large.
  EXPECT_EQ(r.issues.size(), 3u);
  EXPECT_EQ(r.file.signals[0].coded.protocol, "NEC1");
  // A subdevice of -1 means none, so no S parameter appears at all, rather than one holding -1.
  EXPECT_EQ(r.file.signals[0].coded.params,
            (std::vector<std::pair<std::string, std::int64_t>>{{"D", 4}, {"F", 8}}));
  EXPECT_EQ(r.file.signals[1].name, "VOL+, loud");
  // Sony12 changes form as well as name: it arrives as a parsed SIRC signal, while the other rows
  // stay coded.
  EXPECT_EQ(r.file.signals[1].type, IrSignal::Type::kParsed);
  EXPECT_EQ(r.file.signals[1].parsed.protocol, "SIRC");
  // The {2} after the name is dropped, as is "unit=0" in the Tivo row below.
  EXPECT_EQ(r.file.signals[2].coded.protocol, "JVC");
  EXPECT_EQ(r.file.signals[3].coded.protocol, "Tivo");
}

TEST(KeymapFile, ScancodesUnpackIntoTheProtocolFields) {
  const std::string toml =
      "[[protocols]]\nname = \"a\"\nprotocol = \"nec\"\nvariant = \"nec\"\n"
      "[protocols.scancodes]\n0x0408 = \"KEY_POWER\"\n0x1234567890 = \"KEY_TOO_WIDE\"\n"
      "[[protocols]]\nprotocol = \"rc6\"\nvariant = \"rc6_mce\"\n[protocols.scancodes]\n"
      "0x800f0410 = \"KEY_VOLUMEUP\"\n"
      "[[protocols]]\nprotocol = \"imon\"\n[protocols.scancodes]\n0x1 = \"KEY_X\"\n"
      "[[protocols]]\nprotocol = 'nec'\nvariant = 'nec32'\n[protocols.scancodes]\n"
      "0x3085f009 = 'KEY_MEDIA'\n";
  const IrReadResult r = ParseKeymapFile(TextBytes(toml));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.file.signals.size(), 3u);
  EXPECT_EQ(r.issues.size(), 2u);  // too wide for nec, imon
  EXPECT_EQ(r.file.signals[0].parsed.protocol, "NEC");
  // The scancode 0x0408 holds the address in its high byte and the command in its low byte.
  EXPECT_EQ(r.file.signals[0].parsed.Address(), 4u);
  EXPECT_EQ(r.file.signals[0].parsed.Command(), 8u);
  EXPECT_EQ(r.file.signals[1].coded.protocol, "MCE");
  // From 0x800f0410 the low three bytes supply the values: 0x0f is S, 0x04 is D and 0x10 is F.
  EXPECT_EQ(r.file.signals[1].coded.params,
            (std::vector<std::pair<std::string, std::int64_t>>{{"S", 15}, {"D", 4}, {"F", 16}}));
  // TiVo: device 133, subdevice 48, function 9 and its pair byte 0xF0
  EXPECT_EQ(r.file.signals[2].parsed.protocol, "NECext");
  // The upper half of 0x3085f009 is the address, 0x3085, with the device in the low byte and the
  // subdevice above it. The lower half, 0xf009, is the command. The shift binds tighter than the
  // bitwise or, so no parentheses are needed.
  EXPECT_EQ(r.file.signals[2].parsed.Address(), 133u | 48u << 8);
  EXPECT_EQ(r.file.signals[2].parsed.Command(), 9u | 0xF0u << 8);
}

TEST(GirrFile, ParametersRawAndProntoCommandsAnywhereInTheTree) {
  const std::string xml =
      "<?xml version=\"1.0\"?><remotes><remote name=\"TV\"><commandSet name=\"a\">"
      "<command name=\"power\"><parameters protocol=\"nec1\"><parameter name=\"D\" value=\"4\"/>"
      "<parameter name=\"F\" value=\"0x08\"/></parameters></command>"
      "<commandSet name=\"b\"><command name=\"mute\"><raw frequency=\"36000\">"
      "<intro>+889 -889 +1778</intro></raw></command></commandSet>"
      "<command name=\"p\"><ccf>0000 006D 0001 0000 0010 0020</ccf></command>"
      "<command name=\"bad\"><parameters protocol=\"nec1\"><parameter name=\"D\" value=\"-1\"/>"
      "</parameters></command></commandSet></remote></remotes>";
  const IrReadResult r = ParseGirrFile(TextBytes(xml));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.file.signals.size(), 3u);
  // The one issue comes from the command whose D is -1.
  EXPECT_EQ(r.issues.size(), 1u);
  EXPECT_EQ(r.file.signals[0].coded.params,
            (std::vector<std::pair<std::string, std::int64_t>>{{"D", 4}, {"F", 8}}));
  // The signs only mark pulse and space and are dropped. The sequence ends on a pulse, so the
  // reader adds a closing space of 40000.
  EXPECT_EQ(r.file.signals[1].raw.durationsUs, (std::vector<std::uint32_t>{889, 889, 1778, 40000}));
  EXPECT_EQ(r.file.signals[1].raw.frequencyHz, 36000u);
  // The Pronto hex command is turned into durations, so it arrives as a raw signal.
  EXPECT_EQ(r.file.signals[2].type, IrSignal::Type::kRaw);
}

// Hostile files: each reader answers with a status and issues, within bounds.
TEST(IrFormats, BadFilesGiveReasonsWithinBounds) {
  std::string manyRows = "functionname,protocol,device,subdevice,function\n";
  for (int i = 0; i < 1'000'000; ++i) manyRows += "K,NEC1,1,-1,2\n";
  std::string manyKeys = "[[protocols]]\nprotocol = \"nec\"\n[protocols.scancodes]\n";
  for (int i = 0; i < 300'000; ++i) manyKeys += std::to_string(i) + " = \"K\"\n";
  // The text stops in the middle of the code list, with neither "end codes" nor "end remote".
  std::string manyLirc = "begin remote\n bits 8\n one 1 2\n zero 1 1\n begin codes\n";
  for (int i = 0; i < 1'000'000; ++i) manyLirc += " K 1\n";
  std::string deepXml = "<remotes>";
  for (int i = 0; i < 100'000; ++i) deepXml += "<a>";
  deepXml += "<command name=\"x\"><raw><intro>1 2</intro></raw></command>";
  for (int i = 0; i < 100'000; ++i) deepXml += "</a>";
  deepXml += "</remotes>";
  // Expanded, the name would have 8 x 10 x 10 = 800 characters, well over the limit of 100 checked
  // below.
  const std::string bomb =
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
      "<remotes><remote><command name=\"&c;\"><raw><intro>1 2</intro></raw></command>"
      "</remote></remotes>";
  // The frequency is 2 to the power of 64, one more than a 64-bit unsigned integer can hold.
  const std::string huge =
      "begin remote\n bits 99999999999999999999999\n frequency "
      "18446744073709551616\n one 1 99999999999\n zero 1 1\n"
      " begin codes\n K 0xFFFFFFFFFFFFFFFFFF\n end codes\nend remote\n";
  // The length is given explicitly because the text starts with a zero byte, where a plain C
  // string would end.
  const std::string garbage("\x00\xff\xfe[[<begin remote\x01\x02\"", 18);

  struct Case {
    const char* what;
    IrFormat format;
    // A reference avoids copying texts of several megabytes; the strings are locals declared
    // before the table and outlive it.
    const std::string& text;
    // An upper bound, not an expected count: a reader may return fewer.
    std::size_t maxSignals;
    // When false, the issue list is simply not checked, so the file may be read with or without
    // complaint.
    bool issue = true;
  };
  const Case cases[] = {
      {"1e6 CSV rows", IrFormat::kCodeList, manyRows, kMaxCodeListRows},
      {"3e5 TOML keys", IrFormat::kKeymap, manyKeys, kMaxKeymapCodes},
      {"1e6 LIRC codes", IrFormat::kLircd, manyLirc, kMaxLircCodes + 1},
      {"deep XML", IrFormat::kGirr, deepXml, 0},
      {"entity bomb", IrFormat::kGirr, bomb, 1, false},
      {"gigantic numbers", IrFormat::kLircd, huge, 0},
  };
  for (const Case& c : cases) {
    const IrReadResult r = ParseIrFormat(c.format, TextBytes(c.text));
    EXPECT_LE(r.file.signals.size(), c.maxSignals) << c.what;
    if (c.issue) {
      EXPECT_FALSE(r.issues.empty()) << c.what;
    }
    // No entity is expanded: names stay as short as written.
    for (const IrSignal& s : r.file.signals) EXPECT_LT(s.name.size(), 100u) << c.what;
  }
  for (const IrFormat f : {IrFormat::kLircd, IrFormat::kCodeList, IrFormat::kKeymap,
                           IrFormat::kGirr, IrFormat::kIrSignals}) {
    const IrReadResult r = ParseIrFormat(f, TextBytes(garbage));
    // Only the absence of signals is required here; the status is left open.
    EXPECT_TRUE(r.file.signals.empty()) << IrFormatName(f);
    // A cut of zero hands each reader an empty file. Nothing is asserted about these results, so
    // the calls only have to return.
    for (std::size_t cut : {std::size_t{0}, manyLirc.size() / 3}) {
      const std::string truncated = (f == IrFormat::kGirr ? deepXml : manyLirc).substr(0, cut);
      (void)ParseIrFormat(f, TextBytes(truncated));
    }
  }
}

}  // namespace
}  // namespace rct::userdata
