#include "waveform/learning.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "app/ini_file.h"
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

namespace {
LearnResult RunCascade(SignalIdentifier& identifier, const LearnRequest& request);
}  // namespace

LearnResult RunLearningCascade(SignalIdentifier& identifier, const LearnRequest& request) {
  LearnResult out = RunCascade(identifier, request);
  if (out.status != LearnStatus::kNotIdentified) return out;
  const std::size_t burst = LeadingBurst(request.durations);
  if (burst == 0) return out;
  LearnRequest rest = request;
  rest.durations = request.durations.subspan(burst);
  LearnResult after = RunCascade(identifier, rest);
  if (after.status != LearnStatus::kIdentified) return out;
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
