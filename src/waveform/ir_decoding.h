#pragma once
// TIRDecoding: the signal synthesiser and the frame decoder.
//
// Synthesis walks the attached protocol tree (frames in FrameSequence order,
// code parts in order) and appends what each part sends to the duration list:
// fixed parts their duration lists, data parts one symbol per digit of their
// Value. Durations are tenths of a microsecond, marks positive, gaps negative;
// every appended value is a definition value in microseconds x 10.
//
// Decoding is analysis by synthesis. The decoder synthesises the protocol
// part by part, merges adjacent runs of the same sign, and compares the
// growing signal with the learned one after every part; at a parameter part it
// tries each symbol for each digit and keeps the one that fits:
//
//   learned   9000 -4500  560 -1690  560 -560  ...
//   synth     9000 -4500 |560 -1690 |560 -560 | ...     (leader | digit | digit)
//                         ^ symbol 1 fits, symbol 0 (-560) does not
//
// The decoder writes into the attached tree: the decoded Value of every
// parameter part, the Value of every part with a Formula, and the Span of
// every part and frame. Callers that must not disturb a shared tree work on a
// copy (CopyTree).
//
// Texts are parsed once per protocol (ParsedProtocol) when a tree is
// attached, or taken from a parse the caller keeps (the identification cache).
// A parse-on-every-use mode exists to check that caching changes nothing and
// to measure what it saves.
//
// Not thread-safe; one instance per thread, and a tree must not be used by
// two instances at once.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "protocol/expression.h"
#include "protocol/tree.h"
#include "waveform/parsed_protocol.h"
#include "waveform/tolerance.h"

namespace rct::waveform {

// Matcher results (Decode's internal answer for one repetition count).
inline constexpr std::int32_t kMatchExact = 0;         // the learned signal is this signal
inline constexpr std::int32_t kMatchContinues = 1;     // learned goes on, frames repeat
inline constexpr std::int32_t kMatchSynthLonger = -8;  // synthesised signal has more entries
inline constexpr std::int32_t kMatchLastMarkDiffers = -254;
inline constexpr std::int32_t kMatchNothingRepeats = -255;
// -(kMatchPartFailedBase + k): code part k of a frame failed.
inline constexpr std::int32_t kMatchPartFailedBase = 10;

// Everything Decode reads besides the attached tree.
struct DecodeInput {
  // The learned signal: tenths of a microsecond, marks positive, ending with
  // the last mark.
  std::span<const std::int32_t> learned;
  // For signals without carrier: the learned list as periods (LearnedPeriods).
  std::span<const std::int64_t> learnedPeriods;
  bool markFirst = true;     // no symbol of the protocol starts with a gap
  std::int32_t leadGap = 0;  // the protocol's lead gap (tenths of a us, negative)
  bool hasLeadGap = false;   // first frame starts with a data part, a symbol with a gap
  bool modulated = true;     // the protocol's Carrier is above 1000 Hz
  DecodeTolerances tolerances;
};

// Where the last failing attempt of Decode stopped, for explaining a signal
// that does not decode. Filled on failure only; positions are -1 when unknown.
struct DecodeFailure {
  std::int32_t result = 0;                         // matcher result code
  std::int32_t repetitions = 0;                    // repetition count of the attempt
  std::int32_t frame = -1;                         // tree index of the frame being matched
  std::int32_t part = -1;                          // index of the code part within the frame sent
  const protocol::TMyTeeMode* partNode = nullptr;  // that code part's node
  bool inPeriods = false;                          // positions count periods (no carrier)
  bool learnedEnded = false;                       // the learned signal ended where more was due
  std::int32_t errorIndex = -1;                    // position in the learned list (or periods)
  bool hasLearned = false;
  std::int64_t learned = 0;  // learned duration (or period) there
  bool hasExpected = false;
  std::int64_t expected = 0;  // synthesised duration (or period) there
};

// `durations` with adjacent durations of one sign summed (saturating at the
// int32 range) and zeros dropped, into `out` (cleared first).
void MergeRuns(std::span<const std::int32_t> durations, std::vector<std::int32_t>& out);

// Appends `d` to `runs`, summed into the last run when it has the same sign.
inline void AppendRun(std::vector<std::int64_t>& runs, std::int64_t d) {
  if (!runs.empty()) {
    std::int64_t& last = runs.back();
    if ((last > 0 && d > 0) || (last < 0 && d < 0)) {
      last += d;
      return;
    }
  }
  runs.push_back(d);
}

// The learned list merged (adjacent durations of one sign summed, a zero
// opening a run of its own) and cut into periods |mark| + |gap|, after
// skipping a leading gap; a last mark without a gap is dropped.
std::vector<std::int64_t> LearnedPeriods(std::span<const std::int32_t> learned);
// The same into `periods`, reusing its capacity (`runs` is scratch space).
void LearnedPeriods(std::span<const std::int32_t> learned, std::vector<std::int64_t>& periods,
                    std::vector<std::int64_t>& runs);

class TIRDecoding {
 public:
  TIRDecoding();
  ~TIRDecoding();
  TIRDecoding(const TIRDecoding&) = delete;
  TIRDecoding& operator=(const TIRDecoding&) = delete;

  // Attaches a tree (nullptr detaches) and parses its texts. Derives symbol
  // count, bits per symbol and symbol shape; keeps alternative index,
  // maximum repetitions and repetition count.
  void SetProtocol(protocol::TMyTeeView* tree);
  // Attaches a tree with a parse the caller keeps (it must describe `tree`;
  // otherwise the tree is parsed here).
  void SetProtocol(protocol::TMyTeeView* tree, std::shared_ptr<const ParsedProtocol> parsed);

  // The i-th parameter part (GetTrueParams order, toggles only when asked)
  // receives values[i] for i <= highestIndex. Always true.
  bool SetParamValues(std::span<const std::int64_t> values, std::int32_t highestIndex,
                      bool includeToggles);

  // Synthesises the attached tree for the current repetition count.
  void BuildWave();
  // Empties the duration list (its capacity stays).
  void ClearWave();
  // Appends us x 10 (saturated to 32 bits) to the duration list.
  void AddDuration(std::int64_t us);
  // The Formula of a code part with its "ID:" and "ID:k" references replaced
  // by values, evaluated. 0 when a reference cannot be resolved or the
  // evaluator rejects the text (then LastFormulaStatus tells why).
  std::int32_t EvalFormula(const protocol::TCodePartRec& part);

  // Can the learned signal have been sent by the attached protocol? On true,
  // `results` holds the decoded parameters, RepetitionCount the repetitions
  // found, and the tree the decoded values.
  bool Decode(const DecodeInput& input, protocol::TTrueParaArray& results);
  bool Decode(std::span<const std::int32_t> learned, std::span<const std::int64_t> learnedPeriods,
              bool markFirst, std::int32_t leadGap, bool hasLeadGap, bool modulated,
              protocol::TTrueParaArray& results, float lengthTolerance, float markTolerance,
              float gapTolerance);

  // ----- the object's fields
  protocol::TMyTeeView* Tree() const { return tree_; }
  const ParsedProtocol* Parsed() const { return parsed_.get(); }
  std::uint8_t AlternativeIndex() const { return alternativeIndex_; }
  void SetAlternativeIndex(std::uint8_t index) {
    alternativeIndex_ = index;
    decodedWaveReady_ = false;
  }
  std::int32_t ErrorIndex() const { return errorIndex_; }
  std::int32_t BitsPerSymbol() const { return bitsPerSymbol_; }
  std::int32_t SymbolCount() const { return symbolCount_; }
  std::int32_t SymbolShape() const { return symbolShape_; }
  std::int32_t MaxRepetitions() const { return maxRepetitions_; }
  // Clamped to 1 .. 255 (the repetition count is a byte).
  void SetMaxRepetitions(std::int32_t count);
  std::uint8_t RepetitionCount() const { return repetitionCount_; }
  void SetRepetitionCount(std::uint8_t count) {
    repetitionCount_ = count;
    decodedWaveReady_ = false;
  }
  std::span<const std::int32_t> Durations() const { return durations_; }
  // Does the duration list already hold what BuildWave would give now? True
  // right after a Decode that ended on synthesising its repetitions whole
  // (the repetition after the first compared without decoding again), until
  // anything changes the list, the values, the count or the tree.
  bool DecodedWaveReady() const { return decodedWaveReady_; }
  std::int32_t DurationCount() const { return static_cast<std::int32_t>(durations_.size()); }

  // ----- diagnostics and the reference mode
  const DecodeFailure& LastFailure() const { return failure_; }
  protocol::EvalStatus LastFormulaStatus() const { return formulaStatus_; }
  // Parse symbol, fixed-part, digit and range texts on every use instead of
  // once per protocol. Results are identical; only speed differs. Takes
  // effect at the next SetProtocol.
  void SetParseEveryUse(bool on) { parseEveryUse_ = on; }

 private:
  struct Matcher;
  friend struct Matcher;

  // One code part as a frame of the sequence sends it.
  struct PartRef {
    std::int32_t p = 0;   // the part sent (index into parts)
    std::int32_t d = -1;  // its definition, -1 when a link names no part
    std::uint8_t inversion = 0;
    std::int32_t emitFrame = 0;  // frame whose Total, KeepLast, LastZero/LastOne apply
  };
  PartRef ResolvePart(std::int32_t frame, std::int32_t part) const;

  // Text access: from the parse, or parsed now in parse-every-use mode.
  // (inline: the decoder asks for every digit it tries)
  const ParsedSymbol& Symbol(std::int32_t j) {
    if (!parseEveryUse_) return parsed_->symbols[static_cast<std::size_t>(j)];
    return ParsedSymbolNow(j);
  }
  const ParsedSymbol& ParsedSymbolNow(std::int32_t j);
  const ParsedFixed& Fixed(std::int32_t part);
  std::int32_t Digits(std::int32_t part);
  ParsedDigitRange Range(std::int32_t part);
  const ParsedDurations& LastZero(std::int32_t frame);
  const ParsedDurations& LastOne(std::int32_t frame);
  bool NextIsGapFixed(std::int32_t part);

  // Appends one duration (tenths) to the list and to the merged list.
  void Push(std::int32_t tenths) {
    durations_.push_back(tenths);
    AppendRun(merged_, tenths);
  }
  // Appends a parsed list; returns the sum of magnitudes (us).
  std::int64_t EmitList(const ParsedDurations& list);
  std::int64_t EmitPart(const PartRef& ref, bool lastPart, std::int32_t digitsBefore,
                        std::int64_t elapsed);
  std::int64_t EmitFixed(const PartRef& ref, std::int64_t elapsed);
  // Sends one duration list of a fixed part (fill values, inversion); a list
  // that did not parse sends nothing and the part keeps its Span.
  std::int64_t EmitFixedList(const PartRef& ref, std::int64_t elapsed, const ParsedDurations* list);
  std::int64_t EmitData(const PartRef& ref, bool lastPart, std::int32_t digitsBefore);
  // How data digits are written: radix = symbol count when symbol 4 is in
  // use, base 4 when symbol 2 is, else binary.
  enum class DigitForm : std::uint8_t { kRadixN, kBase4, kBinary };
  DigitForm FormOf();
  // The n digits of `value` in `form` into digits_, most significant first.
  void FillDigits(DigitForm form, std::int64_t value, std::int32_t n);
  // The list a binary digit is sent with.
  const ParsedDurations& BinaryDigitList(bool one, std::int32_t emitFrame, bool lastDigitOfFrame,
                                         std::int32_t bitPosition);

  void WriteFrameSpan(std::int32_t frame, std::int64_t elapsed);

  protocol::TMyTeeView* tree_ = nullptr;
  std::shared_ptr<const ParsedProtocol> parsed_;
  bool parseEveryUse_ = false;

  std::uint8_t alternativeIndex_ = 0;
  protocol::TMyParser evaluator_;
  std::int32_t errorIndex_ = -1;
  std::int32_t bitsPerSymbol_ = 1;
  std::int32_t symbolCount_ = 0;
  std::int32_t maxRepetitions_ = 4;
  std::int32_t symbolShape_ = 2;
  std::vector<std::int32_t> durations_;
  std::uint8_t repetitionCount_ = 0;
  bool decodedWaveReady_ = false;

  // Working state, kept between calls so that its capacity is reused.
  std::vector<std::int64_t> merged_;  // durations_ regrouped into runs
  protocol::TMyTreeViewList sequence_;
  std::vector<std::uint8_t> digits_;        // digit string of the part being sent
  std::vector<std::uint8_t> partDigits_;    // digit string of the part being decoded
  std::vector<std::uint8_t> resumeDigits_;  // ... as kept at the decoder's resume point
  std::vector<std::uint8_t> decodedParts_;  // parts decoded in the current attempt
  std::vector<std::int32_t> leadGapLearned_;
  std::string formulaText_;
  protocol::EvalStatus formulaStatus_ = protocol::EvalStatus::kOk;
  DecodeFailure failure_;

  // Parse-every-use scratch.
  std::array<ParsedSymbol, protocol::kSymbolCount> symbolScratch_{};
  ParsedFixed fixedScratch_;
  ParsedDurations lastZeroScratch_;
  ParsedDurations lastOneScratch_;
};

}  // namespace rct::waveform
