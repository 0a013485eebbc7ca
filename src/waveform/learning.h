#pragma once
// The learning cascade: what happens to a signal the remote has just learned,
// before anything is stored in a key.
//
//   attempt 1   IdentifyAll, up to 2 repetitions, mark 0.15 gap 0.15
//   attempt 2   (nothing found) up to 2 repetitions, mark 0.3  gap 0.3
//   attempt 3   (nothing found) 1 repetition,        mark 0.2  gap 0.2
//               frequency 0.8 and length 0.5 throughout
//   attempt 4   (nothing found) the timing attempt: IdentifyTimed, mark and gap
//               0.2 plus the sampling step; the closest fit is chosen
//               (also when every candidate found so far sends on another
//               carrier band than the learned carrier: a fit on the learned
//               band then replaces them, see CarrierAgrees)
//   then        ResolveLookalikes, SplitRepeat, and the choice of one result
//   finally     (nothing found) a short leading burst (at most kMaxLeadingMarks
//               marks, then a gap of at least kLeadingBurstGapUs) is taken for
//               garbage the receiver caught before the frame: the cascade runs
//               once more on what follows it, and the result says what was
//               skipped
//
// The choice among several results: the first that decodes again at strict
// tolerances (frequency 0.2, length 0.3, mark 0.1, gap 0.15); else the key's
// own protocol; else "PID0045"; else the last protocol chosen, or the first
// result (which then becomes the last chosen).

#include <cstdint>
#include <span>

#include "protocol/params_list.h"
#include "waveform/identification.h"
#include "waveform/repeat_split.h"
#include "waveform/timing.h"

namespace rct::waveform {

// Each timing list of a key record holds at most this many values.
inline constexpr std::size_t kMaxKeyTimingValues = 1023;

// A leading burst: at most this many marks ...
inline constexpr std::size_t kMaxLeadingMarks = 4;
// ... followed by a gap of at least this long (us) ...
inline constexpr std::int32_t kLeadingBurstGapUs = 5000;
// ... and at least this many durations after it.
inline constexpr std::size_t kMinFrameAfterBurst = 8;

struct LearnRequest {
  std::span<const std::int32_t> durations;  // tenths of a microsecond
  std::uint32_t carrier = kUnknownCarrier;  // Hz
  std::int32_t keyProtocolIndex = -1;       // the key's current protocol, -1 = none
  std::int32_t lastChosenProtocol = -1;     // remembered between learned keys
  bool timingAttempt = true;                // false: the nominal attempts alone
};

enum class LearnStatus : std::uint8_t {
  kIdentified,     // `chosen` names a candidate
  kNotIdentified,  // no protocol decoded; the timings alone can be kept
  kError,          // the first attempt failed with an error (nothing is stored)
};

enum class LearnChoice : std::uint8_t {
  kNone,
  kOnlyResult,
  kVerified,     // decoded again at the strict tolerances
  kKeyProtocol,  // the key already had this protocol
  kPreferred,    // "PID0045"
  kLastChosen,   // the protocol chosen for an earlier key
  kFirstResult,  // nothing else applied; becomes the last chosen
  kTimingFit,    // the timing attempt's closest fit
};

struct LearnResult {
  LearnStatus status = LearnStatus::kNotIdentified;
  std::int32_t attempt = 0;               // 1..4: the attempt that found candidates; 0 = none
  protocol::TMyParamsListArr candidates;  // after ResolveLookalikes
  std::int32_t chosen = -1;               // index into candidates
  LearnChoice choice = LearnChoice::kNone;
  std::int32_t lastChosenProtocol = -1;  // updated value to remember
  RepeatSplit split;                     // once / repeat / tail
  bool splitFits = false;                // each list within kMaxKeyTimingValues
  // The timing attempt (attempt 4): what it measured, the correction the
  // chosen protocol was decoded with, and the fit of its signal (e, r found
  // afterwards, worst deviation). Empty when the first attempts decided.
  SignalTiming signalTiming;
  TimingEstimate timing;
  TimingFit fit;
  // A leading burst skipped before the identified frame: how many durations
  // and how long (us, its closing gap included); 0 = nothing skipped. The
  // candidates and split are those of the signal after it.
  std::size_t skippedDurations = 0;
  std::int64_t skippedUs = 0;
  const protocol::TMyParamsList* Chosen() const {
    return chosen >= 0 ? &candidates[static_cast<std::size_t>(chosen)] : nullptr;
  }
};

// The identification tolerances of each attempt and of the verification.
IdentifyTolerances LearnAttemptTolerances(int attempt);
std::int32_t LearnAttemptRepetitions(int attempt);
IdentifyTolerances LearnVerifyTolerances();
inline constexpr int kTimingAttempt = 4;

// Where a leading burst ends: the number of durations up to and including the
// gap that closes it, or 0 when `durations` does not start with one.
std::size_t LeadingBurst(std::span<const std::int32_t> durations);

// Runs the cascade with `identifier` (whose maximum repetitions it sets).
LearnResult RunLearningCascade(SignalIdentifier& identifier, const LearnRequest& request);

}  // namespace rct::waveform
