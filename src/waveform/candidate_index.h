#pragma once
// The candidate index: which library protocols can possibly decode a learned
// signal, decided from a few figures of each before the decoder runs.
//
// Decoding a protocol that cannot match is what makes identification cost
// grow with the library: a protocol that shares NEC's leader and symbols fails
// only where its frame ends or its check byte differs. Every protocol gets a
// signature once, from its structure and a few renders:
//
//   lead-in        the runs its first frame always starts with (9024, -4512)
//   frame runs K   for codes whose every symbol is one mark and one gap (pulse
//                  distance and pulse width): the first frame's run count,
//                  the last being the gap that closes it, which no data
//                  changes
//   inner bounds   the shortest and longest mark and gap inside that frame
//   closing gap    the shortest gap that closes it
//   repeat lead    for those codes too: the runs the frame after the first
//                  starts with, which a signal that goes on after its first
//                  frame must show when the decoder tries two repetitions
//                  (NEC2 sends its leader again where NEC1 sends a ditto)
//   first mark     the shortest and longest first run, for codes whose every
//                  symbol holds a gap (so that only the first digit can join
//                  the leader's mark): what a bi-phase code's signal opens with
//   digit rules    for binary pulse codes: digits of the first frame that a
//                  constant part sends (fixed symbol) or that repeat a
//                  parameter's digit, plain or inverted (NEC's ~F): where
//                  the signal's mark and gap fit one symbol only, the digit is
//                  known, and a known digit that breaks a rule fails the
//                  decoder's comparison of that part (most NEC-like codes
//                  fail there, after the whole frame)
//
// and a signal is checked against it with the decoder's own tolerances
// (widened a little: the decoder's rounding, and the capped tolerances of its
// gap-first digits). The decoder compares every learned duration of the first
// frame with the synthesised one, so a signal that breaks one of these bounds
// cannot decode: the index only says no where the decoder would. Protocols it
// cannot describe that safely (without carrier, opening with a gap, with a
// lead gap put back by the decoder, with alternatives in a fixed part) get no
// signature and are always tried; those with frames after their repeats get
// the lead-in and the first run only.
//
// The signal's figures (alternation, and the smallest and largest mark and gap
// from a position on) are measured once per signal, so a protocol costs a few
// comparisons: the cost per signal stays flat as the library grows.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/tree.h"
#include "waveform/tolerance.h"

namespace rct::waveform {

struct ProtocolSignature {
  bool known = false;     // computed
  bool usable = false;    // false: the protocol is always a candidate
  std::int32_t lead = 0;  // entries of leadIn in use
  static constexpr std::size_t kMaxLead = 6;
  std::array<std::int32_t, kMaxLead> leadIn{};  // tenths of a us, signed
  // Frame figures; frameRuns = 0 when the run count depends on the data.
  std::int32_t frameRuns = 0;
  std::int32_t innerMarkMin = 0;  // magnitudes, tenths of a us
  std::int32_t innerMarkMax = 0;
  std::int32_t innerGapMin = 0;
  std::int32_t innerGapMax = 0;
  std::int32_t closingGapMin = 0;  // 0 = not checked
  // The second frame's lead-in, from run frameRuns on (repeatLead entries).
  std::int32_t repeatLead = 0;
  std::array<std::int32_t, kMaxLead> repeatLeadIn{};
  // The first run's range (tenths of a us); firstMax = 0 when not known.
  std::int32_t firstMin = 0;
  std::int32_t firstMax = 0;
  // Digit rules: the mark and gap of symbols 0 and 1 (tenths of a us), and
  // per rule the run index of a digit's mark in the first frame with either
  // the symbol it must be (other < 0) or the run index of the digit it
  // repeats, `value` then being 1 when inverted.
  struct DigitRule {
    std::int32_t at = 0;
    std::int32_t other = -1;
    std::int32_t value = 0;
  };
  std::array<std::int32_t, 2> digitMark{};
  std::array<std::int32_t, 2> digitGap{};
  std::vector<DigitRule> digitRules;
};

// Computes the signature of a protocol tree (rendered on a copy; the tree is
// not changed).
ProtocolSignature ComputeSignature(const protocol::TMyTeeView& tree, bool markFirst,
                                   bool hasLeadGap);

// The figures of one learned signal, measured once.
class SignalFigures {
 public:
  void Measure(std::span<const std::int32_t> learned);
  // Could a protocol with `sig` decode the measured signal at `tolerances`?
  // `repetitions`: the decoder tries a second repetition where the signal
  // goes on after the first frame (at most two allowed, no cut repetitions).
  bool MayDecode(const ProtocolSignature& sig, const DecodeTolerances& tolerances,
                 bool repetitions = false);
  // The part of MayDecode that reads the first runs only (the first run's
  // range and the lead-in): `learned` may be the signal's first runs alone.
  static bool LeadMayDecode(const ProtocolSignature& sig, const DecodeTolerances& tolerances,
                            std::span<const std::int32_t> learned);
  // Runs LeadMayDecode needs at most.
  static constexpr std::size_t kLeadRuns = ProtocolSignature::kMaxLead;

 private:
  struct Extremes {
    std::vector<std::int32_t> markMin, markMax, gapMin, gapMax;  // prefix from `from`
  };
  // The extremes from `from` on, known at least up to prefix `upTo`.
  const Extremes& From(std::int32_t from, std::size_t upTo);

  std::span<const std::int32_t> learned_;
  // The first index where the signal stops alternating mark, gap, mark, ...
  // from index 0 (zeros fit either).
  std::int32_t alternatesUpTo_ = 0;
  static constexpr std::size_t kCachedStarts = ProtocolSignature::kMaxLead + 1;
  std::array<Extremes, kCachedStarts> extremes_;
  std::array<bool, kCachedStarts> extremesKnown_{};
};

// The first-run windows of a whole library, kept side by side so that a
// signal's candidates are found without visiting any protocol's tree: what
// makes the cost per signal flat in the library's size. An entry's window
// holds every first run its lead-in test (SignalFigures::LeadMayDecode) can
// let through: the first run's range and the lead-in's first mark, each
// widened by the decoder's allowance. Entries without such figures are
// always selected; the full test still runs on every selected entry.
class CandidateTable {
 public:
  // Empties the table and sizes it for a library of `size` entries, none
  // eligible.
  void Reset(std::size_t size);
  std::size_t Size() const { return rows_.size(); }
  // Entry `index`: takes part when `eligible` (Kind 1 or 2); `sharedMark`
  // (tenths of a us, 0 = none) is the mark its timing attempt gives every
  // mark near it (ShareMarksWithGaps).
  void Set(std::size_t index, bool eligible, const ProtocolSignature& sig, std::int32_t sharedMark);
  // The eligible entries, in library order, whose lead-in test at
  // `tolerances` a signal opening with `first` may pass: as learned
  // (`corrected` false), or after any correction the timing attempt may
  // apply (a clock ratio and mark excess within the receiver limits of
  // waveform/timing.h, then ShareMarksWithGaps).
  void Select(std::int32_t first, const DecodeTolerances& tolerances, bool corrected,
              std::vector<std::uint32_t>& out);

 private:
  struct Row {
    bool eligible = false;
    bool bounded = false;  // false: always selected
    // Two windows the first run must both fit (tenths of a us): the first
    // run's range and the lead-in's first mark (the same twice when there
    // is only one).
    std::array<double, 2> low{};
    std::array<double, 2> high{};
    double sharedMark = 0;
  };
  std::vector<Row> rows_;
  // The windows worked out for a few tolerances (one each for the nominal
  // attempts, one per sampling step for the timing attempt): each row's
  // lowest and highest first run, ineligible rows empty.
  struct Windows {
    float mark = 0;
    float gap = 0;
    std::int32_t absolute = 0;
    bool corrected = false;
    std::uint64_t used = 0;
    std::vector<double> low;
    std::vector<double> high;
  };
  static constexpr std::size_t kCachedWindows = 6;
  std::array<Windows, kCachedWindows> windows_;
  std::uint64_t uses_ = 0;
  const Windows& WindowsFor(const DecodeTolerances& tolerances, bool corrected);
};

}  // namespace rct::waveform
