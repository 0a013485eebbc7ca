// TIRDecoding: configuration, synthesis and formulas. The decoder's matcher
// lives in frame_decoder.cpp.

#include "waveform/ir_decoding.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "protocol/conversions.h"
#include "waveform/recorded_signal.h"

namespace rct::waveform {

using protocol::TCodePartRec;
using protocol::TMyTeeMode;
using protocol::TMyTeeView;

namespace {

std::int32_t Saturate32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Characters that end a part reference in a formula: blanks, brackets, the
// arithmetic signs and the letters of AND, OR, NOT, XOR and ROUND.
bool IsFormulaDelimiter(char c) {
  switch (c) {
    case ' ':
    case '(':
    case ')':
    case '*':
    case '+':
    case '-':
    case 'A':
    case 'N':
    case 'O':
    case 'R':
    case 'a':
    case 'n':
    case 'o':
    case 'r':
      return true;
    default:
      return false;
  }
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return 0;
}

}  // namespace

void LearnedPeriods(std::span<const std::int32_t> learned, std::vector<std::int64_t>& periods,
                    std::vector<std::int64_t>& runs) {
  runs.clear();
  for (const std::int32_t d : learned) AppendRun(runs, d);
  periods.clear();
  // Periods pair a mark with the gap after it. A leading gap is skipped and a last mark without a
  // gap is dropped: runs -500, 9000, -4500, 560 give the single period 13500.
  const std::size_t first = !runs.empty() && runs.front() < 0 ? 1 : 0;
  for (std::size_t k = first; k + 1 < runs.size(); k += 2) {
    periods.push_back(std::llabs(runs[k]) + std::llabs(runs[k + 1]));
  }
}

// `out` is cleared before reading, so `durations` must not view it. Zeros are dropped and do not
// break a run: 100, 0, 50, -30 gives 150, -30.
void MergeRuns(std::span<const std::int32_t> durations, std::vector<std::int32_t>& out) {
  out.clear();
  for (const std::int32_t d : durations) {
    if (d == 0) continue;
    if (!out.empty() && (out.back() > 0) == (d > 0)) {
      const std::int64_t sum = static_cast<std::int64_t>(out.back()) + d;
      out.back() =
          static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, -2147483647, 2147483647));
    } else {
      out.push_back(d);
    }
  }
}

// Uses a decoder of its own, but the values and spans are written into the caller's tree. The
// result is in tenths of a microsecond and has no trailing gap.
std::vector<std::int32_t> RecordedSignal(protocol::TMyTeeView& tree,
                                         std::span<const std::int64_t> values,
                                         std::uint8_t repetitions) {
  TIRDecoding decoder;
  decoder.SetProtocol(&tree);
  decoder.SetRepetitionCount(repetitions);
  // An empty list gives a highest index of -1, and the tree's present values are then sent.
  decoder.SetParamValues(values, static_cast<std::int32_t>(values.size()) - 1, false);
  decoder.BuildWave();
  std::vector<std::int32_t> out;
  MergeRuns(decoder.Durations(), out);
  if (!out.empty() && out.back() < 0) out.pop_back();
  decoder.SetProtocol(nullptr);
  return out;
}

std::vector<std::int64_t> LearnedPeriods(std::span<const std::int32_t> learned) {
  std::vector<std::int64_t> periods;
  std::vector<std::int64_t> runs;
  LearnedPeriods(learned, periods, runs);
  return periods;
}

TIRDecoding::TIRDecoding() = default;
TIRDecoding::~TIRDecoding() = default;

void TIRDecoding::SetMaxRepetitions(std::int32_t count) {
  // At least one attempt: with none, Decode would accept any signal unseen.
  maxRepetitions_ = std::clamp(count, 1, 255);
}

void TIRDecoding::SetProtocol(TMyTeeView* tree) {
  SetProtocol(tree, nullptr);
}

// The tree is held by pointer and not owned, so it must outlive its use here or be detached with a
// null tree. A parse handed in is shared only when it describes this tree and its texts were
// treated as this decoder needs; otherwise a new one is built.
void TIRDecoding::SetProtocol(TMyTeeView* tree, std::shared_ptr<const ParsedProtocol> parsed) {
  tree_ = tree;
  decodedWaveReady_ = false;
  // Set back on each call, so a null tree or one without frames leaves 1 here, while symbolCount_
  // and symbolShape_ keep what they held.
  bitsPerSymbol_ = 1;
  if (tree == nullptr) {
    parsed_.reset();
    return;
  }
  const auto wanted = parseEveryUse_ ? ParsedProtocol::Texts::kSkip : ParsedProtocol::Texts::kParse;
  if (parsed == nullptr || !parsed->Describes(*tree) ||
      parsed->textsParsed != (wanted == ParsedProtocol::Texts::kParse)) {
    parsed = ParsedProtocol::Build(*tree, wanted);
  }
  parsed_ = std::move(parsed);
  // Without frames the symbol figures keep their previous values.
  if (tree->FrameCount() == 0) return;
  symbolCount_ = parsed_->symbolCount;
  bitsPerSymbol_ = parsed_->bitsPerSymbol;
  symbolShape_ = parsed_->symbolShape;
}

// Values are matched by position: parameter parts are counted across the frames in tree order.
// Toggles take up a position only when includeToggles is set. Parts past highestIndex or the end
// of `values` keep their value; with {5, 7} and highestIndex 0 only the first part changes.
bool TIRDecoding::SetParamValues(std::span<const std::int64_t> values, std::int32_t highestIndex,
                                 bool includeToggles) {
  decodedWaveReady_ = false;
  if (tree_ == nullptr || highestIndex < 0) return true;
  std::int64_t i = 0;
  for (TMyTeeMode& frame : tree_->Frames()) {
    for (TMyTeeMode& part : frame.Children()) {
      TCodePartRec& rec = part.CodePart();
      if (!protocol::IsParameterPart(rec, includeToggles)) continue;
      if (i <= highestIndex && static_cast<std::size_t>(i) < values.size()) {
        rec.value = values[static_cast<std::size_t>(i)];
      }
      ++i;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Text access

const ParsedSymbol& TIRDecoding::ParsedSymbolNow(std::int32_t j) {
  // Each symbol has its own scratch entry, so references to two different symbols can be held at
  // once, as BinaryDigitList does.
  const auto index = static_cast<std::size_t>(j);
  ParseSymbolText(tree_->Protocol().symbols[index].View(), parsed_->timeUnit,
                  symbolScratch_[index]);
  return symbolScratch_[index];
}

// When parsing at each use, the result lives in one shared scratch, so the next call overwrites
// what the returned reference shows.
const ParsedFixed& TIRDecoding::Fixed(std::int32_t part) {
  const ParsedPart& p = parsed_->parts[static_cast<std::size_t>(part)];
  if (!parseEveryUse_) return p.fixed;
  ParseFixedText(p.node->CodePart().text.View(), fixedScratch_);
  return fixedScratch_;
}

std::int32_t TIRDecoding::Digits(std::int32_t part) {
  const ParsedPart& p = parsed_->parts[static_cast<std::size_t>(part)];
  if (!parseEveryUse_) return p.digits;
  return ParseDigitCount(p.node->CodePart().text.View());
}

ParsedDigitRange TIRDecoding::Range(std::int32_t part) {
  const ParsedPart& p = parsed_->parts[static_cast<std::size_t>(part)];
  if (!parseEveryUse_) return p.range;
  return ParseDigitRange(p.node->CodePart().digitRange.View());
}

const ParsedDurations& TIRDecoding::LastZero(std::int32_t frame) {
  const ParsedFrame& f = parsed_->frames[static_cast<std::size_t>(frame)];
  if (!parseEveryUse_) return f.lastZero;
  ParseDurationText(f.node->Frame().lastZero.View(), parsed_->timeUnit, lastZeroScratch_);
  return lastZeroScratch_;
}

const ParsedDurations& TIRDecoding::LastOne(std::int32_t frame) {
  const ParsedFrame& f = parsed_->frames[static_cast<std::size_t>(frame)];
  if (!parseEveryUse_) return f.lastOne;
  ParseDurationText(f.node->Frame().lastOne.View(), parsed_->timeUnit, lastOneScratch_);
  return lastOneScratch_;
}

bool TIRDecoding::NextIsGapFixed(std::int32_t part) {
  const ParsedPart& p = parsed_->parts[static_cast<std::size_t>(part)];
  if (!parseEveryUse_) return p.nextIsGapFixed;
  return waveform::NextIsGapFixed(*tree_, p.node->CodePart().id);
}

// ---------------------------------------------------------------------------
// Synthesis

void TIRDecoding::ClearWave() {
  decodedWaveReady_ = false;
  durations_.clear();
  merged_.clear();
}

void TIRDecoding::AddDuration(std::int64_t us) {
  decodedWaveReady_ = false;
  // |us| stays far below 2^59 (a 32-bit value times a 16-bit time unit, or a
  // frame rest), so the product cannot overflow before saturation.
  Push(Saturate32(us * 10));
}

// Returns the time sent as a sum of magnitudes in microseconds, which callers add to the frame's
// elapsed time. A list that did not parse sends nothing and takes no time.
std::int64_t TIRDecoding::EmitList(const ParsedDurations& list) {
  if (!list.ok) return 0;
  std::int64_t sum = 0;
  for (const std::int64_t v : list.us) {
    AddDuration(v);
    sum += v < 0 ? -v : v;
  }
  return sum;
}

// Separates the part that sits in the frame (p) from the part that defines its content (d). An
// unlinked part is both; for a linked one d is the target, negative if there is none.
TIRDecoding::PartRef TIRDecoding::ResolvePart(std::int32_t frame, std::int32_t part) const {
  const ParsedFrame& f = parsed_->frames[static_cast<std::size_t>(frame)];
  const ParsedPart& p = parsed_->parts[static_cast<std::size_t>(part)];
  PartRef ref;
  ref.p = part;
  ref.emitFrame = frame;
  if (p.linked) {
    ref.d = p.definition;
    // Two inversions cancel: a linked part marked inverted inside an inverted frame is sent plain.
    ref.inversion = static_cast<std::uint8_t>(f.inversion ^ p.linkInversion);
    // A linked part inside a copied frame is sent as in the frame holding D.
    if (f.copy && ref.d >= 0) ref.emitFrame = parsed_->parts[static_cast<std::size_t>(ref.d)].frame;
  } else {
    ref.d = part;
    ref.inversion = f.inversion;
  }
  return ref;
}

std::int64_t TIRDecoding::EmitPart(const PartRef& ref, bool lastPart, std::int32_t digitsBefore,
                                   std::int64_t elapsed) {
  if (ref.d < 0) return 0;  // a link to a part that does not exist sends nothing
  if (parsed_->parts[static_cast<std::size_t>(ref.d)].isData) {
    return EmitData(ref, lastPart, digitsBefore);
  }
  return EmitFixed(ref, elapsed);
}

// alternativeIndex_ chooses among the alternatives; an index past the end is reset to 0 and stays
// so for later parts.
std::int64_t TIRDecoding::EmitFixed(const PartRef& ref, std::int64_t elapsed) {
  const ParsedFixed& fixed = Fixed(ref.d);
  const ParsedDurations* list = nullptr;
  if (fixed.hasAlternatives) {
    if (!fixed.alternatives.empty()) {
      if (alternativeIndex_ >= fixed.alternatives.size()) alternativeIndex_ = 0;
      list = &fixed.alternatives[alternativeIndex_];
    }
  } else {
    list = &fixed.alternatives.front();
  }
  return EmitFixedList(ref, elapsed, list);
}

std::int64_t TIRDecoding::EmitFixedList(const PartRef& ref, std::int64_t elapsed,
                                        const ParsedDurations* list) {
  TCodePartRec& sent = parsed_->parts[static_cast<std::size_t>(ref.p)].node->CodePart();
  // Without a usable list no durations are added, yet the span already stored in the part is
  // returned and counts as elapsed time.
  if (list == nullptr || !list->ok) return sent.span;
  const std::int64_t total =
      parsed_->frames[static_cast<std::size_t>(ref.emitFrame)].node->Frame().total;
  std::int64_t sum = 0;
  for (std::int64_t v : list->us) {
    // Fill values stand for the rest of the frame's total. With a total of 108000, 67000 elapsed
    // before this part and 560 already sent by it, a gap fill becomes -40440; once the total is
    // passed it becomes 0.
    if (v == protocol::kMarkFill) {
      v = std::max<std::int64_t>(0, total - elapsed - sum);
    } else if (v == protocol::kGapFill) {
      v = -std::max<std::int64_t>(0, total - elapsed - sum);
    }
    sum += v < 0 ? -v : v;
    AddDuration(ref.inversion != 0 ? -v : v);
  }
  sent.span = Saturate32(sum);
  return sum;
}

// Symbol 4 is tested ahead of symbol 2, so a protocol that fills both counts as radix N, not base
// 4.
TIRDecoding::DigitForm TIRDecoding::FormOf() {
  if (!Symbol(4).blank) return DigitForm::kRadixN;
  if (!Symbol(2).empty) return DigitForm::kBase4;
  return DigitForm::kBinary;
}

// digits_ ends up most significant first, exactly n long. In base 4 with n = 4, 27 becomes 0, 1,
// 2, 3; with n = 2 the higher digits are lost and 2, 3 remains.
void TIRDecoding::FillDigits(DigitForm form, std::int64_t value, std::int32_t n) {
  const auto count = static_cast<std::size_t>(n);
  digits_.assign(count, 0);
  if (form == DigitForm::kBinary) {
    // Binary digits show the 64-bit two's-complement pattern of the value.
    const auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t w = 0; w < count && w < 64; ++w) {
      digits_[count - 1 - w] = static_cast<std::uint8_t>((bits >> w) & 1U);
    }
    return;
  }
  const std::int64_t radix = form == DigitForm::kBase4 ? 4 : symbolCount_;
  // Negative values and impossible radixes give no digits (all zeros).
  if (value < 0 || radix < 2 || radix > 36) return;
  auto rest = static_cast<std::uint64_t>(value);
  for (std::size_t w = 0; w < count && rest != 0; ++w) {
    digits_[count - 1 - w] = static_cast<std::uint8_t>(rest % static_cast<std::uint64_t>(radix));
    rest /= static_cast<std::uint64_t>(radix);
  }
}

const ParsedDurations& TIRDecoding::BinaryDigitList(bool one, std::int32_t emitFrame,
                                                    bool lastDigitOfFrame,
                                                    std::int32_t bitPosition) {
  const bool replaceLast =
      lastDigitOfFrame &&
      parsed_->frames[static_cast<std::size_t>(emitFrame)].node->Frame().keepLast == 0;
  if (one) {
    // A filled symbol 3 makes ones alternate by position: odd positions send symbol 3, even ones
    // symbol 1. It is tested before replaceLast, so such protocols do not use lastOne.
    const ParsedSymbol& third = Symbol(3);
    if (!third.empty) return (bitPosition % 2 != 0) ? third.durations : Symbol(1).durations;
    if (replaceLast) return LastOne(emitFrame);
    return Symbol(1).durations;
  }
  if (replaceLast) return LastZero(emitFrame);
  return Symbol(0).durations;
}

// Value, formula and digit count come from the definition d; the digit range and the stored span
// belong to the sent part p. One definition can therefore be sent in pieces by several links.
std::int64_t TIRDecoding::EmitData(const PartRef& ref, bool lastPart, std::int32_t digitsBefore) {
  const ParsedPart& def = parsed_->parts[static_cast<std::size_t>(ref.d)];
  TCodePartRec& d = def.node->CodePart();
  if (def.hasFormula) d.value = EvalFormula(d);
  const std::int32_t n = Digits(ref.d);
  const std::int64_t value = d.value;

  std::int32_t lo = 0;
  std::int32_t hi = n - 1;
  const ParsedDigitRange range = Range(ref.p);
  if (range.present) {
    // An unreadable range sends nothing and leaves the stored span as it was.
    if (!range.ok) return 0;
    lo = range.low;
    hi = range.high;
  }
  if (lo > n - 1 || hi < 0) return 0;
  hi = std::min(hi, n - 1);  // digits beyond the part's own do not exist
  const bool lsbFirst = parsed_->lsbFirst;
  // Ranges count from the least significant digit, while p runs in sending order. With 8 digits
  // and range 0 to 3, most significant first gives lo 4 and hi 7, which are the same four digits
  // read from the other end.
  if (!lsbFirst) {
    const std::int32_t mirroredLo = n - 1 - hi;
    hi = n - 1 - lo;
    lo = mirroredLo;
  }

  const DigitForm form = FormOf();
  FillDigits(form, value, n);
  std::int64_t sum = 0;
  for (std::int32_t p = lo; p <= hi; ++p) {
    const std::int32_t c = digits_[static_cast<std::size_t>(lsbFirst ? n - 1 - p : p)];
    switch (form) {
      case DigitForm::kRadixN: {
        std::int32_t digit = c;
        // Inversion mirrors the digit within the symbol set: 3 of 16 symbols becomes 12.
        if (ref.inversion != 0) digit = symbolCount_ - 1 - digit;
        if (digit >= 0 && digit < symbolCount_) sum += EmitList(Symbol(digit).durations);
        break;
      }
      case DigitForm::kBase4: {
        const std::int32_t digit = ref.inversion != 0 ? 3 - c : c;
        sum += EmitList(Symbol(digit).durations);
        break;
      }
      case DigitForm::kBinary: {
        const bool one = (c == 1) != (ref.inversion != 0);
        // The position counts from 1 within the frame and includes digits outside the range, so
        // the alternation of ones does not depend on how much of the part is sent. Only the last
        // digit of the last part may be replaced.
        sum += EmitList(
            BinaryDigitList(one, ref.emitFrame, p == hi && lastPart, digitsBefore + p + 1));
        break;
      }
    }
  }
  parsed_->parts[static_cast<std::size_t>(ref.p)].node->CodePart().span = Saturate32(sum);
  return sum;
}

void TIRDecoding::WriteFrameSpan(std::int32_t frame, std::int64_t elapsed) {
  parsed_->frames[static_cast<std::size_t>(frame)].node->Frame().span = Saturate32(elapsed);
}

// Expands the frames by the repetition count and sends them part by part. Without a protocol the
// wave is left empty. Along the way formula results, part spans and frame spans are written into
// the tree.
void TIRDecoding::BuildWave() {
  ClearWave();
  if (tree_ == nullptr || parsed_ == nullptr) return;
  protocol::FrameSequence(*tree_, repetitionCount_, sequence_);
  for (const protocol::TMyTreeViewItem& item : sequence_) {
    const auto frame = static_cast<std::int32_t>(item.frame->Index());
    // A copied frame has its parts read from its source frame, but ResolvePart still gets the
    // frame itself, so its own inversion applies, and its own total for unlinked parts.
    const ParsedFrame& source = parsed_->frames[static_cast<std::size_t>(
        parsed_->frames[static_cast<std::size_t>(frame)].source)];
    std::int64_t elapsed = 0;
    std::int32_t digitsBefore = 0;
    for (std::int32_t k = 0; k < source.partCount; ++k) {
      const PartRef ref = ResolvePart(frame, source.firstPart + k);
      const bool lastPart = parsed_->parts[static_cast<std::size_t>(ref.p)].lastInFrame;
      elapsed += EmitPart(ref, lastPart, digitsBefore, elapsed);
      // Only data parts move the digit position, by their full digit count even if a range sends
      // fewer.
      if (ref.d >= 0 && parsed_->parts[static_cast<std::size_t>(ref.d)].isData) {
        digitsBefore += Digits(ref.d);
      }
    }
    // A frame that appears more than once in the sequence keeps the span of its last pass.
    WriteFrameSpan(frame, elapsed);
  }
}

// ---------------------------------------------------------------------------
// Formulas

std::int32_t TIRDecoding::EvalFormula(const TCodePartRec& part) {
  // Replaces part references with numbers, then evaluates the remaining text. A missing or unknown
  // ID gives 0 with the status still kOk; an unreadable digit index sets kConversionError. With
  // digit 1 of part 5 being 7, (5:1+2)*3 becomes (7+2)*3, or 27.
  formulaStatus_ = protocol::EvalStatus::kOk;
  if (tree_ == nullptr) return 0;
  std::string& text = formulaText_;
  text.assign(part.formula.View());
  // Every round replaces one "ID:" or "ID:k" reference, which removes at
  // least one colon, so the loop ends.
  for (std::size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':')) {
    std::size_t begin = colon;
    while (begin > 0 && !IsFormulaDelimiter(text[begin - 1])) --begin;
    const std::string left =
        protocol::StripParens(std::string_view(text).substr(begin, colon - begin));
    if (left.empty()) return 0;
    std::size_t end = colon + 1;
    while (end < text.size() && !IsFormulaDelimiter(text[end])) ++end;
    const std::string right =
        protocol::StripParens(std::string_view(text).substr(colon + 1, end - colon - 1));

    const auto id = protocol::StrToInt32(left);
    const TMyTeeMode* node = id ? protocol::FindCodePart(*id, *tree_) : nullptr;
    if (node == nullptr) return 0;
    const TCodePartRec& referenced = node->CodePart();
    std::int64_t replacement = 0;
    if (right.empty()) {
      // Only the low 32 bits count, read as signed: 4294967295 becomes -1.
      replacement = static_cast<std::int32_t>(static_cast<std::uint32_t>(referenced.value));
    } else {
      const auto k = protocol::StrToInt32(right);
      if (!k) {
        formulaStatus_ = protocol::EvalStatus::kConversionError;
        return 0;
      }
      const std::string digits =
          protocol::IntToRadix(static_cast<std::uint8_t>(std::clamp(symbolCount_, 0, 255)),
                               ParseDigitCount(referenced.text.View()), referenced.value);
      // Digit k counted from the least significant end; beyond the text, 0.
      if (*k >= 0 && static_cast<std::size_t>(*k) < digits.size()) {
        // For the digits 0A3F, k = 0 gives 15, k = 2 gives 10 and k = 4 leaves 0.
        replacement = DigitValue(digits[digits.size() - 1 - static_cast<std::size_t>(*k)]);
      }
    }
    const std::string needle = left + ":" + right;
    const std::size_t at = text.find(needle);
    if (at == std::string::npos) return 0;
    text.replace(at, needle.size(), std::to_string(replacement));
  }
  const protocol::Int32Result result = evaluator_.EvaluateInt32(text);
  formulaStatus_ = result.status;
  // A failed evaluation reads as 0; formulaStatus_ tells it from a true 0.
  return result.ok() ? result.value : 0;
}

}  // namespace rct::waveform
