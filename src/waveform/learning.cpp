#include "waveform/learning.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <utility>

#include "app/ini_file.h"
#include "protocol/conversions.h"
#include "protocol/lookalikes.h"

namespace rct::waveform {

namespace {

constexpr int kAttempts = 3;

// "PID0045" is preferred among equals: the most common bi-phase protocol.
constexpr std::string_view kPreferredProtocol = "PID0045";

}  // namespace

IdentifyTolerances LearnAttemptTolerances(int attempt) {
  switch (attempt) {
    case 1:
      return {0.8, 0.5, 0.15, 0.15};
    case 2:
      return {0.8, 0.5, 0.3, 0.3};
    case kTimingAttempt:
      return {0.8, 0.5, 0.2, 0.2};
    default:
      return {0.8, 0.5, 0.2, 0.2};
  }
}

std::int32_t LearnAttemptRepetitions(int attempt) {
  return attempt < kAttempts ? 2 : 1;
}

IdentifyTolerances LearnVerifyTolerances() {
  return {0.2, 0.3, 0.1, 0.15};
}

std::size_t LeadingBurst(std::span<const std::int32_t> durations) {
  std::size_t marks = 0;
  for (std::size_t i = 0; i < durations.size(); ++i) {
    const std::int32_t d = durations[i];
    if (d > 0) {
      if (++marks > kMaxLeadingMarks) return 0;
      continue;
    }
    if (marks == 0) return 0;  // a signal starts with a mark
    if (d <= -kLeadingBurstGapUs * 10) {
      return durations.size() - (i + 1) >= kMinFrameAfterBurst ? i + 1 : 0;
    }
  }
  return 0;
}

std::optional<CapturedPart> PartOfTitle(std::string_view title) {
  const std::size_t open = title.rfind('{');
  if (open == std::string_view::npos || open == 0 || title.size() < open + 3 || title.back() != '}')
    return std::nullopt;
  const std::string_view part = title.substr(open + 1, title.size() - open - 2);
  if (part.find_first_of("{}") != std::string_view::npos) return std::nullopt;
  return CapturedPart{std::string(part), std::string(title.substr(0, open))};
}

std::string DescribeCapturedPart(const CapturedPart& part) {
  if (part.part == "body") return "the body of " + part.of + " without its start frame";
  return "frame " + part.part + " of " + part.of + " on its own";
}

std::string DescribePartialMatch(const PartialMatch& partial) {
  std::string out = "partial match: " + partial.protocolTitle + " (" + partial.protocolName +
                    (partial.repeatOnly ? "), the capture holds only the frames a held key repeats"
                                        : "), the capture ends before the protocol's signal does");
  if (!partial.determined.empty()) {
    out += "; holds";
    for (const protocol::TTruePara& p : partial.determined)
      out += " " + p.name.Str() + "=" + std::to_string(p.value);
  }
  if (!partial.undetermined.empty()) {
    out += "; not received:";
    for (const std::string& name : partial.undetermined) out += " " + name;
  }
  if (!partial.alsoFits.empty()) {
    constexpr std::size_t kNamed = 5;
    out += "; fits as far:";
    for (std::size_t i = 0; i < partial.alsoFits.size() && i < kNamed; ++i)
      out += " " + partial.alsoFits[i];
    if (partial.alsoFits.size() > kNamed)
      out += " and " + std::to_string(partial.alsoFits.size() - kNamed) + " more";
  }
  return out;
}

namespace {

// Which parameters a capture that ends early holds whole. The decoder leaves
// the decoded values in the tree, but reads digits past the end of the signal
// as it can: a parameter counts as received when flipping any one of its bits
// changes the protocol's signal before the capture's last mark (whose gap the
// receiver cut off).
void SplitByCapture(protocol::TMyTeeView& tree, std::span<const std::int32_t> durations,
                    PartialMatch& m) {
  std::vector<const protocol::TCodePartRec*> parts;
  for (const protocol::TMyTeeMode& frame : tree.Frames()) {
    for (const protocol::TMyTeeMode& node : frame.Children()) {
      if (protocol::IsParameterPart(node.CodePart(), false)) parts.push_back(&node.CodePart());
    }
  }
  std::vector<std::int64_t> values;
  for (const protocol::TCodePartRec* part : parts) values.push_back(part->value);
  std::vector<std::int32_t> learned;
  MergeRuns(durations, learned);
  while (!learned.empty() && learned.back() < 0) learned.pop_back();
  const std::size_t known = learned.empty() ? 0 : learned.size() - 1;

  TIRDecoding renderer;
  renderer.SetProtocol(&tree);
  renderer.SetRepetitionCount(1);
  const std::int32_t bitsPerSymbol = std::max(renderer.BitsPerSymbol(), 1);
  std::vector<std::int32_t> nominal;
  std::vector<std::int32_t> flipped;
  auto render = [&](std::span<const std::int64_t> v, std::vector<std::int32_t>& out) {
    renderer.SetParamValues(v, static_cast<std::int32_t>(v.size()) - 1, false);
    renderer.BuildWave();
    MergeRuns(renderer.Durations(), out);
  };
  render(values, nominal);
  auto differsBefore = [&](const std::vector<std::int32_t>& other) {
    for (std::size_t i = 0; i < known; ++i) {
      if (i >= nominal.size() || i >= other.size()) return nominal.size() != other.size();
      if (nominal[i] != other[i]) return true;
    }
    return false;
  };
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const protocol::TCodePartRec& part = *parts[k];
    const std::int32_t digits = protocol::StrToInt32(part.text.View()).value_or(0);
    const std::int32_t bits = std::clamp(digits * bitsPerSymbol, 0, 62);
    bool whole = bits > 0;
    for (std::int32_t b = 0; b < bits && whole; ++b) {
      std::vector<std::int64_t> v = values;
      v[k] ^= std::int64_t{1} << b;
      render(v, flipped);
      whole = differsBefore(flipped);
    }
    if (!whole) {
      m.undetermined.push_back(part.name.Str());
      continue;
    }
    protocol::TTruePara& p = m.determined.emplace_back();
    p.id = static_cast<std::uint8_t>(part.id);
    p.name.Assign(part.name.View());
    p.value = values[k];
    p.digits = static_cast<std::uint8_t>(std::clamp(digits, 0, 255));
  }
  renderer.SetParamValues(values, static_cast<std::int32_t>(values.size()) - 1, false);
  renderer.SetProtocol(nullptr);
}

// The frames a protocol adds per repetition (runs merged, starting with a
// mark), when they carry no values: rendered for one and two repetitions with
// two sets of values, the second rendering must extend the first by the same
// frames for both. Empty when they carry values or the protocol does not
// repeat.
std::vector<std::int32_t> ValueFreeRepeat(protocol::TMyTeeView& tree) {
  std::vector<std::int64_t> values;
  for (const protocol::TMyTeeMode& frame : tree.Frames()) {
    for (const protocol::TMyTeeMode& node : frame.Children()) {
      if (protocol::IsParameterPart(node.CodePart(), false))
        values.push_back(node.CodePart().value);
    }
  }
  TIRDecoding renderer;
  renderer.SetProtocol(&tree);
  std::vector<std::int32_t> chunks[2];
  for (int set = 0; set < 2; ++set) {
    std::vector<std::int64_t> v(values.size(), set == 0 ? 0 : 0x5555555555);
    renderer.SetParamValues(v, static_cast<std::int32_t>(v.size()) - 1, false);
    std::vector<std::int32_t> one;
    std::vector<std::int32_t> two;
    renderer.SetRepetitionCount(1);
    renderer.BuildWave();
    MergeRuns(renderer.Durations(), one);
    renderer.SetRepetitionCount(2);
    renderer.BuildWave();
    MergeRuns(renderer.Durations(), two);
    if (one.size() < 2 || two.size() <= one.size() || two[one.size()] <= 0) return {};
    chunks[set].assign(two.begin() + static_cast<std::ptrdiff_t>(one.size()), two.end());
  }
  renderer.SetParamValues(values, static_cast<std::int32_t>(values.size()) - 1, false);
  renderer.SetProtocol(nullptr);
  if (chunks[0] != chunks[1]) return {};
  return chunks[0];
}

// How far `learned` (runs merged, ending with a mark) is from one or more
// copies of `repeat`: the largest relative deviation of a duration, or
// nullopt when it is no whole number of copies or a duration is off by more
// than `tolerance`. The gap after the last mark of a copy is the pause before
// the next, or the end of the capture, and is not compared.
std::optional<double> RepeatOnlyDeviation(std::span<const std::int32_t> learned,
                                          std::span<const std::int32_t> repeat, double tolerance) {
  if (repeat.size() < 2 || learned.empty()) return std::nullopt;
  if (learned.size() % repeat.size() != repeat.size() - 1) return std::nullopt;
  double worst = 0;
  for (std::size_t i = 0; i < learned.size(); ++i) {
    const std::size_t k = i % repeat.size();
    if ((learned[i] > 0) != (repeat[k] > 0)) return std::nullopt;
    if (k == repeat.size() - 1) continue;
    const double want = std::abs(static_cast<double>(repeat[k]));
    const double off = std::abs(std::abs(static_cast<double>(learned[i])) - want) / want;
    if (off > tolerance) return std::nullopt;
    worst = std::max(worst, off);
  }
  return worst;
}

}  // namespace

std::optional<PartialMatch> FindPartialMatch(SignalIdentifier& identifier,
                                             std::span<const std::int32_t> durations,
                                             std::uint32_t carrier) {
  protocol::TMyClientGsList& library = identifier.Library();
  identifier.Decoder().SetMaxRepetitions(LearnAttemptRepetitions(2));
  const ExplainResult why =
      identifier.Explain(durations, carrier, LearnAttemptTolerances(2), library.size());
  std::optional<PartialMatch> out;
  // Sorted by progress, furthest first: the first that ran out of signal sets
  // the mark, and those that got as far are named with it.
  std::int32_t furthest = -1;
  for (const DecodeExplanation& e : why.closest) {
    const DecodeFailure& f = e.failure;
    if (!f.learnedEnded) continue;
    if (furthest < 0) {
      if (f.errorIndex < (f.inPeriods ? kMinPartialPeriods : kMinPartialDurations)) break;
      furthest = f.errorIndex;
    }
    if (f.errorIndex < furthest) break;
    if (out) {
      std::vector<std::string>& also = out->alsoFits;
      if (e.protocolTitle != out->protocolTitle &&
          std::find(also.begin(), also.end(), e.protocolTitle) == also.end())
        also.push_back(e.protocolTitle);
      continue;
    }
    protocol::TMyTeeView& tree = library[static_cast<std::size_t>(e.protocolIndex)].tree;
    if (f.frame < 0 || static_cast<std::size_t>(f.frame) >= tree.FrameCount()) continue;
    PartialMatch& m = out.emplace();
    m.protocolIndex = e.protocolIndex;
    m.protocolName = e.protocolName;
    m.protocolTitle = e.protocolTitle;
    m.frameName = e.frameName;
    SplitByCapture(tree, durations, m);
  }
  if (out) return out;

  // Only the frames a held key repeats, when they carry no values (a ditto):
  // the capture missed the frame with the values. The closest fit is named,
  // library order among equals.
  std::vector<std::int32_t> learned;
  MergeRuns(durations, learned);
  while (!learned.empty() && learned.back() < 0) learned.pop_back();
  struct Fit {
    double deviation;
    std::size_t index;
  };
  std::vector<Fit> fits;
  const IdentifyTolerances tolerances = LearnAttemptTolerances(2);
  for (std::size_t i = 0; i < library.size(); ++i) {
    protocol::TMyClientGs& entry = library[i];
    if (entry.kind != 1 && entry.kind != 2) continue;
    if (!PassesCarrierFilter(carrier, entry.tree.Protocol().carrier, tolerances.frequency))
      continue;
    const std::vector<std::int32_t> repeat = ValueFreeRepeat(entry.tree);
    if (const auto off = RepeatOnlyDeviation(learned, repeat, tolerances.mark))
      fits.push_back({*off, i});
  }
  std::stable_sort(fits.begin(), fits.end(),
                   [](const Fit& a, const Fit& b) { return a.deviation < b.deviation; });
  for (const Fit& fit : fits) {
    const protocol::TMyTeeView& tree = library[fit.index].tree;
    const std::string title(tree.Protocol().title.View());
    if (out) {
      std::vector<std::string>& also = out->alsoFits;
      if (title != out->protocolTitle && std::find(also.begin(), also.end(), title) == also.end())
        also.push_back(title);
      continue;
    }
    PartialMatch& m = out.emplace();
    m.protocolIndex = static_cast<std::int32_t>(fit.index);
    m.protocolName = std::string(tree.Protocol().name.View());
    m.protocolTitle = title;
    m.repeatOnly = true;
    for (const protocol::TMyTeeMode& frame : tree.Frames()) {
      for (const protocol::TMyTeeMode& node : frame.Children()) {
        if (protocol::IsParameterPart(node.CodePart(), false))
          m.undetermined.push_back(node.CodePart().name.Str());
      }
    }
  }
  return out;
}

namespace {
LearnResult RunCascade(SignalIdentifier& identifier, const LearnRequest& request);
}  // namespace

LearnResult RunLearningCascade(SignalIdentifier& identifier, const LearnRequest& request) {
  LearnResult out = RunCascade(identifier, request);
  if (out.status != LearnStatus::kNotIdentified) return out;
  const std::size_t burst = LeadingBurst(request.durations);
  LearnResult after;
  if (burst != 0) {
    LearnRequest rest = request;
    rest.durations = request.durations.subspan(burst);
    after = RunCascade(identifier, rest);
  }
  if (after.status != LearnStatus::kIdentified) {
    out.partial = FindPartialMatch(identifier, request.durations, request.carrier);
    return out;
  }
  after.skippedDurations = burst;
  for (std::size_t i = 0; i < burst; ++i) {
    after.skippedUs += std::abs(static_cast<std::int64_t>(request.durations[i]));
  }
  after.skippedUs /= 10;
  return after;
}

namespace {

LearnResult RunCascade(SignalIdentifier& identifier, const LearnRequest& request) {
  LearnResult out;
  out.lastChosenProtocol = request.lastChosenProtocol;
  for (int attempt = 1; attempt <= kAttempts && out.candidates.empty(); ++attempt) {
    identifier.Decoder().SetMaxRepetitions(LearnAttemptRepetitions(attempt));
    try {
      identifier.IdentifyAll(request.durations, out.candidates, request.carrier,
                             LearnAttemptTolerances(attempt));
    } catch (const std::exception&) {
      // Only the first attempt's errors stop learning; later ones count as
      // finding nothing.
      out.candidates.clear();
      if (attempt == 1) {
        out.status = LearnStatus::kError;
        return out;
      }
    }
    if (!out.candidates.empty()) out.attempt = attempt;
  }
  // The nominal attempts' candidates all send on another carrier band than
  // the learned one: a receiver's distortion may have hidden the protocol
  // of the right band from them (the same frame is sent on both).
  auto otherBand = [&]() {
    if (request.carrier == kUnknownCarrier || request.carrier <= kMaxUnmodulatedHz) return false;
    for (const protocol::TMyParamsList& c : out.candidates) {
      if (identifier.OnLearnedBand(request.carrier, c.protocolIndex)) return false;
    }
    return !out.candidates.empty();
  };
  std::vector<TimedCandidate> timed;
  const bool nothingFound = out.candidates.empty();
  if (request.timingAttempt && (nothingFound || otherBand())) {
    // The nominal timing fits nothing (or only on another band): measure the
    // signal's own.
    identifier.Decoder().SetMaxRepetitions(2);
    try {
      TimedIdentification t = identifier.IdentifyTimed(request.durations, request.carrier,
                                                       LearnAttemptTolerances(kTimingAttempt));
      const bool agrees =
          t.best >= 0 &&
          identifier.OnLearnedBand(
              request.carrier, t.candidates[static_cast<std::size_t>(t.best)].result.protocolIndex);
      if (t.best >= 0 && (nothingFound || agrees)) {
        out.signalTiming = t.signal;
        // The closest fit first, the others after it in library order.
        std::swap(t.candidates[0], t.candidates[static_cast<std::size_t>(t.best)]);
        std::stable_sort(t.candidates.begin() + 1, t.candidates.end(),
                         [](const TimedCandidate& a, const TimedCandidate& b) {
                           return a.result.protocolIndex < b.result.protocolIndex;
                         });
        timed = std::move(t.candidates);
        out.candidates.clear();
        for (const TimedCandidate& c : timed) out.candidates.push_back(c.result);
        out.attempt = kTimingAttempt;
      } else if (nothingFound) {
        out.signalTiming = t.signal;
      }
    } catch (const std::exception&) {
      if (nothingFound) out.candidates.clear();
      timed.clear();
    }
  }
  protocol::ResolveLookalikes(request.durations, out.candidates);

  out.split = SplitRepeat(request.durations);
  out.splitFits = out.split.once.size() <= kMaxKeyTimingValues &&
                  out.split.repeat.size() <= kMaxKeyTimingValues &&
                  out.split.tail.size() <= kMaxKeyTimingValues;

  const auto& r = out.candidates;
  if (r.empty()) {
    out.status = LearnStatus::kNotIdentified;
    return out;
  }
  out.status = LearnStatus::kIdentified;
  auto choose = [&](std::size_t i, LearnChoice why) {
    out.chosen = static_cast<std::int32_t>(i);
    out.choice = why;
    return out;
  };
  if (!timed.empty()) {
    // The closest fit, or the look-alike that replaced it.
    std::size_t pick = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (r[i].protocolIndex == timed.front().result.protocolIndex) pick = i;
    }
    for (const TimedCandidate& c : timed) {
      if (c.result.protocolIndex == r[pick].protocolIndex) {
        out.timing = c.estimate;
        out.fit = c.fit;
        break;
      }
    }
    return choose(pick, r.size() == 1 ? LearnChoice::kOnlyResult : LearnChoice::kTimingFit);
  }
  if (r.size() == 1) return choose(0, LearnChoice::kOnlyResult);

  // A candidate is confirmed when it decodes again at strict tolerances.
  protocol::TMyParamsListArr scratch;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (identifier.IdentifyOne(request.durations, scratch, request.carrier, r[i].protocolIndex,
                               LearnVerifyTolerances()) &&
        !scratch.empty()) {
      return choose(i, LearnChoice::kVerified);
    }
  }
  if (request.keyProtocolIndex >= 0) {
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (r[i].protocolIndex == request.keyProtocolIndex)
        return choose(i, LearnChoice::kKeyProtocol);
    }
  }
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (app::EqualsNoCase(r[i].protocolName, kPreferredProtocol))
      return choose(i, LearnChoice::kPreferred);
  }
  if (request.lastChosenProtocol >= 0) {
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (r[i].protocolIndex == request.lastChosenProtocol)
        return choose(i, LearnChoice::kLastChosen);
    }
  }
  out.lastChosenProtocol = r.front().protocolIndex;
  return choose(0, LearnChoice::kFirstResult);
}

}  // namespace

}  // namespace rct::waveform
