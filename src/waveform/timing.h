#pragma once
// Timing of a real learned signal: what separates it from the protocol's
// nominal durations, measured from the signal itself.
//
// A demodulating receiver switches on late and off later still, so every
// mark arrives longer by about the same amount e (the mark excess) and every
// gap shorter by the same e; the sender's clock may run a few per cent fast or
// slow (every duration scaled by the clock ratio r); and the recorder samples
// every edge to a step q (50, 66.7, 100 us are common):
//
//   learned mark = r * nominal + e        learned gap = r * nominal - e
//   (each then rounded to a multiple of q, plus some jitter)
//
// A mark and the gap after it still add up to about r times the nominal pair,
// which is what the estimate rests on:
//
//   EstimateTiming   the learned signal's short mark and short gap (cluster
//                    means) against a protocol's nominal short mark and gap
//                    give r (from the sums) and e (from the split)
//   NormaliseTiming  undoes e and r on a copy, for the decoder
//   FitTiming        after a decode: the least-squares e and r of the learned
//                    signal against the decoded protocol's synthesised one,
//                    and how far the worst duration stays off after correction
//
// Durations are tenths of a microsecond, marks positive, gaps negative, as
// everywhere in the waveform engine; the figures of the structs are
// microseconds. Nothing here divides by a value it has not checked.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace rct::waveform {

// The figures a learned signal gives without any protocol in mind.
struct SignalTiming {
  bool usable = false;    // at least one mark and one gap to measure
  double quantum = 0;     // the sampling step found (us), 0 = none
  double shortMark = 0;   // mean of the shortest cluster of marks (us)
  double shortGap = 0;    // mean of the shortest cluster of gaps (us), the last gap left out
  std::size_t marks = 0;  // marks measured
  std::size_t gaps = 0;   // gaps measured
};

// A protocol's nominal shortest mark and gap (us).
struct NominalTiming {
  double shortMark = 0;
  double shortGap = 0;
  // How far apart the protocol's symbols lie (us): the smallest difference
  // between two symbols' durations where they differ; 0 = unknown.
  double resolution = 0;
  // The longest gap inside a frame (us): shorter than 20 ms, the pauses
  // between frames left out.
  double longestGap = 0;
  // Every symbol sends the same marks: the digits differ in their gaps only
  // (pulse distance), so what tells them apart is a mark and its gap
  // together, whatever an edge's jitter moves between the two.
  bool marksShared = false;
  double sharedMark = 0;  // that mark (us) when marksShared
};

// The correction the decoder was given, or the fit found afterwards; shown to
// the user as "marks +e us, clock r".
struct TimingEstimate {
  bool valid = false;
  double markExcess = 0;  // us added to every mark and taken from every gap
  double clockRatio = 1;  // learned / nominal
  double quantum = 0;     // sampling step (us), 0 = none found
};

// Quality of a decoded protocol's fit to the learned signal.
struct TimingFit {
  bool ok = false;        // every compared duration within its allowance
  TimingEstimate timing;  // least-squares e and r
  double worst = 0;       // largest deviation / allowance after correction (<= 1 when ok)
  double largest = 0;     // largest deviation after correction (us), glitches included
  // The same for a mark and the gap after it taken together (us): the jitter
  // of the edge between them cancels out.
  double largestPair = 0;
  // `worst` and `ok` for marks with their gaps, each duration alone still
  // within its allowance and one sampling step: the test for codes whose
  // symbols share their marks (NominalTiming::marksShared).
  double worstPair = 0;
  bool pairsOk = false;
  std::size_t compared = 0;
};

// Limits of what a receiver and a sender's clock plausibly do.
inline constexpr double kMinClockRatio = 0.85;
inline constexpr double kMaxClockRatio = 1.18;
inline constexpr double kMinMarkExcess = -150;  // us
inline constexpr double kMaxMarkExcess = 450;   // us

// Measures quantum and the short clusters of `learned`.
SignalTiming MeasureSignal(std::span<const std::int32_t> learned);

// The mark excess and clock ratio that turn `nominal` into what `signal`
// shows; invalid when the signal cannot be measured or the figures lie
// outside the limits above.
TimingEstimate EstimateTiming(const SignalTiming& signal, const NominalTiming& nominal);

// `learned` with the estimate undone, into `out` (capacity reused): marks
// (m - e) / r, gaps (g + e) / r, every duration kept at least 1 us with its
// sign. An invalid estimate copies the signal unchanged.
void NormaliseTiming(std::span<const std::int32_t> learned, const TimingEstimate& estimate,
                     std::vector<std::int32_t>& out);

// The corrected copies of one learned signal made last (NormaliseTiming,
// then ShareMarksWithGaps with the shared mark given): look-alike protocols
// and the timing attempt's shifted corrections ask for the same ones again.
class CorrectedCopies {
 public:
  // Forgets every copy (a new signal).
  void Clear();
  // Makes `current` the copy for `estimate` and `sharedMarkUs`: swapped with
  // a kept one when there is one (true), otherwise the copy `current` held
  // (for `heldFor`, `heldShared`) is kept in place of the least recently
  // used one and `current` is left for the caller to fill (false).
  bool Take(const TimingEstimate& estimate, double sharedMarkUs, std::vector<std::int32_t>& current,
            const TimingEstimate& heldFor, double heldShared);

 private:
  struct Copy {
    TimingEstimate estimate;
    double sharedMark = 0;
    std::uint64_t used = 0;  // 0 = empty
    std::vector<std::int32_t> durations;
  };
  static constexpr std::size_t kKept = 8;
  std::array<Copy, kKept> copies_;
  std::uint64_t uses_ = 0;
};

// For codes whose symbols share one mark (NominalTiming::marksShared), on a
// corrected copy: every mark within half of `sharedMarkUs` of it becomes
// `sharedMarkUs`, and what it had more or less goes to the gap after it, so
// that each mark with its gap keeps its length. A digit is then read from
// that sum, which an edge's jitter between the two does not change.
void ShareMarksWithGaps(std::vector<std::int32_t>& durations, double sharedMarkUs);

// Compares `learned` with `synthesised` (the decoded protocol's signal, runs
// merged; both tenths of a microsecond) entry by entry up to the shorter
// one's second-last entry, skipping gaps of 15 ms and more (frame padding and
// the recorder's silences). The allowance of each entry is
// `relative` x nominal + half the quantum + `jitter` us; one entry in twenty
// (a receiver's glitch) may use up to twice its allowance, and `worst` is the
// largest deviation of the others. `largestPair`, `worstPair` and `pairsOk`
// compare each mark and the gap after it together (both compared entries),
// the allowance computed on their sum.
TimingFit FitTiming(std::span<const std::int32_t> learned,
                    std::span<const std::int32_t> synthesised, double quantum,
                    double relative = 0.06, double jitter = 45);

}  // namespace rct::waveform
