#include "userdata/ir_signal_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/definition.h"
#include "protocol/library.h"
#include "support/temp_dir.h"
#include "waveform/identification.h"

namespace rct::userdata {

void PrintTo(const IrParsedSignal& s, std::ostream* os) {
  *os << s.protocol << " address " << s.Address() << " command " << s.Command();
}

namespace {

IrReadResult Parse(std::string_view text) {
  return ParseIrSignalFile(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

IrParsedSignal Parsed(std::string protocol, std::uint32_t address, std::uint32_t command) {
  IrParsedSignal s;
  s.protocol = std::move(protocol);
  s.SetAddress(address);
  s.SetCommand(command);
  return s;
}

TEST(IrSignalFileTest, ReadsTheQuirksOfRealFiles) {
  // BOM, CR LF endings, another Filetype text, comments, a repeated button
  // name, a raw list spread over two "data:" lines, duty cycle as 0.33.
  const std::string text =
      "\xEF\xBB\xBF"
      "Filetype: Bruce IR File\r\n"
      "Version: 1\r\n"
      "# Epson\r\n"
      "#\r\n"
      "name: Power\r\n"
      "type: parsed\r\n"
      "protocol: NECext\r\n"
      "address: 86 05 00 00\r\n"
      "command: 0f F0 00 00\r\n"
      "#\r\n"
      "name: Power\r\n"
      "type: raw\r\n"
      "frequency: 38000\r\n"
      "duty_cycle: 0.33\r\n"
      "data: 9219 4484 662\r\n"
      "data: 469   661\r\n";
  const IrReadResult r = Parse(text);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.issues.empty());
  EXPECT_EQ(r.file.fileType, "Bruce IR File");
  ASSERT_EQ(r.file.signals.size(), 2u);

  const IrSignal& parsed = r.file.signals[0];
  EXPECT_EQ(parsed.name, "Power");
  EXPECT_EQ(parsed.line, 5u);
  EXPECT_EQ(parsed.type, IrSignal::Type::kParsed);
  EXPECT_EQ(parsed.parsed.protocol, "NECext");
  EXPECT_EQ(parsed.parsed.Address(), 0x0586u);
  EXPECT_EQ(parsed.parsed.Command(), 0xF00Fu);

  const IrSignal& raw = r.file.signals[1];
  EXPECT_EQ(raw.type, IrSignal::Type::kRaw);
  EXPECT_EQ(raw.raw.frequencyHz, 38000u);
  EXPECT_DOUBLE_EQ(raw.raw.dutyCycle, 0.33);
  EXPECT_EQ(raw.raw.durationsUs, (std::vector<std::uint32_t>{9219, 4484, 662, 469, 661}));
  EXPECT_EQ(raw.raw.DurationsTenthsUs(),
            (std::vector<std::int32_t>{92190, -44840, 6620, -4690, 6610}));
}

TEST(IrSignalFileTest, RefusesFilesWithoutTheHeader) {
  const struct {
    const char* text;
    IrReadStatus status;
  } cases[] = {
      {"", IrReadStatus::kNotIrFile},
      {"# only a comment\n", IrReadStatus::kNotIrFile},
      {"name: Power\ntype: parsed\n", IrReadStatus::kNotIrFile},
      {"\x89PNG\r\n\x1A\n", IrReadStatus::kNotIrFile},
      {"Filetype: IR signals file\n", IrReadStatus::kUnsupportedVersion},
      {"Filetype: IR signals file\nname: Power\n", IrReadStatus::kUnsupportedVersion},
      {"Filetype: IR signals file\nVersion: 2\n", IrReadStatus::kUnsupportedVersion},
      {"Filetype: IR signals file\nVersion: one\n", IrReadStatus::kUnsupportedVersion},
  };
  for (const auto& c : cases) {
    const IrReadResult r = Parse(c.text);
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_TRUE(r.file.signals.empty()) << c.text;
    EXPECT_FALSE(r.issues.empty()) << c.text;
  }
  EXPECT_TRUE(Parse("Filetype: IR signals file\nVersion: 1\n").ok());
}

TEST(IrSignalFileTest, LeavesOutEachKindOfBadBlockAndReadsTheRest) {
  // Each bad block starts at line 3 and is followed by a good one.
  const std::string header = "Filetype: IR signals file\nVersion: 1\n";
  const std::string good =
      "name: Good\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 00\ncommand: 08 00 00 00\n";
  const std::string parsedHead = "name: Bad\ntype: parsed\nprotocol: NEC\n";
  const std::string rawHead = "name: Bad\ntype: raw\nfrequency: 38000\nduty_cycle: 0.33\n";
  const struct {
    std::string block;
    std::size_t line;  // where the issue is reported
  } cases[] = {
      {"name: Bad\nprotocol: NEC\naddress: 04 00 00 00\ncommand: 08 00 00 00\n", 3},  // no type
      {"name: Bad\ntype: pronto\n", 3},                                              // unknown type
      {"name:\ntype: parsed\n", 3},                                                  // empty name
      {parsedHead + "address: 04 00 00\ncommand: 08 00 00 00\n", 6},                 // three bytes
      {parsedHead + "address: 04 00 00 00 00\ncommand: 08 00 00 00\n", 6},           // five bytes
      {parsedHead + "address: 0G 00 00 00\ncommand: 08 00 00 00\n", 6},              // not hex
      {parsedHead + "address: 4 0 0 0\ncommand: 08 00 00 00\n", 6},                  // one digit
      {parsedHead + "address: 04 00 00 00\n", 3},                                    // no command
      {"name: Bad\ntype: parsed\naddress: 04 00 00 00\ncommand: 08 00 00 00\n", 3},  // no protocol
      {"name: Bad\ntype: parsed\nprotocol: " + std::string("\x01\0\x09", 3) +
           "\naddress: 04 00 00 00\ncommand: 08 00 00 00\n",
       5},  // a protocol name of control characters (found by fuzzing)
      {parsedHead + "protocol: RC5\naddress: 04 00 00 00\ncommand: 08 00 00 00\n", 6},  // twice
      {"name: Bad\ntype: raw\nfrequency: 0\nduty_cycle: 0.33\ndata: 500 500\n", 5},
      {"name: Bad\ntype: raw\nfrequency: 38k\nduty_cycle: 0.33\ndata: 500 500\n", 5},
      {"name: Bad\ntype: raw\nfrequency: 4000000000\nduty_cycle: 0.33\ndata: 500 500\n", 5},
      {"name: Bad\ntype: raw\nfrequency: 38000\nduty_cycle: 0\ndata: 500 500\n", 6},
      {"name: Bad\ntype: raw\nfrequency: 38000\nduty_cycle: 1.5\ndata: 500 500\n", 6},
      {"name: Bad\ntype: raw\nfrequency: 38000\nduty_cycle: nan\ndata: 500 500\n", 6},
      {rawHead + "data: 500 0 500\n", 7},                               // zero duration
      {rawHead + "data: 500 -500\n", 7},                                // sign
      {rawHead + "data: 500 5x0\n", 7},                                 // letters
      {rawHead + "data: 500 10000001\n", 7},                            // longer than 10 s
      {rawHead + "data:\n", 3},                                         // empty list
      {rawHead, 3},                                                     // no data
      {"name: Bad\ntype: raw\nfrequency: 38000\ndata: 500 500\n", 3},   // no duty cycle
      {parsedHead + "address 04 00 00 00\ncommand: 08 00 00 00\n", 6},  // no colon
  };
  for (const auto& c : cases) {
    const IrReadResult r = Parse(header + c.block + "#\n" + good);
    ASSERT_TRUE(r.ok()) << c.block;
    ASSERT_EQ(r.file.signals.size(), 1u) << c.block;
    EXPECT_EQ(r.file.signals[0].name, "Good") << c.block;
    ASSERT_EQ(r.issues.size(), 1u) << c.block;
    EXPECT_EQ(r.issues[0].line, c.line) << c.block << r.issues[0].message;
  }

  // Too many durations: the list stops growing at the limit.
  std::string huge = rawHead + "data:";
  for (std::size_t i = 0; i <= kMaxIrRawDurations; ++i) huge += " 500";
  const IrReadResult r = Parse(header + huge + "\n" + good);
  ASSERT_EQ(r.file.signals.size(), 1u);
  EXPECT_EQ(r.issues.size(), 1u);

  // A field before the first block is reported; the block after it reads.
  const IrReadResult stray = Parse(header + "type: raw\n" + good);
  EXPECT_EQ(stray.file.signals.size(), 1u);
  ASSERT_EQ(stray.issues.size(), 1u);
  EXPECT_EQ(stray.issues[0].line, 3u);
}

TEST(IrSignalFileTest, WriterOutputReadsBackAsTheSameSignals) {
  IrSignalFile file;
  IrSignal power;
  power.name = "Power";
  power.parsed = Parsed("NECext", 0x0586, 0xF00F);
  IrSignal sony;
  sony.name = "Vol +";
  sony.parsed = Parsed("SIRC20", 0x1FFF, 0x7F);
  IrSignal raw;
  raw.name = "Mute";
  raw.type = IrSignal::Type::kRaw;
  raw.raw.frequencyHz = 40000;
  raw.raw.dutyCycle = 0.25;
  raw.raw.durationsUs = {2400, 600, 1200, 600, kMaxIrDurationUs};
  file.signals = {power, sony, raw};

  const std::string text = FormatIrSignalFile(file);
  EXPECT_NE(text.find("address: 86 05 00 00\ncommand: 0F F0 00 00\n"), std::string::npos) << text;
  EXPECT_NE(text.find("duty_cycle: 0.250000\n"), std::string::npos) << text;
  const IrReadResult back = Parse(text);
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(back.issues.empty());
  EXPECT_EQ(back.file.fileType, kIrFileType);
  EXPECT_EQ(back.file.signals, file.signals);

  // Names that would break the line format still give one readable block.
  IrSignalFile odd;
  IrSignal broken = power;
  broken.name = "Line\nbreak";
  IrSignal nameless = power;
  nameless.name = std::string("\0\x01\x7F", 3);  // nothing printable (found by fuzzing)
  // Raw values the reader would refuse are written within its bounds; a raw
  // signal without durations has nothing to write.
  IrSignal unknownCarrier = raw;
  unknownCarrier.raw.frequencyHz = 0;
  unknownCarrier.raw.dutyCycle = std::nan("");
  unknownCarrier.raw.durationsUs = {0, 20'000'000, 500};
  IrSignal tinyDuty = raw;
  tinyDuty.raw.frequencyHz = 1'000'000;
  tinyDuty.raw.dutyCycle = 1e-9;
  IrSignal empty = raw;
  empty.raw.durationsUs.clear();
  odd.signals = {broken, nameless, unknownCarrier, tinyDuty, empty};
  const IrReadResult oddBack = Parse(FormatIrSignalFile(odd));
  EXPECT_TRUE(oddBack.issues.empty());
  ASSERT_EQ(oddBack.file.signals.size(), 4u);
  EXPECT_EQ(oddBack.file.signals[0].name, "Line break");
  EXPECT_EQ(oddBack.file.signals[1].name, "Key");
  const IrRawSignal& clamped = oddBack.file.signals[2].raw;
  EXPECT_EQ(clamped.frequencyHz, kDefaultIrFrequencyHz);
  EXPECT_DOUBLE_EQ(clamped.dutyCycle, kDefaultIrDutyCycle);
  EXPECT_EQ(clamped.durationsUs, (std::vector<std::uint32_t>{1, kMaxIrDurationUs, 500}));
  EXPECT_EQ(oddBack.file.signals[3].raw.frequencyHz, kMaxIrFrequencyHz);
  EXPECT_DOUBLE_EQ(oddBack.file.signals[3].raw.dutyCycle, 1e-6);

  // Through a file.
  test::TempDir dir;
  ASSERT_EQ(WriteIrSignalFile(dir / "remote.ir", file), "");
  EXPECT_EQ(ReadIrSignalFile(dir / "remote.ir").file.signals, file.signals);
  EXPECT_EQ(ReadIrSignalFile(dir / "missing.ir").status, IrReadStatus::kUnreadable);
}

struct MappingCase {
  IrParsedSignal in;
  const char* protocol;
  std::vector<std::uint32_t> params;
};

const std::vector<MappingCase>& MappingCases() {
  static const std::vector<MappingCase> cases = {
      // NEC: the inverted address byte becomes NEC1's S parameter.
      {Parsed("NEC", 0x04, 0x08), "PID0001", {4, 251, 8}},
      {Parsed("nec", 0x00, 0xFF), "PID0001", {0, 255, 255}},
      // NECext whose fourth byte is ~F is NEC1 with a free S; otherwise the
      // four-byte NEC.
      {Parsed("NECext", 0x0586, 0xF00F), "PID0001", {0x86, 0x05, 0x0F}},
      {Parsed("NECext", 0x0586, 0x120F), "PID0295", {0x86, 0x05, 0x0F, 0x12}},
      {Parsed("NECext", 0xFFFF, 0xFFFF), "PID0295", {255, 255, 255, 255}},
      {Parsed("NEC42", 0x1FFF, 0x12), "PID0013", {255, 31, 0x12}},
      {Parsed("Samsung32", 0x07, 0x02), "PID0007", {7, 7, 2}},
      {Parsed("Pioneer", 0xA5, 0x9E), "PID0010", {0xA5, 0x5A, 0x9E}},
      // RC5: [field bit and toggle, system, command]; RC5X clears the field bit.
      {Parsed("RC5", 0x14, 0x21), "PID0043", {2, 20, 33}},
      {Parsed("RC5", 31, 63), "PID0043", {2, 31, 63}},
      {Parsed("RC5X", 0x14, 0x06), "PID0043", {0, 20, 6}},
      {Parsed("RC6", 0x20, 0x8A), "PID0176", {1, 0, 0x20, 0x8A}},
      // Sony: function first, as sent; 20-bit addresses split into D and S.
      {Parsed("SIRC", 0x01, 0x15), "PID0060", {21, 1}},
      {Parsed("SIRC15", 0xA4, 0x3D), "PID0061", {61, 164}},
      {Parsed("SIRC20", 0x073A, 0x60), "PID0062", {0x60, 26, 57}},
      // Panasonic D = 128, S = 9, F = 183 (check byte 62 on the air).
      {Parsed("Kaseikyo", 0x02200289, 0x370), "PID0070", {128, 9, 183}},
      // JVC-48 (OEM 3, 1: vendor parity 2 in D's low nibble).
      {Parsed("Kaseikyo", 0x01010351, 0x3FF), "PID0073", {0x52, 0xF1, 0x7F}},
      // Denon-K D = 12, S = 3, F = 56.
      {Parsed("Kaseikyo", 0x003254C3, 56), "PID0072", {12, 3, 56}},
      // Other OEM codes with vendor parity 0 go to the generic Kaseikyo.
      {Parsed("Kaseikyo", 0x03111172, 0x2A5), "PID0078", {0x11, 0x11, 7, 0x52, 0xEA, 8}},
  };
  return cases;
}

TEST(IrSignalMappingTest, ParsedProtocolsBecomeOurParameters) {
  for (const MappingCase& c : MappingCases()) {
    const MapResult r = MapParsedSignal(c.in);
    ASSERT_EQ(r.status, MapStatus::kMapped) << c.in.protocol << " " << r.detail;
    EXPECT_EQ(r.signal.protocolName, c.protocol) << c.in.protocol;
    EXPECT_EQ(r.signal.params, c.params) << c.in.protocol;
  }
  // Every row that reading uses is exercised above.
  for (const ParsedSignalMapping& row : ParsedSignalMappings()) {
    if (!row.read) continue;
    const bool covered =
        std::any_of(MappingCases().begin(), MappingCases().end(), [&](const auto& c) {
          return c.in.protocol == row.irProtocol && c.protocol == row.ourProtocol;
        });
    EXPECT_TRUE(covered) << row.irProtocol << " -> " << row.ourProtocol;
  }
}

TEST(IrSignalMappingTest, RefusesWhatTheLibraryCannotSend) {
  const struct {
    IrParsedSignal in;
    MapStatus status;
  } cases[] = {
      {Parsed("NEC42ext", 0x04, 0x08), MapStatus::kUnknownProtocol},
      {Parsed("NEC", 0x104, 0x08), MapStatus::kOutOfRange},
      {Parsed("RC5", 0x14, 64), MapStatus::kOutOfRange},
      {Parsed("RC5", 32, 1), MapStatus::kOutOfRange},
      {Parsed("SIRC", 0x10, 128), MapStatus::kOutOfRange},
      // Vendor 0x1234 has parity 4: the generic Kaseikyo's check differs.
      {Parsed("Kaseikyo", 0x00123480, 0x10), MapStatus::kUnknownProtocol},
  };
  for (const auto& c : cases) {
    const MapResult r = MapParsedSignal(c.in);
    EXPECT_EQ(r.status, c.status) << c.in.protocol;
    EXPECT_FALSE(r.detail.empty());
  }
}

TEST(IrSignalMappingTest, MappedSignalsMapBackToTheSameSignal) {
  for (const MappingCase& c : MappingCases()) {
    const auto back = UnmapParsedSignal(c.protocol, c.params);
    ASSERT_TRUE(back.has_value()) << c.in.protocol;
    IrParsedSignal expected = c.in;
    expected.protocol = c.in.protocol == "nec" ? "NEC" : c.in.protocol;
    EXPECT_EQ(*back, expected) << c.in.protocol;
  }
  // Our protocols that send the same data another way are written as the
  // nearest signal the other tools have.
  const std::vector<std::uint32_t> rc5 = {3, 0, 12};  // toggle set
  EXPECT_EQ(UnmapParsedSignal("PID0045", rc5), Parsed("RC5", 0, 12));
  const std::vector<std::uint32_t> samsung = {7, 7, 2};
  EXPECT_EQ(UnmapParsedSignal("PID0006", samsung), Parsed("Samsung32", 7, 2));
  const std::vector<std::uint32_t> nec4 = {4, 251, 8, 247};
  EXPECT_EQ(UnmapParsedSignal("PID0295", nec4), Parsed("NEC", 4, 8));
  // Values no row sends.
  const std::vector<std::uint32_t> samsungOdd = {7, 8, 2};
  EXPECT_FALSE(UnmapParsedSignal("PID0007", samsungOdd).has_value());
  const std::vector<std::uint32_t> rc6Mode6 = {1, 6, 1, 1};
  EXPECT_FALSE(UnmapParsedSignal("PID0176", rc6Mode6).has_value());
  const std::vector<std::uint32_t> tooMany = {1, 2, 3, 4, 5};
  EXPECT_FALSE(UnmapParsedSignal("PID0295", tooMany).has_value());
  EXPECT_FALSE(UnmapParsedSignal("PID9999", nec4).has_value());
}

TEST(IrSignalMappingTest, DeviceCodesNameTheirCodeList) {
  const auto nec = ParsedDeviceCode(Parsed("NECext", 0x0586, 0));
  ASSERT_TRUE(nec.has_value());
  EXPECT_EQ(nec->codeList, "NEC device");
  EXPECT_EQ(nec->code, 0x0586);
  const auto rc5 = ParsedDeviceCode(Parsed("RC5X", 20, 6));
  ASSERT_TRUE(rc5.has_value());
  EXPECT_EQ(rc5->codeList, "RC5 system");
  EXPECT_EQ(rc5->code, 20);
  const auto panasonic = ParsedDeviceCode(Parsed("Kaseikyo", 0x02200289, 0x370));
  ASSERT_TRUE(panasonic.has_value());
  EXPECT_EQ(panasonic->code, 128);
  EXPECT_EQ(panasonic->codeList, "Panasonic device");
  EXPECT_FALSE(ParsedDeviceCode(Parsed("NEC42ext", 1, 1)).has_value());
}

// A library of one protocol, NEC1 with parameters D, S, F, loaded as the
// program loads a library.
protocol::TMyClientGsList Nec1Library() {
  auto definition = protocol::ReadProtocolDefinition(std::filesystem::path(RCT_TEST_DATA_DIR) /
                                                     "protocols" / "nec1.json");
  EXPECT_TRUE(definition.ok());
  std::vector<protocol::TMyClientGs> entries;
  entries.push_back(std::move(definition.protocol));
  const auto payload = protocol::BuildProtocolLibrary(entries, "test");
  protocol::TMyClientGsList list;
  EXPECT_EQ(protocol::LoadProtocolLibraryPayload(payload.bytes, list), protocol::kLibraryLoaded);
  return list;
}

TEST(IrSignalRawTest, IdentifiedRawSignalsGiveTheirParameters) {
  protocol::TMyClientGsList library = Nec1Library();
  waveform::SignalIdentifier identifier(library);

  // NEC1 D=4 S=251 F=8 and one ditto, as another tool captured it (a
  // little off nominal).
  IrRawSignal raw;
  raw.frequencyHz = 38000;
  raw.durationsUs = {9010, 4490};
  for (const std::uint32_t byte : {4u, 251u, 8u, 247u}) {
    for (int bit = 0; bit < 8; ++bit) {
      raw.durationsUs.push_back(565);
      raw.durationsUs.push_back((byte >> bit) & 1 ? 1685 : 555);
    }
  }
  for (const std::uint32_t us : {560u, 40000u, 9000u, 2250u, 560u, 96190u})
    raw.durationsUs.push_back(us);
  const auto found = IdentifyRawSignal(identifier, raw);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->protocolIndex, 0);
  EXPECT_EQ(found->signal.protocolName, "PID0001");
  EXPECT_EQ(found->signal.params, (std::vector<std::uint32_t>{4, 251, 8}));

  // Something no protocol sends.
  IrRawSignal noise;
  noise.durationsUs = {300, 7000, 300, 7000, 300};
  EXPECT_FALSE(IdentifyRawSignal(identifier, noise).has_value());
}

}  // namespace
}  // namespace rct::userdata
