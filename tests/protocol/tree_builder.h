/*
 * Turns short literal descriptions into protocol trees: MakeTree fills the root record, adds a
 * node for each frame and lets AddPart add the code parts. MakeEntry wraps such a tree into a
 * library entry, and Stream turns a tree into bytes so that two trees can be compared as a whole.
 */
#pragma once
// Small builders for protocol trees in tests.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/library.h"
#include "protocol/tree.h"

namespace rct::protocol::test {

// Filled by position, so the order of the fields matters: {2, "D", "8", 1, 1} sets isData and
// isParam. Name and text are views, so what they point to must last until the tree is built.
struct PartSpec {
  std::int32_t id = 0;
  std::string_view name = "";
  std::string_view text = "";
  std::uint8_t isData = 0;
  std::uint8_t isParam = 0;
  std::uint8_t kind = 0;
  std::int32_t sameAs = kNoLink;
  std::int32_t inverseOf = kNoLink;
};

struct FrameSpec {
  std::int32_t id = 0;
  std::string_view name = "";
  std::uint8_t repeated = 0;
  std::vector<PartSpec> parts = {};
};

inline TMyTeeMode& AddPart(TMyTeeView& tree, TMyTeeMode& frame, const PartSpec& want) {
  // The name goes both to the node's text and to the record's name, which the stream stores
  // separately.
  TMyTeeMode& node = tree.AddNode(frame, std::string(want.name));
  TCodePartRec& part = node.CodePart();
  part.id = want.id;
  part.name.Assign(want.name);
  part.text.Assign(want.text);
  part.isData = want.isData;
  part.isParam = want.isParam;
  part.kind = want.kind;
  part.sameAs = want.sameAs;
  part.inverseOf = want.inverseOf;
  return node;
}

inline TMyTeeView MakeTree(std::string_view name, std::initializer_list<std::string_view> symbols,
                           const std::vector<FrameSpec>& frames, std::uint16_t timeUnit = 100) {
  TMyTeeView tree;
  tree.Root().SetText(std::string(name));
  TProtocolRec& rec = tree.Protocol();
  rec.name.Assign(name);
  rec.carrier = 38000;
  rec.timeUnit = timeUnit;
  std::size_t i = 0;
  // Symbols fill the slots from 0 on. The caller keeps their number within kSymbolCount, as the
  // index is not checked here.
  for (const std::string_view symbol : symbols) rec.symbols[i++].Assign(symbol);
  for (const FrameSpec& want : frames) {
    TMyTeeMode& frame = tree.AddNode(tree.Root(), std::string(want.name));
    frame.Frame().id = want.id;
    frame.Frame().name.Assign(want.name);
    frame.Frame().repeated = want.repeated;
    for (const PartSpec& part : want.parts) AddPart(tree, frame, part);
  }
  return tree;
}

// A protocol with one frame of a leader and one 8-digit parameter.
inline TMyClientGs MakeEntry(std::string_view name, std::uint8_t kind = 1) {
  TMyClientGs gs;
  gs.tree = MakeTree(name, {"1,-1", "1,-3"},
                     {{1, "Main", 1, {{1, "Leader", "9000,-4500"}, {2, "D", "8", 1, 1}}}});
  gs.kind = kind;
  gs.dirName.Assign(name);
  return gs;
}

// The tree stream: equal streams mean equal trees (texts and records).
inline std::vector<std::uint8_t> Stream(const TMyTeeView& tree) {
  std::vector<std::uint8_t> bytes;
  WriteTree(tree, bytes);
  return bytes;
}

}  // namespace rct::protocol::test
