// ReadTree over arbitrary bytes; whatever it accepts must write back and read
// again to the same stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocol/tree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rct::protocol;
  TMyTeeView tree;
  if (!ReadTree({data, size}, tree)) return 0;
  std::vector<std::uint8_t> first;
  if (!WriteTree(tree, first)) return 0;  // e.g. a text block that grows past 65535
  TMyTeeView again;
  if (!ReadTree(first, again)) std::abort();
  std::vector<std::uint8_t> second;
  if (!WriteTree(again, second) || second != first) std::abort();
  // The queries walk whatever shape was read.
  (void)GetTrueParams(tree, true);
  (void)LeadingGap(tree);
  (void)NoGapFirstSymbols(tree);
  (void)FindCodePart(1, tree);
  TMyTreeViewList list;
  FrameSequence(tree, static_cast<std::uint8_t>(size), list);
  return 0;
}
