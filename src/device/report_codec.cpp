/*
 * Builds and checks the remote's 8-byte packets and converts learned signals between lists of
 * durations and framed bytes. Packet builders fill the fields first and the checksum last.
 * LearnedFrameAssembler collects report payloads until LearnedFrameLength says a frame is whole,
 * then hands it to DecodeLearnedFrame; EncodeLearnedFrame writes the same layout from durations.
 * Both directions use RawToMicroseconds, so the encoder counts carrier cycles over the very mark
 * length the decoder will compute.
 */
#include "device/report_codec.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/byte_layout.h"

namespace rct::device {
namespace {

constexpr std::uint32_t kMaxRawMark = 0xFFFF;     // 16-bit field
constexpr std::uint32_t kMaxRawSpace = 0xFFFFFF;  // 24-bit field
constexpr std::size_t kMaxPairs = 16;             // symbols are 4 bits
constexpr double kMicrosecondsPerSecond = 1000000.0;
// Below this the remote saw no real carrier: the trailing mark is not measured
// then, and the last pair's mark stands in for it.
constexpr std::int32_t kMinCarrierHz = 1000;

// A raw count of 1/3 us to whole microseconds. A third is never exactly a half,
// so "nearest" needs no tie rule here.
std::int32_t RawToMicroseconds(std::uint32_t raw) {
  // The remainder decides the rounding: 4 counts (1.33 us) give 1, 5 counts (1.67 us) give 2.
  return static_cast<std::int32_t>(raw / 3 + (raw % 3 == 2 ? 1 : 0));
}

Packet WithChecksum(Packet packet) {
  packet[7] = PacketChecksum(packet);
  return packet;
}

// kind, a 16-bit number (block or address), four bytes, checksum.
Packet WithNumber(std::uint8_t kind, std::uint16_t number, std::span<const std::uint8_t, 4> bytes) {
  Packet packet{};
  packet[0] = kind;
  app::StoreLe16(&packet[1], number);
  std::copy(bytes.begin(), bytes.end(), packet.begin() + 3);
  return WithChecksum(packet);
}

}  // namespace

std::int32_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  if (value >= kMax) return std::numeric_limits<std::int32_t>::max();
  if (value <= kMin) return std::numeric_limits<std::int32_t>::min();
  const double floorValue = std::floor(value);
  const double fraction = value - floorValue;
  double result = floorValue;
  // A half goes up only from an odd floor: 2.5 stays 2, 3.5 becomes 4. fmod keeps the sign, so
  // -2.5, with floor -3, gives -1, still not zero, and ends at -2.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floorValue, 2.0) != 0.0)) result += 1.0;
  return static_cast<std::int32_t>(result);
}

std::uint8_t PacketChecksum(std::span<const std::uint8_t> packet) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < 7 && i < packet.size(); ++i) sum += packet[i];
  return static_cast<std::uint8_t>(sum & 0xFF);
}

bool HasValidChecksum(std::span<const std::uint8_t> packet) {
  return packet.size() == kPacketLength && packet[7] == PacketChecksum(packet);
}

Report MakeReport(const Packet& packet) {
  Report report{};
  report[0] = kReportId;
  std::copy(packet.begin(), packet.end(), report.begin() + 1);
  return report;
}

// Byte 7 stays 0 although the sum would be 0x99, so HasValidChecksum rejects this packet; a
// receiver has to compare it whole.
Packet LearnArmPacket() {
  return {0xAA, 0xF0, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};
}

Packet BreakPacket() {
  return {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

Packet ImageHeaderPacket(std::uint16_t blockCount, std::uint8_t lastBlockBytes) {
  // Bytes 1..2 are where a block packet has its number; blocks count from 1, so 0 marks the
  // header. A 10-byte image has 3 blocks with 2 bytes in the last: AA 00 00 03 00 02 00 AF.
  Packet packet = {0xAA, 0x00, 0x00, 0x00, 0x00, lastBlockBytes, 0x00, 0x00};
  app::StoreLe16(&packet[3], blockCount);
  return WithChecksum(packet);
}

Packet ImageBlockPacket(std::uint16_t blockNumber, std::span<const std::uint8_t, 4> bytes) {
  return WithNumber(0xAA, blockNumber, bytes);
}

Packet ReadRequestPacket(std::uint16_t address) {
  // The marker takes the place of a reply's data. Both kinds begin with 0xBB, so a reply carrying
  // four 0xAA bytes equals the request for its address.
  const std::array<std::uint8_t, 4> marker = {0xAA, 0xAA, 0xAA, 0xAA};
  return WithNumber(0xBB, address, marker);
}

Packet EndOfReadPacket() {
  return WithChecksum({0xBE, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA, 0x00});
}

Packet ReadReplyPacket(std::uint16_t address, std::span<const std::uint8_t, 4> bytes) {
  return WithNumber(0xBB, address, bytes);
}

// LearnedFrameAssembler would take the leading 0xAA of a status for a frame start, so the two must
// be told apart before Push.
bool IsLearnStatus(std::span<const std::uint8_t> packet) {
  return packet.size() >= 3 && packet[0] == 0xAA && packet[1] == 0xF0 && packet[2] == 0x00;
}

std::size_t LearnedFrameLength(std::uint8_t pairCount, std::uint8_t symbolCount) {
  // Both divisions round up: 5 symbols take 3 bytes and so 1 block; with 2 pairs the frame has (2
  // + 1 + 1) * 8 = 32 bytes. The largest counts, 255 and 255, give 2176 bytes, well inside
  // kFrameBufferBytes.
  const std::size_t symbolBytes = (static_cast<std::size_t>(symbolCount) + 1) / 2;
  const std::size_t symbolBlocks = (symbolBytes + 7) / 8;
  return (static_cast<std::size_t>(pairCount) + 1 + symbolBlocks) * 8;
}

std::optional<LearnedSignal> DecodeLearnedFrame(std::span<const std::uint8_t> frame) {
  if (frame.size() < 8) return std::nullopt;
  const std::uint8_t pairCount = frame[2];
  const std::uint8_t symbolCount = frame[3];
  if (frame.size() < LearnedFrameLength(pairCount, symbolCount)) return std::nullopt;
  const std::uint16_t cycles = app::Le16At(frame, 4);
  const std::uint16_t trailing = app::Le16At(frame, 6);

  std::array<std::int32_t, 256> marks{};
  std::array<std::int32_t, 256> spaces{};
  for (std::size_t i = 0; i < pairCount; ++i) {
    const std::size_t at = 8 * (i + 1);
    marks[i] = RawToMicroseconds(app::Le16At(frame, at));
    spaces[i] = RawToMicroseconds(app::Le24At(frame, at + 2));
  }

  LearnedSignal signal;
  std::vector<std::int32_t>& durations = signal.durationsTenthsUs;
  durations.reserve(2 * static_cast<std::size_t>(symbolCount) + 1);
  const std::size_t symbolsAt = 8 * (static_cast<std::size_t>(pairCount) + 1);
  for (std::size_t k = 0; k < symbolCount; ++k) {
    const std::uint8_t packed = frame[symbolsAt + k / 2];
    const std::uint8_t symbol = (k % 2 == 0) ? (packed & 0x0F) : (packed >> 4);
    if (symbol >= pairCount) return std::nullopt;
    durations.push_back(marks[symbol]);
    durations.push_back(-spaces[symbol]);
  }
  // Each symbol adds two values, so two symbols are too few and three pass. This also guarantees
  // the elements that front() and size() - 3 reach below.
  if (durations.size() < kMinLearnedDurations) return std::nullopt;
  durations.push_back(RawToMicroseconds(trailing));

  // Carrier = cycles counted over the first mark. A first mark that rounds to
  // 0 us gives no period to divide by: no carrier then.
  const std::int32_t firstMarkUs = durations.front();
  if (cycles == 0 || firstMarkUs <= 0) {
    signal.carrierHz = 0;
  } else {
    const double periodUs = static_cast<double>(firstMarkUs) / cycles;
    // For 342 cycles in a 9000 us mark the period is 26.316 us and the carrier 38000 Hz.
    signal.carrierHz = RoundHalfEven(kMicrosecondsPerSecond / periodUs);
  }
  // The last three elements are the last pair's mark, its gap and the trailing mark, hence size()
  // - 3.
  if (signal.carrierHz < kMinCarrierHz) durations.back() = durations[durations.size() - 3];

  for (std::int32_t& d : durations) d *= 10;  // whole us -> tenths; at most 5.6e7, no overflow
  return signal;
}

std::optional<std::vector<std::uint8_t>> EncodeLearnedFrame(
    std::span<const std::int32_t> durationsTenthsUs, std::int32_t carrierHz,
    std::uint8_t startByte) {
  const std::size_t count = durationsTenthsUs.size();
  if (count < 7 || count % 2 == 0) return std::nullopt;
  const std::size_t symbolCount = count / 2;
  if (symbolCount > 255) return std::nullopt;

  // 1/3 us raw counts from tenths of a microsecond: raw = tenths * 3 / 10.
  auto toRaw = [](std::int64_t tenths) {
    // Adding 5 before dividing by 10 rounds to the nearest count, for arguments that are not
    // negative: 5600 tenths give 16805 / 10 = 1680. The 64-bit product cannot overflow for any
    // 32-bit duration.
    return static_cast<std::uint32_t>((tenths * 3 + 5) / 10);
  };

  struct Pair {
    std::uint32_t mark;
    std::uint32_t space;
  };
  std::vector<Pair> pairs;
  std::vector<std::uint8_t> symbols;
  for (std::size_t i = 0; i + 1 < count; i += 2) {
    const std::int32_t mark = durationsTenthsUs[i];
    const std::int32_t gap = durationsTenthsUs[i + 1];
    if (mark <= 0 || gap >= 0) return std::nullopt;
    const Pair pair{toRaw(mark), toRaw(-static_cast<std::int64_t>(gap))};
    if (pair.mark > kMaxRawMark || pair.space > kMaxRawSpace) return std::nullopt;
    // Pairs are compared as raw counts, so marks of 5600 and 5601 tenths, both 1680, share an
    // entry when their gaps agree too.
    auto found = std::find_if(pairs.begin(), pairs.end(), [&](const Pair& p) {
      return p.mark == pair.mark && p.space == pair.space;
    });
    if (found == pairs.end()) {
      if (pairs.size() == kMaxPairs) return std::nullopt;
      pairs.push_back(pair);
      // push_back may move the elements and invalidate found, so it is taken again.
      found = pairs.end() - 1;
    }
    symbols.push_back(static_cast<std::uint8_t>(found - pairs.begin()));
  }
  const std::int32_t trailingTenths = durationsTenthsUs[count - 1];
  if (trailingTenths <= 0) return std::nullopt;
  const std::uint32_t trailingRaw = toRaw(trailingTenths);
  if (trailingRaw > kMaxRawMark) return std::nullopt;

  // Carrier cycles the remote counts in the first mark, as the decoder will
  // see that mark (whole microseconds).
  std::uint32_t cycles = 0;
  if (carrierHz > 0) {
    const double firstMarkUs = RawToMicroseconds(pairs[symbols[0]].mark);
    const std::int32_t counted = RoundHalfEven(firstMarkUs * carrierHz / kMicrosecondsPerSecond);
    if (counted < 0 || counted > 0xFFFF) return std::nullopt;
    cycles = static_cast<std::uint32_t>(counted);
  }

  const auto pairCount = static_cast<std::uint8_t>(pairs.size());
  const auto symbols8 = static_cast<std::uint8_t>(symbolCount);
  // The zero fill matters: symbols are ORed into these bytes below, and unused bytes must stay 0.
  std::vector<std::uint8_t> frame(LearnedFrameLength(pairCount, symbols8), 0);
  frame[0] = startByte;
  frame[2] = pairCount;
  frame[3] = symbols8;
  app::StoreLe16(&frame[4], static_cast<std::uint16_t>(cycles));
  app::StoreLe16(&frame[6], static_cast<std::uint16_t>(trailingRaw));
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::size_t at = 8 * (i + 1);
    app::StoreLe16(&frame[at], static_cast<std::uint16_t>(pairs[i].mark));
    app::StoreLe24(&frame[at + 2], pairs[i].space);
  }
  const std::size_t symbolsAt = 8 * (pairs.size() + 1);
  for (std::size_t k = 0; k < symbols.size(); ++k) {
    std::uint8_t& packed = frame[symbolsAt + k / 2];
    // Even symbols take the low nibble, odd ones the high: symbols 1 and 2 pack to 0x21.
    packed = static_cast<std::uint8_t>(packed | (k % 2 == 0 ? symbols[k] : symbols[k] << 4));
  }
  return frame;
}

void LearnedFrameAssembler::Reset() {
  length_ = 0;
  inFrame_ = false;
}

void LearnedFrameAssembler::Append(std::uint8_t byte) {
  if (!inFrame_) {
    if (byte != kFrameStartAA && byte != kFrameStart66) return;
    length_ = 0;
    buffer_[length_++] = byte;
    inFrame_ = true;
    return;
  }
  if (length_ == buffer_.size()) {
    // A full buffer is emptied and keeps only this byte, outside any frame:
    // the next start byte begins afresh.
    Reset();
    buffer_[length_++] = byte;
    return;
  }
  buffer_[length_++] = byte;
}

LearnedFrameAssembler::Result LearnedFrameAssembler::Push(std::span<const std::uint8_t> payload) {
  for (std::uint8_t byte : payload) Append(byte);
  if (!inFrame_ || length_ <= 8) return Result::kNeedMore;
  const std::size_t frameLength = LearnedFrameLength(buffer_[2], buffer_[3]);
  if (length_ < frameLength) return Result::kNeedMore;
  std::optional<LearnedSignal> decoded =
      DecodeLearnedFrame(std::span<const std::uint8_t>(buffer_.data(), frameLength));
  Reset();
  if (!decoded) return Result::kInvalid;
  // Only a good frame replaces signal_, so after kInvalid Signal() still returns the earlier one.
  signal_ = std::move(*decoded);
  return Result::kFrame;
}

}  // namespace rct::device
