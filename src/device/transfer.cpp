/*
 * Moves an image to or from the remote one packet at a time on the calling thread, repeating a
 * packet until its reply is right. A Transfer object lives for one run: it silences the remote,
 * then enters the write or the read loop. Both loops use the position in ProgressCredit as the
 * index of the next packet or address, so a credit that falls to 0 restarts the work simply by
 * moving that index back. The free functions judge replies and work out which addresses to read.
 * Once a stop is requested the loops end, and neither progress nor a done event is reported.
 */
#include "device/transfer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace rct::device {
namespace {

// WriteReport's result is compared with the packet length, without the report ID; ReadReport's is
// compared with the full report, ID included.
constexpr int kWrittenPacketBytes = static_cast<int>(kPacketLength);
constexpr int kFullReport = static_cast<int>(kReportLength);
constexpr int kShownReplyBytes = 3;  // of a wrong reply, the part worth showing
using layout::kFixedReadCount;
constexpr std::size_t kMaxBlocks = 0xFFFF;  // the header counts blocks in 16 bits

// Waits `ms` unless `stop` is requested first.
void Pause(std::stop_token stop, int ms) {
  if (ms <= 0) return;
  std::mutex mutex;
  std::condition_variable_any cv;
  std::unique_lock lock(mutex);
  // The predicate never holds, so a spurious wake-up does not shorten the wait; it ends on the
  // timeout or on a stop request through the token.
  cv.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
}

// ReceiveEnabled is off while the transfer runs and on again on every way out.
class ReceiveDisabled {
 public:
  explicit ReceiveDisabled(TMyHIDUSBMange& manager) : manager_(manager) {
    manager_.SetReceiveEnabled(false);
  }
  // Sets true without regard to the state before the transfer.
  ~ReceiveDisabled() { manager_.SetReceiveEnabled(true); }
  ReceiveDisabled(const ReceiveDisabled&) = delete;
  ReceiveDisabled& operator=(const ReceiveDisabled&) = delete;

 private:
  TMyHIDUSBMange& manager_;
};

class Transfer {
 public:
  Transfer(TMyHIDUSBMange& manager, TransferObserver& observer, const TransferTimings& timings,
           std::stop_token stop)
      : manager_(manager), observer_(observer), timings_(timings), stop_(std::move(stop)) {}

  TransferOutcome Run(TransferDirection direction, std::span<const std::uint8_t> image) {
    ReceiveDisabled receiveOff(manager_);
    manager_.WriteReport(MakeReport(BreakPacket()));
    Report report;
    // Drains reports sent before the break took effect, so that they are not taken for replies.
    // The loop ends at the first read that brings no full report.
    while (!Stopped() && manager_.Connected() && manager_.ReadReport(report) == kFullReport) {
    }
    TransferOutcome outcome = direction == TransferDirection::kWrite ? Write(image) : Read();
    // Sampled after the loop has returned, so a stop that arrives just after the last packet still
    // counts as stopped and clears the byte count.
    outcome.stopped = Stopped();
    if (outcome.stopped) outcome.byteCount = 0;
    return outcome;
  }

 private:
  bool Stopped() const { return stop_.stop_requested(); }

  void ShowBars(const ProgressBars& bars) {
    if (!Stopped()) observer_.OnProgress(bars);
  }
  void ShowCredit() { ShowBars(credit_.Bars()); }

  void Done(TransferDirection direction, int byteCount, std::span<const std::uint8_t> data,
            std::int32_t readDataOffset) {
    if (Stopped()) return;
    observer_.OnTransferDone({direction, byteCount, data, readDataOffset});
  }

  // Sends one packet and waits for the reply. Returns false when the packet
  // did not go out (it is sent again).
  bool Exchange(const Packet& packet, Report& reply, int& received) {
    // A late reply to an earlier packet may still be queued; left there, it would be read as the
    // reply to this one.
    manager_.DiscardPendingInput();
    const int written = manager_.WriteReport(MakeReport(packet));
    if (written != kWrittenPacketBytes) {
      // An error waits briefly, while a short count is retried at once. Neither touches the
      // credit, since the remote has not failed to answer.
      if (written < 0) Pause(stop_, timings_.failedWriteRetryMs);
      return false;
    }
    received = manager_.ReadReport(reply);
    return true;
  }

  void WrongReply(const Report& reply, bool headerRequest) {
    // Skips the report ID, so the observer gets the packet bytes alone.
    observer_.OnTransferStatus(std::span<const std::uint8_t>(reply.data() + 1, kPacketLength),
                               kShownReplyBytes);
    if (headerRequest) credit_.Wrong(true);  // credit to 0 before the pause
    Pause(stop_, timings_.wrongReplyPauseMs);
    if (!headerRequest) credit_.Wrong(false);
    ShowCredit();
  }

  TransferOutcome Write(std::span<const std::uint8_t> image) {
    TransferOutcome outcome;
    if (!manager_.Connected()) {
      Done(TransferDirection::kWrite, 0, {}, 0);
      return outcome;
    }
    // Rounds up: 10 bytes give (10 + 3) / 4 = 3 blocks, the last holding 10 - 8 = 2 valid bytes.
    // Images of 4 bytes or fewer, the empty one included, make fewer than two blocks and are
    // refused with a byte count of 0.
    const std::size_t blocks = (image.size() + 3) / 4;
    if (blocks < 2 || blocks > kMaxBlocks) {
      Done(TransferDirection::kWrite, 0, {}, 0);
      return outcome;
    }
    // Packet 0 is the header and packet b is block b, so position 0 always means starting from the
    // header. Building them up front lets a restart reuse them. The last block is padded with
    // zeros.
    std::vector<Packet> packets;
    packets.reserve(blocks + 1);
    packets.push_back(
        ImageHeaderPacket(static_cast<std::uint16_t>(blocks),
                          static_cast<std::uint8_t>(image.size() - 4 * (blocks - 1))));
    for (std::size_t b = 1; b <= blocks; ++b) {
      std::array<std::uint8_t, 4> bytes{};
      const std::size_t from = 4 * (b - 1);
      std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(from),
                  std::min<std::size_t>(4, image.size() - from), bytes.begin());
      packets.push_back(ImageBlockPacket(static_cast<std::uint16_t>(b), bytes));
    }
    if (Stopped()) return outcome;

    const int total = static_cast<int>(packets.size());
    credit_.Start(total);
    ShowCredit();
    Report reply;
    // There is no retry limit: the loop runs until the last packet is echoed or a stop is
    // requested.
    while (credit_.Position() < total && !Stopped()) {
      if (!manager_.Connected()) {
        credit_.Unplugged();
        ShowCredit();
        Pause(stop_, timings_.writeUnpluggedWaitMs);
        continue;
      }
      const Packet& packet = packets[static_cast<std::size_t>(credit_.Position())];
      int received = 0;
      if (!Exchange(packet, reply, received)) continue;
      if (received != kFullReport) {
        credit_.Miss();
        ShowCredit();
        continue;
      }
      // A reply from a remote that has since gone is not counted; the next pass sees the
      // unplugging and resets the credit.
      if (!manager_.Connected()) continue;
      const WriteReplyVerdict verdict = CheckWriteReply(packet, reply);
      if (verdict == WriteReplyVerdict::kAccepted) {
        observer_.OnTransferStatus({}, kShownReplyBytes);
        credit_.Accept();
        ShowCredit();
      } else {
        WrongReply(reply, verdict == WriteReplyVerdict::kHeaderRequest);
      }
    }
    // Counts the header packet too: a 10-byte image has 4 packets and reports 16.
    outcome.byteCount = 4 * credit_.Position();
    credit_.Finish();
    ShowCredit();
    Done(TransferDirection::kWrite, outcome.byteCount, {}, 0);
    return outcome;
  }

  TransferOutcome Read() {
    TransferOutcome outcome;
    if (!manager_.Connected()) {
      Done(TransferDirection::kRead, 0, {}, 0);
      return outcome;
    }
    std::vector<std::uint16_t> addresses = FixedReadAddresses();
    // Runs parallel to the addresses: the four bytes read from address h belong at offset 4 * h,
    // also after both have grown.
    std::vector<std::uint8_t> result(4 * addresses.size(), 0);
    credit_.Start(static_cast<int>(addresses.size()));
    ShowCredit();
    bool extended = false;
    Report reply;
    for (;;) {
      while (static_cast<std::size_t>(credit_.Position()) < addresses.size() && !Stopped()) {
        const std::size_t h = static_cast<std::size_t>(credit_.Position());
        const Packet request = ReadRequestPacket(addresses[h]);
        if (!manager_.Connected()) {
          credit_.Unplugged();
          ShowCredit();
          Pause(stop_, timings_.readUnpluggedWaitMs);
          continue;
        }
        int received = 0;
        if (!Exchange(request, reply, received)) continue;
        // Checked before the length, so a timeout caused by unplugging resets the credit instead
        // of counting as a miss.
        if (!manager_.Connected()) continue;
        if (received != kFullReport) {
          credit_.Miss();
          ShowCredit();
          continue;
        }
        if (CheckReadReply(request, reply)) {
          observer_.OnTransferStatus({}, kShownReplyBytes);
          // Data follows the report ID, the BB byte and the two address bytes, hence offset 4.
          std::copy_n(reply.begin() + 4, 4, result.begin() + static_cast<std::ptrdiff_t>(4 * h));
          credit_.Accept();
          ShowCredit();
        } else {
          WrongReply(reply, false);
        }
      }
      // The list grows at most once, after the complete fixed run. If the header check fails, the
      // read ends here as a success with just the fixed bytes.
      if (Stopped() || extended || addresses.size() != kFixedReadCount ||
          static_cast<std::size_t>(credit_.Position()) != addresses.size() ||
          !ReadHeaderCheckHolds(result)) {
        break;
      }
      // Position and credit carry over, so reading goes on at the first added address. A later
      // restart goes back to address 0 but keeps the longer list.
      extended = true;
      outcome.readDataOffset = ExtendReadAddresses(result, addresses);
      result.resize(4 * addresses.size(), 0);
      const int total = static_cast<int>(addresses.size());
      credit_.SetTotal(total);
      // Shows the new maxima with empty bars; the credit itself is unchanged and reappears with
      // the next update.
      ShowBars({total / 4, 0, total - total / 4, 0});
    }

    if (!Stopped()) {
      const Report endOfRead = MakeReport(EndOfReadPacket());
      manager_.WriteReport(endOfRead);
      Pause(stop_, timings_.endOfReadGapMs);
      manager_.WriteReport(endOfRead);
    }
    const bool success = static_cast<std::size_t>(credit_.Position()) == addresses.size();
    if (success) {
      // The size must be taken before the move empties the result. The observer's span then refers
      // to the outcome's own copy.
      outcome.byteCount = static_cast<int>(result.size());
      outcome.data = std::move(result);
      Done(TransferDirection::kRead, outcome.byteCount, outcome.data, outcome.readDataOffset);
    } else {
      Done(TransferDirection::kRead, 0, {}, outcome.readDataOffset);
    }
    return outcome;
  }

  TMyHIDUSBMange& manager_;
  TransferObserver& observer_;
  const TransferTimings& timings_;
  std::stop_token stop_;
  ProgressCredit credit_;
};

}  // namespace

// --- the credit -----------------------------------------------------------------

void ProgressCredit::Start(int total) {
  total_ = total;
  position_ = 0;
  credit_ = 0;
}

void ProgressCredit::SetTotal(int total) {
  total_ = total;
}

// Catches up gradually after losses. With position 10 and credit 6, accepts give 11 and 8, then 12
// and 10, then 13 and 11. From there the credit stays two behind, which is why Finish has to fill
// the bars.
void ProgressCredit::Accept() {
  ++position_;
  if (position_ - credit_ <= 2) {
    credit_ = position_;
  } else {
    credit_ += (position_ - credit_) / 2;
  }
}

// Above 0 the position stays, so the same packet is repeated. Early on there is little reserve:
// with credit 1, a single loss restarts the transfer.
void ProgressCredit::Lose() {
  --credit_;
  if (credit_ <= 0) {
    credit_ = 0;
    position_ = 0;
  }
}

void ProgressCredit::Miss() {
  Lose();
}

void ProgressCredit::Wrong(bool headerRequest) {
  // Lose then takes the credit below 0, which clamps it and resets the position as well.
  if (headerRequest) credit_ = 0;
  Lose();
}

void ProgressCredit::Unplugged() {
  credit_ = 0;
  position_ = 0;
}

void ProgressCredit::Finish() {
  credit_ = total_;
}

// Splits the credit over both bars: with a total of 10 the maxima are 2 and 8, and a credit of 5
// shows as 2 and 3.
ProgressBars ProgressCredit::Bars() const {
  ProgressBars bars;
  bars.barAMax = total_ / 4;
  bars.barBMax = total_ - total_ / 4;
  if (credit_ > bars.barAMax) {
    bars.barAPosition = bars.barAMax;
    bars.barBPosition = credit_ - bars.barAMax;
  } else {
    bars.barAPosition = credit_;
    bars.barBPosition = 0;
  }
  return bars;
}

// --- reply checks and address runs --------------------------------------------------

WriteReplyVerdict CheckWriteReply(const Packet& packet, const Report& reply) {
  // The echo is tested first, so a matching reply is accepted whatever its first bytes are.
  if (std::equal(packet.begin(), packet.end(), reply.begin() + 1))
    return WriteReplyVerdict::kAccepted;
  if (reply[1] == 0xAA && reply[2] == 0x00 && reply[3] == 0x00)
    return WriteReplyVerdict::kHeaderRequest;
  return WriteReplyVerdict::kWrong;
}

bool CheckReadReply(const Packet& request, const Report& reply) {
  const std::span<const std::uint8_t> packet(reply.data() + 1, kPacketLength);
  // Comparing the address rejects a well-formed reply that belongs to another request.
  return HasValidChecksum(packet) && reply[1] == request[0] && reply[2] == request[1] &&
         reply[3] == request[2];
}

std::vector<std::uint16_t> FixedReadAddresses() {
  std::vector<std::uint16_t> addresses;
  addresses.reserve(kFixedReadCount);
  // Stops one short of the count, leaving the last place for the special address.
  for (std::size_t i = 0; i + 1 < kFixedReadCount; ++i)
    addresses.push_back(static_cast<std::uint16_t>(layout::kFirstReadAddress + 4 * i));
  addresses.push_back(layout::kSpecialAddress);
  return addresses;
}

std::int32_t ExtendReadAddresses(std::span<const std::uint8_t> result,
                                 std::vector<std::uint16_t>& addresses) {
  if (result.size() < layout::kReadFixedBytes) return 0;
  const ImageHeader header =
      ParseImageHeader(result.subspan<layout::kReadHeaderAt, layout::kImageHeaderSize>());
  const int textLength = header.textLength;
  const int groups = header.groupCount;
  const int textOffset = header.textOffset;
  const int textOffsetAgain = header.dataEnd;

  // Second run: the description text and the 2-byte group numbers after it.
  const int x = textLength + 2 * groups;
  // Rounds up to whole reads: 9 text bytes and 2 groups make 13 bytes, so 4 addresses and up to 3
  // surplus bytes in the result.
  const int m = (x + 3) / 4;
  for (int j = 0; j < m; ++j)
    addresses.push_back(static_cast<std::uint16_t>(textOffset + layout::kImageAddress + 4 * j));

  std::int32_t readDataOffset = 0;
  if (groups != 0) {
    // Third run: image byte 32 up to the description text.
    readDataOffset = static_cast<std::int32_t>(4 * addresses.size());
    const int y = textOffsetAgain - static_cast<int>(layout::kImageHeaderSize);
    // An end at or before the header's own size adds no addresses, and the returned offset then
    // equals the length of the result.
    const int k = y > 0 ? (y + 3) / 4 : 0;
    for (int j = 0; j < k; ++j)
      addresses.push_back(static_cast<std::uint16_t>(layout::kImageBodyAddress + 4 * j));
  }
  return readDataOffset;
}

TransferOutcome RunTransfer(TMyHIDUSBMange& manager, TransferObserver& observer,
                            TransferDirection direction, std::span<const std::uint8_t> image,
                            const TransferTimings& timings, std::stop_token stop) {
  return Transfer(manager, observer, timings, std::move(stop)).Run(direction, image);
}

}  // namespace rct::device
