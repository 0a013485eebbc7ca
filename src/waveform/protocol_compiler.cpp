/*
 * Turns a protocol tree and a group's key values into a byte program plus the digit bytes that
 * travel with each key. CompileGroup edits a copy of the library's tree, the synthesiser parses
 * it, and a walk over its frames yields records that become part codes, pair table entries and
 * constant digits. A second walk with the same context encodes what differs between keys.
 * CompileProgram and CompileKeyData run these two stages separately, in that order, linked by the
 * ProgramShape. Part values live in the shared tree, so a value read there belongs to the key
 * loaded last.
 */
#include "waveform/protocol_compiler.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>

#include "app/byte_layout.h"
#include "protocol/conversions.h"
#include "waveform/ir_decoding.h"
#include "waveform/parsed_protocol.h"
#include "waveform/tolerance.h"

namespace rct::waveform {

using protocol::TMyTeeView;
using protocol::TSSByteArray;

namespace {

// Pulse form of protocols without carrier: a mark is sent as a pulse of two
// chip steps, and the gap after it takes the mark's remaining time less the
// 10 us the remote adds after each pulse.
constexpr std::int64_t kPulseMarkUs = 12;
// The 12 us pulse plus the 10 us the remote adds. A gap becomes gap + 22 - mark: for 560,-560 that
// is -560 + 22 - 560 = -1098, and 12 + 10 + 1098 gives back the 1120 us of the pair.
constexpr std::int64_t kPulseAdjustBaseUs = 22;
constexpr std::size_t kSymbolTextChars = 20;
constexpr std::size_t kFixedTextChars = 30;
constexpr std::int64_t kFillMagnitude = protocol::kMarkFill;
constexpr double kCarrierClockHz = 2000000.0;
constexpr std::size_t kTimingSlots = 8;        // u16 values between offsets 6 and 22
constexpr std::int32_t kMaxToggleDigits = 16;  // dddd holds digits - 1

// Part code bits.
constexpr std::uint8_t kCodeData = 0x80;
// The data bit 0x80 plus 0x20, with digits - 1 in the low four bits. A one-digit toggle is 0xA0
// and sixteen digits give 0xAF; one digit more would carry into the flag bits, hence the limit
// above.
constexpr std::uint8_t kCodeToggle = 0xA0;
constexpr std::uint8_t kCodeConstant = 0x10;
// Pair codes keep bit 7 clear and hold the table index in the six bits below this one, so index 2
// with a fill is 0x42. A table of more than 64 pairs would collide with this bit.
constexpr std::uint8_t kCodeFill = 0x40;

// Decides how EncodeDigits splits a value: kBinary takes its bits, kBase4 divides by 4 and kRadixN
// divides by the symbol count.
enum class DigitForm : std::uint8_t { kBinary, kBase4, kRadixN };

std::string_view Name(const TMyTeeView& tree) {
  return tree.Protocol().name.View();
}

// Compares without regard to case. The cast to unsigned char is required because toupper is
// undefined for negative char values other than EOF.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// A stored 16- or 24-bit value never has a zero low byte.
std::uint32_t LowByteRule(std::uint32_t v) {
  // Setting bit 0 is enough: 0x0100 becomes 0x0101 and 0 becomes 1, while 0x0102 stays as it is. A
  // zero duration is therefore stored as one step, and the result never outgrows the width of the
  // input.
  return (v & 0xFFU) == 0 ? (v | 1U) : v;
}

// Writes durations back as the comma-separated text that the tree stores. For an entry flagged in
// `fill` just the sign of the value counts, giving "x" or "-x"; both vectors must have the same
// length.
std::string JoinValues(const std::vector<std::int64_t>& values, const std::vector<bool>& fill) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    if (fill[i]) {
      out += values[i] < 0 ? "-x" : "x";
    } else {
      out += std::to_string(values[i]);
    }
  }
  return out;
}

bool FitsInt32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

// ---------------------------------------------------------------------------
// The compile context: the parsed copy and what its symbols make of digits.

struct Context {
  // Both pointers are borrowed. `parsed` belongs to the synthesiser and describes `tree`, so a
  // context may be used only while that tree is still the one set in the synthesiser.
  TMyTeeView* tree = nullptr;
  const ParsedProtocol* parsed = nullptr;
  bool alternatingOne = false;
  DigitForm form = DigitForm::kBinary;
  std::int32_t radix = 2;  // radix-N form: the synthesiser's symbol count
  // EncodeDigits takes the digit width and the swap flag from here, so this must be filled in
  // before any digit is encoded.
  ProgramShape shape;
  // Per parse index of a part: its parameter index (GetTrueParams order
  // without toggles), -1 for other parts.
  std::vector<std::int32_t> paramIndex;
  // Per parse index: a computed part whose value differs between keys.
  std::vector<char> formulaVaries;
};

// Where a data part's digits come from: kToggle stores none and emits just a code, kConstant puts
// them once at the end of the program, and kPerKey puts them into the keyBytes of each key.
enum class Storage : std::uint8_t { kToggle, kConstant, kPerKey };

DigitForm FormOf(const protocol::TProtocolRec& rec, bool alternatingOne) {
  // This test has to come first. With alternating ones, symbol 2 holds a copy of symbol 3, and the
  // test for base 4 below would take that copy for a real third symbol.
  if (alternatingOne) return DigitForm::kBinary;  // symbol 2 only stands in for symbol 3
  if (!protocol::IsBlank(rec.symbols[4].View())) return DigitForm::kRadixN;
  if (!rec.symbols[2].View().empty()) return DigitForm::kBase4;
  return DigitForm::kBinary;
}

// Numbers the parameter parts in parse order, so that StorageOf can look a part up in the group's
// paramConstant array. Formulas, toggles and other parts that IsParameterPart rejects keep -1 and
// do not use up a number.
void IndexParameters(Context& ctx) {
  const auto& parts = ctx.parsed->parts;
  ctx.paramIndex.assign(parts.size(), -1);
  std::int32_t next = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (protocol::IsParameterPart(parts[i].node->CodePart(), false)) ctx.paramIndex[i] = next++;
  }
}

// Loads a key's values into the tree; with formulas, synthesis computes them.
void LoadKey(TIRDecoding& synthesiser, const TGSKeyValue* key, bool synthesise) {
  synthesiser.SetRepetitionCount(1);
  if (key != nullptr) {
    // The second argument is the highest parameter index, one less than the number of values a
    // group key carries. Without a key the values already in the tree stay in place.
    synthesiser.SetParamValues(key->values, static_cast<std::int32_t>(kGroupParams) - 1, false);
  }
  // The wave itself is not used here. Building it has the side effect that matters: the computed
  // parts in the tree receive their values, which callers then read through CodePart().
  if (synthesise) synthesiser.BuildWave();
}

bool HasFormulas(const ParsedProtocol& parsed) {
  return std::any_of(parsed.parts.begin(), parsed.parts.end(),
                     [](const ParsedPart& p) { return p.isData && p.hasFormula; });
}

// Which computed parts take a different value in some key of the group. A
// part whose value is the same for every key is stored once in the program;
// one that differs must travel with each key, or the remote would send the
// first key's value (a wrong checksum, say) for all of them.
void FindVaryingFormulas(Context& ctx, TAnlsysStru& group, TIRDecoding& synthesiser) {
  const auto& parts = ctx.parsed->parts;
  ctx.formulaVaries.assign(parts.size(), 0);
  std::vector<std::size_t> watched;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const protocol::TCodePartRec& cp = parts[i].node->CodePart();
    // Linked parts are left out because storage is looked up by definition, and the definition is
    // watched itself. Toggle and never-parameter parts are left out because StorageOf settles them
    // before it looks at formulaVaries.
    if (parts[i].isData && parts[i].hasFormula && !parts[i].linked &&
        cp.kind != protocol::kKindToggle && cp.kind != protocol::kKindNeverParam) {
      watched.push_back(i);
    }
  }
  // With fewer than two keys nothing can differ, so the flags stay 0 and no synthesis is run.
  if (watched.empty() || group.keys.size() < 2) return;
  std::vector<std::int64_t> first(parts.size(), 0);
  // Each key is loaded and synthesised in turn and compared with the first one. Afterwards the
  // tree holds the values of the last key, so a caller that needs another key's values has to load
  // them again.
  for (std::size_t k = 0; k < group.keys.size(); ++k) {
    LoadKey(synthesiser, &group.keys[k], true);
    for (const std::size_t i : watched) {
      const std::int64_t v = parts[i].node->CodePart().value;
      if (k == 0) {
        first[i] = v;
      } else if (v != first[i]) {
        ctx.formulaVaries[i] = 1;
      }
    }
  }
}

// The order of the tests is the rule: a toggle is always a toggle, a never-parameter part always
// travels with the keys, and then a parameter or a formula does so if its value differs within the
// group. What remains is constant. The bound on `param` keeps the index inside paramConstant. Both
// IndexParameters and FindVaryingFormulas must have run on the context.
Storage StorageOf(const Context& ctx, const TAnlsysStru& group, const TTransCodeRec& rec) {
  const auto d = static_cast<std::size_t>(rec.definition);
  const protocol::TCodePartRec& cp = ctx.parsed->parts[d].node->CodePart();
  if (cp.kind == protocol::kKindToggle) return Storage::kToggle;
  if (cp.kind == protocol::kKindNeverParam) return Storage::kPerKey;
  const std::int32_t param = ctx.paramIndex[d];
  if (param >= 0 && static_cast<std::size_t>(param) < kGroupParams &&
      group.paramConstant[static_cast<std::size_t>(param)] == 0) {
    return Storage::kPerKey;
  }
  if (ctx.formulaVaries[d] != 0) return Storage::kPerKey;
  return Storage::kConstant;
}

// ---------------------------------------------------------------------------
// The tree walk: one record per code part occurrence, frames in tree order,
// resolved exactly as the synthesiser resolves copies and links.

bool BuildRecords(const Context& ctx, std::vector<TTransCodeRec>& records, std::string& reason) {
  const ParsedProtocol& p = *ctx.parsed;
  records.clear();
  std::int32_t sequence = 0;
  for (std::size_t j = 0; j < p.frames.size(); ++j) {
    const ParsedFrame& frame = p.frames[j];
    // A copy frame has no parts of its own to walk, so the parts come from its source frame, while
    // the repeated flag and the inversion still come from the frame itself.
    const ParsedFrame& source = p.frames[static_cast<std::size_t>(frame.source)];
    const bool repeated = frame.node->Frame().repeated != 0;
    std::int32_t digitsBefore = 0;
    for (std::int32_t k = 0; k < source.partCount; ++k) {
      const auto sent = static_cast<std::size_t>(source.firstPart + k);
      const ParsedPart& part = p.parts[sent];
      std::int32_t d = static_cast<std::int32_t>(sent);
      std::uint8_t inversion = frame.inversion;
      std::size_t emitFrame = j;
      if (part.linked) {
        d = part.definition;
        // Inversions cancel: an inverted link inside an inverted frame is sent upright, since 1 ^
        // 1 = 0.
        inversion = static_cast<std::uint8_t>(frame.inversion ^ part.linkInversion);
        // For a link inside a copy frame, the Total and the keepLast setting are taken from the
        // frame that holds the link's definition, not from the copy being sent.
        if (frame.copy && d >= 0)
          emitFrame = static_cast<std::size_t>(p.parts[static_cast<std::size_t>(d)].frame);
      }
      TTransCodeRec rec;
      rec.sequence = static_cast<std::uint8_t>(std::min(sequence++, 255));
      rec.frameIndex = static_cast<std::uint8_t>(std::min<std::size_t>(j, 255));
      rec.repeated = repeated ? 1 : 0;
      rec.sentPart = static_cast<std::int32_t>(sent);
      rec.definition = d;
      rec.inversion = inversion;
      if (d < 0) continue;  // a link to no part sends nothing
      const ParsedPart& def = p.parts[static_cast<std::size_t>(d)];
      const protocol::TCodePartRec& cp = def.node->CodePart();
      if (def.isData) {
        const std::int32_t n = def.digits;
        std::int32_t lo = 0;
        std::int32_t hi = n - 1;
        bool sends = true;
        // A link may send just a slice of its definition. The range counts digits from the least
        // significant one, and without a range all n digits are sent.
        if (part.range.present) {
          sends = part.range.ok;
          lo = part.range.low;
          hi = part.range.high;
        }
        // A slice wholly outside the part sends nothing, and so does a part of zero digits, where
        // hi starts at -1. A slice that runs past the top is cut to the last digit instead.
        if (lo > n - 1 || hi < 0) sends = false;
        hi = std::min(hi, n - 1);
        // Positions count in sending order, so for most significant digit first the range is
        // mirrored. Digits 0 to 3 of an eight-digit part become positions 4 to 7: lo = 8 - 1 - 3
        // and hi = 8 - 1 - 0.
        if (!p.lsbFirst) {
          const std::int32_t mirroredLo = n - 1 - hi;
          hi = n - 1 - lo;
          lo = mirroredLo;
        }
        rec.isData = 1;
        rec.toggleOrAlternatives = cp.kind == protocol::kKindToggle ? 1 : 0;
        rec.partDigits = n;
        rec.low = lo;
        // A part that sends nothing gets high = low - 1, which makes the position loop in
        // EncodeDigits empty, and a digit count of 0, on which BuildPartCodes emits no code.
        rec.high = sends ? hi : lo - 1;
        rec.digits = static_cast<std::uint8_t>(sends ? hi - lo + 1 : 0);
        rec.digitsBefore = digitsBefore;
        rec.value = cp.value;
        // The whole part is counted even if just a slice of it is sent. The alternating-ones rule
        // in EncodeDigits takes its odd or even position from this sum.
        digitsBefore += n;
        // Only the last data part of a frame in binary form is affected. The program has no way to
        // express a replaced digit, so the protocol is refused rather than sent with the wrong
        // last digit.
        if (sends && ctx.form == DigitForm::kBinary && part.lastInFrame &&
            p.frames[emitFrame].node->Frame().keepLast == 0) {
          reason = "frame " + p.frames[emitFrame].node->Frame().name.Str() +
                   " replaces its last digit (LastZero/LastOne), which the remote cannot send";
          return false;
        }
      } else {
        rec.isData = 0;
        rec.text = cp.text.Str();
        rec.toggleOrAlternatives = def.fixed.hasAlternatives ? 1 : 0;
        rec.total = p.frames[emitFrame].node->Frame().total;
      }
      records.push_back(std::move(rec));
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Value encoding: the digits the synthesiser would send for a data record,
// as the remote's digit numbers, least significant (first sent) first.

void EncodeDigits(const Context& ctx, const TTransCodeRec& rec, std::int64_t value,
                  TSSByteArray& out) {
  if (rec.digits == 0) return;
  const std::int32_t n = rec.partDigits;
  const std::int32_t b = ctx.shape.bitsPerSymbol;
  // The part's digits, most significant first, as FillDigits writes them.
  std::array<std::uint8_t, kMaxPartDigits> digits{};
  // Binary takes the bits of the two's complement value, so a negative value keeps its low n bits,
  // and digits beyond the 64th stay 0. The number of digits must not exceed kMaxPartDigits, the
  // size of the array.
  if (ctx.form == DigitForm::kBinary) {
    const auto bits = static_cast<std::uint64_t>(value);
    for (std::int32_t w = 0; w < n && w < 64; ++w) {
      digits[static_cast<std::size_t>(n - 1 - w)] = static_cast<std::uint8_t>((bits >> w) & 1U);
    }
  } else {
    // Repeated division fills the digits from the right: 13 in base 4 over three digits gives 0,
    // 3, 1. A negative value leaves all digits at 0, and a value too large for n digits loses its
    // upper ones.
    const std::int64_t radix = ctx.form == DigitForm::kBase4 ? 4 : ctx.radix;
    if (value >= 0 && radix >= 2) {
      auto rest = static_cast<std::uint64_t>(value);
      for (std::int32_t w = 0; w < n && rest != 0; ++w) {
        digits[static_cast<std::size_t>(n - 1 - w)] =
            static_cast<std::uint8_t>(rest % static_cast<std::uint64_t>(radix));
        rest /= static_cast<std::uint64_t>(radix);
      }
    }
  }
  // Every record starts on a fresh byte, whatever room the previous one left. Twelve one-bit
  // digits take (12 + 7) / 8 = 2 bytes, and the unused upper bits of the last byte stay 0.
  const std::size_t firstByte = out.size();
  const auto count = static_cast<std::size_t>(rec.digits);
  out.resize(firstByte + (count * static_cast<std::size_t>(b) + 7) / 8, 0);
  std::size_t bit = 0;
  // The digit sent first lands in the lowest bits. The value 0x45 in eight plain binary digits is
  // stored as 0x45 when the least significant bit goes first, and bit-reversed as 0xA2 when the
  // most significant does.
  for (std::int32_t pos = rec.low; pos <= rec.high; ++pos) {
    const std::uint8_t c =
        digits[static_cast<std::size_t>(ctx.parsed->lsbFirst ? n - 1 - pos : pos)];
    std::uint32_t digit = 0;
    switch (ctx.form) {
      case DigitForm::kRadixN:
        // Inversion is the complement within the radix: with 16 symbols, digit 5 becomes 15 - 5 =
        // 10.
        digit = rec.inversion != 0 ? static_cast<std::uint32_t>(ctx.radix - 1 - c) : c;
        break;
      case DigitForm::kBase4:
        digit = rec.inversion != 0 ? 3U - c : c;
        break;
      case DigitForm::kBinary: {
        const bool one = (c == 1) != (rec.inversion != 0);
        // The count starts at the beginning of the frame: a one in the very first place gives (0 +
        // 0 + 1) % 2 = 1 and uses symbol 3, a one in the next place uses symbol 1. Zeros are
        // always symbol 0, so digit 2 is never produced.
        if (ctx.alternatingOne) {
          // Ones alternate between symbols 3 and 1 by their position in the frame.
          digit = !one ? 0U : ((rec.digitsBefore + pos + 1) % 2 != 0 ? 3U : 1U);
        } else {
          // With swap set, BuildTimingArea stores symbol 1 ahead of symbol 0, so the digit numbers
          // have to be exchanged as well. Changing one without the other would send every bit
          // inverted.
          digit = (one ? 1U : 0U) ^ (ctx.shape.swap ? 1U : 0U);
        }
        break;
      }
    }
    // Keeps a digit from spilling into its neighbours. As the width is 1, 2 or 4 bits, a digit
    // never straddles two bytes and a single OR stores it.
    digit &= (1U << b) - 1U;
    out[firstByte + bit / 8] =
        static_cast<std::uint8_t>(out[firstByte + bit / 8] | (digit << (bit % 8)));
    bit += static_cast<std::size_t>(b);
  }
}

// ---------------------------------------------------------------------------
// Fixed parts as pairs.

struct Pair {
  std::int64_t mark = 0;     // us
  std::int64_t gapCode = 0;  // negative: a gap in us; else tag << 20 | magnitude us
  // Not part of a table entry: it ends up as a bit of the part code, so a filling and a plain use
  // of the same pair can share one entry.
  bool fill = false;         // the gap fills the frame to its Total
};

// The durations a fixed part sends, runs of one sign merged (as a receiver
// sees them) and zeros left out; a gap fill is the frame's Total.
bool FixedDurations(const std::vector<std::int64_t>& text, bool invert, std::int64_t total,
                    std::vector<std::int64_t>& values, std::vector<bool>& fill,
                    std::string& reason) {
  values.clear();
  fill.clear();
  // Inversion comes before the fill test, so inverting a part turns its gap fill into a mark fill,
  // which is refused. Zeros are dropped and their neighbours merge: 300,0,260 becomes 560. A fill
  // replaces the gap before it: 560,-560,-x with a Total of 45000 gives 560,-45000, the second one
  // flagged as fill.
  for (std::int64_t v : text) {
    if (invert) v = -v;
    if (v == kFillMagnitude) {
      reason = "a mark that fills the frame cannot be sent by the remote";
      return false;
    }
    const bool isFill = v == -kFillMagnitude;
    if (isFill) v = -total;
    if (v == 0 && !isFill) continue;
    if (!values.empty() && (values.back() < 0) == (v < 0) && values.back() != 0) {
      if (fill.back()) continue;  // a fill already runs to the Total
      values.back() = isFill ? v : values.back() + v;
      fill.back() = isFill;
    } else {
      values.push_back(v);
      fill.push_back(isFill);
    }
  }
  return true;
}

// Groups durations from left to right and expects the alternating signs that FixedDurations
// leaves. 9000,-4500,560 becomes the pair 9000/-4500 and a lone mark of 560. -500,560,-600 becomes
// a gap-before-mark pair of 500 and 560, then a lone gap of 600, because the first gap has already
// taken the mark.
void MakePairs(const std::vector<std::int64_t>& v, const std::vector<bool>& fill,
               std::vector<Pair>& pairs) {
  pairs.clear();
  std::size_t i = 0;
  while (i < v.size()) {
    Pair pair;
    if (v[i] < 0 || (v[i] == 0 && fill[i])) {
      // A gap first: with the mark after it, a gap-before-mark pair; alone, a gap pair.
      const std::int64_t g = -v[i];
      pair.fill = fill[i];
      if (i + 1 < v.size()) {
        pair.mark = v[i + 1];
        pair.gapCode = std::int64_t{kTagGapBeforeMark} * kGapTagUnit + g;
        i += 2;
      } else {
        pair.gapCode = std::int64_t{kTagGapAlone} * kGapTagUnit + g;
        i += 1;
      }
    } else {
      pair.mark = v[i];
      if (i + 1 < v.size()) {
        pair.gapCode = v[i + 1] == 0 ? 0 : v[i + 1];
        pair.fill = fill[i + 1];
        i += 2;
      } else {
        pair.gapCode = std::int64_t{kTagMarkAlone} * kGapTagUnit;
        i += 1;
      }
    }
    pairs.push_back(pair);
  }
}

// The gap's length in us, whatever its tag.
std::int64_t GapMagnitude(const Pair& pair) {
  // Plain gaps are stored as negative numbers and carry no tag, so the sign alone tells the two
  // encodings apart.
  return pair.gapCode < 0 ? -pair.gapCode : pair.gapCode % kGapTagUnit;
}

// Appends five bytes: the mark as 16 bits, then 24 bits with the tag in the top four and the gap
// below, low byte first. The gap is checked in microseconds but stored in chip steps, and it is
// cut to whole steps while the mark is rounded. LowByteRule applies to both, so the empty gap of a
// lone mark is stored as 1.
bool StorePair(const Pair& pair, TSSByteArray& out, std::string& reason) {
  const std::int32_t mark = ChipValue16(static_cast<double>(pair.mark));
  if (mark < 0) {
    reason =
        "a fixed-part mark of " + std::to_string(pair.mark) + " us does not fit the pair table";
    return false;
  }
  std::int64_t code = pair.gapCode < 0 ? -pair.gapCode : pair.gapCode;
  const std::int64_t tag = pair.gapCode < 0 ? 0 : code / kGapTagUnit;
  const std::int64_t magnitude = pair.gapCode < 0 ? code : code % kGapTagUnit;
  if (magnitude > kGapMagnitudeMask || tag > 15) {
    reason = "a fixed-part gap of " + std::to_string(magnitude) + " us does not fit the pair table";
    return false;
  }
  code = (tag << 20) | (magnitude / kChipStepUs);
  const std::uint32_t stored = LowByteRule(static_cast<std::uint32_t>(code));
  app::ByteWriter writer(out);
  writer.PutLe16(static_cast<std::uint16_t>(mark));
  writer.PutLe24(stored);
  return true;
}

// ---------------------------------------------------------------------------
// Structure and coding codes.

struct SymbolLayout {
  std::int32_t count = 0;  // N: symbols before the first blank one
  std::array<std::vector<std::int64_t>, protocol::kSymbolCount> durations;  // us (x TimeUnit)
};

bool ReadSymbols(const TMyTeeView& tree, SymbolLayout& layout, std::string& reason) {
  const protocol::TProtocolRec& rec = tree.Protocol();
  layout.count = static_cast<std::int32_t>(protocol::SymbolsInUse(rec));
  for (std::int32_t s = 0; s < layout.count; ++s) {
    protocol::UserStrArray values;
    if (!protocol::StrToIntList(rec.symbols[static_cast<std::size_t>(s)].View(), ',', values)) {
      reason = "symbol " + std::to_string(s) + " is not a duration list";
      return false;
    }
    // Symbol texts count in time units, so they are scaled here, in 64 bits so that the product
    // cannot overflow.
    for (const std::int32_t v : values) {
      layout.durations[static_cast<std::size_t>(s)].push_back(static_cast<std::int64_t>(v) *
                                                              rec.timeUnit);
    }
  }
  return true;
}

// Gives the high four bits of the structure byte. Frames sent once and then a repeated one give
// 0010, repeated frames alone 0001, and a frame sent once after the repeated ones 1001, whether or
// not others come before them. On nullptr `reason` tells why.
const char* FrameStructureCode(const TMyTeeView& tree, std::string& reason) {
  bool anyRepeated = false;
  bool allRepeated = true;
  bool plainAfterRepeated = false;
  bool repeatedAfterPlainAfterRepeated = false;
  bool plainBeforeRepeated = false;
  for (const auto& frame : tree.Frames()) {
    const bool repeated = frame.Frame().repeated != 0;
    if (repeated) {
      if (plainAfterRepeated) repeatedAfterPlainAfterRepeated = true;
      anyRepeated = true;
    } else {
      allRepeated = false;
      if (anyRepeated) {
        plainAfterRepeated = true;
      } else {
        plainBeforeRepeated = true;
      }
    }
  }
  if (repeatedAfterPlainAfterRepeated) {
    // The synthesiser sends all repeated frames as one group; the program's
    // one repeat range cannot hold frames sent once in between.
    reason = "repeated frames are not consecutive";
    return nullptr;
  }
  if (!anyRepeated) return "0000";
  if (plainAfterRepeated) return "1001";
  if (allRepeated) return "0001";
  return plainBeforeRepeated ? "0010" : "0001";
}

struct Coding {
  const char* code = nullptr;  // low nibble, nullptr = none
  int kind = -1;               // coding kind, -1 for PID0292
};

// Picks the coding from the number of symbols and their lengths, and just for two symbols also
// from the first sign. With a carrier, 560,-560 and 560,-1690 give 0000 of kind 0, while 889,-889
// and -889,889 give 0001 of kind 1. A one-duration symbol gives kind 4 if it is the first that has
// neither zero nor two durations. An empty Coding means the remote has no code for the shape.
Coding CodingCodeOfShape(const TMyTeeView& tree, const SymbolLayout& layout, bool carrier) {
  if (SameName(Name(tree), kRawBytesProtocolName)) return {"1010", -1};
  const std::int32_t n = layout.count;
  if (n <= 2) {
    const std::vector<std::int64_t>* odd = nullptr;
    std::int32_t oddIndex = -1;
    for (std::int32_t s = 0; s < n; ++s) {
      const auto size = layout.durations[static_cast<std::size_t>(s)].size();
      if (size != 0 && size != 2) {
        odd = &layout.durations[static_cast<std::size_t>(s)];
        oddIndex = s;
        break;
      }
    }
    if (odd != nullptr) {
      if (odd->size() == 1) return {"0010", 4};
      if (n == 2 && carrier) {
        const auto other = layout.durations[static_cast<std::size_t>(1 - oddIndex)].size();
        return other == 2 ? Coding{"1000", 5} : Coding{"0100", 5};
      }
      return {};
    }
    bool gapFirst = false;
    for (std::int32_t s = 0; s < n; ++s) {
      const auto& d = layout.durations[static_cast<std::size_t>(s)];
      if (!d.empty() && d.front() < 0) gapFirst = true;
    }
    if (!gapFirst) return carrier ? Coding{"0000", 0} : Coding{"0110", 0};
    return carrier ? Coding{"0001", 1} : Coding{};
  }
  if (n <= 4) return carrier ? Coding{"0101", 2} : Coding{"0111", 2};
  return carrier ? Coding{"0011", 3} : Coding{};
}

// `pulseForm`: the protocol has no carrier of its own and was converted. Only
// pulse-distance and four-symbol shapes survive that conversion; bi-phase,
// long and sixteen symbols do not (their gaps do not follow their marks).
Coding CodingCode(const TMyTeeView& tree, const SymbolLayout& layout, bool carrier,
                  bool pulseForm) {
  const Coding coding = CodingCodeOfShape(tree, layout, carrier);
  if (pulseForm && (coding.kind == 1 || coding.kind == 3 || coding.kind == 5)) return {};
  return coding;
}

// Durations that alternate in sign, the first a mark (`markFirst`) or a gap.
bool Alternates(const std::vector<std::int64_t>& d, bool markFirst) {
  // An empty list passes, and a zero duration fails in either position because the comparisons are
  // strict.
  for (std::size_t i = 0; i < d.size(); ++i) {
    const bool mark = (i % 2 == 0) == markFirst;
    if (mark ? d[i] <= 0 : d[i] >= 0) return false;
  }
  return true;
}

// What the remote makes of the timing area is fixed by the coding kind: the
// symbols must have that shape, or the remote would send other signals than
// the protocol. Empty when they do; else why not.
std::string SymbolShapeProblem(const SymbolLayout& layout, int kind, bool swap) {
  // `first` and `second` are the symbols in the order in which the timing area will hold them, so
  // the cases below check the layout after the swap. Signs are lost when durations are stored, so
  // a wrong order of marks and gaps has to be caught here.
  const auto& first = layout.durations[swap ? 1 : 0];
  const auto& second = layout.durations[swap ? 0 : 1];
  switch (kind) {
    case 0:
      if (!Alternates(first, true) || !Alternates(second, true))
        return "a symbol is not a mark then a gap";
      break;
    case 1:
      if (!Alternates(first, true) || !Alternates(second, false)) {
        return "bi-phase symbols must be one mark-gap and one gap-mark";
      }
      break;
    case 4:
      if (first.size() != 1 || second.size() != 1 || first[0] >= 0 || second[0] <= 0) {
        return "single-duration symbols must be one gap and one mark";
      }
      break;
    case 5:
      if (!Alternates(first, true) || !Alternates(second, true))
        return "a symbol does not start with a mark";
      break;
    case 2:
      for (std::int32_t s = 0; s < layout.count; ++s) {
        const auto& d = layout.durations[static_cast<std::size_t>(s)];
        // Symbols of more than two durations pass this test and are refused by BuildTimingArea
        // with a reason of their own.
        if (d.size() <= 2 && !Alternates(d, true)) {
          return "symbol " + std::to_string(s) +
                 " of a four-symbol protocol is not a mark then a gap";
        }
      }
      break;
    case 3: {
      // The remote makes symbol d from symbol 0, its second duration
      // lengthened by d steps: the symbols must be that progression.
      const auto& d0 = layout.durations[0];
      const auto& d1 = layout.durations[1];
      if (d0.size() < 2 || d1.size() != d0.size()) return "symbols 0 and 1 differ in shape";
      // With symbol 0 as 560,-560 and symbol 1 as 560,-720 the step is -160, so symbol 5 must be
      // exactly 560,-1360. All other durations must equal those of symbol 0.
      const std::int64_t step = d1[1] - d0[1];
      for (std::int32_t s = 1; s < layout.count; ++s) {
        std::vector<std::int64_t> expected = d0;
        expected[1] += step * s;
        if (layout.durations[static_cast<std::size_t>(s)] != expected) {
          return "symbol " + std::to_string(s) +
                 " is not symbol 0 with its second duration stepped";
        }
      }
      break;
    }
    default:
      break;
  }
  return {};
}

struct ProgramOutcome {
  std::int32_t length = -1;
  CompileError error = CompileError::kNone;
  std::string reason;
};

ProgramOutcome Fail(CompileError error, std::string reason, std::int32_t length = -1) {
  return {length, error, std::move(reason)};
}

// A negative chip value is how ChipValue16 reports a duration that does not fit, so callers can
// pass its result straight in. False means nothing was written.
bool WriteTiming(std::array<std::uint8_t, kTimingSlots * 2>& area, std::size_t slot,
                 std::int32_t chip) {
  if (slot >= kTimingSlots || chip < 0) return false;
  app::StoreLe16(area.data() + slot * 2, static_cast<std::uint16_t>(chip));
  return true;
}

using TimingArea = std::array<std::uint8_t, kTimingSlots * 2>;

// The symbol timing area of the program: two or four symbols by their
// durations, more by the first symbol and the step between symbols.
std::optional<ProgramOutcome> BuildTimingArea(const SymbolLayout& layout, const ProgramShape& shape,
                                              bool shortCode, TimingArea& timing) {
  // Returns nullopt on success and an outcome only on failure. Two symbols get four slots each,
  // three or four symbols get two slots each, and more symbols share one base symbol followed by
  // the step. Slots that are not written keep the caller's zeros.
  const std::int32_t n = layout.count;
  const auto& d0 = layout.durations[0];
  auto chip = [](std::int64_t us) { return ChipValue16(static_cast<double>(us)); };
  if (n == 2) {
    const auto& first = layout.durations[shape.swap ? 1 : 0];
    const auto& second = layout.durations[shape.swap ? 0 : 1];
    if (first.size() > 4 || second.size() > 4) {
      return Fail(CompileError::kLimits, "a symbol has more than four durations");
    }
    for (std::size_t i = 0; i < first.size(); ++i) {
      if (!WriteTiming(timing, i, chip(first[i])))
        return Fail(CompileError::kLimits, "a symbol duration does not fit 16 bits");
    }
    for (std::size_t i = 0; i < second.size(); ++i) {
      if (!WriteTiming(timing, 4 + i, chip(second[i])))
        return Fail(CompileError::kLimits, "a symbol duration does not fit 16 bits");
    }
  } else if (n <= 4) {
    for (std::int32_t s = 0; s < n; ++s) {
      std::vector<std::int64_t> d = layout.durations[static_cast<std::size_t>(s)];
      // Pads or cuts each symbol to two durations. An added zero is stored as one step, because
      // ChipValue16 never returns 0.
      if (shortCode) d.resize(2, 0);
      if (d.size() > 2) {
        return Fail(CompileError::kUnsupported,
                    "symbol " + std::to_string(s) +
                        " of a four-symbol protocol has more than two durations");
      }
      for (std::size_t i = 0; i < d.size(); ++i) {
        if (!WriteTiming(timing, static_cast<std::size_t>(s) * 2 + i, chip(d[i]))) {
          return Fail(CompileError::kLimits, "a symbol duration does not fit 16 bits");
        }
      }
    }
  } else {
    // One of the eight slots is reserved for the step, which goes right behind the durations of
    // symbol 0.
    if (d0.size() > kTimingSlots - 1)
      return Fail(CompileError::kLimits, "symbol 0 has more than seven durations");
    for (std::size_t i = 0; i < d0.size(); ++i) {
      if (!WriteTiming(timing, i, chip(d0[i])))
        return Fail(CompileError::kLimits, "a symbol duration does not fit 16 bits");
    }
    const auto& d1 = layout.durations[1];
    const std::int64_t second0 = d0.size() > 1 ? d0[1] : 0;
    const std::int64_t second1 = d1.size() > 1 ? d1[1] : 0;
    const double step =
        std::fabs(RoundHalfEven(static_cast<double>(second1 - second0) / kChipStepUs));
    if (step > 0xFFFF) return Fail(CompileError::kLimits, "the symbol step does not fit 16 bits");
    WriteTiming(timing, d0.size(),
                static_cast<std::int32_t>(step));  // the step keeps a zero low byte
  }

  return std::nullopt;
}

// The part codes of a program, the pair table they index, the constant
// digits, and where the second frame and the repeated part begin and end.
struct PartCodes {
  TSSByteArray codes;
  std::vector<Pair> table;
  TSSByteArray constants;
  // The three marks count differently. secondFrame is the zero-based index of a code, repeatStart
  // is that index plus one, and repeatEnd is the number of codes up to the end of the repeated
  // part. With three codes sent once and a second frame of two repeated codes they are 3, 4 and 5.
  std::optional<std::size_t> secondFrame;
  std::optional<std::size_t> repeatStart;
  std::optional<std::size_t> repeatEnd;
};

// The records of the tree walk turned into part codes.
std::optional<ProgramOutcome> BuildPartCodes(Context& ctx, TAnlsysStru& group,
                                             const ProgramShape& shape, PartCodes& part) {
  const ParsedProtocol* parsed = ctx.parsed;
  std::string reason;
  std::vector<TTransCodeRec> records;
  if (!BuildRecords(ctx, records, reason)) return Fail(CompileError::kUnsupported, reason);
  std::vector<std::int64_t> values;
  std::vector<bool> fill;
  std::vector<Pair> pairs;
  // One data code covers at most one byte of digits: eight, four or two of them for widths of 1, 2
  // or 4 bits.
  const std::size_t digitsPerChunk = 8 / static_cast<std::size_t>(shape.bitsPerSymbol);
  // Returns the index of the pair, reusing an equal entry unless `fresh` asks for a new one, and
  // nullopt once the table is full. The fill flag is left out of the comparison, since the part
  // code carries it.
  auto addPair = [&](const Pair& pair, bool fresh) -> std::optional<std::size_t> {
    if (!fresh) {
      for (std::size_t i = 0; i < part.table.size(); ++i) {
        if (part.table[i].mark == pair.mark && part.table[i].gapCode == pair.gapCode) return i;
      }
    }
    if (part.table.size() == kMaxPairs) return std::nullopt;
    part.table.push_back(pair);
    return part.table.size() - 1;
  };
  for (TTransCodeRec& r : records) {
    const std::size_t l = part.codes.size();
    if (!part.secondFrame && r.frameIndex > 0) part.secondFrame = l;
    if (!part.repeatStart && r.repeated != 0) part.repeatStart = l + 1;
    if (r.isData != 0) {
      const Storage storage = StorageOf(ctx, group, r);
      r.constant = storage == Storage::kConstant ? 1 : 0;
      if (r.digits > 0) {
        if (storage == Storage::kToggle) {
          if (r.digits > kMaxToggleDigits)
            return Fail(CompileError::kLimits, "a toggle part of more than 16 digits");
          part.codes.push_back(static_cast<std::uint8_t>(kCodeToggle | (r.digits - 1)));
        } else {
          // Twelve constant binary digits become 0x97 for the first eight and 0x93 for the
          // remaining four; as per-key digits they would be 0x87 and 0x83.
          for (std::size_t done = 0; done < r.digits; done += digitsPerChunk) {
            const std::size_t inChunk = std::min<std::size_t>(digitsPerChunk, r.digits - done);
            part.codes.push_back(static_cast<std::uint8_t>(
                kCodeData | (r.constant != 0 ? kCodeConstant : 0) | (inChunk - 1)));
          }
          // Constants are appended in the order of their codes, and keys follow the same record
          // order for theirs. r.value was copied during the tree walk, so the first key must be
          // loaded before BuildRecords runs.
          if (r.constant != 0) EncodeDigits(ctx, r, r.value, part.constants);
        }
      }
    } else if (r.toggleOrAlternatives != 0) {
      const ParsedFixed& fixed = parsed->parts[static_cast<std::size_t>(r.definition)].fixed;
      if (fixed.alternatives.size() != 2 || !fixed.alternatives[0].ok ||
          fixed.alternatives[0].us.size() != 2) {
        return Fail(CompileError::kUnsupported,
                    "a fixed part with alternatives other than two of two durations");
      }
      const auto& alt = fixed.alternatives[0].us;
      Pair pair;
      pair.mark = alt[0];
      // The entry is built from the first alternative: its mark, and the length of its gap under
      // the alternatives tag. It always gets an entry of its own in the table.
      pair.gapCode = std::int64_t{kTagAlternatives} * kGapTagUnit + std::llabs(alt[1]);
      const auto index = addPair(pair, true);
      if (!index) return Fail(CompileError::kLimits, "more than 64 pairs");
      part.codes.push_back(static_cast<std::uint8_t>(*index));
    } else {
      const ParsedFixed& fixed = parsed->parts[static_cast<std::size_t>(r.definition)].fixed;
      if (!fixed.alternatives.empty() && fixed.alternatives[0].ok) {
        if (!FixedDurations(fixed.alternatives[0].us, r.inversion != 0, r.total, values, fill,
                            reason)) {
          return Fail(CompileError::kUnsupported, reason);
        }
        MakePairs(values, fill, pairs);
        for (const Pair& pair : pairs) {
          const auto index = addPair(pair, false);
          if (!index) return Fail(CompileError::kLimits, "more than 64 pairs");
          // The fill bit is set just when the pair's gap really equals the frame's Total, as with
          // 45000 against a Total of 45000.
          const bool fills = pair.fill && GapMagnitude(pair) == r.total;
          part.codes.push_back(static_cast<std::uint8_t>(*index | (fills ? kCodeFill : 0)));
        }
      }
    }
    // Moved on with each repeated record, so it ends behind the last one. It is set even if that
    // record added no code.
    if (r.repeated != 0 && part.repeatStart) part.repeatEnd = part.codes.size();
    if (part.codes.size() > kMaxPartCodes)
      return Fail(CompileError::kLimits, "more than 255 part codes");
  }

  return std::nullopt;
}

ProgramOutcome CompileProgramImpl(TMyTeeView& tree, bool alternatingOne, bool pulseForm,
                                  TAnlsysStru& group, TIRDecoding& synthesiser, ProgramShape& shape,
                                  Context& ctx) {
  // The synthesiser parses the tree; with the first key's values loaded,
  // every computed part holds the first key's value.
  synthesiser.SetProtocol(&tree);
  const ParsedProtocol* parsed = synthesiser.Parsed();
  if (parsed == nullptr) return Fail(CompileError::kBadTree, "the protocol has no frames");
  ctx.tree = &tree;
  ctx.parsed = parsed;
  ctx.alternatingOne = alternatingOne;
  ctx.form = FormOf(tree.Protocol(), alternatingOne);
  ctx.radix = parsed->symbolCount;
  IndexParameters(ctx);
  FindVaryingFormulas(ctx, group, synthesiser);
  // FindVaryingFormulas may have left the last key's values in the tree. The constants must be
  // those of the first key, so it is loaded again. A group without keys is compiled with the
  // values the tree already holds.
  LoadKey(synthesiser, group.keys.empty() ? nullptr : &group.keys.front(), true);

  std::string reason;
  const protocol::TProtocolRec& rec = tree.Protocol();
  // A nullptr is reported only after the symbols have been read. ReadSymbols writes to `reason`
  // just when it fails, so the message survives until then.
  const char* structure = FrameStructureCode(tree, reason);
  SymbolLayout layout;
  if (!ReadSymbols(tree, layout, reason)) return Fail(CompileError::kUnsupported, reason);
  const bool carrier = rec.carrier > 1000;
  const Coding coding = CodingCode(tree, layout, carrier, pulseForm);
  if (structure == nullptr) return Fail(CompileError::kUnsupported, reason);
  if (coding.code == nullptr) {
    return Fail(CompileError::kUnsupported, "no coding code for " + std::to_string(layout.count) +
                                                " symbols of this shape" +
                                                (carrier && !pulseForm ? "" : " without carrier"));
  }
  const bool shortCode = SameName(Name(tree), kShortCodeProtocolName);
  const std::string code = std::string(structure) + (shortCode ? "1001" : coding.code);
  std::uint8_t structureByte = 0;
  // Reads the eight characters as bits, the leftmost highest: 0010 for the frames and 0000 for the
  // coding give 0x20.
  for (const char c : code)
    structureByte = static_cast<std::uint8_t>((structureByte << 1) | (c == '1' ? 1 : 0));
  const std::int32_t carrierValue = carrier ? CarrierValue(rec.carrier) : 0;
  if (carrierValue < 0) {
    return Fail(CompileError::kLimits, "a carrier of " + std::to_string(rec.carrier) +
                                           " Hz does not fit the carrier byte");
  }
  if (protocol::IsBlank(rec.symbols[3].View()) && !protocol::IsBlank(rec.symbols[2].View())) {
    return Fail(CompileError::kUnsupported, "three symbols (symbol 2 without symbol 3)");
  }
  const std::int32_t n = layout.count;
  if (n < 2) return Fail(CompileError::kTooFewSymbols, "fewer than two symbols", -2);
  shape.symbolCount = n;
  shape.bitsPerSymbol = n == 2 ? 1 : (n <= 4 ? 2 : 4);
  const auto& d0 = layout.durations[0];
  // The stored order is fixed per kind: for kind 1 the symbol that starts with a mark comes first,
  // for kind 4 the single gap does. If the protocol has them the other way round, they are
  // exchanged here and the digits follow in EncodeDigits.
  shape.swap = (coding.kind == 1 && !d0.empty() && d0.front() < 0) ||
               (coding.kind == 4 && !d0.empty() && d0.front() > 0);
  // Has to happen before BuildPartCodes, which encodes the constant digits through ctx.shape.
  ctx.shape = shape;
  if (!shortCode && coding.kind >= 0) {
    if (const std::string wrong = SymbolShapeProblem(layout, coding.kind, shape.swap);
        !wrong.empty()) {
      return Fail(CompileError::kUnsupported, wrong);
    }
  }

  // Symbol timing area.
  TimingArea timing{};
  if (auto failed = BuildTimingArea(layout, shape, shortCode, timing)) return *failed;

  // Records and part codes.
  PartCodes part;
  if (auto failed = BuildPartCodes(ctx, group, shape, part)) return *failed;
  const TSSByteArray& codes = part.codes;

  // Assembly.
  const std::size_t codeCount = codes.size();
  TSSByteArray& program = group.program;
  // First change to the group's program: a failure before this point leaves the old bytes in
  // place. The layout is a header of kProgCodes bytes, the part codes, five bytes per pair and the
  // constant digits.
  program.assign(kProgCodes, 0);
  program[kProgStructure] = structureByte;
  program[kProgCarrier] = static_cast<std::uint8_t>(carrierValue);
  // Without a repeated part the start is 0, which no real start can be because it counts from one.
  // The repeat end and the second frame then fall back to the number of codes.
  program[kProgRepeatStart] = static_cast<std::uint8_t>(part.repeatStart.value_or(0));
  program[kProgRepeatEnd] = static_cast<std::uint8_t>(part.repeatEnd.value_or(codeCount));
  program[kProgSecondFrame] = static_cast<std::uint8_t>(part.secondFrame.value_or(codeCount));
  std::copy(timing.begin(), timing.end(), program.begin() + kProgTiming);
  program[kProgCodeCount] = static_cast<std::uint8_t>(codeCount);
  program.insert(program.end(), codes.begin(), codes.end());
  for (const Pair& pair : part.table) {
    if (!StorePair(pair, program, reason)) {
      program.clear();
      return Fail(CompileError::kLimits, reason);
    }
  }
  program.insert(program.end(), part.constants.begin(), part.constants.end());
  if (program.size() > kMaxProgramBytes) {
    const std::size_t size = program.size();
    program.clear();
    return Fail(CompileError::kLimits,
                "a program of " + std::to_string(size) + " bytes (at most 255)");
  }
  // Written last, when the size is final. The limit checked above keeps it within this single
  // byte.
  program[kProgLength] = static_cast<std::uint8_t>(program.size());
  return {static_cast<std::int32_t>(program.size()), CompileError::kNone, {}};
}

void CompileKeyDataImpl(Context& ctx, TAnlsysStru& group, TIRDecoding& synthesiser) {
  std::vector<TTransCodeRec> records;
  std::string reason;
  BuildRecords(ctx, records, reason);
  // Only the records whose bytes travel with the keys.
  std::vector<const TTransCodeRec*> perKey;
  for (const TTransCodeRec& r : records) {
    // The same test that chose the part codes chooses the bytes here, so the digits of a key line
    // up with the per-key codes in the program.
    if (r.isData != 0 && r.digits > 0 && StorageOf(ctx, group, r) == Storage::kPerKey)
      perKey.push_back(&r);
  }
  const bool synthesise = HasFormulas(*ctx.parsed);
  for (TGSKeyValue& key : group.keys) {
    // Cleared even if no part travels with the keys, so bytes from an earlier run cannot remain.
    key.keyBytes.clear();
    if (perKey.empty()) continue;
    LoadKey(synthesiser, &key, synthesise);
    for (const TTransCodeRec* r : perKey) {
      // Read from the tree after loading the key. The value kept in the record dates from the
      // walk, before this loop loaded any key, and would give all keys the same digits.
      const std::int64_t value =
          ctx.parsed->parts[static_cast<std::size_t>(r->definition)].node->CodePart().value;
      EncodeDigits(ctx, *r, value, key.keyBytes);
    }
  }
}

}  // namespace

// The byte is the clock divider less one. 38000 Hz gives 2000000 / 38000 - 1 = 51.63, rounded to
// 52. Carriers below about 7.8 kHz need more than 255 and return -1, as does 0 Hz.
std::int32_t CarrierValue(std::uint32_t hz) {
  if (hz == 0) return -1;
  const double v = RoundHalfEven(kCarrierClockHz / static_cast<double>(hz) - 1.0);
  if (v < 0 || v > 255) return -1;
  return static_cast<std::int32_t>(v);
}

// Drops the sign, so marks and gaps give the same number; only their order tells them apart later.
// The negated comparison also turns a NaN into -1.
std::int32_t ChipValue16(double us) {
  const double v = std::fabs(RoundHalfEven(us / kChipStepUs));
  if (!(v <= 0xFFFF)) return -1;
  return static_cast<std::int32_t>(LowByteRule(static_cast<std::uint32_t>(v)));
}

// Rewrites the tree in place and may return false halfway through, leaving it partly converted, so
// it must be given a copy that can be thrown away. The time unit becomes 1 because the symbols are
// written back in microseconds; fixed parts are read without scaling.
bool ConvertToPulseForm(TMyTeeView& tree) {
  protocol::TProtocolRec& rec = tree.Protocol();
  const std::int64_t unit = rec.timeUnit;
  rec.carrier = kPulseCarrierHz;
  rec.timeUnit = 1;
  std::int64_t adjust = 0;
  std::vector<std::int64_t> out;
  std::vector<bool> fill;
  for (std::size_t s = 0; s < protocol::kSymbolCount && !rec.symbols[s].View().empty(); ++s) {
    protocol::UserStrArray values;
    if (!protocol::StrToIntList(rec.symbols[s].View(), ',', values)) continue;
    out.clear();
    for (const std::int32_t v : values) out.push_back(static_cast<std::int64_t>(v) * unit);
    const auto firstMark =
        std::find_if(out.begin(), out.end(), [](std::int64_t v) { return v > 0; });
    // A symbol without a mark reuses the adjustment of the symbol before it, and the last one
    // found also serves the fixed parts below. 560,-1690 gives 22 - 560 = -538 and becomes
    // 12,-2228, which with the added 10 us is again 2250 us.
    if (firstMark != out.end()) adjust = kPulseAdjustBaseUs - *firstMark;
    for (std::int64_t& v : out) v = v > 0 ? kPulseMarkUs : v + adjust;
    if (!std::all_of(out.begin(), out.end(), FitsInt32)) return false;
    fill.assign(out.size(), false);
    const std::string text = JoinValues(out, fill);
    // A text longer than its field is refused here, so no shortened duration list is ever stored.
    if (text.size() > kSymbolTextChars) return false;
    rec.symbols[s].Assign(text);
  }
  for (auto& frame : tree.Frames()) {
    for (auto& node : frame.Children()) {
      protocol::TCodePartRec& cp = node.CodePart();
      if (cp.isData != 0) continue;
      protocol::UserStrArray values;
      if (!protocol::StrToIntList(cp.text.View(), ',', values)) continue;
      out.clear();
      fill.clear();
      // A gap right after a mark takes that mark's time; a part that opens
      // with a gap follows a symbol, whose mark the symbols' adjustment
      // describes.
      std::optional<std::int64_t> lastMark;
      bool first = true;
      for (const std::int32_t v32 : values) {
        const std::int64_t v = v32;
        const bool isFill = v == kFillMagnitude || v == -kFillMagnitude;
        if (isFill) {
          out.push_back(v);
          // A fill runs to the Total whatever the mark took, so it stays as it is, and the mark's
          // time is not charged to a later gap either.
          lastMark.reset();
        } else if (v > 0) {
          out.push_back(kPulseMarkUs);
          lastMark = v;
        } else if (v == 0) {
          out.push_back(0);
        } else if (lastMark) {
          // For 9000,-4500 this gives -4500 + 22 - 9000 = -13478, and 12 + 10 + 13478 is the 13500
          // us of the pair. The mark is then forgotten, so its time is added only once.
          out.push_back(v + kPulseAdjustBaseUs - *lastMark);
          lastMark.reset();
        } else {
          out.push_back(first ? v + adjust : v);
        }
        fill.push_back(isFill);
        first = false;
      }
      if (!std::all_of(out.begin(), out.end(), FitsInt32)) return false;
      const std::string text = JoinValues(out, fill);
      if (text.size() > kFixedTextChars) return false;
      cp.text.Assign(text);
    }
  }
  return true;
}

// Returns the program length, -2 for fewer than two symbols and -1 for any other failure. `shape`
// is an output that CompileKeyData needs. The synthesiser still refers to `tree` on return, so the
// tree must outlive that use or be replaced there.
std::int32_t CompileProgram(TMyTeeView& tree, bool alternatingOne, TAnlsysStru& group,
                            TIRDecoding& synthesiser, ProgramShape& shape, std::string* reason) {
  Context ctx;
  // A converted protocol is the only one with the pulse carrier.
  const bool pulseForm = tree.Protocol().carrier == kPulseCarrierHz;
  const ProgramOutcome outcome =
      CompileProgramImpl(tree, alternatingOne, pulseForm, group, synthesiser, shape, ctx);
  if (reason != nullptr) *reason = outcome.reason;
  if (outcome.error == CompileError::kTooFewSymbols) return -2;
  if (outcome.error != CompileError::kNone) return -1;
  return outcome.length;
}

// Rebuilds the context from the tree, so `tree`, `alternatingOne` and the group must be the ones
// given to CompileProgram, and `shape` the one it filled in. Otherwise the key bytes would not
// match the program's codes.
bool CompileKeyData(TMyTeeView& tree, bool alternatingOne, const ProgramShape& shape,
                    TAnlsysStru& group, TIRDecoding& synthesiser) {
  synthesiser.SetProtocol(&tree);
  if (synthesiser.Parsed() == nullptr) return false;
  Context ctx;
  ctx.tree = &tree;
  ctx.parsed = synthesiser.Parsed();
  ctx.alternatingOne = alternatingOne;
  ctx.form = FormOf(tree.Protocol(), alternatingOne);
  ctx.radix = ctx.parsed->symbolCount;
  ctx.shape = shape;
  IndexParameters(ctx);
  FindVaryingFormulas(ctx, group, synthesiser);
  CompileKeyDataImpl(ctx, group, synthesiser);
  return true;
}

CompileResult CompileGroup(TAnlsysStru& group, const protocol::TMyClientGsList& library,
                           TIRDecoding& synthesiser) {
  if (SameName(group.protocolName, kRefusedProtocolName)) {
    return {CompileError::kRefusedProtocol,
            group.protocolName + " is never compiled for the remote"};
  }
  if (group.protocolIndex < 0 || static_cast<std::size_t>(group.protocolIndex) >= library.size()) {
    return {CompileError::kNoProtocol,
            "protocol index " + std::to_string(group.protocolIndex) + " is not in the library"};
  }
  const TMyTeeView& original = library[static_cast<std::size_t>(group.protocolIndex)].tree;
  // Symbols, carrier and fixed parts are edited below and key values are loaded into the tree, so
  // all of it happens on a copy and the library entry stays unchanged.
  TMyTeeView copy;
  if (!protocol::CopyTree(original, copy))
    return {CompileError::kBadTree, "the protocol tree cannot be copied"};
  if (!protocol::GetTrueParams(copy, false)) {
    return {CompileError::kBadTree, "a parameter's digit count is not a number"};
  }

  protocol::TProtocolRec& rec = copy.Protocol();
  bool alternatingOne = false;
  if (rec.symbols[2].View().empty() && !rec.symbols[3].View().empty()) {
    // Closes the hole so that the symbols are contiguous. This must come before the pulse
    // conversion, which stops at the first empty symbol and would leave symbol 3 unconverted.
    rec.symbols[2].Assign(rec.symbols[3].View());
    alternatingOne = true;
  }
  // Decided before the conversion, which overwrites the carrier with the pulse carrier.
  const bool pulseForm = rec.carrier <= 1000;
  if (pulseForm && !ConvertToPulseForm(copy)) {
    return {CompileError::kPulseForm, "the pulse form of the protocol does not fit its texts"};
  }

  ProgramShape shape;
  Context ctx;
  const ProgramOutcome outcome =
      CompileProgramImpl(copy, alternatingOne, pulseForm, group, synthesiser, shape, ctx);
  CompileResult result;
  if (outcome.error != CompileError::kNone) {
    result = {outcome.error, outcome.reason};
  } else if (outcome.length < kMinProgramBytes) {
    result = {CompileError::kTooShort, "a program of " + std::to_string(outcome.length) + " bytes"};
  } else {
    // Runs only for an accepted program and reuses its context, so keys and program share the same
    // shape and storage choices. It has to finish before the synthesiser lets go of the tree
    // below.
    CompileKeyDataImpl(ctx, group, synthesiser);
  }
  synthesiser.SetProtocol(nullptr);  // the copy goes now
  if (!result.ok()) group.program.clear();
  return result;
}

}  // namespace rct::waveform
