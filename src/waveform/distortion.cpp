#include "waveform/distortion.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace rct::waveform {

Distortion RandomDistortion(std::mt19937& random) {
  static constexpr std::array<double, 3> kSteps = {50.0, 200.0 / 3.0, 100.0};
  std::uniform_int_distribution<std::size_t> step(0, kSteps.size() - 1);
  std::uniform_real_distribution<double> excess(0.0, 250.0);
  std::uniform_real_distribution<double> clock(0.95, 1.05);
  std::uniform_int_distribution<int> coin(0, 1);
  Distortion d;
  d.step = kSteps[step(random)];
  d.markExcess = excess(random);
  d.clockRatio = clock(random);
  d.jitter = 30.0;
  d.dropFinalGap = coin(random) == 1;
  return d;
}

std::vector<std::int32_t> Distort(std::span<const std::int32_t> nominal,
                                  const Distortion& distortion, std::mt19937& random) {
  std::vector<double> runs;  // signed microseconds
  for (const std::int32_t d : nominal) {
    if (d == 0) continue;
    const double us = static_cast<double>(d) / 10.0;
    if (!runs.empty() && (runs.back() > 0) == (us > 0)) {
      runs.back() += us;
    } else {
      runs.push_back(us);
    }
  }
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::int32_t> out;
  out.reserve(runs.size());
  const double step = distortion.step > 0 ? distortion.step : 1.0;
  const double phase = unit(random) * step;
  // The sample that sees an edge at time t (us).
  auto sample = [&](double t) { return std::ceil((t + phase) / step) * step; };
  auto jitter = [&]() { return (unit(random) - 0.5) * distortion.jitter; };
  double nominalTime = 0;                       // the end of the run so far, clock applied
  double startSample = sample(0.0 + jitter());  // the first mark's start
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const bool mark = runs[i] > 0;
    double sampled = 0;
    if (!mark && i + 1 == runs.size()) {
      if (distortion.dropFinalGap) break;
      sampled = std::floor((step + unit(random) * 3000.0) / step) * step;
    } else {
      nominalTime += distortion.clockRatio * std::fabs(runs[i]);
      // The run ends at the next edge: a mark's end comes late by the excess.
      const double end = nominalTime + (mark ? distortion.markExcess : 0.0) + jitter();
      const double endSample = std::max(sample(end), startSample + step);
      sampled = endSample - startSample;
      startSample = endSample;
    }
    sampled = std::clamp(sampled, step, 2.0e8);
    const auto tenths = static_cast<std::int32_t>(std::lround(sampled * 10.0));
    out.push_back(mark ? tenths : -tenths);
  }
  return out;
}

}  // namespace rct::waveform
