#pragma once
// A model of the remote's firmware behind the HidBackend interface, so that the
// whole program runs and is tested without hardware. It answers exactly as
// the remote must:
//
//   enumeration    one HID device, product string "usb test", 9-byte reports
//   break          FF x8: ends any write or read in progress and learning; no reply
//   image header   echoed; the remote now expects block 1
//   image block    the expected block (or a repeat of the one before) is echoed and
//                  its bytes stored at address 16 + k; any other block, or a block
//                  before any header, is answered AA 00 00 .. (send the header again)
//   read request   BB, address, 4 bytes of memory, checksum; addresses 8..15 and
//                  0xEEFF..0xEF02 hold fixed bytes of the remote
//   end of read    leaves read mode; no reply
//   learn-arm      arms learning; a learned signal (EmitLearnedSignal, or the next
//                  signal of the learn script) is then sent as one frame
//   bad checksum   no reply (the PC repeats the packet)
//
// Options add a latency per report, faults on chosen packets, and keeping the
// memory in a file so that one program run reads back what an earlier one
// wrote.
//
// Threads: every member may be called from any thread. Device-change
// notifications and the learn script run on the remote's own event thread.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "app/ini_file.h"
#include "device/hid_backend.h"
#include "device/memory_layout.h"
#include "device/report_codec.h"

namespace rct::device {

// Faults on chosen packets. Packets are counted from 1 in the order the remote
// receives them, from its creation or the last SetFaults; only image header,
// image block and read request packets count. 0 switches a fault off.
struct SimulatedFaults {
  std::uint64_t dropReplyAt = 0;  // the packet is taken, its reply is lost
  std::uint32_t dropEvery = 0;    // ... for every k-th packet
  std::uint32_t dropPercent = 0;  // ... at random, this share of packets (seeded)
  std::uint32_t dropSeed = 1;
  std::uint64_t wrongReplyAt = 0;     // the packet is taken, its reply is corrupted
  std::uint64_t headerRequestAt = 0;  // the remote forgets the header and answers AA 00 00
  std::uint64_t unplugAt = 0;         // the remote is unplugged when this packet arrives
  int unplugMs = 0;                   // ... and plugged in again after this long
};

// A signal the remote "learns" after a learn-arm.
struct SimulatedSignal {
  std::vector<std::int32_t> durationsTenthsUs;  // mark, gap, ..., trailing mark
  std::int32_t carrierHz = 38000;
  std::uint8_t startByte = kFrameStartAA;
};

struct SimulatedRemoteOptions {
  std::string productString = "usb test";
  bool plugged = true;
  // False models a device node this user may not open (Open fails with EACCES).
  bool accessible = true;
  // Time each report takes on the wire, in each direction: a packet and its
  // reply cost two of these.
  std::chrono::microseconds reportLatency{0};
  SimulatedFaults faults;
  // Memory kept in this file (loaded at creation, saved after each completed
  // write); empty = not kept.
  std::filesystem::path memoryFile;
  // Signals learned one per learn-arm, in order, each sent `learnDelay` after
  // the arm that asked for it.
  std::vector<SimulatedSignal> learnScript;
  std::chrono::milliseconds learnDelay{0};
};

// The faults set in config.ini, so that they can be tried from the window
// and the command line: [Device] simDropReplyAt, simDropEvery,
// simDropPercent, simDropSeed, simWrongReplyAt, simHeaderRequestAt,
// simUnplugAt (whole numbers; missing, 0 or not a number: off) and
// simUnplugMs (-1: stays unplugged).
SimulatedFaults ReadSimulatedFaults(const app::IniFile& config);
SimulatedFaults ReadSimulatedFaults(const std::filesystem::path& configFile);

struct SimulatedCounters {
  std::uint64_t packets = 0;  // counted packets (see SimulatedFaults)
  std::uint64_t learnArms = 0;
  std::uint64_t breaks = 0;
  std::uint64_t endOfReads = 0;
  std::uint64_t headerRequests = 0;   // AA 00 00 replies sent
  std::uint64_t completedWrites = 0;  // images whose last block was stored
};

class SimulatedRemote : public HidBackend {
 public:
  // The remote's memory (device/memory_layout.h).
  static constexpr std::size_t kMemoryBytes = layout::kMemoryBytes;
  static constexpr std::uint16_t kImageAddress = layout::kImageAddress;
  static constexpr std::uint16_t kSpecialAddress = layout::kSpecialAddress;

  explicit SimulatedRemote(SimulatedRemoteOptions options = {});
  ~SimulatedRemote() override;
  SimulatedRemote(const SimulatedRemote&) = delete;
  SimulatedRemote& operator=(const SimulatedRemote&) = delete;

  // HidBackend
  std::string Name() const override { return "simulated"; }
  std::vector<HidDeviceInfo> Enumerate() override;
  OpenResult Open(const HidDeviceInfo& info) override;
  void SetDeviceChangeHandler(std::function<void()> onChange) override;

  // Plugging. Both notify the device-change handler (on the event thread).
  void Unplug();
  void Plug();
  bool Plugged() const;

  // Sends one learned signal as a frame, if the remote is armed (learning ends
  // with it until the next learn-arm). Returns false when not armed or the
  // signal cannot be expressed as a frame.
  bool EmitLearnedSignal(const SimulatedSignal& signal);
  // Sends a learn status report AA F0 00 ...
  void SendLearnStatus();
  // Queues one arbitrary input report (report ID 0 + packet).
  void InjectPacket(const Packet& packet);
  bool Armed() const;

  void SetFaults(const SimulatedFaults& faults);
  void SetReportLatency(std::chrono::microseconds latency);

  // Why the memory file could not be kept at the end of the last write
  // (the disk is full, the folder cannot be written); clear after a write
  // that was kept. Such a write is refused: the remote keeps what it held,
  // stays plugged in and asks for the image header again, so the write
  // succeeds once the file can be saved.
  std::error_code SaveError() const;

  // Memory at `address`..`address + length - 1` (wrapping at 16 bits).
  std::vector<std::uint8_t> Memory(std::uint16_t address, std::size_t length) const;
  // The image bytes stored by the last completed write (empty when none).
  std::vector<std::uint8_t> StoredImage() const;
  SimulatedCounters Counters() const;

 private:
  class Device;
  friend class Device;
  struct QueuedReport {
    Report report;
    std::chrono::steady_clock::time_point due;
  };
  struct Event {
    std::chrono::steady_clock::time_point due;
    enum class Kind { kNotify, kPlug, kLearn } kind;
  };

  int DeviceWrite(std::uint64_t generation, std::span<const std::uint8_t> report);
  int DeviceRead(std::uint64_t generation, const std::uint64_t& cancelCount,
                 std::span<std::uint8_t> report, int timeoutMs);
  void DeviceCancel(std::uint64_t& cancelCount);

  // Firmware; called with mutex_ held.
  void ReceivePacket(const Packet& packet);
  void HandleImagePacket(const Packet& packet, std::uint64_t number);
  void HandleReadRequest(const Packet& packet, std::uint64_t number);
  void Reply(Packet packet, std::uint64_t number);
  void QueueInput(const Packet& packet);
  void UnplugLocked(int replugMs);
  void ScheduleLocked(Event event);
  bool EmitLocked(const SimulatedSignal& signal);
  void LoadMemory();
  // The error when the memory file could not be written (the old one is kept).
  std::error_code SaveMemoryLocked() const;
  void EventLoop(std::stop_token stop);

  SimulatedRemoteOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable_any inputReady_;
  std::condition_variable_any eventsChanged_;

  bool plugged_ = true;
  std::uint64_t generation_ = 1;  // bumped by every unplug; stale handles fail
  std::deque<QueuedReport> input_;
  std::chrono::steady_clock::time_point wireFreeAt_{};
  std::vector<Event> events_;
  std::function<void()> onChange_;
  std::mutex notifyMutex_;  // held while onChange_ runs, so that it can be replaced safely

  // Firmware state
  std::array<std::uint8_t, kMemoryBytes> memory_{};
  bool armed_ = false;
  bool headerSeen_ = false;
  std::uint16_t blockCount_ = 0;
  std::uint8_t lastBlockBytes_ = 0;
  std::uint32_t expectedBlock_ = 0;
  std::size_t storedImageBytes_ = 0;
  // The memory and stored size when the write in progress began (kept only
  // with a memory file).
  std::array<std::uint8_t, kMemoryBytes> memoryBeforeWrite_{};
  std::size_t storedBeforeWrite_ = 0;
  std::size_t nextScriptSignal_ = 0;
  bool learnPending_ = false;
  SimulatedCounters counters_;
  std::error_code saveError_;
  std::uint64_t faultPacketNumber_ = 0;  // the packet count the faults refer to
  std::mt19937 dropRandom_;

  std::jthread eventThread_;  // last: started after everything above exists
};

}  // namespace rct::device
