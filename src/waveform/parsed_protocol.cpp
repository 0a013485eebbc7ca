/*
 * Turns the texts and links of a protocol tree into numbers and indices. Build makes two passes:
 * the first lists frames and parts in tree order, the second resolves copies and links, which may
 * name nodes further on. The small Parse functions do the text work and can also be called alone;
 * they report bad text through flags or a zero count. ParameterRanges builds such a parse to find
 * the radix of the data digits and from it the largest value a parameter can take.
 */
#include "waveform/parsed_protocol.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "protocol/conversions.h"

namespace rct::waveform {

using protocol::TMyTeeMode;
using protocol::TMyTeeView;

// The text is a comma-separated list in which negative values are gaps: "1,-3" with factor 500
// gives 500 and -1500. Old contents of `out` are dropped even on failure, so a reused object never
// keeps stale durations. Widening before the multiplication keeps the product in 64 bits.
void ParseDurationText(std::string_view text, std::int64_t factor, ParsedDurations& out) {
  protocol::UserStrArray values;
  out.ok = protocol::StrToIntList(text, ',', values);
  out.us.clear();
  if (!out.ok) return;
  out.us.reserve(values.size());
  for (const std::int32_t v : values) out.us.push_back(static_cast<std::int64_t>(v) * factor);
}

void ParseSymbolText(std::string_view text, std::int64_t timeUnit, ParsedSymbol& out) {
  out.empty = text.empty();
  out.blank = protocol::IsBlank(text);
  ParseDurationText(text, timeUnit, out.durations);
}

// Fixed texts are in microseconds already, hence the factor 1. An alternative that does not parse
// still takes its place in the list, so positions match the text. Only the first alternative
// decides startsWithGap: "-500,300|400" sets it, "400|-500,300" does not.
void ParseFixedText(std::string_view text, ParsedFixed& out) {
  out.alternatives.clear();
  out.hasAlternatives = text.find('|') != std::string_view::npos;
  if (out.hasAlternatives) {
    for (const std::string& piece : protocol::SplitStr(text, '|')) {
      ParseDurationText(piece, 1, out.alternatives.emplace_back());
    }
  } else {
    ParseDurationText(text, 1, out.alternatives.emplace_back());
  }
  out.startsWithGap = !out.alternatives.empty() && !out.alternatives.front().us.empty() &&
                      out.alternatives.front().us.front() < 0;
}

// "12" gives 12, "100" is cut to 64, and "-3" or a text that is no number gives 0.
std::int32_t ParseDigitCount(std::string_view text) {
  const auto n = protocol::StrToInt32(text);
  if (!n || *n < 0) return 0;
  return std::min(*n, kMaxPartDigits);
}

ParsedDigitRange ParseDigitRange(std::string_view text) {
  ParsedDigitRange range;
  range.present = !text.empty();
  if (!range.present) return range;
  // A text that is there but does not parse leaves `present` true and `ok` false, which differs
  // from having no range at all.
  if (const auto r = protocol::StrToRange(text)) {
    range.ok = true;
    range.low = r->low;
    range.high = r->high;
  }
  return range;
}

bool NextIsGapFixed(const TMyTeeView& tree, std::int32_t id) {
  // id + 1 would overflow a signed integer here.
  if (id == INT32_MAX) return false;
  const TMyTeeMode* next = protocol::FindCodePart(id + 1, tree);
  if (next == nullptr || next->CodePart().isData != 0) return false;
  ParsedFixed fixed;
  ParseFixedText(next->CodePart().text.View(), fixed);
  return fixed.startsWithGap;
}

namespace {

// Symbol shape: 2 below four symbols; otherwise 2 when marks and gaps both
// vary among the symbols, 1 when only the marks vary, 0 when neither or only
// the gaps do.
std::int32_t SymbolShape(const protocol::TProtocolRec& rec, std::int32_t count) {
  if (count < 4) return 2;
  bool marksDiffer = false;
  bool gapsDiffer = false;
  bool haveMark = false;
  bool haveGap = false;
  std::int32_t firstMark = 0;
  std::int32_t firstGap = 0;
  protocol::UserStrArray values;
  for (std::int32_t i = 0; i < count; ++i) {
    if (!protocol::StrToIntList(rec.symbols[static_cast<std::size_t>(i)].View(), ',', values)) {
      continue;
    }
    // Numbers are compared before the time unit is applied, and zeros count as neither mark nor
    // gap. Four symbols "1,-1", "1,-3", "1,-5", "1,-7" share the mark 1 and differ in their gaps,
    // so the shape is 0.
    for (const std::int32_t v : values) {
      if (v > 0) {
        if (!haveMark) {
          haveMark = true;
          firstMark = v;
        } else if (v != firstMark) {
          marksDiffer = true;
        }
      } else if (v < 0) {
        if (!haveGap) {
          haveGap = true;
          firstGap = v;
        } else if (v != firstGap) {
          gapsDiffer = true;
        }
      }
    }
  }
  if (marksDiffer && gapsDiffer) return 2;
  return marksDiffer ? 1 : 0;
}

}  // namespace

// Compares only the root's address and the node count, so a changed text goes unnoticed: build
// again after editing texts.
bool ParsedProtocol::Describes(const TMyTeeView& t) const {
  return root == &t.Root() && nodeCount == t.NodeCount();
}

std::shared_ptr<const ParsedProtocol> ParsedProtocol::Build(TMyTeeView& tree, Texts texts) {
  auto parsed = std::make_shared<ParsedProtocol>();
  ParsedProtocol& p = *parsed;
  p.tree = &tree;
  p.root = &tree.Root();
  p.nodeCount = tree.NodeCount();
  p.textsParsed = texts == Texts::kParse;

  const protocol::TProtocolRec& rec = tree.Protocol();
  p.timeUnit = rec.timeUnit;
  p.lsbFirst = rec.digitOrder != 0;
  auto count = static_cast<std::int32_t>(protocol::SymbolsInUse(rec));
  if (count == 3) count = 2;
  p.symbolCount = count;
  // Two symbols carry 1 bit each, four carry 2, and any count from five up is treated as 4 bits.
  p.bitsPerSymbol = count < 3 ? 1 : (count <= 4 ? 2 : 4);
  p.symbolShape = SymbolShape(rec, count);
  if (p.textsParsed) {
    for (std::size_t i = 0; i < protocol::kSymbolCount; ++i) {
      ParseSymbolText(rec.symbols[i].View(), p.timeUnit, p.symbols[i]);
    }
  }

  // Frames and their own parts, in tree order.
  for (TMyTeeMode& frameNode : tree.Frames()) {
    ParsedFrame& frame = p.frames.emplace_back();
    frame.node = &frameNode;
    // Taken before the frame's parts are appended, so that they form one unbroken run starting at
    // this index.
    frame.firstPart = static_cast<std::int32_t>(p.parts.size());
    frame.partCount = static_cast<std::int32_t>(frameNode.Count());
    frame.source = static_cast<std::int32_t>(p.frames.size() - 1);
    const protocol::TFrameRec& fr = frameNode.Frame();
    if (p.textsParsed) {
      ParseDurationText(fr.lastZero.View(), p.timeUnit, frame.lastZero);
      ParseDurationText(fr.lastOne.View(), p.timeUnit, frame.lastOne);
    }
    std::int32_t position = 0;
    for (TMyTeeMode& partNode : frameNode.Children()) {
      ParsedPart& part = p.parts.emplace_back();
      part.node = &partNode;
      part.frame = static_cast<std::int32_t>(p.frames.size() - 1);
      part.position = position++;
      // `position` has already moved on to the next part, so in a frame of three parts the third
      // sees 3 == 3.
      part.lastInFrame = position == frame.partCount;
      const protocol::TCodePartRec& cp = partNode.CodePart();
      part.isData = cp.isData != 0;
      part.isParam = cp.isParam != 0;
      part.hasFormula = !protocol::IsBlank(cp.formula.View());
      part.linked = cp.IsLinked();
      // SameAs wins when both links are set: the inversion applies only if InverseOf is the one
      // link present.
      part.linkInversion = part.linked && cp.sameAs == protocol::kNoLink ? 1 : 0;
      if (p.textsParsed) {
        if (part.isData) {
          part.digits = ParseDigitCount(cp.text.View());
        } else {
          ParseFixedText(cp.text.View(), part.fixed);
        }
        part.range = ParseDigitRange(cp.digitRange.View());
      }
    }
  }

  // Copies and links, now that every node has its index.
  auto partIndex = [&](const TMyTeeMode* node) -> std::int32_t {
    if (node == nullptr) return -1;
    const ParsedFrame& f = p.frames[node->Parent()->Index()];
    return f.firstPart + static_cast<std::int32_t>(node->Index());
  };
  for (ParsedFrame& frame : p.frames) {
    const protocol::TFrameRec& fr = frame.node->Frame();
    // Resolved one step only: `source` is the frame named here, even if that frame is a copy
    // itself.
    const std::int32_t ref = fr.sameAs != protocol::kNoLink ? fr.sameAs : fr.inverseOf;
    if (ref == protocol::kNoLink) continue;
    // A copy of a frame that does not exist sends its own parts.
    if (const TMyTeeMode* target = protocol::FindFrame(ref, tree)) {
      frame.copy = true;
      frame.source = static_cast<std::int32_t>(target->Index());
      frame.inversion = fr.sameAs != protocol::kNoLink ? 0 : 1;
    }
  }
  for (ParsedPart& part : p.parts) {
    const protocol::TCodePartRec& cp = part.node->CodePart();
    if (part.linked) {
      const std::int32_t ref = cp.sameAs != protocol::kNoLink ? cp.sameAs : cp.inverseOf;
      part.definition = partIndex(protocol::FindCodePart(ref, tree));
    } else {
      // `parts` is complete and no longer grows, so the distance from its start is the part's
      // index.
      part.definition = static_cast<std::int32_t>(&part - p.parts.data());
    }
    if (p.textsParsed && part.isData) part.nextIsGapFixed = NextIsGapFixed(tree, cp.id);
  }
  return parsed;
}

std::optional<std::vector<ParameterRange>> ParameterRanges(protocol::TMyTeeView& tree) {
  const auto params = protocol::GetTrueParams(tree, false);
  if (!params || tree.Frames().empty()) return std::nullopt;
  // The texts must be parsed here: with kSkip every symbol would keep its default of blank and
  // empty, and the radix would come out as 2.
  const auto parsed = ParsedProtocol::Build(tree, ParsedProtocol::Texts::kParse);
  std::int32_t radix = 2;
  if (!parsed->symbols[4].blank) {
    radix = parsed->symbolCount;
  } else if (!parsed->symbols[2].empty) {
    radix = 4;
  }
  std::vector<ParameterRange> ranges;
  for (const protocol::TTruePara& p : *params) {
    ParameterRange range;
    range.name = p.name.Str();
    range.digits = p.digits;
    range.radix = radix;
    std::int64_t largest = 1;
    // Computes radix^digits, with -1 marking overflow, which also ends the loop. Radix 2 with 8
    // digits gives 256, so the largest value is 255; with 63 digits the last doubling would pass
    // INT64_MAX, and the limit itself is reported. The division tests for overflow before
    // multiplying.
    for (std::int32_t d = 0; d < range.digits && largest > 0; ++d) {
      largest = largest > std::numeric_limits<std::int64_t>::max() / std::max(radix, 2)
                    ? -1
                    : largest * std::max(radix, 2);
    }
    range.largest = largest < 0 ? std::numeric_limits<std::int64_t>::max() : largest - 1;
    ranges.push_back(std::move(range));
  }
  return ranges;
}

}  // namespace rct::waveform
