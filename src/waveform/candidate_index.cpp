#include "waveform/candidate_index.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

#include "protocol/conversions.h"
#include "waveform/ir_decoding.h"
#include "waveform/parsed_protocol.h"

namespace rct::waveform {

namespace {

// Carriers up to this stand for a signal without carrier (compared as periods,
// which the index does not describe).
constexpr std::uint32_t kUnmodulatedHz = 1000;

// One mark and one gap per pair, mark first: a symbol that never merges with
// its neighbours and always sends the same number of runs.
bool PulseList(const ParsedDurations& d, std::size_t& size) {
  if (!d.ok || d.us.size() < 2 || d.us.size() % 2 != 0) return false;
  for (std::size_t k = 0; k < d.us.size(); ++k) {
    const std::int64_t v = d.us[k];
    if (v == protocol::kMarkFill || v == protocol::kGapFill) return false;
    if ((k % 2 == 0) != (v > 0) || v == 0) return false;
  }
  if (size != 0 && size != d.us.size()) return false;
  size = d.us.size();
  return true;
}

std::int32_t Magnitude(std::int32_t v) {
  return v == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max()
                                                       : std::abs(v);
}

}  // namespace

ProtocolSignature ComputeSignature(const protocol::TMyTeeView& tree, bool markFirst,
                                   bool hasLeadGap) {
  (void)markFirst;  // gap-first digits are covered by the widened tolerances
  ProtocolSignature sig;
  sig.known = true;
  if (tree.Protocol().carrier <= kUnmodulatedHz || hasLeadGap) return sig;
  protocol::TMyTeeView copy;
  if (!protocol::CopyTree(tree, copy) || copy.Frames().empty()) return sig;
  const auto parsed = ParsedProtocol::Build(copy);
  if (!parsed->textsParsed || parsed->frames.empty()) return sig;
  protocol::TMyTreeViewList sequence;
  const protocol::FrameSequenceFlags flags = protocol::FrameSequence(copy, 2, sequence);
  if (flags.repeatedNotLast || sequence.empty()) return sig;

  bool alternatives = false;
  bool leadingAlternatives = false;  // in the first frame before its first data part
  for (const ParsedPart& p : parsed->parts) {
    if (!p.isData && p.fixed.hasAlternatives) alternatives = true;
  }
  // Pulse codes: every symbol the decoder may try is mark, gap (, mark, gap).
  bool pulse = !alternatives;
  std::size_t symbolSize = 0;
  std::vector<std::int64_t> symbolValues;
  for (const ParsedSymbol& s : parsed->symbols) {
    if (s.blank) continue;
    pulse = pulse && PulseList(s.durations, symbolSize);
    if (s.durations.ok)
      symbolValues.insert(symbolValues.end(), s.durations.us.begin(), s.durations.us.end());
  }
  for (const ParsedFrame& f : parsed->frames) {
    for (const ParsedDurations* d : {&f.lastZero, &f.lastOne}) {
      if (d->us.empty() && !d->ok) continue;
      pulse = pulse && PulseList(*d, symbolSize);
      symbolValues.insert(symbolValues.end(), d->us.begin(), d->us.end());
    }
  }
  if (symbolSize == 0) pulse = false;
  // Every symbol holds a gap: a run of marks ends within one digit.
  bool gapInEverySymbol = true;
  auto holdsGap = [](const ParsedDurations& d) {
    if (!d.ok) return false;
    for (const std::int64_t v : d.us) {
      if (v < 0) return true;
    }
    return false;
  };
  for (const ParsedSymbol& s : parsed->symbols) {
    if (!s.blank) gapInEverySymbol = gapInEverySymbol && holdsGap(s.durations);
  }
  for (const ParsedFrame& f : parsed->frames) {
    for (const ParsedDurations* d : {&f.lastZero, &f.lastOne}) {
      if (!d->us.empty() || d->ok) gapInEverySymbol = gapInEverySymbol && holdsGap(*d);
    }
  }

  // Entries the first frame's leading fixed parts send (without fills).
  std::size_t leadEntries = 0;
  std::int32_t firstFrame = -1;
  for (std::size_t f = 0; f < parsed->frames.size(); ++f) {
    if (parsed->frames[f].node == sequence.front().frame) firstFrame = static_cast<std::int32_t>(f);
  }
  if (firstFrame < 0 || parsed->frames[static_cast<std::size_t>(firstFrame)].copy) {
    leadingAlternatives = true;  // unknown: take no first-run figures
  } else {
    const ParsedFrame& f = parsed->frames[static_cast<std::size_t>(firstFrame)];
    for (std::int32_t i = 0; i < f.partCount; ++i) {
      const ParsedPart& p = parsed->parts[static_cast<std::size_t>(f.firstPart + i)];
      if (p.linked || p.isData || p.definition != f.firstPart + i) break;
      if (p.fixed.hasAlternatives) leadingAlternatives = true;
      if (p.fixed.hasAlternatives || p.fixed.alternatives.empty() ||
          !p.fixed.alternatives.front().ok) {
        break;
      }
      bool fill = false;
      for (const std::int64_t v : p.fixed.alternatives.front().us) {
        fill = fill || v == protocol::kMarkFill || v == protocol::kGapFill;
      }
      if (fill) break;
      leadEntries += p.fixed.alternatives.front().us.size();
    }
  }

  // Renders: lowest and highest symbols, the symbols in turn, and a few
  // seeded random digit strings, each for one to three repetitions.
  const auto layout = protocol::GetTrueParams(copy, true);
  TIRDecoding renderer;
  renderer.SetProtocol(&copy);
  std::int64_t radix = 2;
  if (!parsed->symbols[4].blank) {
    radix = std::max(parsed->symbolCount, 2);
  } else if (!parsed->symbols[2].empty) {
    radix = 4;
  }
  std::mt19937 random(12345);
  std::vector<std::vector<std::int32_t>> firstRenders;  // one repetition
  std::vector<std::vector<std::int32_t>> allRenders;
  std::vector<std::int32_t> runs;
  // Patterns 0 .. radix - 1 send every symbol at every digit position; then
  // the lowest and the highest symbol throughout, then random ones.
  const int patterns = static_cast<int>(std::min<std::int64_t>(radix, 16)) + 6;
  for (int pattern = 0; pattern < patterns; ++pattern) {
    std::vector<std::int64_t> values;
    for (const auto& p : layout ? *layout : protocol::TTrueParaArray{}) {
      std::uint64_t v = 0;
      const int digits = std::min<int>(p.digits, 62);
      for (int digit = 0; digit < digits; ++digit) {
        std::int64_t symbol = (digit + pattern) % radix;
        if (pattern == radix) {
          symbol = 0;
        } else if (pattern == radix + 1) {
          symbol = radix - 1;
        } else if (pattern > radix) {
          symbol = static_cast<std::int64_t>(random() % static_cast<std::uint32_t>(radix));
        }
        if (v > (std::uint64_t{1} << 56) / static_cast<std::uint64_t>(radix)) break;
        v = v * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(symbol);
      }
      values.push_back(static_cast<std::int64_t>(v));
    }
    renderer.SetParamValues(values, static_cast<std::int32_t>(values.size()) - 1, true);
    for (std::uint8_t count = 1; count <= 3; ++count) {
      renderer.SetRepetitionCount(count);
      renderer.BuildWave();
      MergeRuns(renderer.Durations(), runs);
      if (runs.empty() || runs.front() < 0) return sig;
      if (count == 1) firstRenders.push_back(runs);
      allRenders.push_back(runs);
    }
  }

  // Lead-in: what every render starts with, within the leading fixed parts,
  // and never a render's last run (which nothing after it completes). Without
  // pulse symbols the last lead entry may join the first digit.
  std::size_t common = allRenders.front().size();
  for (const auto& r : allRenders) {
    common = std::min(common, r.size() - 1);
    for (std::size_t k = 0; k < common; ++k) {
      if (r[k] != allRenders.front()[k]) {
        common = k;
        break;
      }
    }
  }
  std::size_t lead =
      std::min(common, pulse ? leadEntries : (leadEntries > 0 ? leadEntries - 1 : 0));
  lead = std::min(lead, ProtocolSignature::kMaxLead);
  sig.lead = static_cast<std::int32_t>(lead);
  for (std::size_t k = 0; k < lead; ++k) sig.leadIn[k] = allRenders.front()[k];

  // Frame figures of pulse codes.
  if (pulse) {
    const std::size_t k = firstRenders.front().size();
    bool same = k >= 2 && firstRenders.front().back() < 0;
    for (const auto& r : firstRenders) same = same && r.size() == k;
    for (const auto& r : allRenders) {
      same = same && r.size() >= k - 1;
      for (std::size_t j = 0; same && j + 1 < k; ++j) same = (r[j] > 0) == (j % 2 == 0);
    }
    if (same) {
      std::int64_t markMin = std::numeric_limits<std::int32_t>::max();
      std::int64_t markMax = 0;
      std::int64_t gapMin = std::numeric_limits<std::int32_t>::max();
      std::int64_t gapMax = 0;
      auto note = [&](std::int64_t v) {
        const std::int64_t m = std::llabs(v);
        if (v > 0) {
          markMin = std::min(markMin, m);
          markMax = std::max(markMax, m);
        } else if (v < 0) {
          gapMin = std::min(gapMin, m);
          gapMax = std::max(gapMax, m);
        }
      };
      for (const auto& r : firstRenders) {
        for (std::size_t j = lead; j + 1 < k; ++j) note(r[j]);
      }
      for (const std::int64_t v : symbolValues) note(v * 10);
      std::int64_t closeMin = std::numeric_limits<std::int32_t>::max();
      std::int64_t closeMax = 0;
      for (const auto& r : firstRenders) {
        closeMin = std::min<std::int64_t>(closeMin, Magnitude(r[k - 1]));
        closeMax = std::max<std::int64_t>(closeMax, Magnitude(r[k - 1]));
      }
      auto clamp32 = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, 2147483647));
      };
      sig.frameRuns = static_cast<std::int32_t>(k);
      sig.innerMarkMin = clamp32(markMin);
      sig.innerMarkMax = clamp32(markMax);
      sig.innerGapMin = clamp32(gapMin);
      sig.innerGapMax = clamp32(gapMax);
      // A closing gap that depends on the data (padding to a frame period)
      // is bounded loosely: renders need not have shown its shortest.
      sig.closingGapMin = clamp32(closeMin == closeMax ? closeMin : closeMin / 2);
    }
  }
  // First run: every render opens with a mark, and with the runs after it.
  if (gapInEverySymbol && !leadingAlternatives) {
    std::int32_t low = std::numeric_limits<std::int32_t>::max();
    std::int32_t high = 0;
    bool fits = true;
    for (const auto& r : allRenders) {
      fits = fits && r.size() >= 2;
      low = std::min(low, r.front());
      high = std::max(high, r.front());
    }
    if (fits && low > 0) {
      sig.firstMin = low;
      sig.firstMax = high;
    }
  }
  sig.usable = sig.lead > 0 || sig.frameRuns > 0 || sig.firstMax > 0;
  return sig;
}

void SignalFigures::Measure(std::span<const std::int32_t> learned) {
  learned_ = learned;
  extremesKnown_.fill(false);
  const auto n = static_cast<std::int32_t>(learned.size());
  alternatesUpTo_ = n;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t v = learned[static_cast<std::size_t>(k)];
    if (v != 0 && (v > 0) != (k % 2 == 0)) {
      alternatesUpTo_ = k;
      break;
    }
  }
}

const SignalFigures::Extremes& SignalFigures::From(std::int32_t from) {
  const auto index = static_cast<std::size_t>(from);
  Extremes& e = extremes_[index];
  if (extremesKnown_[index]) return e;
  extremesKnown_[index] = true;
  const std::size_t n = learned_.size() > index ? learned_.size() - index : 0;
  e.markMin.resize(n);
  e.markMax.resize(n);
  e.gapMin.resize(n);
  e.gapMax.resize(n);
  std::int32_t markMin = std::numeric_limits<std::int32_t>::max();
  std::int32_t markMax = 0;
  std::int32_t gapMin = std::numeric_limits<std::int32_t>::max();
  std::int32_t gapMax = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = index + i;
    const std::int32_t m = Magnitude(learned_[k]);
    if (k % 2 == 0) {
      markMin = std::min(markMin, m);
      markMax = std::max(markMax, m);
    } else {
      gapMin = std::min(gapMin, m);
      gapMax = std::max(gapMax, m);
    }
    e.markMin[i] = markMin;
    e.markMax[i] = markMax;
    e.gapMin[i] = gapMin;
    e.gapMax[i] = gapMax;
  }
  return e;
}

bool SignalFigures::MayDecode(const ProtocolSignature& sig, const DecodeTolerances& tol) {
  if (!sig.usable) return true;
  // The decoder's allowance, widened by its rounding and by the capped
  // relative tolerances its gap-first digits use with absolute ones.
  const double t = std::max({static_cast<double>(tol.mark), static_cast<double>(tol.gap), 0.0});
  const bool relative = tol.gap < 1.0F;
  const double absolute = std::max(0, tol.absolute);
  auto allow = [&](double b) { return (relative ? t * b : t + 0.2 * b) + absolute + 1.0; };
  auto pause = [&](double b) { return tol.longGap > 0 && b >= tol.longGap; };
  const auto n = static_cast<std::int32_t>(learned_.size());

  if (sig.firstMax > 0 && n > 0) {
    const double a = learned_.front();
    if (a < 0) return false;
    if (a < sig.firstMin - allow(sig.firstMin) || a > sig.firstMax + allow(sig.firstMax)) {
      return false;
    }
  }
  for (std::int32_t k = 0; k < sig.lead && k < n; ++k) {
    const double b = sig.leadIn[static_cast<std::size_t>(k)];
    const double a = learned_[static_cast<std::size_t>(k)];
    if (b < 0 && pause(-b) && a <= -tol.minPause) continue;
    if (a != 0 && (a > 0) != (b > 0)) return false;
    if (std::fabs(std::fabs(a) - std::fabs(b)) > allow(std::fabs(b))) return false;
  }
  if (sig.frameRuns <= 0) return true;
  const std::int32_t k = sig.frameRuns;
  if (n < k - 1 || alternatesUpTo_ < k - 1) return false;
  if (k - 2 >= sig.lead) {
    const Extremes& e = From(sig.lead);
    const auto i = static_cast<std::size_t>(k - 2 - sig.lead);
    const double markMin = sig.innerMarkMin;
    const double markMax = sig.innerMarkMax;
    const double gapMin = sig.innerGapMin;
    const double gapMax = sig.innerGapMax;
    if (e.markMin[i] < markMin - allow(markMin)) return false;
    if (e.markMax[i] > markMax + allow(markMax)) return false;
    double gapLow = gapMin - allow(gapMin);
    if (pause(gapMin)) gapLow = std::min<double>(gapLow, tol.minPause);
    if (e.gapMin[i] < gapLow) return false;
    if (!pause(gapMax) && e.gapMax[i] > gapMax + allow(gapMax)) return false;
  }
  if (n > k && sig.closingGapMin > 0) {
    const std::int32_t l = learned_[static_cast<std::size_t>(k - 1)];
    if (l > 0) return false;
    double low = sig.closingGapMin - allow(sig.closingGapMin);
    if (tol.longGap > 0) low = std::min<double>(low, tol.minPause);
    if (static_cast<double>(Magnitude(l)) < low) return false;
  }
  return true;
}

}  // namespace rct::waveform
