#pragma once
// The remote's report codec: 9-byte HID reports, the 8-byte packets they carry,
// and the learned-signal frame that the remote spreads over input reports.
//
// Report (both directions):
//
//   byte  0      1 .. 8
//         00     packet byte 0 .. 7        (report ID 0, then one packet)
//
// Packets from the PC (checksum = packet byte 7 = sum of bytes 0..6 mod 256):
//
//   learn-arm     AA F0 FF 00 00 00 00 00            no checksum
//   break         FF FF FF FF FF FF FF FF            no checksum
//   image header  AA 00 00 nn nn vv 00 cs            nn = block count (LE), vv = valid
//                                                    bytes in the last block
//   image block   AA bb bb d0 d1 d2 d3 cs            bb = block number (LE), 1-based
//   read request  BB aa aa AA AA AA AA cs            aa = address (LE)
//   end of read   BE FF FF AA AA AA AA cs
//
// Packets from the remote:
//
//   learn status  AA F0 00 .. (rest not interpreted)
//   echo          the image header or block just received, unchanged
//   read reply    BB aa aa d0 d1 d2 d3 cs
//   frame bytes   a learned-signal frame, 8 bytes per report (below)
//
// Learned-signal frame (multi-byte numbers little-endian, unsigned):
//
//   0    1    2    3    4..5   6..7   8*(i+1) ..                   8*(T+1) ..
//   AA   --   T    S    C      G      mark(2) space(3) --(3)        symbols, 4 bits each,
//   (66)                              pair table entry i, i < T     low nibble first
//
// T pairs, S symbols (each an index into the pair table), C carrier cycles
// counted in the first mark, G the trailing mark. Times are raw counts of 1/3 us.
// The symbol bytes are padded to whole 8-byte blocks, so a frame is
// (T + 1 + ceil(ceil(S/2) / 8)) * 8 bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rct::device {

inline constexpr std::size_t kReportLength = 9;  // report ID + one packet
inline constexpr std::size_t kPacketLength = 8;
inline constexpr std::uint8_t kReportId = 0;

using Packet = std::array<std::uint8_t, kPacketLength>;
using Report = std::array<std::uint8_t, kReportLength>;

// Sum of packet bytes 0..6, modulo 256.
std::uint8_t PacketChecksum(std::span<const std::uint8_t> packet);
// True when `packet` has 8 bytes and byte 7 is the checksum of bytes 0..6.
bool HasValidChecksum(std::span<const std::uint8_t> packet);

// Report ID 0 followed by the packet.
Report MakeReport(const Packet& packet);

Packet LearnArmPacket();
Packet BreakPacket();
// Header for an image of `blockCount` 4-byte blocks whose last block holds
// `lastBlockBytes` valid bytes (1..4).
Packet ImageHeaderPacket(std::uint16_t blockCount, std::uint8_t lastBlockBytes);
// Block `blockNumber` (1-based) carrying four image bytes.
Packet ImageBlockPacket(std::uint16_t blockNumber, std::span<const std::uint8_t, 4> bytes);
Packet ReadRequestPacket(std::uint16_t address);
Packet EndOfReadPacket();
Packet ReadReplyPacket(std::uint16_t address, std::span<const std::uint8_t, 4> bytes);

// AA F0 00 at the start of an input packet: the remote's learn status.
bool IsLearnStatus(std::span<const std::uint8_t> packet);

// ---------------------------------------------------------------------------
// Learned-signal frames

inline constexpr std::size_t kFrameBufferBytes = 10240;
inline constexpr std::uint8_t kFrameStartAA = 0xAA;
inline constexpr std::uint8_t kFrameStart66 = 0x66;
inline constexpr std::size_t kMinLearnedDurations = 5;  // fewer pair values: not a signal

// Bytes of a complete frame with T pairs and S symbols.
std::size_t LearnedFrameLength(std::uint8_t pairCount, std::uint8_t symbolCount);

// A decoded learned signal.
struct LearnedSignal {
  // Marks positive, gaps negative, tenths of a microsecond; the last element
  // is the trailing mark.
  std::vector<std::int32_t> durationsTenthsUs;
  std::int32_t carrierHz = 0;  // 0 when the remote counted no carrier cycles
};

// Decodes one complete frame (at least LearnedFrameLength bytes). Returns
// nothing when a symbol lies outside the pair table, when the symbols give
// fewer than 5 durations, or when the bytes are shorter than the frame.
std::optional<LearnedSignal> DecodeLearnedFrame(std::span<const std::uint8_t> frame);

// What the remote would send for a signal: the inverse of DecodeLearnedFrame.
// `durationsTenthsUs` alternates mark, gap, mark, ... and ends with the
// trailing mark (odd count >= 7 so that the pairs give at least 5 values).
// Each time is rounded to the remote's 1/3 us step. Returns nothing when the
// signal cannot be expressed: signs out of order, more than 16 distinct
// mark/gap pairs (symbols are 4 bits), more than 255 pairs, a mark beyond the
// 16-bit raw range or a gap beyond the 24-bit range.
std::optional<std::vector<std::uint8_t>> EncodeLearnedFrame(
    std::span<const std::int32_t> durationsTenthsUs, std::int32_t carrierHz,
    std::uint8_t startByte = kFrameStartAA);

// Reassembles frames from the 8 payload bytes of consecutive input reports.
//
//   kNeedMore  no frame is complete yet
//   kFrame     a frame was complete and decoded; see Signal()
//   kInvalid   a frame was complete but did not decode (no event)
//
// After kFrame or kInvalid the buffer is empty again; bytes of the same report
// beyond the frame are dropped with it.
class LearnedFrameAssembler {
 public:
  enum class Result { kNeedMore, kFrame, kInvalid };

  Result Push(std::span<const std::uint8_t> payload);
  const LearnedSignal& Signal() const { return signal_; }

  std::size_t AssembledLength() const { return length_; }
  bool InFrame() const { return inFrame_; }
  void Reset();

 private:
  void Append(std::uint8_t byte);

  std::array<std::uint8_t, kFrameBufferBytes> buffer_{};
  std::size_t length_ = 0;
  bool inFrame_ = false;
  LearnedSignal signal_;
};

// Rounds to the nearest integer, halves to the even neighbour; saturates at the
// ends of the 32-bit range (NaN gives 0).
std::int32_t RoundHalfEven(double value);

}  // namespace rct::device
