// The simulated remote learns only the key presses the user asks for, any
// number of them; Verify compares what the remote holds with the last write.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "device/key_layout.h"
#include "editor/device_session.h"
#include "editor/simulated_key_press.h"
#include "editor_fixture.h"

namespace rct::editor::test {
namespace {

using namespace std::chrono_literals;

// A press travels from SimulateKeyPress through the manager's callback into a list shared between
// threads, and from there the test itself hands it to the editor.
TEST_F(EditorTest, SimulatedRemoteLearnsOnlyTheKeyPressesAskedFor) {
  RemoteDeviceOptions options;
  // Kept far below the 1500 ms wait that follows, so that an empty result there is not just a slow
  // remote.
  options.learnDelay = 20ms;
  RemoteDevice device = OpenRemoteDevice(Context(), options);
  ASSERT_TRUE(device.simulated);
  ASSERT_TRUE(device.simulatedRemote);
  // Learning on for a while: the remote sends nothing by itself.
  EXPECT_FALSE(device.link->WaitForLearnedSignal(1500ms).has_value());

  device::TMyHIDUSBMange& manager = device.link->Manager();
  // Guards the list of signals, which the callback fills while the test waits on the condition
  // variable.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<device::LearnedSignal> signals;
  manager.SetOnLearnedSignal([&](const std::vector<std::int32_t>& d, std::int32_t carrier) {
    std::lock_guard lock(mutex);
    signals.push_back({d, carrier});
    arrived.notify_all();
  });
  // A press made while the remote is not learning is refused with false; the loop below relies on
  // the same false to try again.
  EXPECT_FALSE(SimulateKeyPress(device, DemoKeyPress(4, 8))) << "not learning: not waiting";
  manager.SetListening(true);
  Editor().ResetSlots(4);
  Editor().SetMode(EditorMode::kLearning);
  Editor().SelectRow(1);
  constexpr int kPresses = 6;  // more than the four the remote once played by itself
  for (int i = 0; i < kPresses; ++i) {
    std::string why;
    // The second value runs from 10 to 15, so a press that was lost, doubled or put on the wrong
    // key shows up in the checks.
    const auto press = ProtocolKeyPress(Context().Library(), "PID0001", {4, 10 + i}, why);
    ASSERT_TRUE(press.has_value()) << why;
    // The remote is armed again a moment after each signal.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (!SimulateKeyPress(device, press->signal) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    // The predicate counts signals instead of trusting a wake-up: press 2 needs three entries, and
    // passes at once if the third came before the wait began.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        arrived.wait_for(lock, 3s, [&] { return signals.size() > static_cast<std::size_t>(i); }))
        << "press " << i;
    // Copied under the lock, which is then released so that the callback is not held up while the
    // editor decodes.
    const device::LearnedSignal got = signals.back();
    lock.unlock();
    ASSERT_TRUE(Editor().OnLearnedSignal(got.durationsTenthsUs, got.carrierHz).done);
    // Row 1 was selected once before the loop; each coded signal moves the selection on by one, so
    // press i ends at index i.
    const device::TSrcKeyInfoItem& key = Editor().Remote().slotKeys[0][static_cast<std::size_t>(i)];
    EXPECT_EQ(key.protocolName, "PID0001") << i;
    EXPECT_EQ(key.params[1], 10 + i) << i;
  }
  // Listening ends while the locals that the callback refers to still exist.
  manager.SetListening(false);
  EXPECT_EQ(Editor().Remote().header.slots[0].origin, device::SlotOrigin::kLearned);
}

TEST_F(EditorTest, KeyPressesByNameOrAtRandom) {
  std::string why;
  const auto nec = ParseKeyPress(Context().Library(), "pid0001 4 8", 1, why);
  ASSERT_TRUE(nec.has_value()) << why;
  EXPECT_EQ(nec->protocolName, "PID0001");
  // Only two of the three values were given; the one left out reads as 0.
  EXPECT_EQ(nec->values, (std::vector<std::int64_t>{4, 8, 0}));
  EXPECT_EQ(nec->Describe().rfind("PID0001 ", 0), 0u);
  EXPECT_EQ(ParseKeyPress(Context().Library(), "PID0001:4,8", 1, why)->values, nec->values);
  // One seed must give one press, whether asked for as "Random" or through RandomKeyPress, and its
  // signal must fit a learned frame.
  for (std::uint32_t seed = 1; seed <= 5; ++seed) {
    const auto random = ParseKeyPress(Context().Library(), "Random", seed, why);
    ASSERT_TRUE(random.has_value()) << why;
    EXPECT_TRUE(
        device::EncodeLearnedFrame(random->signal.durationsTenthsUs, random->signal.carrierHz));
    EXPECT_EQ(RandomKeyPress(Context().Library(), seed)->signal.durationsTenthsUs,
              random->signal.durationsTenthsUs);
  }
  const std::pair<const char*, const char*> refused[] = {{"PID9999 1", "no protocol"},
                                                         {"PID0001 4 256", "0 to 255"},
                                                         {"PID0001 x", "not a value"},
                                                         {"", "no key press"},
                                                         {"PID0001 1 2 3 4", "takes 3"}};
  for (const auto& [text, reason] : refused) {
    // The string is reused, so a reason left by the previous entry must not satisfy this search.
    why.clear();
    EXPECT_FALSE(ParseKeyPress(Context().Library(), text, 1, why).has_value()) << text;
    EXPECT_NE(why.find(reason), std::string::npos) << text << ": " << why;
  }
}

TEST_F(EditorTest, VerifyNamesTheSlotThatDiffers) {
  Identify(Editor());
  ASSERT_TRUE(Editor().CodeFieldChanged(0, std::to_string(Context().CodeList()[1])).done);
  Editor().SetMode(EditorMode::kLearning);
  Editor().SelectSlot(2);
  Editor().SelectRow(3);
  ASSERT_TRUE(Editor().OnLearnedSignal(LearnedSignalOf("PID0001", {9, 30}), 38000).done);
  // Learning alone leaves nothing to verify against; CanVerify turns true only after the image has
  // been programmed and written.
  EXPECT_FALSE(Editor().CanVerify());
  ProgramAndWrite(Editor());
  ASSERT_TRUE(Editor().CanVerify());

  auto readBack = [&] {
    const device::TransferOutcome read = Link()->Read(20s);
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a lambda that yields
    // a value.
    EXPECT_GT(read.byteCount, 0);
    return read;
  };
  const device::TransferOutcome same = readBack();
  const ActionResult verified = Editor().VerifyProgrammed(same.data, same.readDataOffset);
  EXPECT_TRUE(verified.done);
  ASSERT_EQ(verified.notices.size(), 1u);
  EXPECT_EQ(verified.notices[0].textKey, text::kVerifiedKey);

  // Another program writes a changed SAT slot: Verify names SAT and the key.
  auto other = SecondEditor();
  Identify(*other);
  other->SetMode(EditorMode::kLearning);
  other->SelectSlot(2);
  other->SelectRow(3);
  // Same slot and row as the first editor's key, with 31 in place of 30; the final true answers
  // any question in advance.
  ASSERT_TRUE(other->SetKeyCode("PID0001", {9, 31}, true).done);
  const ProgramDecision elsewhere = other->Program();
  ASSERT_TRUE(elsewhere.write);
  ASSERT_GT(Link()->Write(elsewhere.image, 20s).byteCount, 0);
  // Copied before verifying, so the comparison below can show that reading a different remote
  // leaves the edited keys alone.
  const auto state = Editor().Remote().slotKeys;
  const device::TransferOutcome changed = readBack();
  const ActionResult differs = Editor().VerifyProgrammed(changed.data, changed.readDataOffset);
  EXPECT_FALSE(differs.done);
  ASSERT_EQ(differs.notices.size(), 1u);
  EXPECT_EQ(differs.notices[0].kind, NoticeKind::kError);
  EXPECT_EQ(differs.notices[0].argument.rfind("SAT, key 3", 0), 0u) << differs.notices[0].argument;
  EXPECT_EQ(Editor().Remote().slotKeys, state) << "verifying changes nothing being edited";
  EXPECT_EQ(Editor().CurrentSlot(), 2);
}

}  // namespace
}  // namespace rct::editor::test
