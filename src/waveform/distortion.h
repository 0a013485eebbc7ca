#pragma once
// What a real receiver and recorder do to a signal, as a model: the one place
// the synthetic distortion tests, the benchmarks and the identification
// fuzzer's seeds take their learned-looking signals from.
//
//   every edge (runs of one sign merged first), at its nominal time scaled by
//   the clock:
//     the end of a mark comes `excess` late (marks longer, gaps shorter)
//     plus uniform jitter in [-jitter/2, +jitter/2] on every edge
//     sampled on a grid of the step with a random phase (the recorder's
//     clock is not the sender's): each edge falls on the next sample
//   every run: the time between its edges, at least one step; a mark and the
//   gap after it share their middle edge, so what one gains the other loses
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
  double jitter = 0;      // largest random deviation of one duration (us), half per edge
  bool dropFinalGap = true;
};

// The ranges real captures show: step 50, 66.7 or 100 us, excess 0..250 us,
// clock within 5 %, jitter up to 30 us.
Distortion RandomDistortion(std::mt19937& random);

// `nominal` as a receiver would deliver it.
std::vector<std::int32_t> Distort(std::span<const std::int32_t> nominal,
                                  const Distortion& distortion, std::mt19937& random);

}  // namespace rct::waveform
