// The programming image and its reader: golden images of two fixed slot sets,
// the header and layout rules, the builder's refusals and messages, the
// rebuilding of keys from programs and key bytes, and the round trip image ->
// reader for every compilable protocol of the library.
//
// RCT_REBASELINE=1 rewrites the golden hex dumps instead of comparing them
// (review their diff like code). RCT_IMAGE_LIBRARY=<definition folder or
// library file> runs the round trip over another library.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "support/temp_dir.h"
#include "waveform/identification.h"
#include "waveform/image_builder.h"
#include "waveform/image_reader.h"
#include "waveform/ir_decoding.h"
#include "waveform/library_source.h"
#include "waveform_fixtures.h"

namespace rct::waveform::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using device::SlotOrigin;
using device::TCurrCodeInfo;

std::uint16_t Le16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

std::string HexDump(const Bytes& bytes) {
  std::ostringstream out;
  out << std::uppercase << std::hex << std::setfill('0');
  for (std::size_t i = 0; i < bytes.size(); i += 16) {
    out << std::setw(4) << i << ':';
    for (std::size_t j = i; j < bytes.size() && j < i + 16; ++j)
      out << ' ' << std::setw(2) << int(bytes[j]);
    out << '\n';
  }
  return out.str();
}

void SetSlot(TCurrCodeInfo& remote, int slot, SlotOrigin origin, std::string_view label,
             std::string_view brand, std::string_view model,
             std::uint16_t codeIndex = device::kNoCodeIndex) {
  device::TSlotInfo& s = remote.header.slots.at(static_cast<std::size_t>(slot));
  s.origin = origin;
  s.label = label;
  s.brand = brand;
  s.model = model;
  s.codeIndex = codeIndex;
}

class ImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { library_ = new protocol::TMyClientGsList(LoadImageLibrary()); }
  static void TearDownTestSuite() {
    delete library_;
    library_ = nullptr;
  }
  static protocol::TMyClientGsList& Library() { return *library_; }

  ImageBuildResult Build(TCurrCodeInfo& remote) {
    TIRDecoding synthesiser;
    return BuildProgrammingImage(remote, Library(), synthesiser);
  }

  // Two slots: a catalogue TV slot with NEC keys, one of them shifted, and an
  // own-database slot mixing RC5 and SIRC.
  TCurrCodeInfo SlotSetA() {
    TCurrCodeInfo remote = MakeRemote(2);
    SetSlot(remote, 0, SlotOrigin::kCatalogue, "1234", "Acme", "TV-1 ", 5);
    SetSlot(remote, 1, SlotOrigin::kMyDatabase, "17", " Other", "Box");
    CodeKey(remote, Library(), 0, 0, "PID0001", {0x04, 0xFB, 0x08});
    CodeKey(remote, Library(), 0, 2, "PID0001", {0x04, 0xFB, 0x12});
    CodeKey(remote, Library(), 0, 43 + 1, "PID0001", {0x04, 0xFB, 0x40});
    CodeKey(remote, Library(), 1, 0, "PID0043", {5, 12});
    CodeKey(remote, Library(), 1, 1, "PID0020", {21, 1});
    CodeKey(remote, Library(), 1, 5, "PID0043", {5, 13});
    return remote;
  }

  // Four catalogue slots: NEC, an empty slot, four symbols, the short code.
  TCurrCodeInfo SlotSetB() {
    TCurrCodeInfo remote = MakeRemote(4);
    SetSlot(remote, 0, SlotOrigin::kCatalogue, "11", "Brand A", "Model A", 0);
    SetSlot(remote, 1, SlotOrigin::kCatalogue, "", "", "");
    SetSlot(remote, 2, SlotOrigin::kCatalogue, "333", "Brand C", "Model C", 2);
    SetSlot(remote, 3, SlotOrigin::kCatalogue, "44", "Brand D", "Model D", 3);
    CodeKey(remote, Library(), 0, 4, "PID0001", {0x20, 0xDF, 0x10});
    CodeKey(remote, Library(), 0, 7, "PID0001", {0x20, 0xDF, 0x11});
    CodeKey(remote, Library(), 2, 10, "PID0907", {0x1B, 0xE4});
    CodeKey(remote, Library(), 2, 11, "PID0907", {0x1B, 0x27});
    CodeKey(remote, Library(), 3, 0, "PID0338", {0x2ABC});
    return remote;
  }

 private:
  static protocol::TMyClientGsList* library_;
};
protocol::TMyClientGsList* ImageTest::library_ = nullptr;

TEST_F(ImageTest, GoldenImages) {
  struct Golden {
    const char* file;
    TCurrCodeInfo remote;
  };
  Golden goldens[] = {{"image_a.hex", SlotSetA()}, {"image_b.hex", SlotSetB()}};
  const bool rebaseline =
      std::getenv("RCT_REBASELINE") != nullptr && std::string(std::getenv("RCT_REBASELINE")) == "1";
  for (Golden& g : goldens) {
    const ImageBuildResult result = Build(g.remote);
    ASSERT_TRUE(result.ok()) << g.file << ": " << result.message << " " << result.detail;
    const std::string dump = HexDump(g.remote.image);
    const auto path =
        std::filesystem::path(RCT_SOURCE_DIR) / "tests" / "waveform" / "golden" / g.file;
    if (rebaseline) {
      rct::test::WriteFile(path, dump);
      continue;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing; run with RCT_REBASELINE=1";
    EXPECT_EQ(dump, rct::test::ReadFile(path)) << g.file << " differs from the golden dump";
  }
}

TEST_F(ImageTest, HeaderAndTablesOfAnOwnDataRemote) {
  TCurrCodeInfo remote = SlotSetA();
  const ImageBuildResult result = Build(remote);
  ASSERT_TRUE(result.ok()) << result.message;
  const Bytes& image = remote.image;
  EXPECT_EQ(result.length, static_cast<std::int32_t>(image.size()));

  EXPECT_EQ(Le16(image, 0), 1234);    // catalogue slot with a code: its label
  EXPECT_EQ(Le16(image, 2), 0xFFFF);  // own-database slot
  EXPECT_EQ(Le16(image, 4), 0xFFFF);  // beyond the slots in use
  EXPECT_EQ(Bytes(image.begin() + 8, image.begin() + 12), (Bytes{0, 1, 0, 0}));
  EXPECT_EQ(Bytes(image.begin() + 15, image.begin() + 20), (Bytes{3, 3, 0, 0, 2}));
  EXPECT_EQ(Bytes(image.begin() + 20, image.begin() + 27), Bytes(7, 0xFF));
  EXPECT_EQ(image[29], 3);  // groups NEC, RC5, SIRC
  const std::uint16_t text = Le16(image, 12);
  EXPECT_EQ(Le16(image, 30), text);
  const std::string description(image.begin() + text, image.begin() + text + image[14]);
  EXPECT_EQ(description, "Acme\rTV-1\rOther\rBox\r");
  // Protocol numbers after the text, then the sum and its complement.
  EXPECT_EQ(Le16(image, text + image[14]), 1);
  EXPECT_EQ(Le16(image, text + image[14] + 2), 43);
  EXPECT_EQ(Le16(image, text + image[14] + 4), 20);
  EXPECT_EQ(image.size(), text + image[14] + 6 + 4u);
  EXPECT_TRUE(ImageSumHolds(image));
  EXPECT_TRUE(ImageHeaderCheckHolds(image, false));
  std::uint32_t sum = 0;
  for (std::size_t i = 32; i < text; ++i) sum += image[i];
  EXPECT_EQ(image[27], sum & 0xFF);

  // Slot table and group table.
  EXPECT_EQ(image[32], 2);
  const std::uint16_t group0 = Le16(image, 33 + 6);
  EXPECT_EQ(group0 - 16, 33 + 6 + 6);  // the first program follows the tables
  EXPECT_EQ(Le16(image, 33 + 8), group0 + image[group0 - 16]);  // programs back to back
  const std::uint16_t slot0 = Le16(image, 33);
  const std::size_t entry0 = image[35];
  EXPECT_EQ(entry0, 3u);  // group byte + F + F'
  // Bitmap of slot 0: key numbers 9, 11 and 10 + 56 = 66.
  const std::size_t bitmap = slot0 - 16 - kKeyBitmapBytes;
  EXPECT_EQ(image[bitmap], 0b101);
  EXPECT_EQ(image[bitmap + 57 / 8], 1 << (57 % 8));
  EXPECT_EQ(Bytes(image.begin() + slot0 - 16, image.begin() + slot0 - 16 + 9),
            (Bytes{0, 0x08, 0xF7, 0, 0x12, 0xED, 0, 0x40, 0xBF}));
  // Slot 1: RC5 keys (group 1) carry F, most significant digit first, so 13 =
  // 001101 is stored as 101100; the lone SIRC key (group 2) its F.
  const std::uint16_t slot1 = Le16(image, 36);
  EXPECT_EQ(image[38], 2);
  EXPECT_EQ(slot1, slot0 + 3 * entry0 + kKeyBitmapBytes);
  EXPECT_EQ(Bytes(image.begin() + slot1 - 16, image.begin() + slot1 - 16 + 6),
            (Bytes{1, 12, 2, 21, 1, 0x2C}));
}

TEST_F(ImageTest, AllCatalogueSlotsHaveNoGroupCountYetTheirTables) {
  TCurrCodeInfo remote = SlotSetB();
  ASSERT_TRUE(Build(remote).ok());
  const Bytes& image = remote.image;
  EXPECT_EQ(image[29], 0);
  EXPECT_EQ(image[27], 0);
  const std::uint16_t text = Le16(image, 12);
  EXPECT_EQ(image.size(), text + image[14] + 4u);  // no protocol numbers
  EXPECT_EQ(Le16(image, 0), 11);
  EXPECT_EQ(Le16(image, 2), 0xFFFF);  // no code index
  EXPECT_EQ(Le16(image, 4), 333);
  // Three groups, and the empty slot 1: entry size 0, pointer at offset + 30.
  EXPECT_EQ(Le16(image, 33 + 12), 33 + 12 + 6 + 16);
  EXPECT_EQ(image[33 + 5], 0);
  const std::uint16_t slot0 = Le16(image, 33);
  const std::size_t endOfSlot0 = slot0 - 16 + 2 * image[35];
  EXPECT_EQ(Le16(image, 36), endOfSlot0 + 30);
  EXPECT_EQ(Le16(image, 39), endOfSlot0 + 30);  // slot 2 starts where slot 1 would have
  EXPECT_TRUE(ImageSumHolds(image));
}

TEST_F(ImageTest, TestRemoteHasNoTextAndAHigherCheck) {
  TCurrCodeInfo remote = SlotSetA();
  remote.header.slots[0].label = "test";
  ASSERT_TRUE(Build(remote).ok());
  const Bytes& image = remote.image;
  EXPECT_EQ(image[14], 0);
  EXPECT_EQ(Le16(image, 0), 0xFFFF);
  EXPECT_TRUE(ImageHeaderCheckHolds(image, true));
  EXPECT_FALSE(ImageHeaderCheckHolds(image, false));
  std::uint32_t sum = 0xAB;
  for (std::size_t i = 0; i < 28; ++i) sum += image[i];
  EXPECT_EQ(image[28], (sum + 28) & 0xFF);
}

TEST_F(ImageTest, SameProtocolInTwoSlotsIsOneGroupSlotZeroFirst) {
  TCurrCodeInfo remote = MakeRemote(2);
  SetSlot(remote, 0, SlotOrigin::kLearned, "", "", "");
  SetSlot(remote, 1, SlotOrigin::kLearned, "", "", "");
  CodeKey(remote, Library(), 1, 0, "PID0001", {1, 2, 3});
  CodeKey(remote, Library(), 0, 5, "PID0001", {1, 2, 4});
  const TAnlsyDataLists groups = CollectGroups(remote, Library());
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].keys.size(), 2u);
  EXPECT_EQ(groups[0].keys[0].slot, 0);
  EXPECT_EQ(groups[0].keys[0].keyNumber, 14);
  EXPECT_EQ(groups[0].keys[1].slot, 1);
  EXPECT_EQ(groups[0].paramConstant[0], -1);
  EXPECT_EQ(groups[0].paramConstant[2], 0);
}

TEST_F(ImageTest, KeyNumberEightHasAnEntryButNoBit) {
  TCurrCodeInfo remote = MakeRemote(1);
  SetSlot(remote, 0, SlotOrigin::kLearned, "", "", "");
  remote.templateKeys[0].keyNumber = 8;
  remote.slotKeys[0][0].keyNumber = 8;
  CodeKey(remote, Library(), 0, 0, "PID0001", {1, 2, 3});
  CodeKey(remote, Library(), 0, 1, "PID0001", {1, 2, 4});
  ASSERT_TRUE(Build(remote).ok());
  const Bytes& image = remote.image;
  const std::uint16_t slot0 = Le16(image, 33);
  const std::size_t bitmap = slot0 - 16 - kKeyBitmapBytes;
  EXPECT_EQ(image[bitmap], 0b10);  // key 10 only
  EXPECT_EQ(image[35], 3);
  EXPECT_EQ(Bytes(image.begin() + slot0 - 16, image.begin() + slot0 - 16 + 6),
            (Bytes{0, 3, 0xFC, 0, 4, 0xFB}));
}

TEST_F(ImageTest, MessagesAndRefusals) {
  {
    TCurrCodeInfo remote = MakeRemote(4);
    remote.image = {1, 2, 3};
    const ImageBuildResult r = Build(remote);
    EXPECT_EQ(r.status, ImageBuildStatus::kNoData);
    EXPECT_EQ(r.message, "no Data!");
    EXPECT_EQ(remote.image, (Bytes{1, 2, 3}));
  }
  {
    TCurrCodeInfo remote = SlotSetA();
    remote.image = {1, 2, 3};
    CodeKey(remote, Library(), 1, 9, "PID0119", {1});
    const ImageBuildResult r = Build(remote);
    EXPECT_EQ(r.status, ImageBuildStatus::kCompileFailed);
    EXPECT_EQ(r.message, "PID0119 error!");
    EXPECT_EQ(remote.image, (Bytes{1, 2, 3}));
  }
  {
    TCurrCodeInfo remote = MakeRemote(5);
    CodeKey(remote, Library(), 0, 0, "PID0001", {1, 2, 3});
    EXPECT_EQ(Build(remote).status, ImageBuildStatus::kTooManySlots);
  }
  {
    // A shifted key numbered 65 + 56 = 121 has no bitmap bit.
    TCurrCodeInfo remote = MakeRemote(1);
    remote.templateKeys[42].keyNumber = 65;
    remote.slotKeys[0][85].keyNumber = 121;
    CodeKey(remote, Library(), 0, 85, "PID0001", {1, 2, 3});
    EXPECT_EQ(Build(remote).status, ImageBuildStatus::kKeyNumberTooHigh);
  }
}

// The builder reports the length; the caller sends 4097 bytes and refuses
// 4098. Keys of 13-byte entries bring the image near 4097 bytes, a slot's
// model text moves it a byte at a time.
TEST_F(ImageTest, ImageLengthIsReportedToTheByte) {
  const protocol::TMyClientGsList lib = LibraryFromJson(
      {"{\"name\": \"PID0953\", \"carrier\": 38000, \"timeUnit\": 500, \"symbols\": [\"1,-1\", "
       "\"1,-3\"], "
       "\"frames\": [{\"name\": \"F\", \"parts\": [{\"name\": \"L\", \"text\": \"4000,-2000\"}, "
       "{\"name\": \"A\", \"digits\": 64, \"param\": true}, {\"name\": \"B\", \"digits\": 32, "
       "\"param\": true}]}]}"});
  auto build = [&](int keys, std::size_t modelChars, TCurrCodeInfo& remote) {
    remote = MakeRemote(4);
    for (int s = 0; s < 4; ++s) {
      SetSlot(remote, s, SlotOrigin::kIrTextFile, "File", "Brand",
              std::string(s == 0 ? modelChars : 16, 'M'));
    }
    for (int i = 0; i < keys; ++i) CodeKey(remote, lib, i / 86, i % 86, "PID0953", {i, 1000 - i});
    TIRDecoding synthesiser;
    return BuildProgrammingImage(remote, lib, synthesiser);
  };
  int keys = 250;
  std::int32_t base = 0;
  TCurrCodeInfo remote;
  for (; keys <= 344; ++keys) {
    const ImageBuildResult r = build(keys, 0, remote);
    ASSERT_TRUE(r.ok()) << r.message << " " << r.detail;
    base = r.length;
    if (base + 16 >= 4098) break;
  }
  ASSERT_LT(base, 4097);
  ASSERT_GE(base + 16, 4098);
  for (const std::int32_t wanted : {4097, 4098}) {
    const ImageBuildResult r = build(keys, static_cast<std::size_t>(wanted - base), remote);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.length, wanted);
    EXPECT_EQ(remote.image.size(), static_cast<std::size_t>(wanted));
    EXPECT_EQ(remote.image.size() <= kMaxSendableImage, wanted == 4097);
  }
}

TEST_F(ImageTest, ImageBeyondTheAreaIsRefused) {
  // Five 64-digit parameters: 40 key bytes per key, 344 keys.
  TCurrCodeInfo remote = MakeRemote(4);
  for (int s = 0; s < 4; ++s) SetSlot(remote, s, SlotOrigin::kLearned, "", "", "");
  std::string parts;
  for (int i = 0; i < 5; ++i)
    parts += ", {\"name\": \"P" + std::to_string(i) + "\", \"digits\": 64, \"param\": true}";
  protocol::TMyClientGsList lib = LibraryFromJson({std::string(
      "{\"name\": \"PID0952\", \"carrier\": 38000, \"timeUnit\": 500, \"symbols\": [\"1,-1\", "
      "\"1,-3\"], "
      "\"frames\": [{\"name\": \"F\", \"parts\": [{\"name\": \"L\", \"text\": \"4000,-2000\"}" +
      parts + "]}]}")});
  for (int s = 0; s < 4; ++s) {
    for (auto& key : remote.slotKeys[static_cast<std::size_t>(s)]) {
      key.protocolIndex = 0;
      key.protocolName = "PID0952";
      key.params = {key.keyNumber, key.keyNumber + 1, key.keyNumber + 2, key.keyNumber + 3, s};
    }
  }
  TIRDecoding synthesiser;
  const ImageBuildResult r = BuildProgrammingImage(remote, lib, synthesiser);
  EXPECT_EQ(r.status, ImageBuildStatus::kImageTooLarge) << r.message;
  EXPECT_TRUE(remote.image.empty());
}

// ---------------------------------------------------------------------------
// The reader

// A program of the given coding nibble and timing values, part codes and
// pairs (mark chip value, 24-bit gap code).
Bytes Program(std::uint8_t structure, std::uint8_t carrier, std::vector<std::uint16_t> timing,
              Bytes codes, std::vector<std::pair<std::uint16_t, std::uint32_t>> pairs,
              Bytes constants = {}) {
  Bytes p(kProgCodes, 0);
  p[kProgStructure] = structure;
  p[kProgCarrier] = carrier;
  p[kProgRepeatEnd] = static_cast<std::uint8_t>(codes.size());
  p[kProgSecondFrame] = static_cast<std::uint8_t>(codes.size());
  for (std::size_t i = 0; i < timing.size() && i < 8; ++i) {
    p[kProgTiming + 2 * i] = static_cast<std::uint8_t>(timing[i] & 0xFF);
    p[kProgTiming + 2 * i + 1] = static_cast<std::uint8_t>(timing[i] >> 8);
  }
  p[kProgCodeCount] = static_cast<std::uint8_t>(codes.size());
  p.insert(p.end(), codes.begin(), codes.end());
  for (const auto& [mark, gap] : pairs) {
    p.push_back(static_cast<std::uint8_t>(mark & 0xFF));
    p.push_back(static_cast<std::uint8_t>(mark >> 8));
    p.push_back(static_cast<std::uint8_t>(gap & 0xFF));
    p.push_back(static_cast<std::uint8_t>((gap >> 8) & 0xFF));
    p.push_back(static_cast<std::uint8_t>(gap >> 16));
  }
  p.insert(p.end(), constants.begin(), constants.end());
  p[kProgLength] = static_cast<std::uint8_t>(p.size());
  return p;
}

TEST(KeyToDurations, FillPairsRunToTheFrameTotal) {
  // 9000 us of output, then a gap alone that fills to 108 000 us (g = 18 000).
  const Bytes program = Program(0x00, 52, {93, 93, 0, 0, 93, 280}, {0x00, 0x41},
                                {{1500, 1u << 20}, {1, (4u << 20) | 18000}});
  double tolerance = kReadTolerance;
  EXPECT_EQ(KeyToDurations(Bytes{0}, program, nullptr, tolerance),
            (protocol::UserStrArray{9000, -99000}));

  // Mark and fill gap in one pair: the frame still ends at its Total.
  const Bytes markFill =
      Program(0x00, 52, {93, 93, 0, 0, 93, 280}, {0x00, 0x41}, {{1500, 750}, {93, 18000}});
  EXPECT_EQ(KeyToDurations(Bytes{0}, markFill, nullptr, tolerance),
            (protocol::UserStrArray{9000, -4500, 558, -(108000 - 9000 - 4500 - 558)}));
}

TEST(KeyToDurations, DigitsLeastSignificantFirstFromKeyAndConstantBytes) {
  // c = 0: A = 558, -558; B = 558, -1680. A key chunk of 4 digits (0b0101),
  // then a constant chunk of 2 digits (0b10), then a toggle of 1 digit.
  const Bytes program = Program(0x00, 52, {93, 93, 0, 0, 93, 280}, {0x83, 0x91, 0xA0}, {}, {0b10});
  double tolerance = kReadTolerance;
  const protocol::UserStrArray a = {558, -558};
  const protocol::UserStrArray b = {558, -1680};
  protocol::UserStrArray expected;
  for (const auto* s : {&b, &a, &b, &a, &a, &b, &a})
    expected.insert(expected.end(), s->begin(), s->end());
  EXPECT_EQ(KeyToDurations(Bytes{0, 0b0101}, program, nullptr, tolerance), expected);

  // c = 1: symbol B starts with its gap.
  const Bytes biphase = Program(0x01, 55, {148, 148, 0, 0, 148, 148}, {0x81}, {});
  EXPECT_EQ(KeyToDurations(Bytes{0, 0b10}, biphase, nullptr, tolerance),
            (protocol::UserStrArray{888, -888, -888, 888}));
}

TEST(KeyToDurations, ToleranceFollowsTheSymbols) {
  struct Case {
    std::uint8_t structure;
    std::uint8_t carrier;
    std::uint16_t first;
    double tolerance;
  };
  const Case cases[] = {
      {0x00, 52, 3, 0.22},                       // 18 us pulses
      {0x01, 52, 7, 0.15},                       // 42 us
      {0x00, 52, 93, 0.1},                       // ordinary marks keep the reader's tolerance
      {0x02, 52, 100, 0.06},                     // a single gap symbol of 600 us
      {0x0A, 52, 100, 0.06},                     // the raw-bytes nibble reads as single durations
      {0x05, 52, 3, 0.22},   {0x05, 0, 3, 0.1},  // four symbols without carrier byte
      {0x08, 52, 3, 0.22},                       // long symbols read as c = 4
  };
  for (const Case& c : cases) {
    const Bytes program =
        Program(c.structure, c.carrier, {c.first, c.first, 0, 0, 93, 93}, {0x80}, {});
    double tolerance = kReadTolerance;
    const auto durations = KeyToDurations(Bytes{0, 0}, program, nullptr, tolerance);
    EXPECT_FALSE(durations.empty());
    EXPECT_DOUBLE_EQ(tolerance, c.tolerance) << int(c.structure) << " " << c.first;
  }
  // The short-code nibble and pulse-form nibbles rebuild nothing.
  for (const std::uint8_t structure : {0x09, 0x06, 0x07}) {
    double tolerance = kReadTolerance;
    EXPECT_TRUE(KeyToDurations(Bytes{0, 0}, Program(structure, 52, {93, 93}, {0x80}, {}), nullptr,
                               tolerance)
                    .empty());
  }
}

TEST(KeyToDurations, PairsAndBytesOutsideTheProgramAreLeftOut) {
  Bytes program = Program(0x00, 52, {93, 93, 0, 0, 93, 280}, {0x00, 0x05, 0x97}, {{1500, 750}});
  double tolerance = kReadTolerance;
  // Pair 5 is beyond the program; the constant byte is missing (0).
  const auto durations = KeyToDurations(Bytes{0}, program, nullptr, tolerance);
  EXPECT_EQ(durations.size(), 2u + 8 * 2);
  program[kProgCodeCount] = 200;  // more codes than the program holds
  EXPECT_NO_FATAL_FAILURE(KeyToDurations(Bytes{0}, program, nullptr, tolerance));
}

// A key-data area with one slot of three-byte records and one program.
struct Area {
  Bytes keyData;
  Bytes header = Bytes(kImageHeaderSize, 0);
  std::vector<std::uint16_t> numbers;
};

Area ShortCodeArea(std::uint8_t map0, std::vector<Bytes> records) {
  Area a;
  a.numbers = {338};
  a.header[kHdrSlotCount] = 1;
  a.header[kHdrCodedKeys] = static_cast<std::uint8_t>(records.size());
  Bytes& k = a.keyData;
  k = {1, 0, 0, 3, 0, 0};  // n, slot directory (filled below), protocol directory
  const Bytes program = Program(0x19, 52, {93, 93}, {0x80, 0x80}, {});
  const std::size_t programAt = k.size();
  k.insert(k.end(), program.begin(), program.end());
  k.insert(k.end(), kKeyBitmapBytes, 0);
  k[k.size() - kKeyBitmapBytes] = map0;
  const std::size_t recordsAt = k.size();
  for (const Bytes& r : records) k.insert(k.end(), r.begin(), r.end());
  const auto address = [](std::size_t offset) { return static_cast<std::uint16_t>(offset + 48); };
  k[1] = static_cast<std::uint8_t>(address(recordsAt) & 0xFF);
  k[2] = static_cast<std::uint8_t>(address(recordsAt) >> 8);
  k[4] = static_cast<std::uint8_t>(address(programAt) & 0xFF);
  k[5] = static_cast<std::uint8_t>(address(programAt) >> 8);
  return a;
}

TEST_F(ImageTest, ReaderFollowsTheKeyMapAndTheShortCode) {
  // Bits 0 and 3: key numbers 9 and 12 hold records 0 and 1.
  const Area a = ShortCodeArea(0b1001, {{0, 0x34, 0xC2}, {0, 0x01, 0x00}});
  TCurrCodeInfo remote = MakeRemote(1);
  remote.slotKeys[0].clear();
  SignalIdentifier identifier(Library());
  EXPECT_TRUE(ReadDeviceImage(a.numbers, a.keyData, a.header, remote, identifier));
  ASSERT_EQ(remote.slotKeys[0].size(), 86u);
  const auto& keys = remote.slotKeys[0];
  EXPECT_EQ(keys[0].protocolName, "PID0338");
  EXPECT_EQ(keys[0].protocolIndex, protocol::FindProtocol(Library(), "PID0338"));
  EXPECT_EQ(keys[0].displayName, "Short code");
  EXPECT_EQ(keys[0].paramCount, 1);
  EXPECT_EQ(keys[0].params[0], 0x234);
  EXPECT_EQ(keys[3].params[0], 1);
  EXPECT_EQ(keys[3].keyNumber, 12);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i != 0 && i != 3) {
      EXPECT_EQ(keys[i].protocolIndex, -1) << i;
    }
  }

  // A record cut off by the end of the area is skipped; the one before is read.
  Area cut = ShortCodeArea(0b1001, {{0, 0x34, 0xC2}, {0, 0x01, 0x00}});
  cut.keyData.pop_back();
  TCurrCodeInfo remote2 = MakeRemote(1);
  EXPECT_TRUE(ReadDeviceImage(cut.numbers, cut.keyData, cut.header, remote2, identifier));
  EXPECT_EQ(remote2.slotKeys[0][0].params[0], 0x234);
  EXPECT_EQ(remote2.slotKeys[0][3].protocolIndex, -1);
}

TEST_F(ImageTest, ReaderLeavesCatalogueAndFlaglessSlotsAlone) {
  Area a = ShortCodeArea(0b1, {{0, 0x34, 0xC2}});
  TCurrCodeInfo remote = MakeRemote(1);
  SignalIdentifier identifier(Library());
  remote.slotKeys[0][0].protocolIndex = 5;

  remote.header.slots[0].codeIndex = 7;  // filled from the catalogue by the caller
  EXPECT_TRUE(ReadDeviceImage(a.numbers, a.keyData, a.header, remote, identifier));
  EXPECT_EQ(remote.slotKeys[0][0].protocolIndex, 5);

  remote.header.slots[0].codeIndex = device::kNoCodeIndex;
  a.header[kHdrCodedKeys] = 0;  // no own data
  EXPECT_TRUE(ReadDeviceImage(a.numbers, a.keyData, a.header, remote, identifier));
  EXPECT_EQ(remote.slotKeys[0][0].protocolIndex, 5);

  a.header[kHdrCodedKeys] = 1;
  a.numbers = {9999};  // not in the library: the key is skipped
  EXPECT_TRUE(ReadDeviceImage(a.numbers, a.keyData, a.header, remote, identifier));
  EXPECT_EQ(remote.slotKeys[0][0].protocolIndex, -1);
}

// ---------------------------------------------------------------------------
// Round trip: image -> reader, one protocol per remote, over the library.

// The library of the round trip: RCT_IMAGE_LIBRARY (a definition folder or
// a library file), else the test and image test protocols.
std::string LoadRoundTripLibrary(protocol::TMyClientGsList& list) {
  namespace fs = std::filesystem;
  if (const char* path = std::getenv("RCT_IMAGE_LIBRARY")) {
    return fs::is_directory(path) ? LoadLibraryFromDefinitionFolder(path, list).message
                                  : LoadLibraryFile(path, list).message;
  }
  std::vector<fs::path> files;
  for (const char* folder : {"protocols", "image_protocols"}) {
    std::vector<fs::path> here;
    for (const auto& entry : fs::directory_iterator(fs::path(RCT_TEST_DATA_DIR) / folder)) {
      if (entry.path().extension() == ".json") here.push_back(entry.path());
    }
    std::sort(here.begin(), here.end());
    files.insert(files.end(), here.begin(), here.end());
  }
  return LoadLibraryFromDefinitions(files, list).message;
}

protocol::TMyClientGsList RoundTripLibrary() {
  protocol::TMyClientGsList list;
  EXPECT_EQ(LoadRoundTripLibrary(list), "");
  return list;
}

// Read while the tests are registered, so no test assertions here.
std::vector<std::string> RoundTripNames() {
  protocol::TMyClientGsList list;
  std::vector<std::string> names;
  if (!LoadRoundTripLibrary(list).empty()) return {"LibraryDoesNotLoad"};
  for (const auto& entry : list) names.emplace_back(entry.tree.Protocol().name.View());
  return names;
}

// Parameter values that fit each parameter's digits, the second parameter
// the same for every key so that constants are exercised too.
std::vector<std::int64_t> RandomValues(const protocol::TMyTeeView& tree, std::mt19937_64& rng,
                                       bool sameSecond) {
  const auto params = protocol::GetTrueParams(tree, false);
  std::vector<std::int64_t> values;
  if (!params) return values;
  const auto& rec = tree.Protocol();
  std::int64_t radix = 2;
  if (!protocol::IsBlank(rec.symbols[4].View())) {
    radix = static_cast<std::int64_t>(protocol::SymbolsInUse(rec));
  } else if (!rec.symbols[2].View().empty()) {
    radix = 4;
  }
  for (std::size_t i = 0; i < params->size() && i < 8; ++i) {
    std::int64_t max = 1;
    for (int d = 0; d < (*params)[i].digits && max < (std::int64_t{1} << 40); ++d) max *= radix;
    values.push_back(i == 1 && sameSecond
                         ? max / 3
                         : static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(max)));
  }
  return values;
}

class ImageRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(ImageRoundTrip, KeysComeBackWithTheirProtocolAndValues) {
  protocol::TMyClientGsList library = RoundTripLibrary();
  const int index = protocol::FindProtocol(library, GetParam());
  ASSERT_GE(index, 0);
  TCurrCodeInfo remote = MakeRemote(1);
  SetSlot(remote, 0, SlotOrigin::kIrTextFile, "File", "Brand", "Model");
  std::mt19937_64 rng(20240611U + static_cast<unsigned>(index));
  for (int k = 0; k < 6; ++k) {
    const auto values = RandomValues(library[static_cast<std::size_t>(index)].tree, rng, true);
    CodeKey(remote, library, 0, k * 7 % 86, GetParam(), values);
  }
  TIRDecoding synthesiser;
  const ImageBuildResult built = BuildProgrammingImage(remote, library, synthesiser);
  if (built.status == ImageBuildStatus::kCompileFailed) {
    GTEST_SKIP() << GetParam() << " cannot be compiled: " << built.detail;
  }
  ASSERT_TRUE(built.ok()) << built.message;
  // The image can only give back what the decoder finds in the protocol's
  // own signal.
  if (const std::string why = DecoderMisses(library, index, remote.slotKeys[0]); !why.empty()) {
    GTEST_SKIP() << GetParam() << ": " << why;
  }

  const auto parts = SplitImage(remote.image);
  ASSERT_TRUE(parts.has_value());
  EXPECT_TRUE(parts->keyDataCheckHolds);
  TCurrCodeInfo back = MakeRemote(1);
  SignalIdentifier identifier(library);
  EXPECT_TRUE(
      ReadDeviceImage(parts->protocolNumbers, parts->keyData, parts->header, back, identifier));
  for (std::size_t i = 0; i < remote.slotKeys[0].size(); ++i) {
    const auto& sent = remote.slotKeys[0][i];
    const auto& got = back.slotKeys[0][i];
    ASSERT_EQ(got.protocolIndex, sent.protocolIndex) << GetParam() << " key " << i;
    if (!sent.IsCoded()) continue;
    for (std::size_t p = 0; p < sent.paramCount; ++p) {
      EXPECT_EQ(got.params[p], sent.params[p]) << GetParam() << " key " << i << " parameter " << p;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Library, ImageRoundTrip, ::testing::ValuesIn(RoundTripNames()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace rct::waveform::test
