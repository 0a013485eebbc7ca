/*
 * Builds, stores and searches the three-level protocol tree, and derives from it what a
 * transmission needs: its parameters, its frame order and its leading gap. Reading takes two
 * passes: the text block creates the nodes, then the fixed-size records fill them in the same
 * depth-first order. Writing emits both parts in that order too, so the two directions must change
 * together. Copying is a write followed by a read. The frame sequence hands out pointers to nodes,
 * so the tree must outlive any use of that list.
 */
#include "protocol/tree.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "app/byte_layout.h"
#include "protocol/conversions.h"

namespace rct::protocol {
namespace {

constexpr std::size_t kMaxTextBlockBytes = 65535;  // its length is stored in 16 bits

// A node's Text is stored as one line after its indentation.
bool StorableAsLine(const std::string& text) {
  // Empty text passes, and it is tested first because front() needs at least one character.
  if (!text.empty() && (text.front() == '\t' || text.front() == ' ')) return false;
  return text.find_first_of("\r\n") == std::string::npos;
}

// Node is a parameter of its own because a const tree yields const nodes; both public overloads
// share this search.
template <typename Tree, typename Node>
Node* FindFrameIn(std::int32_t id, Tree& tree) {
  for (auto& frame : tree.Frames()) {
    if (frame.Frame().id == id) return &frame;
  }
  return nullptr;
}

template <typename Tree, typename Node>
Node* FindCodePartIn(std::int32_t id, Tree& tree) {
  // kNoLink is -1, so following an absent link ends here and cannot match a part whose own ID is
  // negative.
  if (id < 0) return nullptr;
  Node* found = nullptr;
  for (auto& frame : tree.Frames()) {
    for (auto& part : frame.Children()) {
      if (part.CodePart().id == id) {
        found = &part;
        // Leaves only the inner loop, so a match in a later frame replaces this one: with ID 3 in
        // frames 0 and 2, the part in frame 2 is returned.
        break;
      }
    }
  }
  return found;
}

}  // namespace

TMyTeeMode::TMyTeeMode(std::uint8_t level, TMyTeeMode* parent, std::size_t index, std::string text)
    : level_(level), parent_(parent), index_(index), text_(std::move(text)) {
  switch (level) {
    case 0:
      // A new variant holds its first alternative, here a null pointer, so level 0 must allocate
      // its record or Protocol() would dereference null.
      data_ = std::make_unique<TProtocolRec>();
      break;
    case 1:
      data_.emplace<TFrameRec>();
      break;
    default:
      data_.emplace<TCodePartRec>();
      break;
  }
}

// Plain new, since the node constructor is private and std::make_unique could not call it.
TMyTeeView::TMyTeeView() : root_(new TMyTeeMode(0, nullptr, 0, {})) {}
TMyTeeView::~TMyTeeView() = default;
TMyTeeView::TMyTeeView(TMyTeeView&&) noexcept = default;
TMyTeeView& TMyTeeView::operator=(TMyTeeView&&) noexcept = default;

TMyTeeMode& TMyTeeView::AddNode(TMyTeeMode& parent, std::string text) {
  if (parent.Level() >= 2) throw std::logic_error("a code part has no children");
  const auto level = static_cast<std::uint8_t>(parent.Level() + 1);
  // The index is the child count before the insertion, so the first child gets 0. It stays right
  // because children are only appended, or cleared all at once.
  parent.children_.push_back(std::unique_ptr<TMyTeeMode>(
      new TMyTeeMode(level, &parent, parent.children_.size(), std::move(text))));
  return *parent.children_.back();
}

void TMyTeeView::ClearTree() {
  root_->children_.clear();
}

std::size_t TMyTeeView::NodeCount() const {
  std::size_t count = 1;
  for (const auto& frame : Frames()) count += 1 + frame.Count();
  return count;
}

// ---------------------------------------------------------------------------

void LoadTreeText(std::string_view block, TMyTeeView& tree) {
  // Frees the old nodes first, so `block` must not point into the text of one of them.
  tree.ClearTree();
  // Split first, so that every child list is allocated once at its size.
  struct Line {
    int level;
    std::string_view text;
  };
  // The lines are views into `block`; characters are copied only when a node takes its text.
  std::vector<Line> lines;
  std::size_t pos = 0;
  // A break at the very end adds no line, as pos then equals the block's size. An empty line
  // further up does count as a line.
  while (pos < block.size()) {
    std::size_t end = pos;
    while (end < block.size() && block[end] != '\r' && block[end] != '\n') ++end;
    const IndentSplit split = SkipIndent(block.substr(pos, end - pos));
    lines.push_back({split.count, split.rest});
    pos = end;
    if (pos < block.size()) {
      // CR LF is one break; a lone CR or LF is one too.
      pos += (block[pos] == '\r' && pos + 1 < block.size() && block[pos + 1] == '\n') ? 2 : 1;
    }
  }
  // A code part before any frame ends the structure.
  std::size_t usable = 0;
  std::size_t frames = 0;
  for (; usable < lines.size(); ++usable) {
    if (lines[usable].level == 1) ++frames;
    if (lines[usable].level == 2 && frames == 0) break;
  }
  tree.root_->children_.reserve(frames);

  TMyTeeMode* frame = nullptr;
  for (std::size_t i = 0; i < usable; ++i) {
    const Line& line = lines[i];
    if (line.level == 0) {
      tree.Root().SetText(std::string(line.text));
    } else if (line.level == 1) {
      frame = &tree.AddNode(tree.Root(), std::string(line.text));
      std::size_t parts = 0;
      // Looks ahead to the next frame line and counts the code parts on the way. Each scan stops
      // there, so the total work stays proportional to the number of lines.
      for (std::size_t j = i + 1; j < usable && lines[j].level != 1; ++j)
        parts += lines[j].level == 2;
      frame->children_.reserve(parts);
    } else if (line.level == 2) {
      // `frame` is set by now: the usable lines end before any code part that has no frame above
      // it.
      tree.AddNode(*frame, std::string(line.text));
    }
  }
}

// Does not check the texts. A line break or leading blank in one would change the shape on
// reading, so WriteTree tests them before calling this.
std::string SaveTreeText(const TMyTeeView& tree) {
  std::string block;
  block += tree.Root().Text();
  block += "\r\n";
  for (const auto& frame : tree.Frames()) {
    block += '\t';
    block += frame.Text();
    block += "\r\n";
    for (const auto& part : frame.Children()) {
      block += "\t\t";
      block += part.Text();
      block += "\r\n";
    }
  }
  return block;
}

bool ReadTree(std::span<const std::uint8_t> stream, TMyTeeView& tree) {
  // Undoes whatever was read so far. ClearTree keeps the root's text and record, so these are
  // reset separately.
  const auto reject = [&tree] {
    tree.ClearTree();
    tree.Root().SetText({});
    tree.Protocol() = TProtocolRec{};
    return false;
  };
  if (stream.size() < 2) return reject();
  const std::size_t textLength = app::LoadLe16(stream.data());
  // The subtraction cannot wrap around, because streams of fewer than 2 bytes have already been
  // rejected.
  if (stream.size() - 2 < textLength) return reject();
  const std::string_view block(reinterpret_cast<const char*>(stream.data() + 2), textLength);
  LoadTreeText(block, tree);

  // The shape fixes how many record bytes follow; check them all at once.
  std::size_t needed = kProtocolRecSize;
  for (const auto& frame : std::as_const(tree).Frames()) {
    // A tree of 2 frames and 7 code parts needs 442 + 2*98 + 7*136 = 1590 bytes.
    needed += kFrameRecSize + frame.Count() * kCodePartRecSize;
  }
  std::span<const std::uint8_t> records = stream.subspan(2 + textLength);
  if (records.size() < needed) return reject();

  // The size check above covers every slice from here on. Each subspan step must match the record
  // just parsed, or all later records would be read from a wrong offset.
  ParseProtocolRec(records.first<kProtocolRecSize>(), tree.Protocol());
  records = records.subspan(kProtocolRecSize);
  for (auto& frame : tree.Frames()) {
    ParseFrameRec(records.first<kFrameRecSize>(), frame.Frame());
    records = records.subspan(kFrameRecSize);
    for (auto& part : frame.Children()) {
      ParseCodePartRec(records.first<kCodePartRecSize>(), part.CodePart());
      records = records.subspan(kCodePartRecSize);
    }
  }
  return true;
}

bool WriteTree(const TMyTeeView& tree, std::vector<std::uint8_t>& out) {
  // Every failure below returns before the first byte is written, which keeps `out` empty.
  out.clear();
  if (!StorableAsLine(tree.Root().Text())) return false;
  std::size_t recordBytes = kProtocolRecSize;
  for (const auto& frame : tree.Frames()) {
    if (!StorableAsLine(frame.Text())) return false;
    for (const auto& part : frame.Children()) {
      if (!StorableAsLine(part.Text())) return false;
    }
    recordBytes += kFrameRecSize + frame.Count() * kCodePartRecSize;
  }
  const std::string block = SaveTreeText(tree);
  // Without this limit the 16-bit cast below would wrap: a block of 65536 bytes would be stored
  // with length 0.
  if (block.size() > kMaxTextBlockBytes) return false;

  out.reserve(2 + block.size() + recordBytes);
  app::ByteWriter writer(out);
  writer.PutLe16(static_cast<std::uint16_t>(block.size()));
  writer.PutBytes({reinterpret_cast<const std::uint8_t*>(block.data()), block.size()});
  writer.PutBytes(SerializeProtocolRec(tree.Protocol()));
  for (const auto& frame : tree.Frames()) {
    writer.PutBytes(SerializeFrameRec(frame.Frame()));
    for (const auto& part : frame.Children())
      writer.PutBytes(SerializeCodePartRec(part.CodePart()));
  }
  return true;
}

// The stream is a buffer of its own, so both arguments may be the same tree. If the source cannot
// be stored, the destination keeps its contents.
bool CopyTree(const TMyTeeView& source, TMyTeeView& destination) {
  std::vector<std::uint8_t> stream;
  if (!WriteTree(source, stream)) return false;
  return ReadTree(stream, destination);
}

// ---------------------------------------------------------------------------

bool IsParameterPart(const TCodePartRec& part, bool includeToggle) {
  return part.isData != 0 && part.sameAs == kNoLink && part.inverseOf == kNoLink &&
         part.kind != kKindNeverParam && part.isParam != 0 &&
         (part.kind != kKindToggle || includeToggle);
}

std::optional<TTrueParaArray> GetTrueParams(const TMyTeeView& tree, bool includeToggle) {
  TTrueParaArray params;
  for (const auto& frame : tree.Frames()) {
    for (const auto& node : frame.Children()) {
      const TCodePartRec& part = node.CodePart();
      // Skipped before its text is parsed, so a fixed part's duration list cannot fail the whole
      // call.
      if (!IsParameterPart(part, includeToggle)) continue;
      const std::optional<std::int32_t> digits = StrToInt32(part.text.View());
      if (!digits) return std::nullopt;
      TTruePara para;
      // Only the low byte is kept: ID 258 becomes 2.
      para.id = static_cast<std::uint8_t>(part.id);
      para.name.Assign(part.name.View());  // string[10] always fits string[12]
      para.digits = static_cast<std::uint8_t>(*digits);
      para.isToggle = part.kind == kKindToggle ? 1 : 0;
      params.push_back(para);
    }
  }
  return params;
}

TMyTeeMode* FindFrame(std::int32_t id, TMyTeeView& tree) {
  return FindFrameIn<TMyTeeView, TMyTeeMode>(id, tree);
}
const TMyTeeMode* FindFrame(std::int32_t id, const TMyTeeView& tree) {
  return FindFrameIn<const TMyTeeView, const TMyTeeMode>(id, tree);
}
TMyTeeMode* FindCodePart(std::int32_t id, TMyTeeView& tree) {
  return FindCodePartIn<TMyTeeView, TMyTeeMode>(id, tree);
}
const TMyTeeMode* FindCodePart(std::int32_t id, const TMyTeeView& tree) {
  return FindCodePartIn<const TMyTeeView, const TMyTeeMode>(id, tree);
}

// Example: frames A, R1, R2, B with R1 and R2 repeated and n = 2 give A/2, R1/0, R2/0, R1/1, R2/1,
// B/2. repeatedNotLast is then true, as R2 has index 2 and 2 + 1 < 4.
FrameSequenceFlags FrameSequence(TMyTeeView& tree, std::uint8_t n, TMyTreeViewList& list) {
  list.clear();
  FrameSequenceFlags flags;
  if (n == 0) {
    for (auto& frame : tree.Frames()) list.push_back({&frame, 0});
    return flags;
  }
  // The group is collected before anything is listed, because all of it is sent at the place of
  // its first frame, even when other frames stand between its members.
  TMyTeeMode* group[kMaxRepeatedFrames];
  std::size_t groupSize = 0;
  for (auto& frame : tree.Frames()) {
    if (frame.Frame().repeated != 0 && groupSize < kMaxRepeatedFrames) group[groupSize++] = &frame;
  }
  flags.hasRepeated = groupSize > 0;
  flags.repeatedNotLast = groupSize > 0 && group[groupSize - 1]->Index() + 1 < tree.FrameCount();

  bool groupSent = false;
  for (auto& frame : tree.Frames()) {
    if (frame.Frame().repeated == 0) {
      list.push_back({&frame, n});
    } else if (!groupSent) {
      groupSent = true;
      for (std::uint8_t r = 0; r < n; ++r) {
        for (std::size_t g = 0; g < groupSize; ++g) list.push_back({group[g], r});
      }
    }
  }
  return flags;
}

// The bound is tested before the entry, so with all 16 symbols filled the loop ends without
// reading a 17th.
std::size_t SymbolsInUse(const TProtocolRec& rec) {
  std::size_t count = 0;
  while (count < kSymbolCount && !IsBlank(rec.symbols[count].View())) ++count;
  return count;
}

LeadGap LeadingGap(const TMyTeeView& tree) {
  LeadGap result;
  // FrameNode and Child throw for an index outside the list, so both counts are tested before the
  // access.
  if (tree.FrameCount() == 0) return result;
  const TMyTeeMode& first = tree.FrameNode(0);
  if (first.Count() == 0 || first.Child(0).CodePart().isData == 0) return result;
  const TProtocolRec& rec = tree.Protocol();
  UserStrArray values;
  const std::size_t used = SymbolsInUse(rec);
  for (std::size_t i = 0; i < used; ++i) {
    // A symbol that does not parse is passed over rather than ending the search, and the empty
    // test protects front().
    if (!StrToIntList(rec.symbols[i].View(), ',', values) || values.empty() ||
        values.front() >= 0) {
      continue;
    }
    // A first value of -8 with timeUnit 560 gives -8 * 560 * 10 = -44800. The 64-bit type keeps
    // the product from overflowing.
    const std::int64_t tenths = std::int64_t{values.front()} * rec.timeUnit * 10;
    result.found = true;
    // The product is never positive here, so only the lower limit needs clamping: -300000 units of
    // 1000 us give -3000000000, stored as -2147483648.
    result.duration = static_cast<std::int32_t>(
        std::max<std::int64_t>(tenths, std::numeric_limits<std::int32_t>::min()));
    return result;
  }
  return result;
}

// Unlike LeadingGap, this ignores the kind of the first code part and accepts partly parsed
// symbols, so it can return false where LeadingGap finds nothing. With no symbol in use it returns
// true.
bool NoGapFirstSymbols(const TMyTeeView& tree) {
  const TProtocolRec& rec = tree.Protocol();
  UserStrArray values;
  const std::size_t used = SymbolsInUse(rec);
  for (std::size_t i = 0; i < used; ++i) {
    StrToIntList(rec.symbols[i].View(), ',', values);  // a partial list counts too
    if (!values.empty() && values.front() < 0) return false;
  }
  return true;
}

}  // namespace rct::protocol
