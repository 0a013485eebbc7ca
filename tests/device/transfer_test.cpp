/*
 * Checks packet transfers between an image in memory and a simulated remote, first the rules a
 * transfer is built from and then whole writes and reads. The rule tests cover the progress
 * credit, the list of read addresses and the verdict on a reply, and need no device. The transfer
 * tests build a Link, whose manager carries the packets and whose remote keeps memory, counters
 * and planned faults. RunTransfer reports in two ways, by the outcome it returns and by calls on
 * the RecordingObserver, and the tests compare both with what the remote really holds. Expected
 * read data is taken from the remote's memory, not from the transfer's own result. Transfers that
 * cannot finish by themselves run on a second thread and are ended by a stop request.
 */
#include "device/transfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "device_test_util.h"

namespace rct::device {
namespace {

using test::FastTimings;
using test::Link;
using test::MakeImage;
using test::RecordingObserver;
using namespace std::chrono_literals;

// The empty stop token can never request a stop, so this blocks until the transfer ends by itself.
// A fault that lasts for good needs its own thread and stop source instead.
TransferOutcome RunOnce(Link& link, RecordingObserver& observer, TransferDirection direction,
                        const std::vector<std::uint8_t>& image = {}) {
  return RunTransfer(*link.manager, observer, direction, image, FastTimings(), {});
}

// The bytes a read of an image should return: identity bytes, header, the
// special address, then the second and third address runs.
std::vector<std::uint8_t> ExpectedReadBack(SimulatedRemote& remote,
                                           const std::vector<std::uint8_t>& image,
                                           std::int32_t& readDataOffset) {
  // The first 44 bytes have a fixed layout: 8 from address 8, the 32-byte header and 4 from
  // 0xEEFF. The image must therefore hold at least 32 bytes.
  std::vector<std::uint8_t> expected = remote.Memory(8, 8);
  expected.insert(expected.end(), image.begin(), image.begin() + 32);
  const auto special = remote.Memory(0xEEFF, 4);
  expected.insert(expected.end(), special.begin(), special.end());
  const int textOffset = image[12] | (image[13] << 8);
  // Rounds up to whole 4-byte reads. With image[14] = 22 and 3 groups: (22 + 6 + 3) / 4 = 7 reads,
  // or 28 bytes.
  const int m = (image[14] + 2 * image[29] + 3) / 4;
  // The image is stored from address 16, so an offset inside it becomes an address by adding 16.
  // The cast wraps the sum at 16 bits, as the address list does.
  const auto second = remote.Memory(static_cast<std::uint16_t>(16 + textOffset), 4u * m);
  expected.insert(expected.end(), second.begin(), second.end());
  readDataOffset = 0;
  // Without groups there is no third run and the offset stays 0. With groups, bytes 30 and 31 must
  // give at least 32, or the count below would turn negative.
  if (image[29] != 0) {
    readDataOffset = static_cast<std::int32_t>(expected.size());
    // Counts the reads that cover the image from byte 32 up to the offset in bytes 30 and 31, low
    // byte first. An offset of 100 gives (100 - 32 + 3) / 4 = 17.
    const int k = ((image[30] | (image[31] << 8)) - 32 + 3) / 4;
    const auto third = remote.Memory(48, 4u * k);
    expected.insert(expected.end(), third.begin(), third.end());
  }
  return expected;
}

TEST(ProgressCredit, BarsSplitTheCreditAtAQuarter) {
  ProgressCredit credit;
  credit.Start(11);
  // The fields run range A, position A, range B, position B. Of 11 packets bar A takes 11 / 4 = 2
  // and bar B the other 9.
  EXPECT_EQ(credit.Bars(), (ProgressBars{2, 0, 9, 0}));
  for (int i = 0; i < 5; ++i) credit.Accept();
  EXPECT_EQ(credit.Credit(), 5);
  // A credit of 5 fills bar A first with 2, and the remaining 3 go to bar B.
  EXPECT_EQ(credit.Bars(), (ProgressBars{2, 2, 9, 3}));
  // Finishing fills both bars whatever the credit was; here it stood at 5 of 11.
  credit.Finish();
  EXPECT_EQ(credit.Bars(), (ProgressBars{2, 2, 9, 9}));
}

TEST(ProgressCredit, FailuresSpendCreditAndRestartAtZero) {
  ProgressCredit credit;
  credit.Start(100);
  // Accepted packets keep p = h while the gap stays small.
  for (int i = 0; i < 10; ++i) credit.Accept();
  EXPECT_EQ(credit.Position(), 10);
  EXPECT_EQ(credit.Credit(), 10);
  // Three misses: the position stays, the credit falls behind it...
  credit.Miss();
  credit.Miss();
  credit.Miss();
  EXPECT_EQ(credit.Position(), 10);
  EXPECT_EQ(credit.Credit(), 7);
  // ...and closes the gap by halves: h - p = 4 -> p + 2.
  credit.Accept();
  // The position moves before the gap is measured: 10 becomes 11, the gap is 11 - 7 = 4, and half
  // of it lifts the credit from 7 to 9.
  EXPECT_EQ(credit.Position(), 11);
  EXPECT_EQ(credit.Credit(), 9);
  // A header request drops everything: the next packet is the header.
  credit.Wrong(true);
  EXPECT_EQ(credit.Position(), 0);
  EXPECT_EQ(credit.Credit(), 0);
  // Two failures at the start stay at 0; the next success gives p = h = 1.
  credit.Miss();
  credit.Wrong(false);
  EXPECT_EQ(credit.Position(), 0);
  credit.Accept();
  EXPECT_EQ(credit.Position(), 1);
  EXPECT_EQ(credit.Credit(), 1);
  // Losing the remote clears both values like a header request, since the write has to begin
  // again.
  credit.Unplugged();
  EXPECT_EQ(credit.Position(), 0);
  EXPECT_EQ(credit.Credit(), 0);
}

TEST(ReadAddresses, HeaderDecidesTheSecondAndThirdRuns) {
  // These are the 11 fixed reads of 4 bytes each. The header starts at offset 8, after the
  // identity bytes, hence the "8 +" in the indexes below.
  std::vector<std::uint8_t> result(44, 0);
  // W = 0x0123, L = 10, no groups: 3 addresses W + 16, +20, +24.
  result[8 + 12] = 0x23;
  result[8 + 13] = 0x01;
  result[8 + 14] = 10;
  auto addresses = FixedReadAddresses();
  ASSERT_EQ(addresses.size(), 11u);
  // The return value is the byte offset of the third run in the data read, and 0 stands for no
  // groups. The new addresses are appended, so the 11 fixed ones keep their places.
  EXPECT_EQ(ExtendReadAddresses(result, addresses), 0);
  EXPECT_EQ(std::vector<std::uint16_t>(addresses.begin() + 11, addresses.end()),
            (std::vector<std::uint16_t>{0x133, 0x137, 0x13B}));

  // One group and 100 at H[30]: m = ceil(12 / 4) = 3, then 17 addresses 48..112.
  result[8 + 29] = 1;
  result[8 + 30] = 100;
  // Extending appends to the list, so each case has to start from a fresh set of fixed addresses.
  addresses = FixedReadAddresses();
  // Each address before the third run yields 4 bytes, so that run begins at 4 * 14 = 56.
  EXPECT_EQ(ExtendReadAddresses(result, addresses), 4 * (11 + 3));
  ASSERT_EQ(addresses.size(), 11u + 3u + 17u);
  EXPECT_EQ(addresses[14], 48);
  EXPECT_EQ(addresses.back(), 112);

  // A text offset below the header gives no third run; addresses wrap at 16 bits.
  result[8 + 30] = 10;
  result[8 + 12] = 0xFF;
  result[8 + 13] = 0xFF;
  addresses = FixedReadAddresses();
  // One group is still set, so the offset stays 56, the end of the second run, although no third
  // run follows it.
  EXPECT_EQ(ExtendReadAddresses(result, addresses), 4 * (11 + 3));
  ASSERT_EQ(addresses.size(), 14u);
  // 0xFFFF + 16 is 0x1000F, and its low 16 bits are 0x000F.
  EXPECT_EQ(addresses[11], 0x000F);
}

TEST(ReplyChecks, WriteAndReadReplies) {
  const Packet block = ImageBlockPacket(5, std::array<std::uint8_t, 4>{1, 2, 3, 4});
  // A write is confirmed by the remote sending the same packet back, so an unchanged echo is the
  // accepted reply.
  EXPECT_EQ(CheckWriteReply(block, MakeReport(block)), WriteReplyVerdict::kAccepted);
  Report reply = MakeReport(block);
  // One flipped bit in the echo must be enough to refuse it.
  reply[8] ^= 1;
  EXPECT_EQ(CheckWriteReply(block, reply), WriteReplyVerdict::kWrong);
  EXPECT_EQ(CheckWriteReply(block, MakeReport({0xAA, 0, 0, 0, 0, 0, 0, 0xAA})),
            WriteReplyVerdict::kHeaderRequest);

  const Packet request = ReadRequestPacket(0x1234);
  const std::array<std::uint8_t, 4> data{9, 8, 7, 6};
  EXPECT_TRUE(CheckReadReply(request, MakeReport(ReadReplyPacket(0x1234, data))));
  // This reply is well formed but answers a different address. Accepting it would put the data of
  // one read in the place of another.
  EXPECT_FALSE(CheckReadReply(request, MakeReport(ReadReplyPacket(0x1238, data))));
  reply = MakeReport(ReadReplyPacket(0x1234, data));
  reply[5] ^= 0x80;  // wrong checksum
  EXPECT_FALSE(CheckReadReply(request, reply));
}

TEST(Transfer, WritesThenReadsBackTheWholeImage) {
  Link link;
  const auto image = MakeImage(/*bodyBytes=*/200, /*textLength=*/22, /*groups=*/3);
  RecordingObserver writeObserver(link.manager.get());
  const TransferOutcome written = RunOnce(link, writeObserver, TransferDirection::kWrite, image);
  // One packet for each started block of 4 bytes, plus the header packet that opens the write.
  const int packets = static_cast<int>((image.size() + 3) / 4 + 1);
  EXPECT_EQ(written.byteCount, 4 * packets);
  ASSERT_EQ(writeObserver.dones.size(), 1u);
  EXPECT_EQ(writeObserver.dones[0].byteCount, 4 * packets);
  EXPECT_EQ(link.remote->StoredImage(), image);
  EXPECT_EQ(writeObserver.progress.back(),
            (ProgressBars{packets / 4, packets / 4, packets - packets / 4, packets - packets / 4}));
  // Reception has to be off whenever the observer looked during the transfer, and on again once
  // RunTransfer has returned.
  EXPECT_FALSE(writeObserver.receiveEnabledSeen);
  EXPECT_TRUE(link.manager->ReceiveEnabled());

  RecordingObserver readObserver(link.manager.get());
  const TransferOutcome read = RunOnce(link, readObserver, TransferDirection::kRead);
  std::int32_t expectedOffset = 0;
  const auto expected = ExpectedReadBack(*link.remote, image, expectedOffset);
  EXPECT_EQ(read.data, expected);
  EXPECT_EQ(read.byteCount, static_cast<int>(expected.size()));
  EXPECT_EQ(read.readDataOffset, expectedOffset);
  // The seven reads of the second run follow the 11 fixed ones: 4 * (11 + 7) = 72.
  EXPECT_EQ(expectedOffset, 4 * (11 + (22 + 2 * 3 + 3) / 4));
  // The third run is the image from byte 32 up to the description text.
  EXPECT_TRUE(
      std::equal(image.begin() + 32, image.begin() + 232, read.data.begin() + expectedOffset));
  ASSERT_EQ(readObserver.dones.size(), 1u);
  EXPECT_EQ(readObserver.dones[0].data, expected);
  EXPECT_EQ(readObserver.dones[0].readDataOffset, expectedOffset);
  EXPECT_EQ(link.remote->Counters().endOfReads, 2u);
  EXPECT_FALSE(readObserver.receiveEnabledSeen);
  EXPECT_TRUE(link.manager->ReceiveEnabled());
}

TEST(Transfer, NineByteImageIsFourPackets) {
  Link link;
  const std::vector<std::uint8_t> image = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  RecordingObserver observer;
  // The count is 4 for each packet, not the image length: 9 bytes make 3 blocks, and with the
  // header packet 4 * 4 = 16.
  EXPECT_EQ(RunOnce(link, observer, TransferDirection::kWrite, image).byteCount, 16);
  EXPECT_EQ(link.remote->StoredImage(), image);
  EXPECT_EQ(link.remote->Counters().packets, 4u);
  // Block 3 carried image byte 8 and three zero bytes; only the valid one is stored.
  EXPECT_EQ(link.remote->Memory(16 + 8, 4), (std::vector<std::uint8_t>{9, 0xFF, 0xFF, 0xFF}));
}

TEST(Transfer, RefusesImagesOfFewerThanTwoBlocks) {
  Link link;
  RecordingObserver observer;
  // Four bytes fill just one block. The refusal still reaches the observer as one finished
  // transfer of 0 bytes, and no packet goes out.
  const TransferOutcome outcome = RunOnce(link, observer, TransferDirection::kWrite, {1, 2, 3, 4});
  EXPECT_EQ(outcome.byteCount, 0);
  ASSERT_EQ(observer.dones.size(), 1u);
  EXPECT_EQ(observer.dones[0].byteCount, 0);
  EXPECT_EQ(link.remote->Counters().packets, 0u);
}

TEST(Transfer, ReportsFailureWhenTheRemoteIsAbsentAtTheStart) {
  SimulatedRemoteOptions options;
  options.plugged = false;
  Link link(options);
  for (TransferDirection direction : {TransferDirection::kWrite, TransferDirection::kRead}) {
    RecordingObserver observer;
    // A remote missing at the start ends the transfer at once with a done report of 0 bytes. One
    // that vanishes midway is waited for instead, as the unplugged cases further down show.
    EXPECT_EQ(RunOnce(link, observer, direction, MakeImage(16, 4, 0)).byteCount, 0);
    ASSERT_EQ(observer.dones.size(), 1u);
    EXPECT_EQ(observer.dones[0].byteCount, 0);
    EXPECT_TRUE(observer.dones[0].data.empty());
  }
}

TEST(Transfer, ReadOfAnImageWithoutASoundHeaderIsFortyFourBytes) {
  Link link;  // a fresh remote: erased memory
  RecordingObserver observer;
  const TransferOutcome outcome = RunOnce(link, observer, TransferDirection::kRead);
  // The erased header gives no further runs, so just the 11 fixed reads remain, 11 * 4 = 44 bytes.
  // That still counts as a successful read.
  EXPECT_EQ(outcome.byteCount, 44);
  EXPECT_EQ(outcome.readDataOffset, 0);
  EXPECT_EQ(std::vector<std::uint8_t>(outcome.data.begin(), outcome.data.begin() + 8),
            link.remote->Memory(8, 8));
}

TEST(Transfer, DropsWhatTheRemoteSentBeforeTheTransfer) {
  Link link;
  // Left over from learning: a status report and half a frame.
  link.remote->SendLearnStatus();
  link.remote->InjectPacket({0xAA, 0x00, 0x02, 0x05, 0, 0, 0, 0});
  RecordingObserver observer;
  const auto image = MakeImage(40, 6, 0);
  // If the leftovers were taken for answers, the first packets would meet replies that do not
  // match, and the statuses checked below would carry their bytes.
  EXPECT_GT(RunOnce(link, observer, TransferDirection::kWrite, image).byteCount, 0);
  EXPECT_EQ(link.remote->StoredImage(), image);
  for (const auto& status : observer.statuses)
    EXPECT_TRUE(status.reply.empty());  // no wrong reply seen
}

struct FaultCase {
  const char* name;
  SimulatedFaults faults;
  std::uint64_t restartAfter = 0;  // packets the remote saw before the write had to start again
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class TransferFaults : public ::testing::TestWithParam<FaultCase> {};

// Every fault costs time or restarts, never the image, and success is claimed
// only for what arrived.
TEST_P(TransferFaults, ImageStillArrivesExactly) {
  SimulatedRemoteOptions options;
  options.faults = GetParam().faults;
  Link link(options);
  const auto image = MakeImage(600, 40, 2, 99);  // 648 bytes, 163 packets
  const int packets = static_cast<int>((image.size() + 3) / 4 + 1);

  RecordingObserver writeObserver;
  const TransferOutcome written = RunOnce(link, writeObserver, TransferDirection::kWrite, image);
  // Packets sent again after a fault are not counted, so the figure is the same as for a transfer
  // without faults.
  EXPECT_EQ(written.byteCount, 4 * packets);
  EXPECT_EQ(link.remote->StoredImage(), image);
  ASSERT_EQ(writeObserver.dones.size(), 1u);
  // A restart sends the whole image again from its header.
  EXPECT_GE(link.remote->Counters().packets,
            GetParam().restartAfter + static_cast<std::uint64_t>(packets));

  link.remote->SetFaults(GetParam().faults);  // the same faults, counted afresh for the read
  RecordingObserver readObserver;
  const TransferOutcome read = RunOnce(link, readObserver, TransferDirection::kRead);
  std::int32_t offset = 0;
  // The expected data comes from the remote's memory as the write left it, so this also depends on
  // the write above having succeeded.
  EXPECT_EQ(read.data, ExpectedReadBack(*link.remote, image, offset));
  EXPECT_EQ(read.readDataOffset, offset);
}

// Takes a plain function pointer, which a lambda without captures converts to. Each case can then
// set the fields it needs and leave the others at their defaults.
SimulatedFaults Faults(void (*set)(SimulatedFaults&)) {
  SimulatedFaults faults;
  set(faults);
  return faults;
}

// The last argument turns each case name into part of the test name, so the names must be unique
// and use letters, digits and underscores. For the header request the lower bound is 101: 100
// accepted packets and the refused one.
INSTANTIATE_TEST_SUITE_P(
    Device, TransferFaults,
    ::testing::Values(
        FaultCase{"none", {}},
        FaultCase{"every_tenth_reply_lost", Faults([](SimulatedFaults& f) { f.dropEvery = 10; })},
        FaultCase{"ten_percent_lost_at_random",
                  Faults([](SimulatedFaults& f) { f.dropPercent = 10, f.dropSeed = 5; })},
        FaultCase{"wrong_reply", Faults([](SimulatedFaults& f) { f.wrongReplyAt = 7; })},
        FaultCase{"header_request_after_packet_100",
                  Faults([](SimulatedFaults& f) { f.headerRequestAt = 101; }), 101},
        FaultCase{"unplugged_for_a_second_at_packet_50", Faults([](SimulatedFaults& f) {
                    // The remote disappears at packet 50 and returns after a second. The write has
                    // to wait for it and then start from the header, which is why the case adds 50
                    // to the packet count.
                    f.unplugAt = 50;
                    f.unplugMs = 1000;
                  }),
                  50}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

TEST(Transfer, HeaderRequestRestartsFromTheHeaderDespiteHighCredit) {
  SimulatedRemoteOptions options;
  options.faults.headerRequestAt = 101;
  Link link(options);
  RecordingObserver observer;
  const auto image = MakeImage(600, 40, 2);
  static_cast<void>(RunOnce(link, observer, TransferDirection::kWrite, image));  // observer checked
  // The credit was high (100 packets accepted) and fell to 0 at once.
  bool sawHigh = false;
  bool droppedToZeroAfterHigh = false;
  for (const ProgressBars& bars : observer.progress) {
    // The two bar positions add up to the credit, because bar B takes what bar A cannot hold.
    const int credit = bars.barAPosition + bars.barBPosition;
    if (credit >= 99) sawHigh = true;
    // The high mark must come first, otherwise the 0 at the start of the transfer would satisfy
    // the check.
    if (sawHigh && credit == 0) droppedToZeroAfterHigh = true;
  }
  EXPECT_TRUE(droppedToZeroAfterHigh);
  // The wrong reply was shown with its bytes, then the next accepted packet restored the status.
  auto wrong = std::find_if(observer.statuses.begin(), observer.statuses.end(),
                            [](const auto& s) { return !s.reply.empty(); });
  // This must stop the test on failure, because the lines below dereference the iterator and step
  // past it.
  ASSERT_NE(wrong, observer.statuses.end());
  EXPECT_EQ(wrong->shownBytes, 3);
  EXPECT_EQ(std::vector<std::uint8_t>(wrong->reply.begin(), wrong->reply.begin() + 3),
            (std::vector<std::uint8_t>{0xAA, 0x00, 0x00}));
  ASSERT_NE(wrong + 1, observer.statuses.end());
  EXPECT_TRUE((wrong + 1)->reply.empty());
  // 100 packets, the refused one, then the whole image again from the header.
  EXPECT_EQ(link.remote->Counters().packets, 101u + (image.size() + 3) / 4 + 1);
  EXPECT_EQ(link.remote->StoredImage(), image);
}

TEST(Transfer, WrongReadReplyIsShownWithItsFirstBytes) {
  SimulatedRemoteOptions options;
  // Reads start at address 8 in steps of 4, so the third one asks for 16. That explains the reply
  // bytes below: 0xBB, then 0x0010 with its low byte first.
  options.faults.wrongReplyAt = 3;  // the read of address 16: data and checksum disagree
  Link link(options);
  RecordingObserver observer;
  static_cast<void>(RunOnce(link, observer, TransferDirection::kRead));  // observer checked
  auto wrong = std::find_if(observer.statuses.begin(), observer.statuses.end(),
                            [](const auto& s) { return !s.reply.empty(); });
  ASSERT_NE(wrong, observer.statuses.end());
  EXPECT_EQ(std::vector<std::uint8_t>(wrong->reply.begin(), wrong->reply.begin() + 3),
            (std::vector<std::uint8_t>{0xBB, 0x10, 0x00}));
}

TEST(Transfer, NeverClaimsSuccessForAnImageThatDidNotArrive) {
  struct Case {
    const char* name;
    SimulatedFaults faults;
  } cases[] = {{"every reply lost", Faults([](SimulatedFaults& f) { f.dropEvery = 1; })},
               {"unplugged for good",
                Faults([](SimulatedFaults& f) { f.unplugAt = 5, f.unplugMs = 60000; })}};
  for (const Case& c : cases) {
    for (TransferDirection direction : {TransferDirection::kWrite, TransferDirection::kRead}) {
      SimulatedRemoteOptions options;
      options.faults = c.faults;
      Link link(options);
      RecordingObserver observer;
      TransferOutcome outcome;
      const auto image = MakeImage(600, 40, 2);
      {
        // The thread is the last object in this block, so leaving the block requests the stop and
        // joins. The outcome and the observer are read after that, when nothing writes to them any
        // more.
        std::jthread thread([&](std::stop_token stop) {
          outcome = RunTransfer(*link.manager, observer, direction, image, FastTimings(), stop);
        });
        // Gives the transfer time to run into the fault, while the 60-second unplugging is far
        // from over.
        std::this_thread::sleep_for(150ms);
      }  // asks the transfer to stop and waits for it
      EXPECT_TRUE(outcome.stopped) << c.name;
      EXPECT_EQ(outcome.byteCount, 0) << c.name;
      // A stopped transfer makes no done report. The caller learns of the stop from the returned
      // outcome alone.
      EXPECT_TRUE(observer.dones.empty()) << c.name;
      EXPECT_TRUE(link.remote->StoredImage().empty()) << c.name;
      EXPECT_TRUE(link.manager->ReceiveEnabled()) << c.name;
    }
  }
}

TEST(Transfer, AStopRequestCutsItsWaitsShort) {
  SimulatedRemoteOptions options;
  options.faults.wrongReplyAt = 1;
  Link link(options);
  RecordingObserver observer;
  TransferTimings timings = FastTimings();
  // With the usual short pause the transfer would go on by itself, and the test could not tell
  // whether the stop had cut the wait.
  timings.wrongReplyPauseMs = 60000;
  const auto image = MakeImage(16, 4, 0);
  TransferOutcome outcome;
  // Declared after everything it refers to, so it is destroyed first. If the assertion below ends
  // the test early, the destructor still requests a stop and joins.
  std::jthread thread([&](std::stop_token stop) {
    outcome = RunTransfer(*link.manager, observer, TransferDirection::kWrite, image, timings, stop);
  });
  // Wait for the wrong reply; the thread then sits in its minute-long pause.
  const auto started = std::chrono::steady_clock::now();
  // The limit of 5 seconds keeps a transfer that reports nothing from hanging the test; the
  // assertion after the loop then fails.
  while (observer.StatusCount() == 0 && std::chrono::steady_clock::now() - started < 5s) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(observer.StatusCount(), 1u);
  const auto before = std::chrono::steady_clock::now();
  thread.request_stop();
  thread.join();
  // Five seconds leaves room for a slow machine but is far below the 60-second pause, so a wait
  // that was not cut short would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_TRUE(observer.dones.empty());
  EXPECT_TRUE(link.manager->ReceiveEnabled());
}

}  // namespace
}  // namespace rct::device
