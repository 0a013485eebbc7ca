/*
 * Emulates the remote in memory behind the HidDevice interface. A handle's writes pass through
 * DeviceWrite, which models the transfer time, into ReceivePacket and its handlers; their answers
 * join a queue of timed reports that DeviceRead drains. Scripted learns, replugging and change
 * notices are timed events that one thread carries out in order of due time. mutex_ guards the
 * shared state, and the helpers from ReceivePacket to EmitLocked expect it to be held. Each unplug
 * raises generation_, which invalidates the handles opened before it.
 */
#include "device/simulated_remote.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "app/atomic_file.h"
#include "app/byte_layout.h"

namespace rct::device {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kSimPath[] = "simulated:0";

// Bytes the remote answers at addresses 8..15 and 0xEEFF..0xEF02. Their meaning
// belongs to the firmware; the PC only stores them.
constexpr std::array<std::uint8_t, 8> kIdentityBytes = {0x53, 0x49, 0x4D, 0x31,
                                                        0x00, 0x10, 0x00, 0x01};
constexpr std::array<std::uint8_t, 4> kSpecialBytes = {0x01, 0x00, 0x5A, 0xA5};
constexpr std::uint8_t kErasedByte = 0xFF;

// Memory file: "RCTSIMR1", u32 total size, u32 bytes of the last stored image,
// then the 64 KiB of memory. Little-endian.
constexpr std::array<char, 8> kFileMagic = {'R', 'C', 'T', 'S', 'I', 'M', 'R', '1'};
// 8 magic bytes and two 4-byte numbers.
constexpr std::size_t kFileHeaderBytes = 16;

// Sleeping alone overshoots by tens of microseconds; the last stretch is
// spent yielding so that latencies of a millisecond stay accurate.
void SleepPreciselyUntil(Clock::time_point due) {
  constexpr auto kSpinMargin = std::chrono::microseconds(200);
  // A due time already past returns at once. Callers release the remote's mutex first, since this
  // blocks for the whole delay.
  if (Clock::now() + kSpinMargin < due) std::this_thread::sleep_until(due - kSpinMargin);
  while (Clock::now() < due) std::this_thread::yield();
}

// The block count of 0 sets this apart from the echo of a header, because HandleImagePacket never
// echoes a header with no blocks. The last byte is also the correct checksum: the other bytes add
// up to 0xAA.
Packet HeaderRequestPacket() {
  return {0xAA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAA};
}

}  // namespace

// A handle on the simulated remote, valid until the next unplug.
class SimulatedRemote::Device : public HidDevice {
 public:
  Device(SimulatedRemote& remote, std::uint64_t generation)
      : remote_(remote), generation_(generation) {}
  int Write(std::span<const std::uint8_t> report) override {
    return remote_.DeviceWrite(generation_, report);
  }
  int Read(std::span<std::uint8_t> report, int timeoutMs) override {
    // cancelCount_ goes by reference, so that a waiting DeviceRead notices when CancelRead raises
    // it from another thread.
    return remote_.DeviceRead(generation_, cancelCount_, report, timeoutMs);
  }
  void CancelRead() override { remote_.DeviceCancel(cancelCount_); }

 private:
  // A plain reference: the remote must outlive every handle, even though handles are shared
  // pointers.
  SimulatedRemote& remote_;
  const std::uint64_t generation_;
  std::uint64_t cancelCount_ = 0;  // guarded by the remote's mutex
};

SimulatedRemote::SimulatedRemote(SimulatedRemoteOptions options)
    : options_(std::move(options)),
      plugged_(options_.plugged),
      dropRandom_(options_.faults.dropSeed) {
  // The order matters. LoadMemory leaves memory_ untouched when it rejects the file, so the erased
  // state has to be there first; the fixed bytes then overwrite whatever the file held at their
  // addresses. The thread starts last, once the state it uses is set up.
  memory_.fill(kErasedByte);
  LoadMemory();
  std::copy(kIdentityBytes.begin(), kIdentityBytes.end(), memory_.begin() + 8);
  std::copy(kSpecialBytes.begin(), kSpecialBytes.end(), memory_.begin() + kSpecialAddress);
  eventThread_ = std::jthread([this](std::stop_token stop) { EventLoop(stop); });
}

SimulatedRemote::~SimulatedRemote() {
  // Joined here so the thread has ended before any member it uses is destroyed. The change handler
  // runs on this same thread, so it must not destroy the remote.
  eventThread_.request_stop();
  if (eventThread_.joinable()) eventThread_.join();
}

std::vector<HidDeviceInfo> SimulatedRemote::Enumerate() {
  std::lock_guard lock(mutex_);
  if (!plugged_) return {};
  HidDeviceInfo info;
  info.path = kSimPath;
  info.productString = options_.productString;
  // A remote without access is still listed; only Open turns it down, with EACCES.
  info.readWriteAccess = options_.accessible;
  info.inputReportLength = static_cast<int>(kReportLength);
  info.outputReportLength = static_cast<int>(kReportLength);
  return {info};
}

OpenResult SimulatedRemote::Open(const HidDeviceInfo& info) {
  std::lock_guard lock(mutex_);
  if (!plugged_ || info.path != kSimPath) return {nullptr, ENODEV};
  if (!options_.accessible) return {nullptr, EACCES};
  return {std::make_shared<Device>(*this, generation_), 0};
}

void SimulatedRemote::SetDeviceChangeHandler(std::function<void()> onChange) {
  // The event thread holds notifyMutex_ while it runs the handler, so this waits for a running
  // call to end, and afterwards the old handler is not called again. Both places lock notifyMutex_
  // before mutex_; the opposite order could deadlock.
  std::lock_guard notifyLock(notifyMutex_);
  std::lock_guard lock(mutex_);
  onChange_ = std::move(onChange);
}

void SimulatedRemote::Unplug() {
  std::lock_guard lock(mutex_);
  UnplugLocked(-1);
}

void SimulatedRemote::Plug() {
  std::lock_guard lock(mutex_);
  if (plugged_) return;
  // generation_ needs no change: the unplug already raised it, so handles from before stay dead
  // and have to be opened again.
  plugged_ = true;
  ScheduleLocked({Clock::now(), Event::Kind::kNotify});
}

bool SimulatedRemote::Plugged() const {
  std::lock_guard lock(mutex_);
  return plugged_;
}

bool SimulatedRemote::EmitLearnedSignal(const SimulatedSignal& signal) {
  std::lock_guard lock(mutex_);
  return EmitLocked(signal);
}

void SimulatedRemote::SendLearnStatus() {
  std::lock_guard lock(mutex_);
  QueueInput({0xAA, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
}

void SimulatedRemote::InjectPacket(const Packet& packet) {
  std::lock_guard lock(mutex_);
  QueueInput(packet);
}

bool SimulatedRemote::Armed() const {
  std::lock_guard lock(mutex_);
  return armed_;
}

void SimulatedRemote::SetFaults(const SimulatedFaults& faults) {
  std::lock_guard lock(mutex_);
  options_.faults = faults;
  // Fault positions count from this call on, so position 1 is the next image or read packet.
  // Reseeding makes the random drops repeat for the same seed and traffic.
  faultPacketNumber_ = 0;
  dropRandom_.seed(faults.dropSeed);
}

void SimulatedRemote::SetReportLatency(std::chrono::microseconds latency) {
  std::lock_guard lock(mutex_);
  options_.reportLatency = latency;
}

std::vector<std::uint8_t> SimulatedRemote::Memory(std::uint16_t address, std::size_t length) const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> bytes(length);
  // Addresses wrap at the end of memory: with 64 KiB, four bytes from 0xFFFE come from 0xFFFE,
  // 0xFFFF, 0 and 1.
  for (std::size_t i = 0; i < length; ++i) bytes[i] = memory_[(address + i) % kMemoryBytes];
  return bytes;
}

std::vector<std::uint8_t> SimulatedRemote::StoredImage() const {
  std::lock_guard lock(mutex_);
  // LoadMemory and HandleImagePacket both keep storedImageBytes_ within the image area, so this
  // range stays inside memory_.
  return {memory_.begin() + kImageAddress, memory_.begin() + kImageAddress + storedImageBytes_};
}

SimulatedCounters SimulatedRemote::Counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

// --- the device handle side ------------------------------------------------

int SimulatedRemote::DeviceWrite(std::uint64_t generation, std::span<const std::uint8_t> report) {
  std::unique_lock lock(mutex_);
  if (!plugged_ || generation != generation_) return -ENODEV;
  if (report.size() != kReportLength || report[0] != kReportId) return -EINVAL;
  Packet packet;
  std::copy(report.begin() + 1, report.end(), packet.begin());

  const auto latency = options_.reportLatency;
  if (latency.count() > 0) {
    // Writes queue up behind each other: with a latency of 1 ms, two started together finish after
    // 1 ms and 2 ms.
    const Clock::time_point due = std::max(Clock::now(), wireFreeAt_) + latency;
    wireFreeAt_ = due;
    // The mutex is free during the transfer, so reads, cancels and an unplug can go on meanwhile.
    // That is why the handle is checked again afterwards; a packet under way during an unplug is
    // lost.
    lock.unlock();
    SleepPreciselyUntil(due);
    lock.lock();
    if (!plugged_ || generation != generation_) return -ENODEV;
  }
  // A packet that sets off the unplug fault still counts as written; the handle's next call is the
  // one that gets -ENODEV.
  ReceivePacket(packet);
  return static_cast<int>(kReportLength);
}

int SimulatedRemote::DeviceRead(std::uint64_t generation, const std::uint64_t& cancelCount,
                                std::span<std::uint8_t> report, int timeoutMs) {
  // Taken before locking, so time spent waiting for the mutex counts against the timeout. A
  // negative timeout acts like 0, which only polls.
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  std::unique_lock lock(mutex_);
  // Only cancels after this point end the read; an earlier one has no effect on it.
  const std::uint64_t cancelAtStart = cancelCount;
  auto interrupted = [&] {
    return !plugged_ || generation != generation_ || cancelCount != cancelAtStart;
  };
  for (;;) {
    // Checked before the cancel, so a read that meets both reports the lost device rather than an
    // empty result.
    if (!plugged_ || generation != generation_) return -ENODEV;
    if (cancelCount != cancelAtStart) return 0;
    const Clock::time_point now = Clock::now();
    if (!input_.empty()) {
      const QueuedReport& head = input_.front();
      if (head.due <= now) {
        const std::size_t n = std::min(report.size(), kReportLength);
        std::copy_n(head.report.begin(), n, report.begin());
        input_.pop_front();
        return static_cast<int>(kReportLength);
      }
      if (head.due > deadline) {
        // Arrives too late for this read; it stays queued for a later one.
        inputReady_.wait_until(lock, deadline, interrupted);
        // Back to the top of the loop, which picks the return value for an unplug or a cancel. New
        // input need not wake this wait: QueueInput never gives a later report an earlier due
        // time.
        if (interrupted()) continue;
        return 0;
      }
      // Copied because head refers into input_, which another thread may change once the mutex is
      // released. A cancel during this sleep takes effect when it ends, which is no later than the
      // deadline.
      const Clock::time_point due = head.due;
      lock.unlock();
      SleepPreciselyUntil(due);
      lock.lock();
      continue;
    }
    if (now >= deadline) return 0;
    inputReady_.wait_until(lock, deadline, [&] { return interrupted() || !input_.empty(); });
  }
}

void SimulatedRemote::DeviceCancel(std::uint64_t& cancelCount) {
  std::lock_guard lock(mutex_);
  ++cancelCount;
  // Readers of all handles share this condition variable, so all are woken; those whose own count
  // is unchanged go on waiting.
  inputReady_.notify_all();
}

// --- firmware ----------------------------------------------------------------

void SimulatedRemote::ReceivePacket(const Packet& packet) {
  if (packet == BreakPacket()) {
    ++counters_.breaks;
    headerSeen_ = false;
    armed_ = false;
    return;
  }
  // Must come before the test of byte 0, since this packet also starts with 0xAA and would be
  // taken for an image packet.
  if (packet == LearnArmPacket()) {
    ++counters_.learnArms;
    armed_ = true;
    // Arming again while a scripted signal is pending schedules no second one.
    if (!learnPending_ && nextScriptSignal_ < options_.learnScript.size()) {
      learnPending_ = true;
      ScheduleLocked({Clock::now() + options_.learnDelay, Event::Kind::kLearn});
    }
    return;
  }
  if (packet[0] == 0xBE && packet[1] == 0xFF && packet[2] == 0xFF) {
    if (HasValidChecksum(packet)) ++counters_.endOfReads;
    return;
  }
  if (packet[0] != 0xAA && packet[0] != 0xBB) return;

  ++counters_.packets;
  // Only image and read packets get a number, even those with a bad checksum, so breaks, arms and
  // ends of read do not shift the fault positions. Numbers start at 1, hence a position of 0 never
  // matches.
  const std::uint64_t number = ++faultPacketNumber_;
  const SimulatedFaults& faults = options_.faults;
  if (faults.unplugAt == number) {
    UnplugLocked(faults.unplugMs);
    return;
  }
  if (faults.headerRequestAt == number) {
    headerSeen_ = false;
    ++counters_.headerRequests;
    QueueInput(HeaderRequestPacket());
    return;
  }
  if (packet[0] == 0xAA) {
    HandleImagePacket(packet, number);
  } else {
    HandleReadRequest(packet, number);
  }
}

void SimulatedRemote::HandleImagePacket(const Packet& packet, std::uint64_t number) {
  if (!HasValidChecksum(packet)) return;
  const std::uint16_t index = app::LoadLe16(&packet[1]);
  if (index == 0) {
    const std::uint16_t blocks = app::LoadLe16(&packet[3]);
    const std::uint8_t lastBytes = packet[5];
    // An unusable header gets no answer and leaves a transfer in progress as it was.
    if (blocks == 0 || lastBytes == 0 || lastBytes > 4) return;
    headerSeen_ = true;
    // What the memory file holds, should saving the new image fail.
    if (!options_.memoryFile.empty()) {
      memoryBeforeWrite_ = memory_;
      storedBeforeWrite_ = storedImageBytes_;
    }
    blockCount_ = blocks;
    lastBlockBytes_ = lastBytes;
    expectedBlock_ = 1;
    Reply(packet, number);
    return;
  }
  if (headerSeen_ && index == expectedBlock_ && index <= blockCount_) {
    // With 3 blocks and 2 bytes in the last, block 3 writes two bytes at kImageAddress + 8 and the
    // stored size becomes 4 * 2 + 2 = 10. The padding of the last block is not written.
    const std::size_t valid = index == blockCount_ ? lastBlockBytes_ : 4;
    const std::size_t at = kImageAddress + 4 * (static_cast<std::size_t>(index) - 1);
    // The image area ends where the fixed bytes at 0xEEFF begin.
    for (std::size_t i = 0; i < valid && at + i < kSpecialAddress; ++i)
      memory_[at + i] = packet[3 + i];
    ++expectedBlock_;
    if (index == blockCount_) {
      // Set before saving, because the size is part of the file.
      storedImageBytes_ =
          std::min<std::size_t>(4 * (static_cast<std::size_t>(blockCount_) - 1) + lastBlockBytes_,
                                kSpecialAddress - kImageAddress);
      if (const std::error_code error = SaveMemoryLocked()) {
        // The memory could not be kept: the remote refuses the last block.
        // It keeps what it held before, stays plugged in and asks for the
        // header again, so the write succeeds once the file can be saved.
        saveError_ = error;
        memory_ = memoryBeforeWrite_;
        storedImageBytes_ = storedBeforeWrite_;
        headerSeen_ = false;
        ++counters_.headerRequests;
        QueueInput(HeaderRequestPacket());
        return;
      }
      saveError_.clear();
      ++counters_.completedWrites;
    }
    // The echo follows the save, so the PC sees the last block confirmed only after the image has
    // been kept.
    Reply(packet, number);
    return;
  }
  // With block 5 expected, a repeated block 4 is echoed without being written again, while 3 or 6
  // ends the transfer and asks for the header. This also covers the last block, as headerSeen_
  // stays set after it.
  if (headerSeen_ && index + 1u == expectedBlock_) {
    Reply(packet, number);  // the PC missed the echo and sends the block again
    return;
  }
  headerSeen_ = false;
  ++counters_.headerRequests;
  QueueInput(HeaderRequestPacket());
}

void SimulatedRemote::HandleReadRequest(const Packet& packet, std::uint64_t number) {
  if (!HasValidChecksum(packet)) return;
  // A request without the marker is ignored just like one with a bad checksum: no reply, so the
  // PC's read times out.
  if (packet[3] != 0xAA || packet[4] != 0xAA || packet[5] != 0xAA || packet[6] != 0xAA) return;
  const std::uint16_t address = app::LoadLe16(&packet[1]);
  std::array<std::uint8_t, 4> data{};
  for (std::size_t i = 0; i < 4; ++i) data[i] = memory_[(address + i) % kMemoryBytes];
  Reply(ReadReplyPacket(address, data), number);
}

void SimulatedRemote::Reply(Packet packet, std::uint64_t number) {
  const SimulatedFaults& faults = options_.faults;
  if (faults.dropReplyAt == number) return;
  // A value of 3 drops the replies to packets 3, 6, 9 and so on.
  if (faults.dropEvery != 0 && number % faults.dropEvery == 0) return;
  if (faults.dropPercent != 0 &&
      std::uniform_int_distribution<std::uint32_t>(0, 99)(dropRandom_) < faults.dropPercent)
    return;
  // Inverting a byte changes it by an odd amount, so the sum always changes while byte 7 stays.
  // packet is a copy, so the caller's data is not touched.
  if (faults.wrongReplyAt == number) packet[3] ^= 0xFF;  // the checksum no longer fits either
  QueueInput(packet);
}

void SimulatedRemote::QueueInput(const Packet& packet) {
  const Clock::time_point now = Clock::now();
  Clock::time_point due = std::max(now, wireFreeAt_) + options_.reportLatency;
  // Keeps due times in queue order and one latency apart: at 1 ms, three packets queued at once on
  // an idle wire are due after 1, 2 and 3 ms. DeviceRead relies on the front being the earliest.
  if (!input_.empty()) due = std::max(due, input_.back().due + options_.reportLatency);
  input_.push_back({MakeReport(packet), due});
  inputReady_.notify_all();
}

void SimulatedRemote::UnplugLocked(int replugMs) {
  // A second unplug does nothing, so it neither raises generation_ again nor sends another notice.
  if (!plugged_) return;
  plugged_ = false;
  ++generation_;
  input_.clear();
  armed_ = false;
  headerSeen_ = false;
  learnPending_ = false;
  inputReady_.notify_all();
  const Clock::time_point now = Clock::now();
  ScheduleLocked({now, Event::Kind::kNotify});
  // A negative delay schedules nothing, and the remote stays away until Plug is called. memory_
  // survives the unplug in either case.
  if (replugMs >= 0)
    ScheduleLocked({now + std::chrono::milliseconds(replugMs), Event::Kind::kPlug});
}

void SimulatedRemote::ScheduleLocked(Event event) {
  events_.push_back(event);
  // The sort is stable, so events due at the same moment keep their order: with a replug delay of
  // 0, the unplug notice still comes before the plug.
  std::stable_sort(events_.begin(), events_.end(),
                   [](const Event& a, const Event& b) { return a.due < b.due; });
  eventsChanged_.notify_all();
}

bool SimulatedRemote::EmitLocked(const SimulatedSignal& signal) {
  if (!plugged_ || !armed_) return false;
  const auto frame =
      EncodeLearnedFrame(signal.durationsTenthsUs, signal.carrierHz, signal.startByte);
  if (!frame) return false;
  // Cleared only after encoding succeeded, so a signal that cannot be expressed leaves the remote
  // armed. Each arming yields one signal.
  armed_ = false;
  for (std::size_t at = 0; at < frame->size(); at += kPacketLength) {
    Packet packet{};
    // LearnedFrameLength is a multiple of 8, so the last copy never runs past the frame.
    std::copy_n(frame->begin() + static_cast<std::ptrdiff_t>(at), kPacketLength, packet.begin());
    QueueInput(packet);
  }
  return true;
}

void SimulatedRemote::EventLoop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (events_.empty()) {
      // A stop request ends the wait as well, possibly with events_ still empty, so the loop tests
      // both again.
      eventsChanged_.wait(lock, stop, [&] { return !events_.empty(); });
      continue;
    }
    const Clock::time_point due = events_.front().due;
    if (Clock::now() < due) {
      // Wakes early only for a stop or when an earlier event has moved to the front.
      eventsChanged_.wait_until(lock, stop, due,
                                [&] { return !events_.empty() && events_.front().due < due; });
      continue;
    }
    // Copied and removed before it is handled, because handling may schedule further events and
    // reorder the list.
    const Event event = events_.front();
    events_.erase(events_.begin());
    switch (event.kind) {
      case Event::Kind::kPlug:
        // Plug may have been called before the delay ran out; then there is nothing to announce.
        if (!plugged_) {
          plugged_ = true;
          ScheduleLocked({Clock::now(), Event::Kind::kNotify});
        }
        break;
      case Event::Kind::kLearn:
        learnPending_ = false;
        if (nextScriptSignal_ < options_.learnScript.size() &&
            EmitLocked(options_.learnScript[nextScriptSignal_])) {
          // Advances only when the signal was really sent; one refused because the remote is
          // unplugged or not armed stays next in the script.
          ++nextScriptSignal_;
        }
        break;
      case Event::Kind::kNotify: {
        // The handler runs without mutex_, so it can call Enumerate or Open, which lock it. Other
        // events wait until it returns.
        lock.unlock();
        {
          std::lock_guard notifyLock(notifyMutex_);
          std::function<void()> onChange;
          {
            std::lock_guard again(mutex_);
            onChange = onChange_;
          }
          if (onChange) onChange();
        }
        lock.lock();
        break;
      }
    }
  }
}

// --- memory file ----------------------------------------------------------------

void SimulatedRemote::LoadMemory() {
  if (options_.memoryFile.empty()) return;
  // A file that cannot be read (missing, or a folder in its place) leaves the
  // remote erased.
  std::error_code error;
  const auto content = app::ReadFileBytes(options_.memoryFile, error);
  if (!content) return;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content->data()),
                                            content->size());
  // All checks come before the copy, so a rejected file changes nothing in memory_.
  if (bytes.size() != kFileHeaderBytes + kMemoryBytes) return;
  if (!std::equal(kFileMagic.begin(), kFileMagic.end(), bytes.begin())) return;
  if (app::LoadLe32(bytes.data() + 8) != bytes.size()) return;
  const std::uint32_t stored = app::LoadLe32(bytes.data() + 12);
  // Keeps the size inside the image area, as StoredImage needs.
  if (stored > kSpecialAddress - kImageAddress) return;
  std::copy(bytes.begin() + kFileHeaderBytes, bytes.end(), memory_.begin());
  storedImageBytes_ = stored;
}

std::error_code SimulatedRemote::SaveError() const {
  std::lock_guard lock(mutex_);
  return saveError_;
}

SimulatedFaults ReadSimulatedFaults(const app::IniFile& config) {
  const auto number = [&config](std::string_view key) -> std::uint64_t {
    const std::optional<std::int32_t> value =
        app::ParseDecimal(config.ReadString("Device", key, ""));
    // Missing, malformed, zero and negative settings all give 0, which switches the fault off.
    return value && *value > 0 ? static_cast<std::uint64_t>(*value) : 0;
  };
  SimulatedFaults faults;
  faults.dropReplyAt = number("simDropReplyAt");
  faults.dropEvery = static_cast<std::uint32_t>(number("simDropEvery"));
  faults.dropPercent =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(number("simDropPercent"), 100));
  // A seed of 0 counts as not set and keeps the default.
  if (const std::uint64_t seed = number("simDropSeed"); seed != 0)
    faults.dropSeed = static_cast<std::uint32_t>(seed);
  faults.wrongReplyAt = number("simWrongReplyAt");
  faults.headerRequestAt = number("simHeaderRequestAt");
  faults.unplugAt = number("simUnplugAt");
  // -1: plugged in again only by hand (never, from the settings).
  if (const std::optional<std::int32_t> ms =
          app::ParseDecimal(config.ReadString("Device", "simUnplugMs", ""));
      ms && *ms >= -1) {
    faults.unplugMs = *ms;
  }
  return faults;
}

SimulatedFaults ReadSimulatedFaults(const std::filesystem::path& configFile) {
  // If loading yields nothing, an empty configuration takes its place and the faults keep their
  // defaults.
  return ReadSimulatedFaults(app::IniFile::Load(configFile).value_or(app::IniFile()));
}

std::error_code SimulatedRemote::SaveMemoryLocked() const {
  // Without a file the memory lives only in this object, and an image write counts as saved.
  if (options_.memoryFile.empty()) return {};
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kFileHeaderBytes + kMemoryBytes);
  app::ByteWriter w(bytes);
  for (const char c : kFileMagic) w.PutU8(static_cast<std::uint8_t>(c));
  w.PutLe32(static_cast<std::uint32_t>(kFileHeaderBytes + kMemoryBytes));
  w.PutLe32(static_cast<std::uint32_t>(storedImageBytes_));
  w.PutBytes(memory_);
  // Written beside the target and renamed over it, so a crash never leaves a
  // half-written memory file; a failed write leaves no temporary file.
  return app::AtomicWriteFile(options_.memoryFile, std::span<const std::uint8_t>(bytes));
}

}  // namespace rct::device
