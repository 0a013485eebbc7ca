// Splitting a learned signal into once / repeat / tail lists.

#include "waveform/repeat_split.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace rct::waveform {
namespace {

using List = std::vector<std::int32_t>;

List Concat(std::initializer_list<List> parts) {
  List out;
  for (const List& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const List kFrame = {90000, -45000, 5600, -16900, 5600};
const List kLeader = {30000, -30000, 5000};
const List kOther = {60000, -30000, 5000, -5000, 5000};

TEST(SplitRepeat, SplitsAtTheWideGaps) {
  struct Case {
    const char* what;
    List in;
    List once, repeat, tail;
  };
  const Case cases[] = {
      {"no wide gap: all sent once, final gap dropped", Concat({kFrame, {-50000}}), kFrame, {}, {}},
      {"three equal frames",
       Concat({kFrame, {-400000}, kFrame, {-400000}, kFrame}),
       {},
       Concat({kFrame, {-400000}}),
       {}},
      {"leader, then two equal frames",
       Concat({kLeader, {-400000}, kFrame, {-400000}, kFrame, {-400000}}),
       Concat({kLeader, {-400000}}),
       Concat({kFrame, {-400000}}),
       {}},
      {"two equal frames, one separator",
       Concat({{5000, -5000}, kFrame, {-400000}, kFrame}),
       {5000, -5000},
       Concat({kFrame, {-400000}}),
       {}},
      {"repeats, then a different frame",
       Concat({kFrame, {-400000}, kFrame, {-400000}, kOther}),
       {},
       Concat({kFrame, {-400000}}),
       Concat({kOther, {-400000}})},
      {"nothing repeats",
       Concat({kFrame, {-400000}, kOther, {-400000}, kLeader}),
       Concat({kFrame, {-400000}, kOther, {-400000}, kLeader}),
       {},
       {}},
      {"gaps within 5 % count, the first stays the reference",
       Concat({kFrame, {-400000}, kFrame, {-410000}, kFrame}),
       {},
       Concat({kFrame, {-400000}}),
       {}},
  };
  for (const Case& c : cases) {
    const RepeatSplit s = SplitRepeat(c.in);
    EXPECT_EQ(s.once, c.once) << c.what;
    EXPECT_EQ(s.repeat, c.repeat) << c.what;
    EXPECT_EQ(s.tail, c.tail) << c.what;
  }
}

TEST(SplitRepeat, EdgeInputs) {
  EXPECT_TRUE(SplitRepeat({}).once.empty());
  EXPECT_EQ(SplitRepeat(List{-5}).once, List{});
  const List extremes = {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};
  const RepeatSplit s = SplitRepeat(extremes);
  EXPECT_TRUE(s.once.empty());
  EXPECT_EQ(s.repeat, (List{INT32_MAX, INT32_MIN}));
  EXPECT_TRUE(s.tail.empty());
}

}  // namespace
}  // namespace rct::waveform
