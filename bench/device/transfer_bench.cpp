// Transfer figures against the simulated remote.
//
//   Write/Read at 1 ms per report: wall time of the packet phase against the
//   stop-and-wait floor (2 reports x packets x 1 ms), as counters
//   ratio_to_floor (target <= 1.05) and, including the start of the transfer
//   (break, then one reply timeout of draining), ratio_with_start.
//   Write/Read with no latency: cpu_us_per_packet (target < 10), the process
//   CPU time of the packet phase divided by the packets.

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "device/hid_manager.h"
#include "device/simulated_remote.h"
#include "device/transfer.h"

namespace rct::device {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kImageBytes = 4097;  // 1025 blocks + header = 1026 packets

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A 4097-byte image whose header the read-back accepts, so that the read
// covers the whole image: 32-byte header, body, 40 bytes of text, 4 group
// numbers, 4 bytes of sums.
std::vector<std::uint8_t> FullImage() {
  constexpr std::size_t kText = 40;
  constexpr std::size_t kGroups = 4;
  const std::size_t textOffset = kImageBytes - kText - 2 * kGroups - 4;
  std::vector<std::uint8_t> image(kImageBytes);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 37 + 11);
  image[12] = image[30] = static_cast<std::uint8_t>(textOffset & 0xFF);
  image[13] = image[31] = static_cast<std::uint8_t>(textOffset >> 8);
  image[14] = kText;
  image[29] = kGroups;
  unsigned sum = 0xAB;
  for (std::size_t i = 0; i < 28; ++i) sum += image[i];
  image[28] = static_cast<std::uint8_t>(sum & 0xFF);
  return image;
}

// Notes when the packet phase starts (the first progress report) and ends.
class TimingObserver : public TransferObserver {
 public:
  void OnTransferStatus(std::span<const std::uint8_t>, int) override {}
  void OnProgress(const ProgressBars&) override {
    if (!started_) {
      started_ = true;
      phaseStart = Clock::now();
      cpuStart = ProcessCpuSeconds();
    }
  }
  void OnTransferDone(const TransferDone& done) override {
    phaseEnd = Clock::now();
    cpuEnd = ProcessCpuSeconds();
    byteCount = done.byteCount;
  }

  Clock::time_point phaseStart, phaseEnd;
  double cpuStart = 0, cpuEnd = 0;
  int byteCount = 0;

 private:
  bool started_ = false;
};

struct Bench {
  explicit Bench(std::chrono::microseconds latency) {
    SimulatedRemoteOptions options;
    options.reportLatency = latency;
    remote = std::make_shared<SimulatedRemote>(options);
    manager = std::make_unique<TMyHIDUSBMange>(remote);
    manager->Start();
  }
  std::shared_ptr<SimulatedRemote> remote;
  std::unique_ptr<TMyHIDUSBMange> manager;
};

void RunTransfers(benchmark::State& state, TransferDirection direction,
                  std::chrono::microseconds latency) {
  Bench bench(latency);
  const std::vector<std::uint8_t> image = FullImage();
  if (direction == TransferDirection::kRead) {
    bench.remote->SetReportLatency({});
    TimingObserver observer;
    if (RunTransfer(*bench.manager, observer, TransferDirection::kWrite, image, {}, {}).byteCount ==
        0)
      state.SkipWithError("the image to read back could not be written");
    bench.remote->SetReportLatency(latency);
  }
  double phaseSeconds = 0, totalSeconds = 0, cpuSeconds = 0;
  double packets = 0;
  for (auto _ : state) {
    TimingObserver observer;
    const auto start = Clock::now();
    const TransferOutcome outcome = RunTransfer(*bench.manager, observer, direction, image, {}, {});
    const auto end = Clock::now();
    if (outcome.byteCount == 0) state.SkipWithError("transfer failed");
    const double phase =
        std::chrono::duration<double>(observer.phaseEnd - observer.phaseStart).count();
    state.SetIterationTime(phase);
    phaseSeconds += phase;
    totalSeconds += std::chrono::duration<double>(end - start).count();
    cpuSeconds += observer.cpuEnd - observer.cpuStart;
    // Write: 4 bytes confirmed per packet. Read: 4 bytes per read request.
    packets += outcome.byteCount / 4.0;
  }
  const double n = static_cast<double>(state.iterations());
  const double perRun = packets / n;
  state.counters["packets"] = perRun;
  if (latency.count() > 0) {
    const double floorSeconds = 2.0 * perRun * std::chrono::duration<double>(latency).count();
    state.counters["floor_s"] = floorSeconds;
    state.counters["ratio_to_floor"] = phaseSeconds / n / floorSeconds;
    state.counters["ratio_with_start"] = totalSeconds / n / floorSeconds;
  } else {
    state.counters["cpu_us_per_packet"] = cpuSeconds / packets * 1e6;
  }
}

void BM_WriteImage1msPerReport(benchmark::State& state) {
  RunTransfers(state, TransferDirection::kWrite, std::chrono::milliseconds(1));
}
void BM_ReadImage1msPerReport(benchmark::State& state) {
  RunTransfers(state, TransferDirection::kRead, std::chrono::milliseconds(1));
}
void BM_WriteImageNoLatency(benchmark::State& state) {
  RunTransfers(state, TransferDirection::kWrite, {});
}
void BM_ReadImageNoLatency(benchmark::State& state) {
  RunTransfers(state, TransferDirection::kRead, {});
}

BENCHMARK(BM_WriteImage1msPerReport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadImage1msPerReport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteImageNoLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ReadImageNoLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace rct::device
