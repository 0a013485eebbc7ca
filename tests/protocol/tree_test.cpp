/*
 * Covers the protocol tree from its bytes up: where fields sit in a record, how an indented text
 * block gives the shape of the tree, how text and records form the stream, and what the queries
 * read from a finished tree. A stream starts with a 16-bit text length, followed by the text and
 * then the records, the root's first; the tests that measure or cut a stream rely on that order.
 * The query tests describe their trees through MakeTree and check which nodes are selected and in
 * what order.
 */
#include "protocol/tree.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tree_builder.h"

namespace rct::protocol {
namespace {

using test::FrameSpec;
using test::MakeTree;
using test::Stream;

// NEC-like: two frames, the second repeated; a data part first in frame 1.
TMyTeeView SampleTree() {
  return MakeTree(
      "PID0001", {"1,-1", "1,-3"},
      {{1, "Intro", 0, {{1, "Leader", "9000,-4500"}, {2, "D", "8", 1, 1}, {3, "F", "8", 1, 1}}},
       {2, "Ditto", 1, {{4, "Ditto", "9000,-2250,560,-x"}}}});
}

// ---------------------------------------------------------------------------
// Record layouts

TEST(RecordLayout, FieldsSitAtTheirOffsets) {
  TProtocolRec root;
  root.name.Assign("PID0045");
  root.carrier = 0x01020304;
  root.timeUnit = 0x0506;
  root.symbols[15].Assign("-1,1");
  root.digitOrder = -2;
  const auto r = SerializeProtocolRec(root);
  // Numbers are little-endian and texts start with a length byte: PID0045 gives 7 at offset 1, and
  // the carrier 0x01020304 has its low byte 0x04 at 40 and its high byte at 43.
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 7);
  EXPECT_EQ(r[2], 'P');
  EXPECT_EQ(r[40], 0x04);
  EXPECT_EQ(r[43], 0x01);
  EXPECT_EQ(r[44], 0x06);
  EXPECT_EQ(r[45], 0x05);
  // Symbol slots are 21 bytes apart. Slot 15 starts at 46 + 315 = 361, so the slots end right
  // before digitOrder at 382.
  EXPECT_EQ(r[46 + 21 * 15], 4);
  EXPECT_EQ(r[47 + 21 * 15], '-');
  EXPECT_EQ(r[382], 0xFE);
  EXPECT_EQ(r[385], 0xFF);

  TFrameRec frame;
  frame.id = 7;
  frame.sameAs = 3;
  frame.inverseOf = -1;
  frame.lastOne.Assign("1");
  frame.span = 0x11223344;
  frame.keepLast = 9;
  frame.total = 108000;
  frame.repeated = 1;
  const auto f = SerializeFrameRec(frame);
  EXPECT_EQ(f[0], 7);
  EXPECT_EQ(f[17], 3);
  EXPECT_EQ(f[21], 0xFF);
  EXPECT_EQ(f[24], 0xFF);
  EXPECT_EQ(f[56], 1);
  EXPECT_EQ(f[57], '1');
  EXPECT_EQ(f[87], 0x44);
  EXPECT_EQ(f[91], 9);
  EXPECT_EQ(f[92], 108000 & 0xFF);
  EXPECT_EQ(f[96], 0);
  EXPECT_EQ(f[97], 1);

  TCodePartRec part;
  part.id = 0x0A;
  part.text.Assign("8");
  part.isData = 1;
  part.sameAs = 5;
  part.digitRange.Assign("0-3");
  part.kind = kKindToggle;
  part.value = std::numeric_limits<std::int64_t>::min();
  part.isParam = 1;
  part.formula.Assign("2:+3:");
  part.span = -1;
  const auto p = SerializeCodePartRec(part);
  EXPECT_EQ(p[0], 0x0A);
  EXPECT_EQ(p[15], 1);
  EXPECT_EQ(p[16], '8');
  EXPECT_EQ(p[46], 1);
  EXPECT_EQ(p[47], 5);
  EXPECT_EQ(p[55], 3);
  EXPECT_EQ(p[61], 4);
  // The smallest 64-bit number is 0x80 in its top byte and zero elsewhere, which shows that the
  // value ends at offset 69.
  EXPECT_EQ(p[62], 0x00);
  EXPECT_EQ(p[69], 0x80);
  EXPECT_EQ(p[70], 1);
  EXPECT_EQ(p[71], 5);
  EXPECT_EQ(p[135], 0xFF);

  // Reading back only proves that reader and writer agree; the offsets above are what ties both to
  // the stored format.
  EXPECT_EQ(ParseProtocolRec(r), root);
  EXPECT_EQ(ParseFrameRec(f), frame);
  EXPECT_EQ(ParseCodePartRec(p), part);
}

TEST(RecordLayout, OverlongLengthByteReadsAsCapacity) {
  std::array<std::uint8_t, kFrameRecSize> bytes{};
  bytes[4] = 200;  // Name: string[12] claiming 200 characters
  for (int i = 0; i < 12; ++i) bytes[5 + i] = 'A';
  const TFrameRec frame = ParseFrameRec(bytes);
  // The length 200 is cut to 12, so the name stops before the link at offset 17, and writing the
  // record again stores 12.
  EXPECT_EQ(frame.name.View(), "AAAAAAAAAAAA");
  EXPECT_EQ(SerializeFrameRec(frame)[4], 12);
}

// ---------------------------------------------------------------------------
// Text block

TEST(TreeText, LinesGiveTheShape) {
  TMyTeeView tree;
  // Mixed line ends, spaces as indentation, a fourth level that is ignored,
  // and an empty level-0 line that replaces the root's text.
  LoadTreeText("Root\r\n\tIntro\n\t\tLeader\r \tD\n\t\t\tdeep\r\n Ditto\r\n\t\tDitto\r\n\r\n",
               tree);
  // The level of a line is its number of leading tabs and spaces in any mix, so a space and a tab
  // before D make it a code part, just like the two tabs before Leader.
  ASSERT_EQ(tree.FrameCount(), 2u);
  EXPECT_EQ(tree.Root().Text(), "");
  EXPECT_EQ(tree.FrameNode(0).Text(), "Intro");
  ASSERT_EQ(tree.FrameNode(0).Count(), 2u);
  EXPECT_EQ(tree.FrameNode(0).Child(1).Text(), "D");
  EXPECT_EQ(tree.FrameNode(0).Child(1).Level(), 2);
  EXPECT_EQ(tree.FrameNode(0).Child(1).Parent(), &tree.FrameNode(0));
  EXPECT_EQ(tree.FrameNode(1).Text(), "Ditto");
  EXPECT_EQ(tree.FrameNode(1).Count(), 1u);
  EXPECT_EQ(tree.NodeCount(), 6u);
  EXPECT_THROW(tree.FrameNode(0).Child(2), std::out_of_range);

  // Saving does not keep the mixed form: indentation becomes tabs and each line ends in CR LF. The
  // root's line is written even though it is empty.
  EXPECT_EQ(SaveTreeText(tree), "\r\n\tIntro\r\n\t\tLeader\r\n\t\tD\r\n\tDitto\r\n\t\tDitto\r\n");
}

TEST(TreeText, CodePartBeforeAnyFrameEndsTheStructure) {
  TMyTeeView tree;
  // Orphan has no frame to belong to, so reading stops there, and the well-formed Frame line after
  // it is not added either.
  LoadTreeText("Root\r\n\t\tOrphan\r\n\tFrame\r\n", tree);
  EXPECT_EQ(tree.Root().Text(), "Root");
  EXPECT_EQ(tree.FrameCount(), 0u);
  EXPECT_EQ(tree.NodeCount(), 1u);
}

// ---------------------------------------------------------------------------
// Tree stream

TEST(TreeStream, WriteReadWriteIsIdentical) {
  TMyTeeView tree = SampleTree();
  TCodePartRec& part = tree.FrameNode(0).Child(1).CodePart();
  part.value = std::numeric_limits<std::int64_t>::min();
  part.formula.Assign(std::string(60, 'f'));
  part.digitRange.Assign("0-3");
  tree.FrameNode(1).Frame().lastZero.Assign(std::string(30, '1'));
  tree.FrameNode(1).Frame().sameAs = 1;
  tree.Protocol().title.Assign("Title with \xE9 byte");

  std::vector<std::uint8_t> first;
  ASSERT_TRUE(WriteTree(tree, first));
  TMyTeeView back;
  ASSERT_TRUE(ReadTree(first, back));
  EXPECT_EQ(Stream(back), first);
  EXPECT_EQ(back.FrameNode(0).Child(1).CodePart(), part);
  EXPECT_EQ(back.Protocol(), tree.Protocol());
  EXPECT_EQ(back.Root().Text(), "PID0001");
}

TEST(TreeStream, RootOnlyTreeReadsOnlyTheRootRecord) {
  TMyTeeView tree;
  tree.Root().SetText("Alone");
  tree.Protocol().name.Assign("PID0009");
  const std::vector<std::uint8_t> stream = Stream(tree);
  // Two length bytes, seven bytes of text and one record: without frames and parts nothing else
  // follows.
  ASSERT_EQ(stream.size(), 2 + std::string("Alone\r\n").size() + kProtocolRecSize);
  TMyTeeView back;
  ASSERT_TRUE(ReadTree(stream, back));
  EXPECT_EQ(back.NodeCount(), 1u);
  EXPECT_EQ(back.Protocol().name.View(), "PID0009");
}

TEST(TreeStream, StreamEndingInsideARecordIsRejected) {
  const std::vector<std::uint8_t> stream = Stream(SampleTree());
  // End of the text block. The first two bytes hold its length, low byte first, and do not count
  // themselves.
  const std::size_t text = 2 + std::size_t{stream[0]} + 256u * stream[1];
  const std::size_t cuts[] = {0,
                              1,
                              text - 1,                     // inside the text block
                              text,                         // before the root record
                              text + kProtocolRecSize - 1,  // inside the root record
                              text + kProtocolRecSize + kFrameRecSize - 1,  // inside frame 1
                              stream.size() - 1};                           // inside the last part
  for (const std::size_t cut : cuts) {
    TMyTeeView tree = SampleTree();
    EXPECT_FALSE(ReadTree({stream.data(), cut}, tree)) << "cut at " << cut;
    // A rejected stream leaves a new, empty tree behind.
    EXPECT_EQ(tree.NodeCount(), 1u);
    EXPECT_EQ(tree.Protocol(), TProtocolRec{});
  }
  TMyTeeView tree;
  std::vector<std::uint8_t> longer = stream;
  longer.push_back(0xAA);  // bytes after the last record are not read
  EXPECT_TRUE(ReadTree(longer, tree));
  EXPECT_EQ(Stream(tree), stream);
}

TEST(TreeStream, TextsThatCannotComeBackAsTheirLineAreRefused) {
  // Leading blanks would be read back as indentation: a code part starting with a space would
  // return at level 3, which is ignored. A CR or LF would start a new line.
  const char* texts[] = {"two\r\nlines", "lone\rcr", " leading space", "\tleading tab"};
  for (const char* text : texts) {
    TMyTeeView tree = SampleTree();
    tree.FrameNode(0).Child(0).SetText(text);
    std::vector<std::uint8_t> out = {1, 2, 3};
    EXPECT_FALSE(WriteTree(tree, out)) << text;
    EXPECT_TRUE(out.empty());
  }
  TMyTeeView big = SampleTree();
  // The root's line alone takes 65534 + 2 = 65536 bytes, one more than the 16-bit text length can
  // hold.
  big.Root().SetText(std::string(65534, 'r'));  // + CR LF + the other lines > 65535
  std::vector<std::uint8_t> out;
  EXPECT_FALSE(WriteTree(big, out));
}

TEST(TreeStream, CopyIsIndependent) {
  TMyTeeView source = SampleTree();
  TMyTeeView copy;
  ASSERT_TRUE(CopyTree(source, copy));
  EXPECT_EQ(Stream(copy), Stream(source));
  // One part and one frame are changed in the copy; a node or record shared by both trees would
  // show the change in the source.
  copy.FrameNode(0).Child(1).CodePart().value = 0x55;
  copy.FrameNode(0).Frame().span = 1234;
  EXPECT_EQ(source.FrameNode(0).Child(1).CodePart().value, 0);
  EXPECT_EQ(source.FrameNode(0).Frame().span, 0);
}

// ---------------------------------------------------------------------------
// Queries

TEST(TreeQueries, GetTrueParamsSelectsUserParameters) {
  TMyTeeView tree = MakeTree("PID0002", {"1,-1", "1,-3"},
                             {{1,
                               "A",
                               0,
                               {{0x101, "Dev", "8", 1, 1},
                                {2, "Toggle", "1", 1, 1, kKindToggle},
                                {3, "Copy", "8", 1, 1, 0, 0x101},  // SameAs
                                {4, "Never", "8", 1, 1, kKindNeverParam},
                                {5, "Fixed", "8", 0, 1},                     // not a data part
                                {6, "Plain", "8", 1, 0},                     // not a parameter
                                {7, "Inv", "8", 1, 1, 0, kNoLink, 0x101}}},  // InverseOf
                              {2, "B", 0, {{8, "LongName10", "16", 1, 1}}}});
  // Each part that must be left out breaks just one rule, so a failure points to that rule. Copy
  // and Inv link to Dev through its full ID 0x101, while the result carries only the low byte.
  const auto without = GetTrueParams(tree, false);
  ASSERT_TRUE(without);
  ASSERT_EQ(without->size(), 2u);
  EXPECT_EQ((*without)[0].id, 0x01);  // low byte of the ID
  EXPECT_EQ((*without)[0].name.View(), "Dev");
  EXPECT_EQ((*without)[0].digits, 8);
  EXPECT_EQ((*without)[1].name.View(), "LongName10");
  EXPECT_EQ((*without)[1].digits, 16);

  const auto with = GetTrueParams(tree, true);
  // The toggle joins at its place in the tree, between the other two, and not at the end.
  ASSERT_TRUE(with);
  ASSERT_EQ(with->size(), 3u);
  EXPECT_EQ((*with)[1].name.View(), "Toggle");
  EXPECT_EQ((*with)[1].isToggle, 1);
  EXPECT_EQ((*with)[0].isToggle, 0);

  // A text that is no number makes the whole call fail instead of dropping this one part.
  tree.FrameNode(1).Child(0).CodePart().text.Assign("sixteen");
  EXPECT_FALSE(GetTrueParams(tree, false));
}

TEST(TreeQueries, FindCodePartTakesTheLastFrameWithAMatch) {
  TMyTeeView tree = MakeTree("PID0003", {"1,-1"},
                             {{1, "A", 0, {{5, "first"}, {5, "second"}, {-1, "minus"}}},
                              {2, "B", 0, {{6, "other"}}},
                              {3, "C", 0, {{6, "x"}, {5, "later"}, {5, "later2"}}}});
  ASSERT_NE(FindCodePart(5, tree), nullptr);
  // ID 5 is in frames A and C. The last frame wins, but inside it the first match does: later, not
  // later2.
  EXPECT_EQ(FindCodePart(5, tree)->Text(), "later");
  EXPECT_EQ(FindCodePart(6, tree)->Text(), "x");
  EXPECT_EQ(FindCodePart(-1, tree), nullptr);  // though a record's ID is 0xFFFFFFFF
  EXPECT_EQ(FindCodePart(9, tree), nullptr);
  ASSERT_NE(FindFrame(2, tree), nullptr);
  EXPECT_EQ(FindFrame(2, tree)->Text(), "B");
  EXPECT_EQ(FindFrame(4, tree), nullptr);
}

TEST(TreeQueries, FrameSequenceShapes) {
  struct Case {
    std::string frames;  // letters; '*' after a letter marks a repeated frame
    std::uint8_t n;
    std::string expected;  // frame letter and number per item
    bool hasRepeated;
    // Goes by the order in the tree: false for A*BC*, whose last frame is repeated, although B
    // ends the sequence.
    bool repeatedNotLast;
  };
  // With n = 2 the repeated frames B and C are sent twice as a group, numbered 0 and 1, while A
  // and D go once and carry n itself. With n = 0 each frame goes once with number 0, and no
  // repetition is reported. In A*BC* the group gathers at its first member, so C moves ahead of B.
  const Case cases[] = {
      {"AB*C*D", 2, "A2 B0 C0 B1 C1 D2", true, true},
      {"AB*C*D", 0, "A0 B0 C0 D0", false, false},
      {"A*BC*", 3, "A0 C0 A1 C1 A2 C2 B3", true, false},
      {"AB", 1, "A1 B1", false, false},
      {"A*", 1, "A0", true, false},
      {"", 2, "", false, false},
      // Only ten repeated frames form the group; the eleventh is never sent.
      {"A*B*C*D*E*F*G*H*I*J*K*", 1, "A0 B0 C0 D0 E0 F0 G0 H0 I0 J0", true, true},
  };
  for (const Case& c : cases) {
    std::vector<FrameSpec> frames;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      // The star marks the frame added just before it, so a case must not begin with one.
      if (c.frames[i] == '*') {
        frames.back().repeated = 1;
      } else {
        frames.push_back({static_cast<std::int32_t>(i), std::string_view(&c.frames[i], 1), 0, {}});
      }
    }
    TMyTeeView tree = MakeTree("PID0004", {"1,-1"}, frames);
    // The list starts with an item that has no frame. It must be replaced, since the loop below
    // reads the frame of every item.
    TMyTreeViewList list = {{nullptr, 9}};
    const FrameSequenceFlags flags = FrameSequence(tree, c.n, list);
    std::string got;
    for (const TMyTreeViewItem& item : list) {
      got += (got.empty() ? "" : " ") + item.frame->Text() + std::to_string(item.number);
    }
    EXPECT_EQ(got, c.expected) << c.frames << " n=" << int(c.n);
    EXPECT_EQ(flags.hasRepeated, c.hasRepeated) << c.frames << " n=" << int(c.n);
    EXPECT_EQ(flags.repeatedNotLast, c.repeatedNotLast) << c.frames << " n=" << int(c.n);
  }
}

TEST(TreeQueries, LeadingGapAndMarkFirst) {
  struct Case {
    std::vector<std::string_view> symbols;
    // Decides whether an opening gap can be found at all; markFirst depends on the symbols alone.
    bool firstPartIsData;
    bool found;
    std::int32_t duration;
    bool markFirst;
  };
  const Case cases[] = {
      {{"1,-1", "1,-3"}, true, false, 0, true},
      {{"1,-1", "-1,1"}, true, true, -8890, false},   // 889 us unit, tenths
      {{"-1,1", "1,-1"}, false, false, 0, false},     // first part is fixed
      {{"1,-1", "", "-2,1"}, true, false, 0, true},   // a blank entry ends the scan
      {{"a,-1", "-3,1"}, true, true, -26670, false},  // an entry that does not parse is skipped
      {{"-1,z"}, true, false, 0, false},              // a partial list still starts with a gap
      {{}, true, false, 0, true},
  };
  for (const Case& c : cases) {
    TMyTeeView tree = MakeTree(
        "PID0005", {},
        {{1, "F", 0, {{1, "P", "8", c.firstPartIsData ? std::uint8_t{1} : std::uint8_t{0}}}}}, 889);
    // Set after the build, because MakeTree takes an initializer list, which cannot be made from
    // this vector.
    for (std::size_t i = 0; i < c.symbols.size(); ++i)
      tree.Protocol().symbols[i].Assign(c.symbols[i]);
    const LeadGap lead = LeadingGap(tree);
    const std::string label = c.symbols.empty() ? "(none)" : std::string(c.symbols[0]);
    EXPECT_EQ(lead.found, c.found) << label;
    // Three gap units of 889 us make -2667 us, given as -26670 tenths.
    EXPECT_EQ(lead.duration, c.duration) << label;
    EXPECT_EQ(NoGapFirstSymbols(tree), c.markFirst) << label;
  }
  EXPECT_FALSE(LeadingGap(TMyTeeView{}).found);  // no frames at all
}

}  // namespace
}  // namespace rct::protocol
