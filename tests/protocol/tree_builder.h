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

inline TMyTeeMode& AddPart(TMyTeeView& tree, TMyTeeMode& frame, const PartSpec& spec) {
  TMyTeeMode& node = tree.AddNode(frame, std::string(spec.name));
  TCodePartRec& part = node.CodePart();
  part.id = spec.id;
  part.name.Assign(spec.name);
  part.text.Assign(spec.text);
  part.isData = spec.isData;
  part.isParam = spec.isParam;
  part.kind = spec.kind;
  part.sameAs = spec.sameAs;
  part.inverseOf = spec.inverseOf;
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
  for (const std::string_view symbol : symbols) rec.symbols[i++].Assign(symbol);
  for (const FrameSpec& spec : frames) {
    TMyTeeMode& frame = tree.AddNode(tree.Root(), std::string(spec.name));
    frame.Frame().id = spec.id;
    frame.Frame().name.Assign(spec.name);
    frame.Frame().repeated = spec.repeated;
    for (const PartSpec& part : spec.parts) AddPart(tree, frame, part);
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
