#include "waveform/timing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace rct::waveform {

namespace {

constexpr double kTenths = 10.0;
// Gaps this long (us) are frame padding or silence: not timing evidence.
constexpr double kLongGap = 15000.0;

// Is every (but a few) of `values` a multiple of `step` (us), give or take
// the rounding of a step that is not a whole number of microseconds?
bool AllMultiplesOf(std::span<const double> values, double step) {
  std::size_t fit = 0;
  for (const double v : values) {
    const double k = std::round(v / step);
    if (k >= 1 && std::fabs(v - k * step) <= 1.01) ++fit;
  }
  return fit * 10 >= values.size() * 9;
}

// Mean of the shortest cluster of `sorted` (ascending, not empty): the values
// near the low end, starting from a low percentile so that one glitch does
// not become the cluster.
double ShortCluster(std::span<const double> sorted, double quantum) {
  const std::size_t n = sorted.size();
  const double start = sorted[std::min(n - 1, n / 16)];
  const double low = start * 0.7 - quantum;
  const double high = start * 1.3 + quantum + 10.0;
  double sum = 0;
  std::size_t count = 0;
  for (const double v : sorted) {
    if (v < low) continue;
    if (v > high) break;
    sum += v;
    ++count;
  }
  return count > 0 ? sum / static_cast<double>(count) : start;
}

// std::round for the magnitudes NormaliseTiming keeps (halves away from
// zero), without the library call: from 1 to 2^31 the fraction x - trunc(x)
// is exact; anything else goes to std::round.
double RoundPositive(double x) {
  if (!(x >= 1.0 && x < 2147483648.0)) return std::round(x);
  const auto whole = static_cast<std::int64_t>(x);
  return static_cast<double>(whole + (x - static_cast<double>(whole) >= 0.5 ? 1 : 0));
}

}  // namespace

SignalTiming MeasureSignal(std::span<const std::int32_t> learned) {
  SignalTiming out;
  std::vector<double> marks;
  std::vector<double> gaps;
  std::vector<double> all;
  marks.reserve(learned.size() / 2 + 1);
  gaps.reserve(learned.size() / 2 + 1);
  all.reserve(learned.size());
  for (std::size_t i = 0; i < learned.size(); ++i) {
    const std::int32_t d = learned[i];
    if (d == 0) continue;
    const double us = std::fabs(static_cast<double>(d)) / kTenths;
    if (us < kLongGap) all.push_back(us);
    if (d > 0) {
      marks.push_back(us);
    } else if (i + 1 < learned.size()) {
      // The last gap is whatever the recorder left.
      gaps.push_back(us);
    }
  }
  out.marks = marks.size();
  out.gaps = gaps.size();
  if (all.size() >= 4) {
    static constexpr std::array<double, 3> kSteps = {100.0, 200.0 / 3.0, 50.0};
    for (const double step : kSteps) {
      if (AllMultiplesOf(all, step)) {
        out.quantum = step;
        break;
      }
    }
  }
  if (marks.empty() || gaps.empty()) return out;
  std::sort(marks.begin(), marks.end());
  std::sort(gaps.begin(), gaps.end());
  out.shortMark = ShortCluster(marks, out.quantum);
  out.shortGap = ShortCluster(gaps, out.quantum);
  out.usable = out.shortMark > 0 && out.shortGap > 0;
  return out;
}

TimingEstimate EstimateTiming(const SignalTiming& signal, const NominalTiming& nominal) {
  TimingEstimate out;
  out.quantum = signal.quantum;
  const double nominalSum = nominal.shortMark + nominal.shortGap;
  if (!signal.usable || !(nominal.shortMark > 0) || !(nominal.shortGap > 0) ||
      !std::isfinite(nominalSum)) {
    return out;
  }
  const double r = (signal.shortMark + signal.shortGap) / nominalSum;
  const double e = signal.shortMark - r * nominal.shortMark;
  if (!(r >= kMinClockRatio && r <= kMaxClockRatio) ||
      !(e >= kMinMarkExcess && e <= kMaxMarkExcess)) {
    return out;
  }
  out.valid = true;
  out.clockRatio = r;
  out.markExcess = e;
  return out;
}

void NormaliseTiming(std::span<const std::int32_t> learned, const TimingEstimate& estimate,
                     std::vector<std::int32_t>& out) {
  out.assign(learned.begin(), learned.end());
  if (!estimate.valid || !(estimate.clockRatio > 0)) return;
  const double e = estimate.markExcess * kTenths;
  const double r = estimate.clockRatio;
  for (std::int32_t& d : out) {
    if (d == 0) continue;
    const double magnitude = d > 0 ? (d - e) / r : (-static_cast<double>(d) + e) / r;
    const double kept = std::clamp(RoundPositive(magnitude), kTenths, 2147483647.0);
    d = d > 0 ? static_cast<std::int32_t>(kept) : -static_cast<std::int32_t>(kept);
  }
}

void CorrectedCopies::Clear() {
  for (Copy& c : copies_) c.used = 0;
}

bool CorrectedCopies::Take(const TimingEstimate& estimate, double sharedMarkUs,
                           std::vector<std::int32_t>& current, const TimingEstimate& heldFor,
                           double heldShared) {
  ++uses_;
  Copy* slot = &copies_[0];
  for (Copy& c : copies_) {
    if (c.used != 0 && c.estimate.markExcess == estimate.markExcess &&
        c.estimate.clockRatio == estimate.clockRatio && c.sharedMark == sharedMarkUs) {
      slot = &c;
      break;
    }
    if (c.used < slot->used) slot = &c;
  }
  const bool found = slot->used != 0 && slot->estimate.markExcess == estimate.markExcess &&
                     slot->estimate.clockRatio == estimate.clockRatio &&
                     slot->sharedMark == sharedMarkUs;
  std::swap(slot->durations, current);
  if (heldFor.valid) {
    slot->estimate = heldFor;
    slot->sharedMark = heldShared;
    slot->used = uses_;
  } else {
    slot->used = 0;
  }
  return found;
}

void ShareMarksWithGaps(std::vector<std::int32_t>& durations, double sharedMarkUs) {
  if (!(sharedMarkUs >= 1) || !(sharedMarkUs < 1e6)) return;
  const auto mark = static_cast<std::int64_t>(std::lround(sharedMarkUs * kTenths));
  for (std::size_t i = 0; i + 1 < durations.size(); ++i) {
    const std::int64_t m = durations[i];
    const std::int64_t g = durations[i + 1];
    if (m <= 0 || g >= 0 || std::llabs(m - mark) * 2 > mark) continue;
    const std::int64_t gap =
        std::clamp<std::int64_t>(-g + (m - mark), static_cast<std::int64_t>(kTenths), 2147483647);
    durations[i] = static_cast<std::int32_t>(mark);
    durations[i + 1] = static_cast<std::int32_t>(-gap);
  }
}

TimingFit FitTiming(std::span<const std::int32_t> learned,
                    std::span<const std::int32_t> synthesised, double quantum, double relative,
                    double jitter) {
  TimingFit fit;
  fit.timing.quantum = quantum;
  const std::size_t n = std::min(learned.size(), synthesised.size());
  if (n < 2) return fit;
  // Least squares of y = r x + s e over the compared entries (x nominal,
  // y learned, s = +1 for marks, -1 for gaps).
  double sxx = 0;
  double sx = 0;  // sum of s x
  double sxy = 0;
  double sy = 0;  // sum of s y
  std::size_t count = 0;
  auto usable = [&](std::size_t i) {
    const std::int32_t a = learned[i];
    const std::int32_t b = synthesised[i];
    if (a == 0 || b == 0 || (a > 0) != (b > 0)) return false;
    return !(b < 0 && -static_cast<double>(b) / kTenths >= kLongGap);
  };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (!usable(i)) {
      // Opposite signs: the two signals do not line up at all.
      if (learned[i] != 0 && synthesised[i] != 0 && (learned[i] > 0) != (synthesised[i] > 0)) {
        return fit;
      }
      continue;
    }
    const double x = std::fabs(static_cast<double>(synthesised[i])) / kTenths;
    const double y = std::fabs(static_cast<double>(learned[i])) / kTenths;
    const double s = synthesised[i] > 0 ? 1.0 : -1.0;
    sxx += x * x;
    sx += s * x;
    sxy += x * y;
    sy += s * y;
    ++count;
  }
  if (count == 0) return fit;
  const auto cn = static_cast<double>(count);
  double r = 1;
  double e = 0;
  const double det = sxx * cn - sx * sx;
  if (count >= 3 && std::fabs(det) > 1e-6 * sxx * cn) {
    r = (sxy * cn - sx * sy) / det;
    e = (sxx * sy - sx * sxy) / det;
  } else {
    // One kind of duration only: the clock cannot be told from the excess.
    double sum = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      if (!usable(i)) continue;
      const double x = std::fabs(static_cast<double>(synthesised[i])) / kTenths;
      const double y = std::fabs(static_cast<double>(learned[i])) / kTenths;
      sum += synthesised[i] > 0 ? y - x : x - y;
    }
    e = sum / cn;
  }
  if (!std::isfinite(r) || !std::isfinite(e)) return fit;
  // One duration in twenty may be a glitch of the receiver: those are allowed
  // up to twice the allowance, and the worst of the rest counts.
  const std::size_t outliers = count / 20;
  std::array<double, 8> top{};      // the largest deviations, descending
  std::array<double, 8> topPair{};  // the same for marks with their gaps
  std::array<double, 8> topEdge{};  // durations with a step more for a shared edge
  const std::size_t kept = std::min(outliers + 1, top.size());
  auto rank = [kept](std::array<double, 8>& into, double d) {
    for (std::size_t k = 0; k < kept; ++k) {
      if (d > into[k]) std::swap(d, into[k]);
    }
  };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (!usable(i)) continue;
    const double x = std::fabs(static_cast<double>(synthesised[i])) / kTenths;
    const double y = std::fabs(static_cast<double>(learned[i])) / kTenths;
    const double s = synthesised[i] > 0 ? 1.0 : -1.0;
    const double allowance = relative * x + quantum / 2 + jitter;
    const double deviation = std::fabs(y - (r * x + s * e));
    fit.largest = std::max(fit.largest, deviation);
    if (s > 0 && i + 2 < n && usable(i + 1)) {
      const double xg = std::fabs(static_cast<double>(synthesised[i + 1])) / kTenths;
      const double yg = std::fabs(static_cast<double>(learned[i + 1])) / kTenths;
      const double pair = std::fabs(y + yg - r * (x + xg));
      fit.largestPair = std::max(fit.largestPair, pair);
      rank(topPair, pair / (relative * (x + xg) + quantum / 2 + jitter));
    }
    rank(top, deviation / allowance);
    rank(topEdge, deviation / (allowance + quantum));
  }
  const double worst = top[kept - 1];
  fit.compared = count;
  fit.worst = worst;
  fit.timing.valid = true;
  fit.timing.clockRatio = r;
  fit.timing.markExcess = e;
  const bool plausible =
      r >= kMinClockRatio && r <= kMaxClockRatio && e >= kMinMarkExcess && e <= kMaxMarkExcess;
  fit.ok = worst <= 1.0 && top[0] <= 2.0 && plausible;
  fit.worstPair = topPair[kept - 1];
  // Each duration alone may lie one sampling step further off: the edge it
  // shares with its neighbour may sit a step early or late.
  fit.pairsOk = fit.worstPair <= 1.0 && topPair[0] <= 2.0 && topEdge[kept - 1] <= 1.0 &&
                topEdge[0] <= 2.0 && plausible;
  return fit;
}

}  // namespace rct::waveform
