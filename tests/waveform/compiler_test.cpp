// The protocol compiler: programs byte for byte, the structure and coding
// codes of every test protocol, timing and carrier values, chunk and pair
// codes, which values travel with the keys, and the protocols it refuses.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "protocol/definition.h"
#include "waveform/ir_decoding.h"
#include "waveform/protocol_compiler.h"
#include "waveform_fixtures.h"

namespace rct::waveform::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Compiled {
  TAnlsysStru group;
  CompileResult result;
};

Compiled Compile(const protocol::TMyClientGsList& library, std::string_view name,
                 const std::vector<std::vector<std::int64_t>>& keys) {
  Compiled c;
  c.group = MakeGroup(library, name, keys);
  TIRDecoding synthesiser;
  c.result = CompileGroup(c.group, library, synthesiser);
  return c;
}

// The part codes of a program.
Bytes Codes(const Bytes& program) {
  if (program.size() <= kProgCodeCount) return {};
  const std::size_t n = program[kProgCodeCount];
  return Bytes(program.begin() + kProgCodes,
               program.begin() + static_cast<std::ptrdiff_t>(kProgCodes + n));
}

std::uint16_t Timing(const Bytes& program, std::size_t offset) {
  return static_cast<std::uint16_t>(program.at(offset) | (program.at(offset + 1) << 8));
}

// A one-frame protocol with the given symbols and parts (JSON texts).
std::string Protocol(std::string_view name, std::string_view symbols, std::string_view parts,
                     std::string_view extra = "", int carrier = 38000) {
  return std::string("{\"name\": \"") + std::string(name) +
         "\", \"carrier\": " + std::to_string(carrier) +
         ", \"timeUnit\": 500, \"digitOrder\": \"lsb-first\", \"symbols\": [" +
         std::string(symbols) + "]" + std::string(extra) +
         ", \"frames\": [{\"name\": \"F\", \"total\": 100000, \"repeated\": true, \"parts\": [" +
         std::string(parts) + "]}]}";
}

class CompilerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { library_ = new protocol::TMyClientGsList(LoadImageLibrary()); }
  static void TearDownTestSuite() {
    delete library_;
    library_ = nullptr;
  }
  static const protocol::TMyClientGsList& Library() { return *library_; }

 private:
  static protocol::TMyClientGsList* library_;
};
protocol::TMyClientGsList* CompilerTest::library_ = nullptr;

// NEC with two keys that differ in F only: D and S go to the constant area,
// F and its inverted copy F' to the key bytes.
TEST_F(CompilerTest, NecProgramByteForByte) {
  const Compiled c = Compile(Library(), "PID0001", {{0x04, 0xFB, 0x08}, {0x04, 0xFB, 0x09}});
  ASSERT_TRUE(c.result.ok()) << c.result.reason;
  const Bytes expected = {
      48,   0x20, 52,   7,    8,    6,  // length, structure, carrier, repeat, second frame
      0x5D, 0,    0x5D, 0,    0,    0,    0,    0,
      0x5D, 0,    0x18, 0x01, 0,    0,    0,    0,     // 560 -560 | 560 -1680
      8,                                               // part codes
      0x00, 0x97, 0x97, 0x87, 0x87, 0x41, 0x02, 0x41,  // Leader D S F F' Stop | Ditto: 2 pairs
      0xDC, 0x05, 0xEE, 0x02, 0x00,                    // 9000, -4500
      0x5D, 0x00, 0x50, 0x46, 0x00,                    // 560, -x (Total 108000)
      0xDC, 0x05, 0x77, 0x01, 0x00,                    // 9000, -2250
      0x04, 0xFB};                                     // D, S
  EXPECT_EQ(c.group.program, expected);
  ASSERT_EQ(c.group.keys.size(), 2u);
  EXPECT_EQ(c.group.keys[0].keyBytes, (Bytes{0x08, 0xF7}));
  EXPECT_EQ(c.group.keys[1].keyBytes, (Bytes{0x09, 0xF6}));
}

TEST_F(CompilerTest, StructureAndCarrierOfEveryTestProtocol) {
  struct Case {
    const char* name;
    std::uint8_t structure;
    std::uint8_t carrier;
  };
  const Case cases[] = {
      {"PID0001", 0x20, 52},  // intro + repeated ditto; pulse distance
      {"PID0043", 0x11, 55},  // all repeated; bi-phase, mark first
      {"PID0020", 0x10, 49},  // all repeated, 40 kHz
      {"PID0901", 0x11, 52},  // gap-first bi-phase (swapped)
      {"PID0902", 0x10, 30},  // no carrier: pulse form at 63 987 Hz
      {"PID0903", 0x10, 52}, {"PID0904", 0x11, 55},
      {"PID0905", 0x20, 52},  // A once, then B and C repeated
      {"PID0906", 0x90, 52},  // a frame sent once after the repeated one
      {"PID0907", 0x15, 55},  // four symbols
      {"PID0338", 0x19, 52},  // coding nibble by name
      {"PID0292", 0x0A, 52},  // coding nibble by name
      {"PID0911", 0x15, 52},  // alternating ones: four symbols
      {"PID0912", 0x12, 52},  // single-duration symbols
      {"PID0913", 0x13, 49},  // sixteen symbols
      {"PID0914", 0x18, 52},  // a four-duration symbol and a two-duration one
      {"PID0915", 0x00, 52},  // no repeated frame
  };
  for (const Case& k : cases) {
    const Compiled c = Compile(Library(), k.name, {{1, 2, 3}, {4, 5, 6}});
    ASSERT_TRUE(c.result.ok()) << k.name << ": " << c.result.reason;
    EXPECT_EQ(c.group.program.at(kProgStructure), k.structure) << k.name;
    EXPECT_EQ(c.group.program.at(kProgCarrier), k.carrier) << k.name;
    EXPECT_EQ(c.group.program.at(kProgLength), c.group.program.size()) << k.name;
  }
}

TEST(CompilerValues, CarrierAndChipValues) {
  EXPECT_EQ(CarrierValue(38000), 52);
  EXPECT_EQ(CarrierValue(kPulseCarrierHz), 30);
  EXPECT_EQ(CarrierValue(7843), 254);
  EXPECT_EQ(CarrierValue(7000), -1);  // beyond the carrier byte
  EXPECT_EQ(CarrierValue(0), -1);

  EXPECT_EQ(ChipValue16(560), 93);
  EXPECT_EQ(ChipValue16(-1680), 280);
  EXPECT_EQ(ChipValue16(1536), 0x101);  // 256: a zero low byte is stored as 1
  EXPECT_EQ(ChipValue16(0), 1);
  EXPECT_EQ(ChipValue16(9), 2);   // 1.5 rounds to the even 2
  EXPECT_EQ(ChipValue16(15), 2);  // 2.5 rounds to the even 2
  EXPECT_EQ(ChipValue16(6 * 65535.0), 0xFFFF);
  EXPECT_EQ(ChipValue16(6 * 65536.0), -1);
}

TEST_F(CompilerTest, TimingAreaKeepsTheLowByteRule) {
  // 256 chip steps = 1536 us: stored as the bytes 1, 1.
  const auto lib = LibraryFromJson({Protocol("PID0950", "\"1,-1\", \"1,-3\"",
                                             "{\"name\": \"L\", \"text\": \"1536,-600\"}, "
                                             "{\"name\": \"D\", \"digits\": 8, \"param\": true}")});
  const Compiled c = Compile(lib, "PID0950", {{1}, {2}});
  ASSERT_TRUE(c.result.ok()) << c.result.reason;
  const Bytes& p = c.group.program;
  const std::size_t pairs = kProgCodes + p[kProgCodeCount];
  EXPECT_EQ(p.at(pairs), 1);
  EXPECT_EQ(p.at(pairs + 1), 1);
  EXPECT_EQ(Timing(p, 6), 83);    // 500 us
  EXPECT_EQ(Timing(p, 16), 250);  // 1500 us
}

TEST_F(CompilerTest, ChunkCodesFollowDigitsAndBitsPerSymbol) {
  // 8 and 12 binary digits; 3 hexadecimal digits. Per key, then constant.
  const auto lib =
      LibraryFromJson({Protocol("PID0951", "\"1,-1\", \"1,-3\"",
                                "{\"name\": \"L\", \"text\": \"4000,-2000\"}, "
                                "{\"name\": \"A\", \"digits\": 8, \"param\": true}, "
                                "{\"name\": \"B\", \"digits\": 12, \"param\": true}")});
  Compiled perKey = Compile(lib, "PID0951", {{1, 1}, {2, 2}});
  ASSERT_TRUE(perKey.result.ok()) << perKey.result.reason;
  EXPECT_EQ(Codes(perKey.group.program), (Bytes{0x00, 0x87, 0x87, 0x83}));
  EXPECT_EQ(perKey.group.keys[1].keyBytes, (Bytes{0x02, 0x02, 0x00}));

  Compiled constant = Compile(lib, "PID0951", {{1, 0xABC}, {2, 0xABC}});
  ASSERT_TRUE(constant.result.ok());
  EXPECT_EQ(Codes(constant.group.program), (Bytes{0x00, 0x87, 0x97, 0x93}));
  const Bytes& p = constant.group.program;
  EXPECT_EQ(Bytes(p.end() - 2, p.end()), (Bytes{0xBC, 0x0A}));  // constant area, low digits first

  // Sixteen symbols, most significant digit first: D = 0x1A3 sends 1, A, 3.
  const Compiled hex = Compile(Library(), "PID0913", {{0x1A3, 0x42}, {0x1A4, 0x42}});
  ASSERT_TRUE(hex.result.ok()) << hex.result.reason;
  EXPECT_EQ(Codes(hex.group.program), (Bytes{0x00, 0x81, 0x80, 0x91, 0x41}));
  EXPECT_EQ(hex.group.keys[0].keyBytes, (Bytes{0xA1, 0x03}));
  EXPECT_EQ(hex.group.program.back(), 0x24);     // F = 0x42 sends 4, 2
  EXPECT_EQ(Timing(hex.group.program, 6), 17);   // symbol 0: 100 us
  EXPECT_EQ(Timing(hex.group.program, 10), 17);  // step between symbols 1 and 0: 100 us
}

TEST_F(CompilerTest, FillPairsAreSeparateEntriesPerTotal) {
  // Start and End (Total 20 ms) share their fill pair; Body (50 ms) has its own.
  const Compiled c = Compile(Library(), "PID0906", {{1, 2}, {3, 4}});
  ASSERT_TRUE(c.result.ok()) << c.result.reason;
  EXPECT_EQ(Codes(c.group.program), (Bytes{0x00, 0x41, 0x02, 0x87, 0x87, 0x43, 0x04, 0x41}));
  const Bytes& p = c.group.program;
  EXPECT_EQ(p[kProgRepeatStart], 3);
  EXPECT_EQ(p[kProgRepeatEnd], 6);
  EXPECT_EQ(p[kProgSecondFrame], 2);
  const std::size_t pairs = kProgCodes + 8;
  EXPECT_EQ(p.size(), pairs + 5 * 5);
  // Pair 1: 500 us and the fill gap of 20 000 us (3333 chip steps).
  EXPECT_EQ(Bytes(p.begin() + pairs + 5, p.begin() + pairs + 10),
            (Bytes{0x53, 0x00, 0x05, 0x0D, 0x00}));
}

TEST_F(CompilerTest, AloneGroupKeepsParameterZeroPerKey) {
  const Compiled c = Compile(Library(), "PID0001", {{0x04, 0xFB, 0x08}});
  ASSERT_TRUE(c.result.ok());
  EXPECT_EQ(c.group.paramConstant[0], 0);
  EXPECT_EQ(c.group.paramConstant[1], -1);
  EXPECT_EQ(Codes(c.group.program), (Bytes{0x00, 0x87, 0x97, 0x97, 0x97, 0x41, 0x02, 0x41}));
  EXPECT_EQ(c.group.keys[0].keyBytes, (Bytes{0x04}));
}

TEST_F(CompilerTest, ComputedPartTravelsWithTheKeysWhenItDiffers) {
  // Checksum C = (D + F) AND 255 is no parameter. Stored once when every key
  // gives the same value, else with each key.
  const Compiled same = Compile(Library(), "PID0903", {{1, 5}, {2, 4}});
  ASSERT_TRUE(same.result.ok());
  EXPECT_EQ(Codes(same.group.program), (Bytes{0x00, 0x87, 0x87, 0x97, 0x41}));
  EXPECT_EQ(same.group.program.back(), 6);
  EXPECT_EQ(same.group.keys[1].keyBytes, (Bytes{2, 4}));

  const Compiled differs = Compile(Library(), "PID0903", {{1, 5}, {1, 6}});
  ASSERT_TRUE(differs.result.ok());
  EXPECT_EQ(Codes(differs.group.program), (Bytes{0x00, 0x97, 0x87, 0x87, 0x41}));
  EXPECT_EQ(differs.group.keys[0].keyBytes, (Bytes{5, 6}));
  EXPECT_EQ(differs.group.keys[1].keyBytes, (Bytes{6, 7}));
}

TEST_F(CompilerTest, SwappedSymbolsComplementTheDigits) {
  // Gap-first bi-phase: the remote's first symbol is symbol 1, so digits are
  // complemented; most significant first, so A = 0x01 sends 0000 0001.
  const Compiled c = Compile(Library(), "PID0901", {{0x01, 0x3}, {0x02, 0x3}});
  ASSERT_TRUE(c.result.ok());
  const Bytes& p = c.group.program;
  EXPECT_EQ(Timing(p, 6), 83);   // symbol 1: mark 500
  EXPECT_EQ(Timing(p, 14), 83);  // symbol 0: gap 500
  EXPECT_EQ(c.group.keys[0].keyBytes, (Bytes{0x7F}));
  EXPECT_EQ(c.group.keys[1].keyBytes, (Bytes{0xBF}));
  EXPECT_EQ(p.back(), 0x03);  // B = 0011 sent as 1100, first digit in bit 0
}

TEST_F(CompilerTest, AlternatingOnesBecomeBase4Digits) {
  // A = 3: ones at positions 1 and 2 of the frame (odd: symbol 3, even: 1).
  // B = 1: its one is the frame's ninth digit, odd again: symbol 3.
  const Compiled c = Compile(Library(), "PID0911", {{3, 1}, {4, 2}});
  ASSERT_TRUE(c.result.ok()) << c.result.reason;
  EXPECT_EQ(Codes(c.group.program), (Bytes{0x00, 0x83, 0x83, 0x83, 0x83, 0x41}));
  EXPECT_EQ(c.group.keys[0].keyBytes, (Bytes{0x07, 0x00, 0x03, 0x00}));
  EXPECT_EQ(Timing(c.group.program, 14), Timing(c.group.program, 18));  // symbol 2 stands in for 3
}

TEST_F(CompilerTest, NamedProtocols) {
  // PID0338: the timing area holds two durations per symbol, symbol 3 cut.
  const Compiled short338 = Compile(Library(), "PID0338", {{0x1234}, {0x0042}});
  ASSERT_TRUE(short338.result.ok()) << short338.result.reason;
  EXPECT_EQ(Timing(short338.group.program, 18), 93);
  EXPECT_EQ(Timing(short338.group.program, 20), 373);
  EXPECT_EQ(short338.group.keys[0].keyBytes, (Bytes{0x34, 0x12}));

  const Compiled refused = Compile(Library(), "PID0119", {{1}});
  EXPECT_EQ(refused.result.error, CompileError::kRefusedProtocol);
  EXPECT_TRUE(refused.group.program.empty());
}

TEST_F(CompilerTest, LibraryTreeIsLeftAlone) {
  const protocol::TMyClientGsList before = LoadImageLibrary();
  Compile(Library(), "PID0903", {{0x11, 0x22}, {0x33, 0x44}});
  std::vector<std::uint8_t> a;
  std::vector<std::uint8_t> b;
  const int i = protocol::FindProtocol(Library(), "PID0903");
  ASSERT_TRUE(protocol::WriteTree(Library()[static_cast<std::size_t>(i)].tree, a));
  ASSERT_TRUE(protocol::WriteTree(before[static_cast<std::size_t>(i)].tree, b));
  EXPECT_EQ(a, b);
}

TEST(CompilerPulseForm, MarksBecomePulsesAndGapsTakeTheirTime) {
  auto lib = LibraryFromJson({Protocol("PID0952", "\"1,-2\", \"1,-4\"",
                                       "{\"name\": \"L\", \"text\": \"2000,-1000\"}, "
                                       "{\"name\": \"D\", \"digits\": 8, \"param\": true}, "
                                       "{\"name\": \"G\", \"text\": \"-3000,500\"}, "
                                       "{\"name\": \"S\", \"text\": \"250,-x\"}",
                                       "", 0)});
  protocol::TMyTeeView copy;
  ASSERT_TRUE(protocol::CopyTree(lib[0].tree, copy));
  // Time unit 500: symbol 0 is 500, -1000; adjust 22 - 500.
  ASSERT_TRUE(ConvertToPulseForm(copy));
  EXPECT_EQ(copy.Protocol().carrier, kPulseCarrierHz);
  EXPECT_EQ(copy.Protocol().timeUnit, 1);
  EXPECT_EQ(copy.Protocol().symbols[0].View(), "12,-1478");
  EXPECT_EQ(copy.Protocol().symbols[1].View(), "12,-2478");
  const auto& parts = copy.FrameNode(0);
  EXPECT_EQ(parts.Child(0).CodePart().text.View(), "12,-2978");  // its own mark's time
  EXPECT_EQ(parts.Child(2).CodePart().text.View(), "-3478,12");  // opens with a gap: after a symbol
  EXPECT_EQ(parts.Child(3).CodePart().text.View(), "12,-x");
}

struct Refusal {
  const char* what;
  std::string json;
  CompileError error;
};

std::string ManyParts(int count, const std::string& part) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    std::string p = part;
    const std::size_t at = p.find('#');
    if (at != std::string::npos) p.replace(at, 1, std::to_string(100 + i * 6));
    out += "{\"name\": \"P" + std::to_string(i) + "\", \"text\": \"" + p + "\"}";
  }
  return out;
}

TEST(CompilerRefusals, LayoutsAndLimitsTheFormatCannotHold) {
  const std::string nec = "\"1,-1\", \"1,-3\"";
  const std::string data = "{\"name\": \"D\", \"digits\": 8, \"param\": true}";
  const std::vector<Refusal> cases = {
      {"symbol 2 without symbol 3", Protocol("PID0960", "\"1,-1\", \"1,-3\", \"1,-5\"", data),
       CompileError::kUnsupported},
      {"one symbol", Protocol("PID0961", "\"1,-1\"", data), CompileError::kTooFewSymbols},
      {"four symbols, one of three durations",
       Protocol("PID0962", "\"1,-1\", \"1,-2\", \"1,-3\", \"1,-4,1\"", data),
       CompileError::kUnsupported},
      {"three alternatives",
       Protocol("PID0963", nec, data + ", {\"name\": \"T\", \"text\": \"1,-1|2,-2|3,-3\"}"),
       CompileError::kUnsupported},
      {"alternatives of three durations",
       Protocol("PID0964", nec, data + ", {\"name\": \"T\", \"text\": \"1,-1,5|2,-2\"}"),
       CompileError::kUnsupported},
      {"a mark that fills the frame",
       Protocol("PID0965", nec, data + ", {\"name\": \"T\", \"text\": \"-500,x\"}"),
       CompileError::kUnsupported},
      {"bi-phase without carrier", Protocol("PID0973", "\"1,-1\", \"-1,1\"", data, "", 0),
       CompileError::kUnsupported},
      {"four symbols, one opening with a gap",
       Protocol("PID0974", "\"1,-1\", \"-1,2\", \"1,-3\", \"1,-4\"", data),
       CompileError::kUnsupported},
      {"bi-phase of two gap-first symbols", Protocol("PID0975", "\"-1,1\", \"-2,1\"", data),
       CompileError::kUnsupported},
      {"single durations of two marks", Protocol("PID0976", "\"1\", \"2\"", data),
       CompileError::kUnsupported},
      {"sixteen symbols not in steps",
       Protocol(
           "PID0977",
           "\"1,-1\", \"1,-2\", \"1,-3\", \"1,-4\", \"1,-5\", \"1,-6\", \"1,-7\", \"1,-9\", "
           "\"1,-10\", \"1,-11\", \"1,-12\", \"1,-13\", \"1,-14\", \"1,-15\", \"1,-16\", \"1,-17\"",
           data),
       CompileError::kUnsupported},
      {"a 5 kHz carrier", Protocol("PID0966", nec, data, "", 5000), CompileError::kLimits},
      {"65 pairs", Protocol("PID0967", nec, data + ", " + ManyParts(65, "500,-#")),
       CompileError::kLimits},
      {"256 part codes", Protocol("PID0968", nec, data + ", " + ManyParts(255, "500,-500")),
       CompileError::kLimits},
      {"a program of 50 pairs", Protocol("PID0969", nec, data + ", " + ManyParts(50, "500,-#")),
       CompileError::kLimits},
      {"a gap beyond 20 bits",
       Protocol("PID0970", nec, data + ", {\"name\": \"T\", \"text\": \"500,-1048576\"}"),
       CompileError::kLimits},
      {"a last-digit replacement",
       "{\"name\": \"PID0971\", \"carrier\": 38000, \"timeUnit\": 500, \"symbols\": [" + nec +
           "], \"frames\": [{\"name\": \"F\", \"lastZero\": \"1,-5\", \"lastOne\": \"1,-7\", "
           "\"parts\": [" +
           data + "]}]}",
       CompileError::kUnsupported},
      {"repeated frames apart",
       "{\"name\": \"PID0972\", \"carrier\": 38000, \"timeUnit\": 500, \"symbols\": [" + nec +
           "], \"frames\": [{\"name\": \"A\", \"repeated\": true, \"parts\": [" + data +
           "]}, {\"name\": \"B\", \"parts\": [{\"name\": \"X\", \"text\": \"500,-500\"}]}, "
           "{\"name\": \"C\", \"repeated\": true, \"parts\": [{\"name\": \"Y\", \"text\": "
           "\"600,-600\"}]}]}",
       CompileError::kUnsupported},
  };
  for (const Refusal& r : cases) {
    auto lib = LibraryFromJson({r.json});
    ASSERT_EQ(lib.size(), 1u) << r.what;
    TAnlsysStru group;
    ASSERT_TRUE(InitGroup(group, lib, 0)) << r.what;
    group.keys.resize(2);
    group.keys[1].values[0] = 1;
    MarkConstantParameters(group);
    TIRDecoding synthesiser;
    const CompileResult result = CompileGroup(group, lib, synthesiser);
    EXPECT_EQ(result.error, r.error) << r.what << ": " << result.reason;
    EXPECT_FALSE(result.reason.empty()) << r.what;
    EXPECT_TRUE(group.program.empty()) << r.what;
  }
}

TEST(CompilerRefusals, CompileProgramAnswersMinusOneAndMinusTwo) {
  auto lib = LibraryFromJson(
      {Protocol("PID0961", "\"1,-1\"", "{\"name\": \"D\", \"digits\": 8, \"param\": true}"),
       Protocol("PID0960", "\"1,-1\", \"1,-3\", \"1,-5\"",
                "{\"name\": \"D\", \"digits\": 8, \"param\": true}")});
  TIRDecoding synthesiser;
  for (const auto& [index, expected] : {std::pair{0, -2}, std::pair{1, -1}}) {
    TAnlsysStru group;
    ASSERT_TRUE(InitGroup(group, lib, index));
    group.keys.resize(1);
    protocol::TMyTeeView copy;
    ASSERT_TRUE(protocol::CopyTree(lib[static_cast<std::size_t>(index)].tree, copy));
    ProgramShape shape;
    std::string reason;
    EXPECT_EQ(CompileProgram(copy, false, group, synthesiser, shape, &reason), expected);
    EXPECT_FALSE(reason.empty());
  }
}

}  // namespace
}  // namespace rct::waveform::test
