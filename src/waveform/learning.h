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
//   and then    (still nothing) a partial match: the protocols whose decoding
//               got through the whole signal and wanted more (a capture cut
//               off, or the first frame of a two-frame protocol when the
//               values are in the second), else those whose repeat frames
//               carry no values and make up the whole signal (a ditto
//               without its frame); the result names the first and which
//               fields the capture holds whole, and stays "not identified"
//
// The choice among several results: the first that decodes again at strict
// tolerances (frequency 0.2, length 0.3, mark 0.1, gap 0.15); else the key's
// own protocol; else "PID0045"; else the last protocol chosen, or the first
// result (which then becomes the last chosen).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A capture cut off: the signal decodes as the beginning of a protocol and
// ends where the protocol sends more.
inline constexpr std::int32_t kMinPartialDurations = 16;  // compared at least
inline constexpr std::int32_t kMinPartialPeriods = 8;     // the same without carrier

struct PartialMatch {
  std::int32_t protocolIndex = -1;
  std::string protocolName;
  std::string protocolTitle;
  std::string frameName;                // the frame the decoder wanted more of
  protocol::TTrueParaArray determined;  // parameters the capture holds whole
  std::vector<std::string> undetermined;
  // The capture holds only repeat frames that carry no values (a ditto);
  // every field is undetermined.
  bool repeatOnly = false;
  // Other protocols the capture fits as far (library order), by title.
  std::vector<std::string> alsoFits;
};

// A protocol of the library that stands for part of another's signal, as its
// title says: "Sharp{2}" is frame 2 of Sharp on its own, "Blaupunkt{body}"
// the frames of Blaupunkt after its start frame.
struct CapturedPart {
  std::string part;  // "1", "2", "body"
  std::string of;    // "Sharp"
};
std::optional<CapturedPart> PartOfTitle(std::string_view title);
// "frame 2 of Sharp on its own", "the body of Blaupunkt without its start frame"
std::string DescribeCapturedPart(const CapturedPart& part);
// "partial match: NEC1 (PID0001), the capture ends before the protocol's
// signal does; holds D=5 S=6; not received: F; fits as far: NEC2 ..."
std::string DescribePartialMatch(const PartialMatch& partial);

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
  // Nothing identified, but the capture is the beginning of a protocol's
  // signal.
  std::optional<PartialMatch> partial;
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

// The partial match of a signal nothing identifies (see above), decoded at
// the tolerances of attempt 2; nullopt when no protocol got through the whole
// signal or it is shorter than kMinPartialDurations (kMinPartialPeriods).
std::optional<PartialMatch> FindPartialMatch(SignalIdentifier& identifier,
                                             std::span<const std::int32_t> durations,
                                             std::uint32_t carrier);

// Runs the cascade with `identifier` (whose maximum repetitions it sets).
LearnResult RunLearningCascade(SignalIdentifier& identifier, const LearnRequest& request);

}  // namespace rct::waveform
