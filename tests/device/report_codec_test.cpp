/*
 * Checks the 8-byte packets and the learned-signal frames exchanged with the remote. RawFrame
 * writes frames by hand, so the decoder is tested without relying on the encoder. A frame has an
 * 8-byte header, a table of mark and space pairs, and symbols that index that table.
 * LearnedFrameAssembler collects such a frame from report payloads and decodes it once its length
 * is complete. The last tests run encoder and decoder against each other with random signals and
 * check the encoder's limits.
 */
#include "device/report_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace rct::device {
namespace {

// Durations in thirds of a microsecond. The frame stores the mark in 16 bits and the space in 24,
// so higher bits of space are dropped.
struct RawPair {
  std::uint16_t mark;
  std::uint32_t space;
};

// A frame built byte by byte, independent of EncodeLearnedFrame.
std::vector<std::uint8_t> RawFrame(const std::vector<RawPair>& pairs,
                                   const std::vector<std::uint8_t>& symbols, std::uint16_t cycles,
                                   std::uint16_t trailing, std::uint8_t start = 0xAA) {
  const auto t = static_cast<std::uint8_t>(pairs.size());
  const auto s = static_cast<std::uint8_t>(symbols.size());
  // Zero-filled, because the symbols are ORed in below and unused nibbles must be 0.
  std::vector<std::uint8_t> frame(LearnedFrameLength(t, s), 0);
  frame[0] = start;
  frame[1] = 0x5C;  // not interpreted
  frame[2] = t;
  frame[3] = s;
  frame[4] = cycles & 0xFF;
  frame[5] = cycles >> 8;
  frame[6] = trailing & 0xFF;
  frame[7] = trailing >> 8;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // The header takes the first 8 bytes, so pair i starts at 8 * (i + 1).
    const std::size_t at = 8 * (i + 1);
    frame[at] = pairs[i].mark & 0xFF;
    frame[at + 1] = pairs[i].mark >> 8;
    frame[at + 2] = pairs[i].space & 0xFF;
    frame[at + 3] = (pairs[i].space >> 8) & 0xFF;
    frame[at + 4] = (pairs[i].space >> 16) & 0xFF;
    frame[at + 5] = 0xEE;  // not interpreted
  }
  const std::size_t symbolsAt = 8 * (pairs.size() + 1);
  for (std::size_t k = 0; k < symbols.size(); ++k) {
    // Two symbols share a byte, the even one in the low nibble: symbols 0, 1 become 0x10.
    frame[symbolsAt + k / 2] |=
        (k % 2 == 0) ? symbols[k] : static_cast<std::uint8_t>(symbols[k] << 4);
  }
  return frame;
}

TEST(ReportCodec, PacketsCarryTheirChecksums) {
  const std::array<std::uint8_t, 4> data{0x10, 0x20, 0x30, 0xF0};
  EXPECT_EQ(ImageHeaderPacket(3, 1), (Packet{0xAA, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0xAE}));
  // The last byte is the sum of the seven before it, modulo 256: the sum here is 0x1FD, which
  // leaves 0xFD. The address 0x0102 goes out low byte first.
  EXPECT_EQ(ImageBlockPacket(0x0102, data),
            (Packet{0xAA, 0x02, 0x01, 0x10, 0x20, 0x30, 0xF0, 0xFD}));
  EXPECT_EQ(ReadRequestPacket(0xEEFF), (Packet{0xBB, 0xFF, 0xEE, 0xAA, 0xAA, 0xAA, 0xAA, 0x50}));
  EXPECT_EQ(EndOfReadPacket(), (Packet{0xBE, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA, 0x64}));
  // A report is the packet behind a leading 0x00, 9 bytes in all. The learn-arm packet ends in 0
  // and not in a sum.
  EXPECT_EQ(MakeReport(LearnArmPacket()), (Report{0x00, 0xAA, 0xF0, 0xFF, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(HasValidChecksum(ReadReplyPacket(8, data)));
  Packet bad = ReadReplyPacket(8, data);
  bad[4] ^= 1;
  EXPECT_FALSE(HasValidChecksum(bad));
  // Seven bytes are too few for a packet, whatever they add up to.
  EXPECT_FALSE(HasValidChecksum(std::span<const std::uint8_t>(bad.data(), 7)));
}

// The length is 8 * (1 + T + S / 16 rounded up). For T = 1, 16 symbols fit one block and give 24
// bytes; the 17th opens another and gives 32.
TEST(ReportCodec, FrameLengthCountsWholeSymbolBlocks) {
  struct Case {
    std::uint8_t t, s;
    std::size_t bytes;
  } cases[] = {{2, 5, 32},
               {0, 0, 8},
               {1, 16, 24},
               {1, 17, 32},
               {16, 255, 8 * (17 + 16)},
               {255, 255, 8 * (256 + 16)}};
  for (const Case& c : cases)
    EXPECT_EQ(LearnedFrameLength(c.t, c.s), c.bytes) << int(c.t) << "/" << int(c.s);
}

TEST(ReportCodec, DecodesRawThirdsToTenthsOfMicroseconds) {
  // Raw 100 = 33.3 us -> 33 -> 330; raw 200 = 66.7 us -> 67 -> -670.
  const auto frame =
      RawFrame({{100, 200}, {300, 900}}, {0, 1, 0, 1, 1}, /*cycles=*/1, /*trailing=*/1500);
  ASSERT_EQ(frame.size(), 32u);
  const auto signal = DecodeLearnedFrame(frame);
  ASSERT_TRUE(signal);
  // Five symbols give ten durations, and the trailing 1500 raw = 500 us gives the eleventh, 5000.
  const std::vector<std::int32_t> expected = {330,  -670,  1000, -3000, 330, -670,
                                              1000, -3000, 1000, -3000, 5000};
  EXPECT_EQ(signal->durationsTenthsUs, expected);
  EXPECT_EQ(signal->carrierHz, 30303);  // one cycle in 33 us
}

// The carrier is the cycle count divided by the first mark in whole microseconds: 38 cycles in
// 1000 us give 38000 Hz. From 1000 Hz up the trailing element comes from the frame; below that the
// last pair's mark takes its place.
TEST(ReportCodec, CarrierRulesAndTheTrailingElement) {
  struct Case {
    const char* name;
    std::uint16_t firstMarkRaw;
    std::uint16_t cycles;
    std::int32_t carrier;
    std::int32_t lastTenthsUs;  // the trailing element as delivered
  } cases[] = {
      {"no cycles counted", 3000, 0, 0, 10000},              // last mark (1000 us), not G
      {"half rounds to even (62.5)", 48000, 1, 62, 160000},  // below 1000 Hz: last mark
      {"half rounds to even (187.5)", 48000, 3, 188, 160000},
      {"38 kHz", 3000, 38, 38000, 5000},          // G = 1500 raw = 500 us
      {"first mark rounds to 0 us", 1, 5, 0, 0},  // no period to divide by
  };
  for (const Case& c : cases) {
    const auto frame = RawFrame({{c.firstMarkRaw, 600}}, {0, 0, 0}, c.cycles, 1500);
    const auto signal = DecodeLearnedFrame(frame);
    ASSERT_TRUE(signal) << c.name;
    EXPECT_EQ(signal->carrierHz, c.carrier) << c.name;
    EXPECT_EQ(signal->durationsTenthsUs.back(), c.lastTenthsUs) << c.name;
    // Three symbols give six durations plus the trailing one, also when no carrier was found.
    EXPECT_EQ(signal->durationsTenthsUs.size(), 7u) << c.name;
  }
}

TEST(ReportCodec, RejectsFramesThatAreNoSignal) {
  // A symbol outside the pair table.
  EXPECT_FALSE(DecodeLearnedFrame(RawFrame({{100, 200}, {300, 400}}, {0, 1, 2}, 1, 10)));
  // Two symbols give only four durations.
  EXPECT_FALSE(DecodeLearnedFrame(RawFrame({{100, 200}}, {0, 0}, 1, 10)));
  // Shorter than its own header says.
  auto frame = RawFrame({{100, 200}}, {0, 0, 0}, 1, 10);
  // The header asks for 24 bytes and 23 are left, so the last symbol block is incomplete.
  frame.pop_back();
  EXPECT_FALSE(DecodeLearnedFrame(frame));
  EXPECT_FALSE(DecodeLearnedFrame(std::vector<std::uint8_t>(7, 0xAA)));
}

// Ties go to the even neighbour, and values outside the 32-bit range saturate, since converting
// them directly would be undefined.
TEST(ReportCodec, RoundHalfEven) {
  struct Case {
    double value;
    std::int32_t rounded;
  } cases[] = {{0.5, 0},    {1.5, 2},    {2.5, 2},          {-0.5, 0},         {-1.5, -2},
               {2.4999, 2}, {2.5001, 3}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
}

// Each test gets a fresh assembler, so bytes left over from one test can't reach the next.
class AssemblerTest : public ::testing::Test {
 protected:
  // Pushes `bytes` as 8-byte report payloads; returns the result of each push.
  std::vector<LearnedFrameAssembler::Result> PushAll(const std::vector<std::uint8_t>& bytes) {
    std::vector<LearnedFrameAssembler::Result> results;
    for (std::size_t at = 0; at < bytes.size(); at += 8) {
      // The last chunk may be shorter than 8 bytes; reading a full 8 there would run past the
      // vector.
      const std::size_t n = std::min<std::size_t>(8, bytes.size() - at);
      results.push_back(assembler.Push(std::span<const std::uint8_t>(bytes.data() + at, n)));
    }
    return results;
  }
  LearnedFrameAssembler assembler;
};

TEST_F(AssemblerTest, ThirtyOneBytesDecodeNothingTheThirtySecondCompletes) {
  const auto frame = RawFrame({{100, 200}, {300, 900}}, {0, 1, 0, 1, 1}, 1, 1500);
  ASSERT_EQ(frame.size(), 32u);
  // One byte per push shows that completion depends on the collected length and not on report
  // boundaries.
  for (std::size_t i = 0; i < 31; ++i) {
    EXPECT_EQ(assembler.Push(std::span<const std::uint8_t>(&frame[i], 1)),
              LearnedFrameAssembler::Result::kNeedMore);
  }
  EXPECT_EQ(assembler.AssembledLength(), 31u);
  EXPECT_EQ(assembler.Push(std::span<const std::uint8_t>(&frame[31], 1)),
            LearnedFrameAssembler::Result::kFrame);
  // The signal stays readable although the frame buffer is already empty again.
  EXPECT_EQ(assembler.Signal().durationsTenthsUs.front(), 330);
  EXPECT_FALSE(assembler.InFrame());
  EXPECT_EQ(assembler.AssembledLength(), 0u);
}

TEST_F(AssemblerTest, SkipsNoiseBeforeTheStartByteAndKeepsStartBytesInside) {
  // The pair table holds 0xAA and 0x66 bytes: inside a frame they are data.
  auto frame = RawFrame({{0x66AA, 0xAA66AA}}, {0, 0, 0}, 0, 0x66AA, 0x66);
  std::vector<std::uint8_t> stream = {0x01, 0x02, 0x03, 0x04,
                                      0x05, 0x06, 0x07, 0x08};  // noise: dropped
  stream.insert(stream.end(), frame.begin(), frame.end());
  const auto results = PushAll(stream);
  // Were a 0xAA or 0x66 in the table taken as a new start, the frame would not be complete at this
  // push.
  EXPECT_EQ(results.back(), LearnedFrameAssembler::Result::kFrame);
  EXPECT_EQ(assembler.Signal().durationsTenthsUs.front(), 10 * RoundHalfEven(0x66AA / 3.0));
  EXPECT_EQ(assembler.Signal().durationsTenthsUs[1], -10 * RoundHalfEven(0xAA66AA / 3.0));
}

TEST_F(AssemblerTest, BytesAfterTheFrameInTheSameReportAreDropped) {
  // T = 1, S = 3: 24 bytes. Deliver it with a 4-byte head start of noise so
  // that the frame ends mid-report and a second frame starts in that report.
  const auto frame = RawFrame({{300, 600}}, {0, 0, 0}, 0, 300);
  std::vector<std::uint8_t> stream = {0x00, 0x00, 0x00, 0x00};
  stream.insert(stream.end(), frame.begin(), frame.end());
  stream.insert(stream.end(), frame.begin(), frame.end());  // its first 4 bytes share the report
  const auto results = PushAll(stream);
  // 4 + 24 + 24 = 52 bytes make seven reports. The first frame ends at byte 27, inside report 3,
  // which runs to byte 31.
  ASSERT_EQ(results.size(), 7u);
  EXPECT_EQ(results[3], LearnedFrameAssembler::Result::kFrame);
  // The second frame lost its start byte with the first one's report, so its
  // remaining bytes never form a frame.
  for (std::size_t i = 4; i < results.size(); ++i)
    EXPECT_NE(results[i], LearnedFrameAssembler::Result::kFrame);
}

TEST_F(AssemblerTest, InvalidFrameEmptiesTheBuffer) {
  // Symbol 5 points past the only pair. The frame is complete in length and fails only in
  // decoding.
  const auto bad = RawFrame({{300, 600}}, {0, 5, 0}, 0, 300);
  const auto good = RawFrame({{300, 600}}, {0, 0, 0}, 0, 300);
  EXPECT_EQ(PushAll(bad).back(), LearnedFrameAssembler::Result::kInvalid);
  // Bytes kept from the bad frame would shift this one and spoil it.
  EXPECT_EQ(PushAll(good).back(), LearnedFrameAssembler::Result::kFrame);
}

TEST(ReportCodec, EncodedSignalsDecodeToTheirDurations) {
  // The fixed seed makes every run use the same signals, so a failing round can be repeated.
  std::mt19937 random(42);
  for (int round = 0; round < 200; ++round) {
    const int pairs = 3 + static_cast<int>(random() % 60);
    // At most 16 pairs, since a symbol has 4 bits.
    const int distinct = 1 + static_cast<int>(random() % 16);
    std::vector<std::pair<std::int32_t, std::int32_t>> table;
    for (int i = 0; i < distinct; ++i) {
      // The ranges stay within the raw fields: 200009 tenths of a microsecond are about 60003 raw,
      // below 65535, and 50000009 are about 15000003 raw, below 2^24.
      table.push_back({static_cast<std::int32_t>(10 + random() % 200000),
                       static_cast<std::int32_t>(10 + random() % 50000000)});
    }
    std::vector<std::int32_t> durations;
    for (int i = 0; i < pairs; ++i) {
      const auto& pair = table[random() % table.size()];
      durations.push_back(pair.first);
      durations.push_back(-pair.second);
    }
    // The closing mark makes the count odd, which the encoder requires.
    durations.push_back(static_cast<std::int32_t>(10 + random() % 200000));
    const std::int32_t carrier =
        (round % 4 == 0) ? 0 : static_cast<std::int32_t>(20000 + random() % 40000);

    // Alternates between the two start bytes.
    const auto frame = EncodeLearnedFrame(durations, carrier, round % 2 ? 0xAA : 0x66);
    ASSERT_TRUE(frame);
    const auto signal = DecodeLearnedFrame(*frame);
    ASSERT_TRUE(signal);
    ASSERT_EQ(signal->durationsTenthsUs.size(), durations.size());
    // Below 1000 Hz the last pair's mark stands in for the trailing mark.
    const bool trailingKept = signal->carrierHz >= 1000;
    for (std::size_t i = 0; i < durations.size(); ++i) {
      // Judged by the decoded carrier, because a very short first mark can hold no whole cycle:
      // 38000 Hz over 10 us is 0.38 cycles, which leaves no carrier even though one was given.
      const std::int32_t given =
          (i + 1 == durations.size() && !trailingKept) ? durations[i - 2] : durations[i];
      // The remote's 1/3 us step plus whole microseconds on delivery.
      EXPECT_LE(std::abs(signal->durationsTenthsUs[i] - given), 7)
          << "round " << round << " element " << i;
    }
    if (carrier >= 1000) {
      // Whole cycles over the first mark: half a cycle of error at most.
      const double firstMarkUs = signal->durationsTenthsUs[0] / 10.0;
      // Half a cycle over the first mark in Hz, plus 1 for rounding. A 500 us mark allows 1001 Hz.
      // The divisor can't be 0, as marks start at 1 us.
      EXPECT_NEAR(signal->carrierHz, carrier, 0.5e6 / firstMarkUs + 1) << "round " << round;
    }
  }
}

TEST(ReportCodec, EncoderRefusesWhatAFrameCannotHold) {
  // Six values end in a space, so there is no trailing mark.
  const std::vector<std::int32_t> even = {100, -100, 100, -100, 100, -100};
  EXPECT_FALSE(EncodeLearnedFrame(even, 38000));
  // The second value has to be negative, as marks and spaces alternate.
  const std::vector<std::int32_t> badSign = {100, 100, 100, -100, 100, -100, 100};
  EXPECT_FALSE(EncodeLearnedFrame(badSign, 38000));
  // 220000 tenths are 22000 us, or 66000 raw.
  const std::vector<std::int32_t> longMark = {220000, -100, 100, -100,
                                              100,    -100, 100};  // > 65535 raw
  EXPECT_FALSE(EncodeLearnedFrame(longMark, 38000));
  std::vector<std::int32_t> seventeenPairs;
  for (int i = 0; i < 17; ++i) {
    // A different mark each time, so no two pairs can share a table entry and 17 are needed.
    seventeenPairs.push_back(100 + 10 * i);
    seventeenPairs.push_back(-100);
  }
  seventeenPairs.push_back(100);
  EXPECT_FALSE(EncodeLearnedFrame(seventeenPairs, 38000));
}

}  // namespace
}  // namespace rct::device
