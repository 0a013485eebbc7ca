// RemoteLink, the one way a transfer runs on a thread: the transfer on its
// own thread, its outcome handed back, stopped by a time limit, by the
// caller or by letting go of it, and never beside listening for learned
// signals.

#include "editor/remote_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "device/device_test_util.h"
#include "device/simulated_remote.h"

namespace rct::editor::test {
namespace {

using namespace std::chrono_literals;
using device::test::MakeImage;
using device::test::RecordingObserver;

// `latency` per report on the wire: a slow remote makes a long transfer.
std::shared_ptr<device::SimulatedRemote> Remote(std::chrono::microseconds latency = {}) {
  device::SimulatedRemoteOptions options;
  options.reportLatency = latency;
  return std::make_shared<device::SimulatedRemote>(options);
}

TEST(RemoteLinkTest, WriteThenReadHandBackTheOutcomeAndTellTheObserver) {
  auto remote = Remote();
  RemoteLink link(remote, device::test::FastManagerOptions());
  const std::vector<std::uint8_t> image = MakeImage(120, 16, 2);
  RecordingObserver heard;
  const device::TransferOutcome written = link.Write(image, 20s, &heard);
  EXPECT_FALSE(written.stopped);
  EXPECT_GT(written.byteCount, 0);
  EXPECT_EQ(remote->StoredImage(), image);
  ASSERT_EQ(heard.dones.size(), 1u);
  EXPECT_EQ(heard.dones[0].byteCount, written.byteCount);

  // A running transfer watched and finished without a limit.
  auto observer = std::make_shared<RecordingObserver>();
  RunningTransfer read = link.Start(device::TransferDirection::kRead, {}, observer);
  const device::TransferOutcome outcome = read.Finish(kNoTimeLimit);
  EXPECT_TRUE(read.WaitFor(0ms)) << "ended";
  ASSERT_GT(outcome.byteCount, 44);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 32, outcome.data.begin() + 8));
  ASSERT_EQ(observer->dones.size(), 1u);
  EXPECT_EQ(observer->dones[0].data, outcome.data);
}

// A slow remote: the whole write would take seconds.
TEST(RemoteLinkTest, ALongTransferStopsByLimitCallerOrRelease) {
  RemoteLink link(Remote(20ms));
  ASSERT_TRUE(link.Connected());
  const std::vector<std::uint8_t> image = MakeImage(400, 16, 2);

  struct Case {
    const char* how;
    std::function<device::TransferOutcome()> run;
  };
  const Case cases[] = {
      {"time limit", [&] { return link.Write(image, 150ms); }},
      {"caller's stop",
       [&] {
         std::stop_source stop;
         std::jthread stopper([&stop] {
           std::this_thread::sleep_for(150ms);
           stop.request_stop();
         });
         return link.Write(image, kNoTimeLimit, nullptr, stop.get_token());
       }},
      {"stop of the running transfer",
       [&] {
         RunningTransfer running = link.Start(device::TransferDirection::kWrite, image);
         EXPECT_FALSE(running.WaitFor(100ms));
         running.RequestStop();
         return running.Finish(kNoTimeLimit);
       }},
  };
  for (const Case& c : cases) {
    const auto began = std::chrono::steady_clock::now();
    const device::TransferOutcome outcome = c.run();
    EXPECT_TRUE(outcome.stopped) << c.how;
    EXPECT_EQ(outcome.byteCount, 0) << c.how;
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s) << c.how;
  }

  // Let go of while it runs: stopped and its thread ended (nothing hangs).
  auto observer = std::make_shared<RecordingObserver>();
  {
    RunningTransfer dropped = link.Start(device::TransferDirection::kWrite, image, observer);
    EXPECT_FALSE(dropped.WaitFor(50ms));
  }
  EXPECT_TRUE(observer->dones.empty()) << "a stopped transfer sends no done event";
  EXPECT_EQ(observer.use_count(), 1) << "the thread let go of the observer";
}

TEST(RemoteLinkTest, StartingATransferEndsListening) {
  RemoteLink link(Remote(), device::test::FastManagerOptions());
  link.Manager().SetOnLearnedSignal([](const std::vector<std::int32_t>&, std::int32_t) {});
  link.Manager().SetListening(true);
  ASSERT_TRUE(link.Manager().Listening());
  auto observer = std::make_shared<RecordingObserver>(&link.Manager());
  RunningTransfer read = link.Start(device::TransferDirection::kRead, {}, observer);
  EXPECT_FALSE(link.Manager().Listening());
  EXPECT_GT(read.Finish(20s).byteCount, 0);
  EXPECT_FALSE(observer->receiveEnabledSeen);
}

}  // namespace
}  // namespace rct::editor::test
