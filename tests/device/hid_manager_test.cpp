/*
 * Checks the HID manager against a simulated remote: detection by product string, the return
 * values of report reads and writes, and the cycle of arming the remote, receiving a learned
 * signal and arming it again. Some tests let the remote send, so signals arrive on the read thread
 * and the test waits with Eventually. Others pass packets straight to HandleInputReport and check
 * the result at once. The remote's learnArms counter shows how often the manager armed it.
 */
#include "device/hid_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "device_test_util.h"

namespace rct::device {
namespace {

using test::FastManagerOptions;
using test::Link;
using namespace std::chrono_literals;

// Waits up to two seconds for `condition`.
template <typename Condition>
bool Eventually(Condition condition) {
  // The condition is checked once more after the limit, for a change that came during the last
  // sleep.
  const auto until = std::chrono::steady_clock::now() + 2s;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}

// Collects learned signals delivered on the read thread.
struct SignalSink {
  void Attach(TMyHIDUSBMange& manager) {
    manager.SetOnLearnedSignal(
        [this](const std::vector<std::int32_t>& durations, std::int32_t carrier) {
          std::lock_guard lock(mutex);
          signals.push_back({durations, carrier});
          changed.notify_all();
        });
  }
  std::size_t Count() {
    // Signals are added on the manager's read thread, so counting takes the same lock.
    std::lock_guard lock(mutex);
    return signals.size();
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<LearnedSignal> signals;
};

// Durations count tenths of a microsecond and alternate in sign, so 90000 stands for 9 ms.
const SimulatedSignal kPulseDistance = {
    {90000, -45000, 5600, -5600, 5600, -16900, 5600, -5600, 5600, -16900, 5600, -400000, 5600},
    38000,
    0xAA};

// Outer whitespace, tabs and line ends included, is cut off. Inner spaces must match exactly, so
// two between the words are refused.
TEST(HidManager, ProductStringIsTrimmedAndComparedWithoutCase) {
  struct Case {
    const char* product;
    bool accepted;
  } cases[] = {{"usb test", true},   {"USB Test ", true},  {"\t usb TEST\r\n", true},
               {"usb test2", false}, {"usb  test", false}, {"usbtest", false},
               {"", false},          {"usb tes", false}};
  for (const Case& c : cases)
    EXPECT_EQ(IsRemoteProductString(c.product), c.accepted) << '"' << c.product << '"';
}

TEST(HidManager, DetectsTheRemoteByProductString) {
  struct Case {
    const char* product;
    bool connected;
  } cases[] = {{"Usb Test ", true}, {"usb test!", false}};
  for (const Case& c : cases) {
    SimulatedRemoteOptions options;
    options.productString = c.product;
    Link link(options);
    // Nothing waits here: detection must be finished when Start, called by Link, returns.
    EXPECT_EQ(link.manager->Connected(), c.connected) << c.product;
    EXPECT_EQ(link.manager->LastDetection().found, c.connected) << c.product;
  }
}

TEST(HidManager, ReportsARemoteItMayNotOpen) {
  SimulatedRemoteOptions options;
  // A remote that may not be opened counts as found but not connected. The help text appears only
  // with accessDenied set: the same report with the flag cleared gives an empty text.
  options.accessible = false;
  Link link(options);
  EXPECT_FALSE(link.manager->Connected());
  const DetectionReport report = link.manager->LastDetection();
  EXPECT_TRUE(report.found);
  EXPECT_TRUE(report.accessDenied);
  EXPECT_NE(PermissionFixText(report).find("70-rctools.rules"), std::string::npos);
  DetectionReport accessible = report;
  accessible.accessDenied = false;
  EXPECT_EQ(PermissionFixText(accessible), "");
}

TEST(HidManager, WriteAndReadReportReturnValues) {
  Link link;
  // A read request is answered: 8 packet bytes out, 9 report bytes in.
  EXPECT_EQ(link.manager->WriteReport(MakeReport(ReadRequestPacket(8))), 8);
  Report reply;
  EXPECT_EQ(link.manager->ReadReport(reply), 9);
  EXPECT_EQ(reply[1], 0xBB);
  EXPECT_EQ(link.manager->WriteReport(std::span<const std::uint8_t>()), 0);

  // Nothing more to read: 0 after the timeout, not earlier.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(link.manager->ReadReport(reply), 0);
  // The reply timeout is 20 ms; the limit of 15 ms leaves room for timer inaccuracy.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 15ms);

  // Disconnected: 0 without touching the device.
  link.manager->SetConnected(false);
  const auto packets = link.remote->Counters().packets;
  EXPECT_EQ(link.manager->WriteReport(MakeReport(ReadRequestPacket(8))), 0);
  EXPECT_EQ(link.remote->Counters().packets, packets);

  // A vanished device: the write fails with the negated error.
  link.manager->SetConnected(true);
  link.remote->SetDeviceChangeHandler({});  // keep the manager from noticing
  link.remote->Unplug();
  // The connected flag is on again, so the write gets as far as the device; with the flag off the
  // result would be 0, not an error.
  EXPECT_EQ(link.manager->WriteReport(MakeReport(ReadRequestPacket(8))), -ENODEV);
  // A read reports the lost device as 0, the same as a timeout, while the write above returns the
  // error.
  EXPECT_EQ(link.manager->ReadReport(reply), 0);
}

TEST(HidManager, ListeningArmsOncePerSwitchOn) {
  Link link;
  link.manager->SetListening(true);
  // The second switch-on changes nothing: the arm packet goes out when listening turns from off to
  // on, so three switch-on calls give two arms.
  link.manager->SetListening(true);
  EXPECT_EQ(link.remote->Counters().learnArms, 1u);
  link.manager->SetListening(false);
  link.manager->SetListening(true);
  EXPECT_EQ(link.remote->Counters().learnArms, 2u);
  link.manager->SetListening(false);
}

TEST(HidManager, ReplugWhileListeningRearmsExactlyOnce) {
  Link link;
  link.manager->SetListening(true);
  ASSERT_EQ(link.remote->Counters().learnArms, 1u);
  link.remote->Unplug();
  // The manager may notice the loss later than the call returns. Plugging in before that could
  // hide the unplugging from it.
  ASSERT_TRUE(Eventually([&] { return !link.manager->Connected(); }));
  link.remote->Plug();
  ASSERT_TRUE(Eventually([&] { return link.manager->Connected(); }));
  std::this_thread::sleep_for(30ms);  // room for a second, wrong arm
  // One arm comes from switching listening on and one from the replug.
  EXPECT_EQ(link.remote->Counters().learnArms, 2u);
  EXPECT_TRUE(link.remote->Armed());
  link.manager->SetListening(false);
}

TEST(HidManager, LearnedSignalsArriveDecodedAndTheRemoteIsRearmed) {
  HidManagerOptions options = FastManagerOptions();
  options.rearmPauseMs = 20;
  Link link({}, options);
  SignalSink sink;
  sink.Attach(*link.manager);
  link.manager->SetListening(true);
  ASSERT_TRUE(link.remote->EmitLearnedSignal(kPulseDistance));
  ASSERT_TRUE(Eventually([&] { return sink.Count() == 1; }));
  EXPECT_EQ(sink.signals[0].durationsTenthsUs, kPulseDistance.durationsTenthsUs);
  EXPECT_EQ(sink.signals[0].carrierHz, 38000);
  EXPECT_EQ(link.manager->LastLearnedSignal().durationsTenthsUs, kPulseDistance.durationsTenthsUs);
  // Learning ended with the frame; the manager arms the remote again.
  ASSERT_TRUE(Eventually([&] { return link.remote->Counters().learnArms == 2; }));
  // The remote sends a signal only while armed, so this succeeds only after the manager's second
  // arm, which the wait above has seen.
  ASSERT_TRUE(link.remote->EmitLearnedSignal(kPulseDistance));
  ASSERT_TRUE(Eventually([&] { return sink.Count() == 2; }));
  link.manager->SetListening(false);
}

TEST(HidManager, LearnStatusRearmsOnlyWhileListening) {
  Link link;
  link.manager->SetListening(true);
  link.remote->SendLearnStatus();
  ASSERT_TRUE(Eventually([&] { return link.remote->Counters().learnArms == 2; }));
  link.manager->SetListening(false);

  // Not listening: the status is neither answered nor taken for frame bytes
  // (its AA would otherwise start a frame that swallows the next one).
  SignalSink sink;
  sink.Attach(*link.manager);
  const Packet status = {0xAA, 0xF0, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  link.manager->HandleInputReport(status);
  // HandleInputReport works on the calling thread, so its effect shows at once: the count stays at
  // the 2 arms from before.
  EXPECT_EQ(link.remote->Counters().learnArms, 2u);
  const auto frame = EncodeLearnedFrame(kPulseDistance.durationsTenthsUs, kPulseDistance.carrierHz);
  ASSERT_TRUE(frame);
  // The frame is fed in packets of 8 bytes, so its length must be a multiple of 8.
  for (std::size_t at = 0; at < frame->size(); at += 8) {
    link.manager->HandleInputReport(std::span<const std::uint8_t>(frame->data() + at, 8));
  }
  EXPECT_EQ(sink.Count(), 1u);
}

TEST(HidManager, FramesWithoutASignalStillRearm) {
  Link link;
  SignalSink sink;
  sink.Attach(*link.manager);
  // T = 1, S = 2: four durations only.
  std::vector<std::uint8_t> frame(24, 0);
  frame[0] = 0xAA;
  frame[2] = 1;
  frame[3] = 2;
  frame[8] = 30;
  frame[10] = 60;
  for (std::size_t at = 0; at < frame.size(); at += 8) {
    link.manager->HandleInputReport(std::span<const std::uint8_t>(frame.data() + at, 8));
  }
  EXPECT_EQ(sink.Count(), 0u);
  // Listening was never switched on; the one arm comes from the end of the frame, even though it
  // held no signal.
  EXPECT_EQ(link.remote->Counters().learnArms, 1u);
}

TEST(HidManager, HandlerExceptionsStayInTheHandler) {
  Link link;
  int calls = 0;
  link.manager->SetOnLearnedSignal([&](const std::vector<std::int32_t>&, std::int32_t) {
    ++calls;
    // An exception that left the read thread would end the process, so the manager must stop it.
    // The re-arm still has to follow.
    throw std::runtime_error("handler failed");
  });
  const auto frame = EncodeLearnedFrame(kPulseDistance.durationsTenthsUs, kPulseDistance.carrierHz);
  ASSERT_TRUE(frame);
  for (std::size_t at = 0; at < frame->size(); at += 8) {
    EXPECT_NO_THROW(
        link.manager->HandleInputReport(std::span<const std::uint8_t>(frame->data() + at, 8)));
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(link.remote->Counters().learnArms, 1u);
}

TEST(HidManager, IgnoresReportsWhileReceiveIsDisabled) {
  Link link;
  SignalSink sink;
  sink.Attach(*link.manager);
  // Other tests get one signal from this same frame, so this switch is what makes the difference.
  link.manager->SetReceiveEnabled(false);
  const auto frame = EncodeLearnedFrame(kPulseDistance.durationsTenthsUs, kPulseDistance.carrierHz);
  ASSERT_TRUE(frame);
  for (std::size_t at = 0; at < frame->size(); at += 8) {
    link.manager->HandleInputReport(std::span<const std::uint8_t>(frame->data() + at, 8));
  }
  EXPECT_EQ(sink.Count(), 0u);
}

TEST(HidManager, SwitchingListeningOffEndsTheRearmPauseAtOnce) {
  HidManagerOptions options = FastManagerOptions();
  // The pause lasts 10 s, so a switch-off that returns within 1 s must have cut it short.
  options.rearmPauseMs = 10000;
  Link link({}, options);
  SignalSink sink;
  sink.Attach(*link.manager);
  link.manager->SetListening(true);
  ASSERT_TRUE(link.remote->EmitLearnedSignal(kPulseDistance));
  // The signal must have arrived before listening is switched off, so that a re-arm is due and can
  // be cancelled.
  ASSERT_TRUE(Eventually([&] { return sink.Count() == 1; }));
  const auto before = std::chrono::steady_clock::now();
  link.manager->SetListening(false);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  EXPECT_EQ(link.remote->Counters().learnArms, 1u);  // no re-arm after listening ended
}

}  // namespace
}  // namespace rct::device
