// The transfer engine against a remote that answers from the fuzzer's bytes:
// every reply check, the credit and restart rules, the read header check and
// the address runs the header asks for.
//
// Input: byte 0 picks the direction (bit 0) and the image length (bits 1..7,
// 0..127 bytes, taken from the input after it). The rest is a script: each
// read of a reply takes one op byte (and the bytes the op needs). When the
// script ends the transfer is stopped.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <stop_token>

#include "device/hid_manager.h"
#include "device/report_codec.h"
#include "device/transfer.h"

namespace {

using namespace rct::device;

class Script {
 public:
  explicit Script(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Take(std::uint8_t& byte) {
    if (at_ >= bytes_.size()) {
      stop_.request_stop();
      return false;
    }
    byte = bytes_[at_++];
    return true;
  }
  std::stop_token Token() const { return stop_.get_token(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  std::stop_source stop_;
};

class ScriptedRemote : public HidDevice {
 public:
  explicit ScriptedRemote(Script& script) : script_(script) {}

  int Write(std::span<const std::uint8_t> report) override {
    if (report.size() != kReportLength) __builtin_trap();
    std::copy(report.begin() + 1, report.end(), last_.begin());
    return static_cast<int>(kReportLength);
  }

  int Read(std::span<std::uint8_t> report, int) override {
    std::uint8_t op = 0;
    if (!script_.Take(op)) return 0;
    Packet reply = last_;
    switch (op % 8) {
      case 0:
        return 0;  // no reply in time
      case 1:
        Answer(reply);
        break;
      case 2:
        TakeBytes(reply, 8);
        break;  // anything at all
      case 3:
        reply = {0xAA, 0, 0, 0, 0, 0, 0, 0xAA};
        break;   // header request
      case 4: {  // a short report
        std::uint8_t n = 0;
        script_.Take(n);
        report[0] = 0;
        return 1 + n % 8;
      }
      case 5:
        return -ENODEV;
      case 6:
        Answer(reply);
        reply[7] ^= 0x01;  // checksum off by one
        break;
      case 7:
        Answer(reply);
        reply[1] ^= 0x04;  // another address or block
        break;
    }
    report[0] = 0;
    std::copy(reply.begin(), reply.end(), report.begin() + 1);
    return static_cast<int>(kReportLength);
  }

  void CancelRead() override {}

 private:
  // What the remote should answer to the last packet.
  void Answer(Packet& reply) {
    if (last_[0] == 0xBB) {
      std::array<std::uint8_t, 4> data{};
      for (std::uint8_t& b : data) script_.Take(b);
      reply = ReadReplyPacket(static_cast<std::uint16_t>(last_[1] | (last_[2] << 8)), data);
    }
  }
  void TakeBytes(Packet& reply, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) script_.Take(reply[i]);
  }

  Script& script_;
  Packet last_{};
};

class ScriptedBackend : public HidBackend {
 public:
  explicit ScriptedBackend(Script& script) : script_(script) {}
  std::string Name() const override { return "scripted"; }
  std::vector<HidDeviceInfo> Enumerate() override {
    HidDeviceInfo info;
    info.path = "scripted";
    info.productString = "usb test";
    info.readWriteAccess = true;
    info.inputReportLength = info.outputReportLength = static_cast<int>(kReportLength);
    return {info};
  }
  OpenResult Open(const HidDeviceInfo&) override {
    return {std::make_shared<ScriptedRemote>(script_), 0};
  }
  void SetDeviceChangeHandler(std::function<void()>) override {}

 private:
  Script& script_;
};

// Checks what the engine reports as it goes.
class CheckingObserver : public TransferObserver {
 public:
  explicit CheckingObserver(int packets) : packets_(packets) {}
  void OnTransferStatus(std::span<const std::uint8_t> reply, int shownBytes) override {
    if (!reply.empty() && (reply.size() != kPacketLength || shownBytes != 3)) __builtin_trap();
  }
  void OnProgress(const ProgressBars& bars) override {
    if (bars.barAPosition < 0 || bars.barAPosition > bars.barAMax || bars.barBPosition < 0 ||
        bars.barBPosition > bars.barBMax ||
        (bars.barBPosition > 0 && bars.barAPosition != bars.barAMax)) {
      __builtin_trap();
    }
  }
  void OnTransferDone(const TransferDone& done) override {
    if (++dones_ > 1) __builtin_trap();
    if (done.direction == TransferDirection::kWrite) {
      // Success is all packets or nothing.
      if (done.byteCount != 0 && done.byteCount != 4 * packets_) __builtin_trap();
    } else if (done.byteCount != 0) {
      if (done.byteCount < 44 || done.byteCount % 4 != 0 ||
          done.data.size() != static_cast<std::size_t>(done.byteCount) || done.readDataOffset < 0 ||
          done.readDataOffset > done.byteCount) {
        __builtin_trap();
      }
    }
  }

 private:
  int packets_;
  int dones_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool read = data[0] & 1;
  const std::size_t imageBytes = std::min<std::size_t>(data[0] >> 1, size - 1);
  const std::span<const std::uint8_t> image(data + 1, imageBytes);
  Script script(std::span<const std::uint8_t>(data + 1 + imageBytes, size - 1 - imageBytes));

  HidManagerOptions options;
  options.replyTimeoutMs = 0;
  TMyHIDUSBMange manager(std::make_shared<ScriptedBackend>(script), options);
  manager.Start();
  TransferTimings timings;
  timings.wrongReplyPauseMs = 0;
  timings.writeUnpluggedWaitMs = 0;
  timings.readUnpluggedWaitMs = 0;
  timings.endOfReadGapMs = 0;
  timings.failedWriteRetryMs = 0;
  const int packets = static_cast<int>((imageBytes + 3) / 4 + 1);
  CheckingObserver observer(packets);
  const TransferOutcome outcome =
      RunTransfer(manager, observer, read ? TransferDirection::kRead : TransferDirection::kWrite,
                  image, timings, script.Token());
  if (!manager.ReceiveEnabled()) __builtin_trap();
  if (outcome.stopped && outcome.byteCount != 0) __builtin_trap();

  // The address runs straight from the bytes, as a header read back.
  if (size >= 44) {
    std::vector<std::uint16_t> addresses = FixedReadAddresses();
    const std::int32_t offset =
        ExtendReadAddresses(std::span<const std::uint8_t>(data, 44), addresses);
    if (offset < 0 || static_cast<std::size_t>(offset) > 4 * addresses.size()) __builtin_trap();
  }
  return 0;
}
