#include "waveform/candidate_index.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

#include "protocol/conversions.h"
#include "waveform/ir_decoding.h"
#include "waveform/parsed_protocol.h"
#include "waveform/timing.h"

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

// One data part of the first frame as the digit rules see it.
struct DigitSpan {
  std::int32_t at = 0;     // run index of its first digit's mark
  std::int32_t count = 0;  // digits sent
  std::int32_t definition = 0;
  std::int32_t first = 0;  // the definition's digit its first sent digit is
  enum class Kind : std::uint8_t { kParam, kConstant, kLinked, kOther } kind = Kind::kOther;
  bool valid = true;  // its last gap cannot join a gap after it
};

// The digit rules of a binary pulse code's first frame (ProtocolSignature::
// digitRules), from its structure, each checked on the renders `firstRenders`
// (one repetition, `k` runs each).
void DigitRules(const ParsedProtocol& parsed, std::int32_t firstFrame, bool markFirst,
                const std::vector<std::vector<std::int32_t>>& firstRenders, std::size_t k,
                ProtocolSignature& sig) {
  if (!markFirst || firstFrame < 0) return;
  const ParsedFrame& f = parsed.frames[static_cast<std::size_t>(firstFrame)];
  if (f.copy || f.inversion != 0) return;
  for (std::size_t j = 2; j < parsed.symbols.size(); ++j) {
    if (!parsed.symbols[j].empty) return;
  }
  for (std::size_t j = 0; j < 2; ++j) {
    const ParsedSymbol& s = parsed.symbols[j];
    if (s.blank || !s.durations.ok || s.durations.us.size() != 2) return;
    const std::int64_t mark = s.durations.us[0];
    const std::int64_t gap = s.durations.us[1];
    if (mark <= 0 || gap >= 0 || mark >= protocol::kMarkFill || gap <= protocol::kGapFill) return;
    sig.digitMark[j] = static_cast<std::int32_t>(mark * 10);
    sig.digitGap[j] = static_cast<std::int32_t>(-gap * 10);
  }
  if (sig.digitMark[0] == sig.digitMark[1] && sig.digitGap[0] == sig.digitGap[1]) return;

  // The parts in order, up to the first that is not a data part or a fixed
  // list of mark, gap pairs. A data part's last gap is final only when a
  // mark follows it.
  std::vector<DigitSpan> spans;
  std::int32_t run = 0;
  auto closeWith = [&](bool markFollows) {
    if (!spans.empty() && !markFollows) spans.back().valid = false;
  };
  bool ended = false;
  for (std::int32_t i = 0; i < f.partCount && !ended; ++i) {
    const ParsedPart& p = parsed.parts[static_cast<std::size_t>(f.firstPart + i)];
    const bool afterData = !spans.empty() && spans.back().at + 2 * spans.back().count == run;
    if (p.definition < 0) return;
    const ParsedPart& def = parsed.parts[static_cast<std::size_t>(p.definition)];
    if (!def.isData) {
      const ParsedFixed& fixed = def.fixed;
      const bool readable = !p.linked && !fixed.hasAlternatives && !fixed.alternatives.empty() &&
                            fixed.alternatives.front().ok;
      const std::vector<std::int64_t> none;
      const std::vector<std::int64_t>& us = readable ? fixed.alternatives.front().us : none;
      bool pairs = readable && !us.empty() && us.size() % 2 == 0;
      for (std::size_t e = 0; pairs && e < us.size(); ++e) {
        const std::int64_t v = us[e];
        pairs = v != 0 && v != protocol::kMarkFill && v != protocol::kGapFill &&
                (v > 0) == (e % 2 == 0);
      }
      if (afterData) closeWith(!us.empty() && us.front() > 0);
      if (!pairs) {
        ended = true;
        break;
      }
      run += static_cast<std::int32_t>(us.size());
      continue;
    }
    const std::int32_t n = def.digits;
    if (n <= 0 || n > kMaxPartDigits) return;
    std::int32_t lo = 0;
    std::int32_t hi = n - 1;
    if (p.range.present) {
      if (!p.range.ok || p.range.low < 0 || p.range.low > n - 1 || p.range.high < 0) return;
      lo = p.range.low;
      hi = std::min(p.range.high, n - 1);
      if (hi < lo) return;
    }
    if (!parsed.lsbFirst) {
      const std::int32_t mirrored = n - 1 - hi;
      hi = n - 1 - lo;
      lo = mirrored;
    }
    DigitSpan span;
    span.at = run;
    span.count = hi - lo + 1;
    span.definition = p.definition;
    span.first = lo;
    if (def.nextIsGapFixed) return;  // its last digit may be decoded without its gap
    if (!p.linked && def.isParam && !def.hasFormula) {
      if (p.range.present) return;  // decoded with every digit, sent with some
      span.kind = DigitSpan::Kind::kParam;
    } else if (!p.linked && !def.isParam && !def.hasFormula &&
               def.node->CodePart().kind != protocol::kKindToggle) {
      span.kind = DigitSpan::Kind::kConstant;
    } else if (p.linked && def.isParam && !def.hasFormula) {
      span.kind = DigitSpan::Kind::kLinked;
    }
    spans.push_back(span);
    run += 2 * span.count;
  }
  if (!ended && !spans.empty() && spans.back().at + 2 * spans.back().count == run) {
    spans.back().valid = false;  // the frame ends with it: its gap closes the frame
  }

  // Every digit in every render must be symbol 0 or 1 exactly.
  auto digitOf = [&](const std::vector<std::int32_t>& r, std::int32_t at) {
    const auto q = static_cast<std::size_t>(at);
    for (int j = 0; j < 2; ++j) {
      if (r[q] == sig.digitMark[static_cast<std::size_t>(j)] &&
          r[q + 1] == -sig.digitGap[static_cast<std::size_t>(j)]) {
        return j;
      }
    }
    return -1;
  };
  for (const DigitSpan& span : spans) {
    if (span.at + 2 * span.count + 1 > static_cast<std::int32_t>(k)) return;
    for (const auto& r : firstRenders) {
      for (std::int32_t i = 0; i < span.count; ++i) {
        if (digitOf(r, span.at + 2 * i) < 0) return;
      }
    }
  }
  // Rules that every render keeps. Runs beyond the first 400 are left out:
  // the decoder's prefix comparison of long signals skips a last gap there.
  constexpr std::int32_t kRuleRuns = 400;
  for (const DigitSpan& span : spans) {
    if (!span.valid || span.kind == DigitSpan::Kind::kParam ||
        span.kind == DigitSpan::Kind::kOther) {
      continue;
    }
    const DigitSpan* source = nullptr;
    if (span.kind == DigitSpan::Kind::kLinked) {
      for (const DigitSpan& d : spans) {
        if (&d != &span && d.definition == span.definition && d.kind == DigitSpan::Kind::kParam &&
            d.at < span.at && d.valid) {
          source = &d;
        }
      }
      if (source == nullptr) continue;
    }
    for (std::int32_t i = 0; i < span.count; ++i) {
      ProtocolSignature::DigitRule rule;
      rule.at = span.at + 2 * i;
      if (rule.at + 1 >= kRuleRuns) break;
      if (source != nullptr) {
        const std::int32_t digit = span.first + i;
        if (digit >= source->count) break;
        rule.other = source->at + 2 * digit;
        rule.value =
            digitOf(firstRenders.front(), rule.at) ^ digitOf(firstRenders.front(), rule.other);
      } else {
        rule.value = digitOf(firstRenders.front(), rule.at);
      }
      bool holds = true;
      for (const auto& r : firstRenders) {
        const int d = digitOf(r, rule.at);
        holds = holds &&
                (source != nullptr ? (d ^ digitOf(r, rule.other)) == rule.value : d == rule.value);
      }
      if (holds) sig.digitRules.push_back(rule);
    }
  }
}

// The entries frame `f`'s leading fixed parts send, up to its first data,
// linked, alternative or fill part; `alternatives` is set when that first
// stop is a part with alternatives.
std::int64_t LeadingFixedEntries(const ParsedProtocol& parsed, const ParsedFrame& f,
                                 bool& alternatives) {
  std::int64_t entries = 0;
  for (std::int32_t i = 0; i < f.partCount; ++i) {
    const ParsedPart& p = parsed.parts[static_cast<std::size_t>(f.firstPart + i)];
    if (p.linked || p.isData || p.definition != f.firstPart + i) break;
    if (p.fixed.hasAlternatives) alternatives = true;
    if (p.fixed.hasAlternatives || p.fixed.alternatives.empty() ||
        !p.fixed.alternatives.front().ok) {
      break;
    }
    bool fill = false;
    for (const std::int64_t v : p.fixed.alternatives.front().us) {
      fill = fill || v == protocol::kMarkFill || v == protocol::kGapFill;
    }
    if (fill) break;
    entries += static_cast<std::int64_t>(p.fixed.alternatives.front().us.size());
  }
  return entries;
}

}  // namespace

ProtocolSignature ComputeSignature(const protocol::TMyTeeView& tree, bool markFirst,
                                   bool hasLeadGap) {
  ProtocolSignature sig;
  sig.known = true;
  if (tree.Protocol().carrier <= kUnmodulatedHz || hasLeadGap) return sig;
  protocol::TMyTeeView copy;
  if (!protocol::CopyTree(tree, copy) || copy.Frames().empty()) return sig;
  const auto parsed = ParsedProtocol::Build(copy);
  if (!parsed->textsParsed || parsed->frames.empty()) return sig;
  protocol::TMyTreeViewList sequence;
  const protocol::FrameSequenceFlags flags = protocol::FrameSequence(copy, 2, sequence);
  if (sequence.empty()) return sig;
  // Frames after the repeated ones: whatever the repetition count, the
  // sequence opens with the same frame, so its lead-in and first run hold;
  // the frame figures, which read where the first frame ends and what
  // follows it, are left out.
  const bool framesAfterRepeats = flags.repeatedNotLast;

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

  // Entries a frame's leading fixed parts send (without fills); -1 when the
  // frame is not known.
  auto leadingEntries = [&](const protocol::TMyTeeMode* node) -> std::int64_t {
    std::int32_t index = -1;
    for (std::size_t f = 0; f < parsed->frames.size(); ++f) {
      if (parsed->frames[f].node == node) index = static_cast<std::int32_t>(f);
    }
    if (index < 0) return -1;
    const ParsedFrame& frame = parsed->frames[static_cast<std::size_t>(index)];
    if (frame.inversion != 0) return -1;
    bool ignored = false;
    return LeadingFixedEntries(*parsed, parsed->frames[static_cast<std::size_t>(frame.source)],
                               ignored);
  };
  // Entries the first frame's leading fixed parts send (without fills).
  std::size_t leadEntries = 0;
  std::int32_t firstFrame = -1;
  for (std::size_t f = 0; f < parsed->frames.size(); ++f) {
    if (parsed->frames[f].node == sequence.front().frame) firstFrame = static_cast<std::int32_t>(f);
  }
  if (firstFrame < 0 || parsed->frames[static_cast<std::size_t>(firstFrame)].copy) {
    leadingAlternatives = true;  // unknown: take no first-run figures
  } else {
    leadEntries = static_cast<std::size_t>(LeadingFixedEntries(
        *parsed, parsed->frames[static_cast<std::size_t>(firstFrame)], leadingAlternatives));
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
  std::vector<std::vector<std::int32_t>> secondRenders;  // two repetitions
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
      if (count == 2) secondRenders.push_back(runs);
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
  if (pulse && !framesAfterRepeats) {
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
      if (!leadingAlternatives) DigitRules(*parsed, firstFrame, markFirst, firstRenders, k, sig);
      // The frame after the first: its leading fixed runs, where every
      // render of two repetitions shows them after the first frame's runs.
      protocol::TMyTreeViewList once;
      protocol::TMyTreeViewList twice;
      protocol::FrameSequence(copy, 1, once);
      protocol::FrameSequence(copy, 2, twice);
      bool extends = twice.size() > once.size();
      for (std::size_t j = 0; extends && j < once.size(); ++j) {
        extends = twice[j].frame == once[j].frame;
      }
      const std::int64_t entries2 = extends ? leadingEntries(twice[once.size()].frame) : -1;
      bool second = entries2 > 0 && secondRenders.size() == firstRenders.size();
      std::size_t lead2 = second ? static_cast<std::size_t>(entries2) : 0;
      for (std::size_t r = 0; second && r < secondRenders.size(); ++r) {
        const auto& two = secondRenders[r];
        second = two.size() > k + 1 && two[k - 1] < 0 && two[k] > 0 &&
                 std::equal(firstRenders[r].begin(), firstRenders[r].end() - 1, two.begin());
        if (!second) break;
        lead2 = std::min(lead2, two.size() - 1 - k);
        for (std::size_t j = 0; j < lead2; ++j) {
          if (two[k + j] != secondRenders.front()[k + j]) lead2 = j;
        }
      }
      if (second) {
        lead2 = std::min(lead2, ProtocolSignature::kMaxLead);
        sig.repeatLead = static_cast<std::int32_t>(lead2);
        for (std::size_t j = 0; j < lead2; ++j) sig.repeatLeadIn[j] = secondRenders.front()[k + j];
      }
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

const SignalFigures::Extremes& SignalFigures::From(std::int32_t from, std::size_t upTo) {
  const auto index = static_cast<std::size_t>(from);
  Extremes& e = extremes_[index];
  if (!extremesKnown_[index]) {
    extremesKnown_[index] = true;
    e.markMin.clear();
    e.markMax.clear();
    e.gapMin.clear();
    e.gapMax.clear();
  }
  // Filled as far as asked: a protocol's first frame rarely spans the signal.
  const std::size_t n = learned_.size() > index ? learned_.size() - index : 0;
  const std::size_t want = std::min(n, upTo + 1);
  std::size_t i = e.markMin.size();
  if (i >= want) return e;
  std::int32_t markMin = i > 0 ? e.markMin[i - 1] : std::numeric_limits<std::int32_t>::max();
  std::int32_t markMax = i > 0 ? e.markMax[i - 1] : 0;
  std::int32_t gapMin = i > 0 ? e.gapMin[i - 1] : std::numeric_limits<std::int32_t>::max();
  std::int32_t gapMax = i > 0 ? e.gapMax[i - 1] : 0;
  e.markMin.resize(want);
  e.markMax.resize(want);
  e.gapMin.resize(want);
  e.gapMax.resize(want);
  for (; i < want; ++i) {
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

namespace {

// The decoder's allowance, widened by its rounding and by the capped relative
// tolerances its gap-first digits use with absolute ones.
struct Allowance {
  explicit Allowance(const DecodeTolerances& tol)
      : t(std::max({static_cast<double>(tol.mark), static_cast<double>(tol.gap), 0.0})),
        relative(tol.gap < 1.0F),
        absolute(std::max(0, tol.absolute)),
        longGap(tol.longGap) {}
  double operator()(double b) const { return (relative ? t * b : t + 0.2 * b) + absolute + 1.0; }
  bool Pause(double b) const { return longGap > 0 && b >= longGap; }
  double t;
  bool relative;
  double absolute;
  std::int32_t longGap;
};

}  // namespace

bool SignalFigures::LeadMayDecode(const ProtocolSignature& sig, const DecodeTolerances& tol,
                                  std::span<const std::int32_t> learned) {
  if (!sig.usable) return true;
  const Allowance allow(tol);
  const auto n = static_cast<std::int32_t>(learned.size());
  if (sig.firstMax > 0 && n > 0) {
    const double a = learned.front();
    if (a < 0) return false;
    if (a < sig.firstMin - allow(sig.firstMin) || a > sig.firstMax + allow(sig.firstMax)) {
      return false;
    }
  }
  for (std::int32_t k = 0; k < sig.lead && k < n; ++k) {
    const double b = sig.leadIn[static_cast<std::size_t>(k)];
    const double a = learned[static_cast<std::size_t>(k)];
    if (b < 0 && allow.Pause(-b) && a <= -tol.minPause) continue;
    if (a != 0 && (a > 0) != (b > 0)) return false;
    if (std::fabs(std::fabs(a) - std::fabs(b)) > allow(std::fabs(b))) return false;
  }
  return true;
}

bool SignalFigures::MayDecode(const ProtocolSignature& sig, const DecodeTolerances& tol,
                              bool repetitions) {
  if (!sig.usable) return true;
  if (!LeadMayDecode(sig, tol, learned_)) return false;
  const Allowance allow(tol);
  auto pause = [&](double b) { return allow.Pause(b); };
  const auto n = static_cast<std::int32_t>(learned_.size());
  if (sig.frameRuns <= 0) return true;
  const std::int32_t k = sig.frameRuns;
  if (n < k - 1 || alternatesUpTo_ < k - 1) return false;
  if (k - 2 >= sig.lead) {
    const auto i = static_cast<std::size_t>(k - 2 - sig.lead);
    const Extremes& e = From(sig.lead, i);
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
  // The decoder's second repetition compares every run before the last it
  // looks at (the first frame's runs, its closing gap, the next frame's).
  if (repetitions && n >= k) {
    for (std::int32_t j = 0; j < sig.repeatLead && k + j + 1 < n; ++j) {
      const double b = sig.repeatLeadIn[static_cast<std::size_t>(j)];
      const double a = learned_[static_cast<std::size_t>(k + j)];
      if (b < 0 && pause(-b) && a <= -tol.minPause) continue;
      if (a != 0 && (a > 0) != (b > 0)) return false;
      if (std::fabs(std::fabs(a) - std::fabs(b)) > allow(std::fabs(b))) return false;
    }
  }
  if (sig.digitRules.empty()) return true;
  // A digit is known where its mark and gap fit one symbol only.
  auto digit = [&](std::int32_t at) {
    if (at + 1 >= n) return -1;
    const double mark = learned_[static_cast<std::size_t>(at)];
    const double gap = -static_cast<double>(learned_[static_cast<std::size_t>(at) + 1]);
    if (mark <= 0 || gap <= 0) return -1;
    int found = -1;
    for (int j = 0; j < 2; ++j) {
      const double m = sig.digitMark[static_cast<std::size_t>(j)];
      const double g = sig.digitGap[static_cast<std::size_t>(j)];
      const bool fits = std::fabs(mark - m) <= allow(m) &&
                        (std::fabs(gap - g) <= allow(g) || (pause(g) && gap >= tol.minPause));
      if (!fits) continue;
      if (found >= 0) return -1;
      found = j;
    }
    return found;
  };
  for (const ProtocolSignature::DigitRule& rule : sig.digitRules) {
    const int d = digit(rule.at);
    if (d < 0) continue;
    if (rule.other < 0) {
      if (d != rule.value) return false;
      continue;
    }
    const int o = digit(rule.other);
    if (o >= 0 && (d ^ o) != rule.value) return false;
  }
  return true;
}

void CandidateTable::Reset(std::size_t size) {
  rows_.assign(size, Row{});
  for (Windows& w : windows_) w = Windows{};
}

void CandidateTable::Set(std::size_t index, bool eligible, const ProtocolSignature& sig,
                         std::int32_t sharedMark) {
  if (index >= rows_.size()) return;
  for (Windows& w : windows_) w = Windows{};
  Row& row = rows_[index];
  row = Row{};
  row.eligible = eligible;
  row.sharedMark = sharedMark > 0 ? sharedMark : 0;
  if (!sig.usable) return;
  std::size_t windows = 0;
  if (sig.firstMax > 0) {
    row.low[windows] = sig.firstMin;
    row.high[windows] = sig.firstMax;
    ++windows;
  }
  if (sig.lead > 0 && sig.leadIn[0] > 0) {
    row.low[windows] = sig.leadIn[0];
    row.high[windows] = sig.leadIn[0];
    ++windows;
  }
  if (windows == 0) return;
  if (windows == 1) {
    row.low[1] = row.low[0];
    row.high[1] = row.high[0];
  }
  row.bounded = true;
}

const CandidateTable::Windows& CandidateTable::WindowsFor(const DecodeTolerances& tolerances,
                                                          bool corrected) {
  ++uses_;
  Windows* slot = &windows_[0];
  for (Windows& w : windows_) {
    if (w.used != 0 && w.mark == tolerances.mark && w.gap == tolerances.gap &&
        w.absolute == tolerances.absolute && w.corrected == corrected) {
      w.used = uses_;
      return w;
    }
    if (w.used < slot->used) slot = &w;
  }
  Windows& w = *slot;
  w.mark = tolerances.mark;
  w.gap = tolerances.gap;
  w.absolute = tolerances.absolute;
  w.corrected = corrected;
  w.used = uses_;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  w.low.assign(rows_.size(), kInfinity);
  w.high.assign(rows_.size(), -kInfinity);
  const Allowance allow(tolerances);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    if (!row.eligible) continue;
    if (!row.bounded) {
      w.low[i] = -kInfinity;
      w.high[i] = kInfinity;
      continue;
    }
    // Both windows must hold the first run: their intersection.
    for (std::size_t k = 0; k < 2; ++k) {
      // One more tenth either way than the test itself: its comparisons
      // round differently.
      double low = row.low[k] - allow(row.low[k]) - 1.0;
      double high = row.high[k] + allow(row.high[k]) + 1.0;
      if (corrected) {
        // A shared mark replaces every mark within half of it.
        const double m = row.sharedMark;
        if (m > 0 && m >= low && m <= high) {
          low = std::min(low, 0.5 * m - 1.0);
          high = std::max(high, 1.5 * m + 1.0);
        }
        // The learned run a became round((a - e) / r), at least 1 us.
        if (low <= 11.0) {
          low = -kInfinity;
        } else {
          low = std::min(kMinClockRatio * (low - 0.5), kMaxClockRatio * (low - 0.5)) +
                kMinMarkExcess * 10.0 - 1.0;
        }
        high = std::max(kMinClockRatio * (high + 0.5), kMaxClockRatio * (high + 0.5)) +
               kMaxMarkExcess * 10.0 + 1.0;
      }
      w.low[i] = k == 0 ? low : std::max(w.low[i], low);
      w.high[i] = k == 0 ? high : std::min(w.high[i], high);
    }
  }
  return w;
}

void CandidateTable::Select(std::int32_t first, const DecodeTolerances& tolerances, bool corrected,
                            std::vector<std::uint32_t>& out) {
  out.clear();
  const Windows& w = WindowsFor(tolerances, corrected);
  const auto a = static_cast<double>(first);
  const std::size_t n = w.low.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (a >= w.low[i] && a <= w.high[i]) out.push_back(static_cast<std::uint32_t>(i));
  }
}

}  // namespace rct::waveform
