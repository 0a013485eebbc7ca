#pragma once
// A protocol tree: exactly three levels, each node carrying the record of its
// level.
//
//   root (level 0, TProtocolRec)         "PID0001 NEC"
//     frame (level 1, TFrameRec)           "Intro"
//       code part (level 2, TCodePartRec)    "Leader", "D", "S", "F", "F'", "Stop"
//     frame                                "Ditto"
//       code part                            "Ditto"
//
// Every node always has its record (a new node gets the record's defaults),
// so walking a tree needs no null checks. Nodes live on the heap and never
// move: pointers to nodes stay valid until the node's frame is removed
// (ClearTree, ReadTree) or the tree is destroyed, so callers may cache them.
//
// Tree stream (how a tree is stored in the library and copied):
//
//   u16 L | L bytes text block | 442 root record | per frame: 98 frame record,
//                                                   then 136 per code part
//
// The text block gives the shape: one line per node (CR LF), indented by its
// level in tabs, the rest of the line being the node's Text:
//
//   PID0001 NEC\r\n \tIntro\r\n \t\tLeader\r\n ... \tDitto\r\n \t\tDitto\r\n
//
// The number of records that follow is fixed by that shape.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/records.h"

namespace rct::protocol {

class TMyTeeView;

// TMyTeeMode: a node of a protocol's tree (the protocol record, a frame or a
// code part). Children are kept in order and reached by 0-based index.
class TMyTeeMode {
  using ChildList = std::vector<std::unique_ptr<TMyTeeMode>>;

 public:
  // Iterates children as node references.
  template <typename Node>
  class Iterator {
   public:
    using value_type = Node;
    using difference_type = std::ptrdiff_t;
    using reference = Node&;
    using pointer = Node*;
    using iterator_category = std::forward_iterator_tag;

    Iterator() = default;
    explicit Iterator(ChildList::const_iterator it) : it_(it) {}
    Node& operator*() const { return **it_; }
    Node* operator->() const { return it_->get(); }
    Iterator& operator++() {
      ++it_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++it_;
      return old;
    }
    bool operator==(const Iterator&) const = default;

   private:
    ChildList::const_iterator it_{};
  };

  template <typename Node>
  class Range {
   public:
    explicit Range(const ChildList& list) : list_(&list) {}
    Iterator<Node> begin() const { return Iterator<Node>(list_->begin()); }
    Iterator<Node> end() const { return Iterator<Node>(list_->end()); }
    std::size_t size() const { return list_->size(); }
    bool empty() const { return list_->empty(); }

   private:
    const ChildList* list_;
  };

  TMyTeeMode(const TMyTeeMode&) = delete;
  TMyTeeMode& operator=(const TMyTeeMode&) = delete;

  std::uint8_t Level() const { return level_; }
  // The parent node; nullptr for the root.
  TMyTeeMode* Parent() const { return parent_; }
  // Position in the parent's child list (0 for the root).
  std::size_t Index() const { return index_; }

  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

  std::size_t Count() const { return children_.size(); }
  // Throws std::out_of_range for an index outside the list.
  TMyTeeMode& Child(std::size_t index) { return *children_.at(index); }
  const TMyTeeMode& Child(std::size_t index) const { return *children_.at(index); }
  Range<TMyTeeMode> Children() { return Range<TMyTeeMode>(children_); }
  Range<const TMyTeeMode> Children() const { return Range<const TMyTeeMode>(children_); }

  // The node's record. Asking a node for another level's record throws
  // std::bad_variant_access (a programming error, not a data error).
  TProtocolRec& Protocol() { return *std::get<std::unique_ptr<TProtocolRec>>(data_); }
  const TProtocolRec& Protocol() const { return *std::get<std::unique_ptr<TProtocolRec>>(data_); }
  TFrameRec& Frame() { return std::get<TFrameRec>(data_); }
  const TFrameRec& Frame() const { return std::get<TFrameRec>(data_); }
  TCodePartRec& CodePart() { return std::get<TCodePartRec>(data_); }
  const TCodePartRec& CodePart() const { return std::get<TCodePartRec>(data_); }

 private:
  friend class TMyTeeView;
  friend void LoadTreeText(std::string_view block, TMyTeeView& tree);
  TMyTeeMode(std::uint8_t level, TMyTeeMode* parent, std::size_t index, std::string text);

  std::uint8_t level_;
  TMyTeeMode* parent_;
  std::size_t index_;
  std::string text_;
  ChildList children_;
  // The root record is large and single, so it lives apart from the node.
  std::variant<std::unique_ptr<TProtocolRec>, TFrameRec, TCodePartRec> data_;
};

// TMyTeeView: one protocol's tree. The root holds the protocol record, its
// children the frames, theirs the code parts.
class TMyTeeView {
 public:
  // A tree with a root node only: empty Text, a default TProtocolRec.
  TMyTeeView();
  ~TMyTeeView();
  // Trees move (the library list holds them by value) but never copy
  // implicitly: use CopyTree. A moved-from tree may only be destroyed or
  // assigned to.
  TMyTeeView(TMyTeeView&&) noexcept;
  TMyTeeView& operator=(TMyTeeView&&) noexcept;
  TMyTeeView(const TMyTeeView&) = delete;
  TMyTeeView& operator=(const TMyTeeView&) = delete;

  TMyTeeMode& Root() { return *root_; }
  const TMyTeeMode& Root() const { return *root_; }

  // Shortcuts for the usual walk: root record, frames, a frame's parts.
  TProtocolRec& Protocol() { return root_->Protocol(); }
  const TProtocolRec& Protocol() const { return root_->Protocol(); }
  std::size_t FrameCount() const { return root_->Count(); }
  TMyTeeMode& FrameNode(std::size_t index) { return root_->Child(index); }
  const TMyTeeMode& FrameNode(std::size_t index) const { return root_->Child(index); }
  TMyTeeMode::Range<TMyTeeMode> Frames() { return root_->Children(); }
  TMyTeeMode::Range<const TMyTeeMode> Frames() const { return std::as_const(*root_).Children(); }

  // Appends a child with `text` to `parent` (a node of this tree): a frame
  // under the root, a code part under a frame, with its record's defaults.
  // Throws std::logic_error when `parent` is a code part (no fourth level).
  TMyTeeMode& AddNode(TMyTeeMode& parent, std::string text);

  // Removes every frame with its code parts; the root's Text and record stay.
  void ClearTree();

  // 1 + frames + code parts.
  std::size_t NodeCount() const;

 private:
  friend void LoadTreeText(std::string_view block, TMyTeeView& tree);
  std::unique_ptr<TMyTeeMode> root_;
};

// ---------------------------------------------------------------------------
// Text block and tree stream

// Rebuilds the tree's shape from a text block (lines end with CR, LF or
// CR LF). Level = number of leading tabs and spaces: 0 replaces the root's
// Text, 1 adds a frame, 2 adds a code part to the latest frame (a code part
// before any frame ends the reading), deeper lines are ignored. ClearTree
// first; new nodes get default records.
void LoadTreeText(std::string_view block, TMyTeeView& tree);
// The text block: each node's line is Level tabs, its Text and CR LF.
std::string SaveTreeText(const TMyTeeView& tree);

// Reads a tree stream into `tree`. False when the stream is shorter than its
// text length or ends inside a record; the tree is then left as a new tree
// (no frames, empty root Text, default root record). Bytes after the last
// record are not read.
bool ReadTree(std::span<const std::uint8_t> stream, TMyTeeView& tree);

// Replaces `out` with the tree stream of `tree`. False (and `out` empty) when
// the text block would be 65536 bytes or longer, or a node's Text could not
// come back as the same line (it holds CR or LF, or starts with a tab or a
// space, which would read as indentation).
bool WriteTree(const TMyTeeView& tree, std::vector<std::uint8_t>& out);

// An independent deep copy through the tree stream; false as WriteTree.
bool CopyTree(const TMyTeeView& source, TMyTeeView& destination);

// ---------------------------------------------------------------------------
// Queries

// One user parameter of a protocol.
struct TTruePara {
  std::uint8_t id = 0;      // low byte of the code part's ID
  ShortString<12> name;     // the code part's Name
  std::int64_t value = 0;   // filled by the decoder
  std::uint8_t digits = 0;  // digit count (the decoder stores the bit width)
  std::uint8_t isToggle = 0;

  bool operator==(const TTruePara& other) const {
    return id == other.id && SameText(name, other.name) && value == other.value &&
           digits == other.digits && isToggle == other.isToggle;
  }
};
using TTrueParaArray = std::vector<TTruePara>;

// True when a code part is a user parameter: a data part that is a parameter,
// not linked, Kind not 6, and Kind not 4 unless `includeToggle`.
bool IsParameterPart(const TCodePartRec& part, bool includeToggle);

// The parameter list in tree order; nullopt when a parameter's Text is not an
// integer.
std::optional<TTrueParaArray> GetTrueParams(const TMyTeeView& tree, bool includeToggle);

// The first frame with this ID, or nullptr.
TMyTeeMode* FindFrame(std::int32_t id, TMyTeeView& tree);
const TMyTeeMode* FindFrame(std::int32_t id, const TMyTeeView& tree);
// The code part with this ID: the first match within a frame, and the match
// of the last frame that has one. nullptr for a negative id or no match.
TMyTeeMode* FindCodePart(std::int32_t id, TMyTeeView& tree);
const TMyTeeMode* FindCodePart(std::int32_t id, const TMyTeeView& tree);

// One frame of a transmission and its number: the repetition index (0-based)
// for a repeated frame, the repetition count for a frame sent once.
struct TMyTreeViewItem {
  TMyTeeMode* frame = nullptr;
  std::uint8_t number = 0;
};
using TMyTreeViewList = std::vector<TMyTreeViewItem>;

struct FrameSequenceFlags {
  bool hasRepeated = false;
  bool repeatedNotLast = false;  // frames follow the repeated group
};

// Maximum number of repeated frames in one group; later ones are not sent.
inline constexpr std::size_t kMaxRepeatedFrames = 10;

// The frames sent for `n` repetitions, into `list` (emptied first; its
// capacity is reused). n = 0: every frame once, number 0, flags false.
// Otherwise frames without Repeated once (number n), and at the first
// repeated frame the group of repeated frames n times (numbers 0 .. n-1).
FrameSequenceFlags FrameSequence(TMyTeeView& tree, std::uint8_t n, TMyTreeViewList& list);

// Number of symbols in use: the entries before the first blank one.
std::size_t SymbolsInUse(const TProtocolRec& rec);

struct LeadGap {
  bool found = false;
  std::int32_t duration = 0;  // tenths of a microsecond, negative
};
// When the first code part of the first frame is a data part: the first
// symbol in use that parses and starts with a gap gives that gap x TimeUnit
// x 10 (saturated to 32 bits). Otherwise not found.
LeadGap LeadingGap(const TMyTeeView& tree);

// True when no symbol in use starts with a gap (as far as its text parses).
bool NoGapFirstSymbols(const TMyTeeView& tree);

}  // namespace rct::protocol
