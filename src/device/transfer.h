#pragma once
// RunTransfer: moves a whole image between the PC and the remote with a
// stop-and-wait protocol of 8-byte packets, each answered by the remote.
//
// Start of either direction:   break FF x8, then drop what the remote still sends.
//
// Write (direction 0), an image of n bytes in B = ceil(n/4) blocks:
//
//   PC:     header(B, valid) ---- block 1 ---- block 2 ---- ... block B
//   remote:        echo               echo          echo            echo
//
//   A missing reply (nothing within the reply timeout) or a wrong one lowers
//   the credit; at 0 the write starts again from the header. A reply AA 00 00
//   (the remote wants the header again) restarts at once.
//
// Read (direction 1): one read request per address, answered BB, address, four
// data bytes, checksum. First the eleven fixed addresses 8, 12, ..., 44 and
// 0xEEFF; when the image header read there is sound, two more runs follow:
//
//   second run  W + 16 + 4j, j < ceil((H[14] + 2*H[29]) / 4)
//               the slot description text and the group number list
//   third run   48 + 4j, j < ceil((H[30..31] - 32) / 4), only when H[29] != 0
//               the image from its byte 32 up to the description text;
//               ReadDataOffset = where this run begins in the result
//
// Progress credit p against the position h (next packet or read):
//   accepted  h += 1; p = h when h - p <= 2, else p += (h - p) / 2
//   missing   p -= 1            } p <= 0: p = 0 and h = 0 (start again)
//   wrong     p -= 1 after 400 ms }
//   unplugged p = 0, h = 0
// Bar A shows p up to total/4, bar B the rest.

#include <cstdint>
#include <span>
#include <stop_token>
#include <vector>

#include "device/hid_manager.h"
#include "device/memory_layout.h"
#include "device/report_codec.h"

namespace rct::device {

enum class TransferDirection : std::uint8_t { kWrite = 0, kRead = 1 };

// Waits of the transfer. The reply timeout itself is the manager's
// (HidManagerOptions::replyTimeoutMs).
struct TransferTimings {
  int wrongReplyPauseMs = 400;  // lets the remote settle before the packet is repeated
  int writeUnpluggedWaitMs = 200;
  int readUnpluggedWaitMs = 300;
  int endOfReadGapMs = 30;  // between the two end-of-read reports
  // After a write that failed with an error; keeps a vanished device from
  // making the thread spin until plug and play notices.
  int failedWriteRetryMs = 10;
};

// The two progress bars: A ("Signal strength") and B ("Progress").
struct ProgressBars {
  int barAMax = 0;
  int barAPosition = 0;
  int barBMax = 0;
  int barBPosition = 0;
  bool operator==(const ProgressBars&) const = default;
};

// The credit rule; see the diagram at the top.
class ProgressCredit {
 public:
  void Start(int total);     // h = 0, p = 0
  void SetTotal(int total);  // new maxima; h and p stay
  void Accept();
  void Miss();
  void Wrong(bool headerRequest);  // a header request drops the credit to 0 first
  void Unplugged();
  void Finish();  // p = total: both bars full

  int Position() const { return position_; }
  int Credit() const { return credit_; }
  int Total() const { return total_; }
  ProgressBars Bars() const;

 private:
  void Lose();

  int position_ = 0;
  int credit_ = 0;
  int total_ = 0;
};

struct TransferDone {
  TransferDirection direction = TransferDirection::kWrite;
  // Write: 4 x packets confirmed (0 = failure). Read: bytes read (0 = failure).
  int byteCount = 0;
  std::span<const std::uint8_t> data;  // read: the bytes read; valid during the call
  std::int32_t readDataOffset = 0;
};

// What the transfer reports. Every call comes from the transfer thread, which
// waits while the call runs; spans are valid only during the call. Once the
// transfer was asked to stop, no more progress and no done event arrive.
class TransferObserver {
 public:
  virtual ~TransferObserver() = default;
  // The status of the last packet. `reply` empty: it was accepted.
  // Otherwise the 8 reply bytes after the report ID of a wrong reply, of which
  // the first `shownBytes` (3) are to be shown.
  virtual void OnTransferStatus(std::span<const std::uint8_t> reply, int shownBytes) = 0;
  // Both bars, after every change of the credit and when the maxima are set.
  virtual void OnProgress(const ProgressBars& bars) = 0;
  // The end of the transfer.
  virtual void OnTransferDone(const TransferDone& done) = 0;
};

struct [[nodiscard]] TransferOutcome {
  int byteCount = 0;                // as in TransferDone; 0 also when stopped
  std::vector<std::uint8_t> data;   // read: the bytes read
  std::int32_t readDataOffset = 0;  // read: start of the third address run in data, or 0
  bool stopped = false;             // asked to stop before the end
};

// The eleven addresses every read starts with.
std::vector<std::uint16_t> FixedReadAddresses();

// Appends the second and third address runs that the image header at result
// offsets 8..39 asks for; returns ReadDataOffset (0 when there is no third
// run). Addresses wrap at 16 bits, as they travel in 16 bits.
std::int32_t ExtendReadAddresses(std::span<const std::uint8_t> result,
                                 std::vector<std::uint16_t>& addresses);

// A write reply: the echo of `packet`, or else wrong (a header request when it
// begins AA 00 00).
enum class WriteReplyVerdict { kAccepted, kWrong, kHeaderRequest };
WriteReplyVerdict CheckWriteReply(const Packet& packet, const Report& reply);
// A read reply: right checksum, BB and the requested address.
bool CheckReadReply(const Packet& request, const Report& reply);

// One whole transfer on the calling thread, until it ends or `stop` is
// requested. Clears the manager's ReceiveEnabled for its duration.
TransferOutcome RunTransfer(TMyHIDUSBMange& manager, TransferObserver& observer,
                            TransferDirection direction, std::span<const std::uint8_t> image,
                            const TransferTimings& timings, std::stop_token stop);

}  // namespace rct::device
