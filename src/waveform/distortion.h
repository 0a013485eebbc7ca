#pragma once
// What a real receiver and recorder do to a signal, as a model: the one place
// the synthetic distortion tests, the benchmarks and the identification
// fuzzer's seeds take their learned-looking signals from.
//
//   every run (runs of one sign merged first):
//     magnitude = clock x nominal  (+ excess for marks, - excess for gaps)
//                 + uniform jitter in [-jitter, +jitter]
//     sampled to a multiple of the step: rounded up or down at random, in
//     proportion to where the magnitude lies between the two (the sampling
//     clock's phase is unknown), and at least one step
//   the final gap: cut short to a random length below 3 ms, or dropped
//
// Durations are tenths of a microsecond, marks positive, gaps negative; the
// model's figures are microseconds.

#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace rct::waveform {

struct Distortion {
  double markExcess = 0;  // us added to marks and taken from gaps
  double clockRatio = 1;  // every duration scaled by this
  double step = 0;        // sampling step (us), 0 = none
  double jitter = 0;      // largest random deviation of one duration (us)
  bool dropFinalGap = true;
};

// The ranges real captures show: step 50, 66.7 or 100 us, excess 0..250 us,
// clock within 5 %, jitter up to 30 us.
Distortion RandomDistortion(std::mt19937& random);

// `nominal` as a receiver would deliver it.
std::vector<std::int32_t> Distort(std::span<const std::int32_t> nominal,
                                  const Distortion& distortion, std::mt19937& random);

}  // namespace rct::waveform
