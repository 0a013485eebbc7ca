/*
 * Checks how the device backend is chosen and how the simulated remote behaves behind it. The
 * choice tests combine environment values with configuration values. The transfer tests run whole
 * writes and reads through a manager on the simulated remote, with a memory file that works, is
 * damaged or cannot be saved, and with a dropped reply. The fixture at the end leaves the manager
 * out and exchanges single packets with the remote, where the order of header and blocks matters.
 */
#include "device/device_backend.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "device_test_util.h"
#include "support/temp_dir.h"

namespace rct::device {
namespace {

using test::FastTimings;
using test::Link;
using test::MakeImage;
using test::RecordingObserver;

// A value counts only when it names a backend; otherwise the next source is asked, and hidapi ends
// the chain. An environment of "bogus" with a configuration of "simulated" gives simulated;
// "bogus" in both gives hidapi.
TEST(DeviceBackend, EnvironmentThenConfigThenHidapi) {
  using K = DeviceBackendKind;
  struct Case {
    std::optional<std::string_view> environment;
    std::optional<std::string_view> config;
    K kind;
  } cases[] = {
      {std::nullopt, std::nullopt, K::kHidapi}, {"simulated", std::nullopt, K::kSimulated},
      {" Simulated ", "hidapi", K::kSimulated}, {std::nullopt, "SIMULATED", K::kSimulated},
      {"hidapi", "simulated", K::kHidapi},  // a named environment value decides
      {"", "simulated", K::kSimulated},     // an empty or unknown one does not
      {"bogus", "simulated", K::kSimulated},    {"bogus", "bogus", K::kHidapi},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseDeviceBackend(c.environment, c.config), c.kind)
        << c.environment.value_or("<unset>") << " / " << c.config.value_or("<unset>");
  }
}

// Restores an environment variable when it goes out of scope.
class ScopedEnv {
 public:
  // A null value removes the variable for the scope. The old value is copied because a later
  // setenv may invalidate the pointer from getenv. The name is kept as a pointer and must outlive
  // the object.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DeviceBackend, ReadsTheEnvironmentAndConfigIni) {
  rct::test::TempDir dir;
  const app::Settings settings{app::AppPaths(dir.path())};
  {
    // The variable is removed first, since one set in the shell that runs the tests would decide
    // before the file.
    ScopedEnv env("RCTOOLS_DEVICE", nullptr);
    EXPECT_EQ(ChooseDeviceBackend(settings), DeviceBackendKind::kHidapi);
    // The file is written after the settings object was made and used once, so the next call must
    // see the new content.
    rct::test::WriteFile(dir / "config.ini",
                         "[Config]\r\nlang=1\r\n[device]\r\nBackend=simulated\r\n");
    EXPECT_EQ(ChooseDeviceBackend(settings), DeviceBackendKind::kSimulated);
  }
  ScopedEnv env("RCTOOLS_DEVICE", "hidapi");
  EXPECT_EQ(ChooseDeviceBackend(settings), DeviceBackendKind::kHidapi);
  EXPECT_EQ(MakeDeviceBackend(DeviceBackendKind::kSimulated)->Name(), "simulated");
}

TEST(SimulatedRemote, MemoryFileCarriesAnImageIntoTheNextRun) {
  rct::test::TempDir dir;
  SimulatedRemoteOptions options;
  options.memoryFile = dir / "sim-remote.bin";
  // 60 body bytes put the text at 32 + 60 = 92; with 12 text bytes, 2 group bytes and 4 sum bytes
  // the image has 110 bytes.
  const auto image = MakeImage(60, 12, 1);
  {
    Link link(options);
    RecordingObserver observer;
    ASSERT_GT(
        RunTransfer(*link.manager, observer, TransferDirection::kWrite, image, FastTimings(), {})
            .byteCount,
        0);
  }
  // The first remote is gone with its block, so this one can know the image only from the memory
  // file.
  Link next(options);
  EXPECT_EQ(next.remote->StoredImage(), image);
  RecordingObserver observer;
  const TransferOutcome read =
      RunTransfer(*next.manager, observer, TransferDirection::kRead, {}, FastTimings(), {});
  // The image starts 8 bytes into the data read; its 32 header bytes are compared.
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 32, read.data.begin() + 8));

  // A damaged file is ignored: the remote starts erased.
  rct::test::WriteFile(options.memoryFile, std::string_view("RCTSIMR1 short"));
  SimulatedRemote fresh(options);
  EXPECT_TRUE(fresh.StoredImage().empty());
  EXPECT_EQ(fresh.Memory(16, 4), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(SimulatedRemote, AWriteItsMemoryFileCannotKeepIsRefusedWhileItStaysPluggedIn) {
  // The memory file cannot be written (a folder is in its place): the write
  // must not look confirmed. The remote refuses it, says why, stays plugged
  // in, and takes the same write once the file can be saved.
  rct::test::TempDir dir;
  SimulatedRemoteOptions options;
  options.memoryFile = dir / "sim-remote.bin";
  std::filesystem::create_directory(options.memoryFile);
  Link link(options);
  RecordingObserver observer;
  const auto image = MakeImage(60, 12, 1);
  TransferOutcome outcome;
  // The transfer retries until the file can be saved, so it runs on its own thread while the test
  // looks at the failed state. The thread is declared after the objects it uses, so its destructor
  // stops and joins it before they go.
  std::jthread thread([&](std::stop_token stop) {
    outcome =
        RunTransfer(*link.manager, observer, TransferDirection::kWrite, image, FastTimings(), stop);
  });
  // Without a limit, a save error that never comes would keep the loop below running.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!link.remote->SaveError() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(link.remote->SaveError(), std::errc::is_a_directory);
  EXPECT_TRUE(link.remote->Plugged());
  EXPECT_TRUE(link.manager->Connected());
  EXPECT_TRUE(link.remote->StoredImage().empty());
  EXPECT_EQ(link.remote->Counters().completedWrites, 0u);
  // A failed save must not leave a temporary file behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();

  // Room again: the transfer, still retrying, gets through.
  std::filesystem::remove(options.memoryFile);
  // The thread writes outcome, so it may be read only after the join.
  thread.join();
  EXPECT_GT(outcome.byteCount, 0);
  EXPECT_EQ(link.remote->StoredImage(), image);
  EXPECT_FALSE(link.remote->SaveError());
}

TEST(SimulatedRemote, FaultsComeFromConfigIni) {
  // Text that is no number and negative values give 0 here. An unplug time of -1 is the exception
  // and is kept, as the second set shows; there a percentage of 250 is also limited to 100.
  const SimulatedFaults none = ReadSimulatedFaults(app::IniFile::Parse(
      std::string_view("[Device]\r\nsimDropEvery=x\r\nsimDropPercent=-4\r\nsimUnplugMs=-9\r\n")));
  EXPECT_EQ(none.dropEvery, 0u);
  EXPECT_EQ(none.dropPercent, 0u);
  EXPECT_EQ(none.unplugMs, 0);
  const SimulatedFaults set = ReadSimulatedFaults(app::IniFile::Parse(std::string_view(
      "[device]\r\nsimDropReplyAt=3\r\nsimDropEvery=7\r\nsimDropPercent=250\r\n"
      "simDropSeed=9\r\nsimWrongReplyAt=5\r\nsimHeaderRequestAt=6\r\nsimUnplugAt=8\r\n"
      "simUnplugMs=-1\r\n")));
  EXPECT_EQ(set.dropReplyAt, 3u);
  EXPECT_EQ(set.dropEvery, 7u);
  EXPECT_EQ(set.dropPercent, 100u);
  EXPECT_EQ(set.dropSeed, 9u);
  EXPECT_EQ(set.wrongReplyAt, 5u);
  EXPECT_EQ(set.headerRequestAt, 6u);
  EXPECT_EQ(set.unplugAt, 8u);
  EXPECT_EQ(set.unplugMs, -1);

  // Set in the folder's config.ini, the remote drops the reply of packet 2:
  // the write needs more packets than without the fault, and gets through.
  rct::test::TempDir dir;
  // Each call reads config.ini anew and builds a fresh remote, so both packet counts start from
  // zero and the fault is the one difference between them. The first call runs before the file
  // exists.
  const auto packetsOfAWrite = [&dir] {
    SimulatedRemoteOptions options;
    options.faults = ReadSimulatedFaults(dir / "config.ini");
    Link link(options);
    RecordingObserver observer;
    EXPECT_GT(RunTransfer(*link.manager, observer, TransferDirection::kWrite, MakeImage(60, 12, 1),
                          FastTimings(), {})
                  .byteCount,
              0);
    return link.remote->Counters().packets;
  };
  const std::uint64_t plain = packetsOfAWrite();
  rct::test::WriteFile(dir / "config.ini", "[Device]\r\nsimDropReplyAt=2\r\n");
  EXPECT_GT(packetsOfAWrite(), plain);
}

// The firmware model on its own, through the HidDevice interface.
class SimulatedFirmware : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto devices = remote.Enumerate();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].productString, "usb test");
    EXPECT_EQ(devices[0].inputReportLength, 9);
    EXPECT_EQ(devices[0].outputReportLength, 9);
    device = remote.Open(devices[0]).device;
    ASSERT_TRUE(device);
  }
  // Sends a packet; returns the reply packet, or nothing.
  std::optional<Packet> Send(const Packet& packet) {
    EXPECT_EQ(device->Write(MakeReport(packet)), 9);
    Report reply{};
    // The simulated remote has its answer ready when Write returns, so a timeout of 0 is enough.
    // No waiting report means that the remote stayed silent.
    if (device->Read(reply, 0) != 9) return std::nullopt;
    Packet out;
    std::copy(reply.begin() + 1, reply.end(), out.begin());
    return out;
  }

  SimulatedRemote remote;
  std::shared_ptr<HidDevice> device;
};

TEST_F(SimulatedFirmware, AnswersAsTheRemoteMust) {
  const Packet headerRequest = {0xAA, 0, 0, 0, 0, 0, 0, 0xAA};
  const std::array<std::uint8_t, 4> bytes{1, 2, 3, 4};
  EXPECT_EQ(Send(ImageBlockPacket(1, bytes)), headerRequest);  // no header yet
  // This announces two blocks with 2 bytes used in the last, so the stored image has 4 + 2 = 6
  // bytes although each block packet carries 4.
  const Packet header = ImageHeaderPacket(2, 2);
  EXPECT_EQ(Send(header), header);
  // A block out of order makes the remote ask for the header, so the test sends the header again
  // before block 1.
  EXPECT_EQ(Send(ImageBlockPacket(2, bytes)), headerRequest);  // out of order
  EXPECT_EQ(Send(header), header);
  EXPECT_EQ(Send(ImageBlockPacket(1, bytes)), ImageBlockPacket(1, bytes));
  EXPECT_EQ(Send(ImageBlockPacket(1, bytes)),
            ImageBlockPacket(1, bytes));  // a repeat is echoed again
  Packet corrupt = ImageBlockPacket(2, bytes);
  // Flipping one bit spoils the last byte. The intact block is accepted right after it, so a
  // silent refusal does not end the transfer.
  corrupt[7] ^= 1;
  EXPECT_EQ(Send(corrupt), std::nullopt);  // bad checksum: silence
  EXPECT_EQ(Send(ImageBlockPacket(2, bytes)), ImageBlockPacket(2, bytes));
  EXPECT_EQ(remote.StoredImage(), (std::vector<std::uint8_t>{1, 2, 3, 4, 1, 2}));

  // The first image block is found at address 16 of the remote's memory.
  const auto reply = Send(ReadRequestPacket(16));
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, ReadReplyPacket(16, bytes));
  const auto identity = Send(ReadRequestPacket(8));
  ASSERT_TRUE(identity);
  EXPECT_TRUE(
      std::equal(identity->begin() + 3, identity->begin() + 7, remote.Memory(8, 4).begin()));
  EXPECT_EQ(Send(EndOfReadPacket()), std::nullopt);
  EXPECT_EQ(Send(BreakPacket()), std::nullopt);
  // Neither packet gets a reply, so the counters are the evidence that both arrived.
  EXPECT_EQ(remote.Counters().endOfReads, 1u);
  EXPECT_EQ(remote.Counters().breaks, 1u);

  // Learning: a signal is sent only after a learn-arm.
  const SimulatedSignal signal{{5000, -5000, 5000, -5000, 5000, -5000, 5000}, 36000, 0x66};
  EXPECT_FALSE(remote.EmitLearnedSignal(signal));
  EXPECT_EQ(Send(LearnArmPacket()), std::nullopt);
  EXPECT_TRUE(remote.EmitLearnedSignal(signal));
  // One signal uses up the arm; another would need a new learn-arm packet.
  EXPECT_FALSE(remote.Armed());
  Report first{};
  ASSERT_EQ(device->Read(first, 0), 9);
  EXPECT_EQ(first[1], 0x66);
}

TEST_F(SimulatedFirmware, HandlesGoStaleWhenUnplugged) {
  // Unplugging empties the device list and makes open handles fail with the negated ENODEV.
  // Plugging in again does not revive them: a new Open is needed.
  remote.Unplug();
  EXPECT_TRUE(remote.Enumerate().empty());
  EXPECT_EQ(device->Write(MakeReport(ReadRequestPacket(8))), -ENODEV);
  Report report{};
  EXPECT_EQ(device->Read(report, 0), -ENODEV);
  remote.Plug();
  EXPECT_EQ(device->Write(MakeReport(ReadRequestPacket(8))), -ENODEV);  // the old handle stays dead
  EXPECT_EQ(remote.Open(remote.Enumerate().at(0)).device->Write(MakeReport(ReadRequestPacket(8))),
            9);
}

}  // namespace
}  // namespace rct::device
