/*
 * Checks the protocol library from both ends: entries built in memory go through the writer to a
 * byte payload, and the loader must turn it back into the same entries or refuse it with the right
 * code. Payload gives the plain bytes; the tests with a temporary directory also cover the
 * compressed file around them. The damage cases edit bytes at fixed header and directory offsets,
 * so they depend on that layout. Some are followed by Reseal, which makes size and check value
 * agree again and leaves the edit as the only ground for a refusal.
 */
#include "protocol/library.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/byte_layout.h"
#include "app/container.h"
#include "support/temp_dir.h"
#include "tree_builder.h"

namespace rct::protocol {
namespace {

using app::LoadLe16;
using app::StoreLe16;
using app::StoreLe32;
using test::MakeEntry;
using test::Stream;

// A refused build is reported with the writer's message through EXPECT, because the ASSERT macros
// cannot be used in a function that returns a value.
std::vector<std::uint8_t> Payload(const std::vector<TMyClientGs>& entries,
                                  std::string_view title = kCompiledLibraryTitle) {
  app::BuildResult built = BuildProtocolLibrary(entries, title);
  EXPECT_TRUE(built.ok()) << built.message;
  return std::move(built.bytes);
}

// The kinds are 1, 2 and 0, which the loader keeps, so an intact library gives a list of three.
std::vector<TMyClientGs> ThreeEntries() {
  std::vector<TMyClientGs> entries;
  entries.push_back(MakeEntry("PID0001"));
  entries.push_back(MakeEntry("PID0045", 2));
  entries.push_back(MakeEntry("PID0003", 0));
  return entries;
}

// Rewrites Size and Check after a header edit, so only the edit disagrees.
void Reseal(std::vector<std::uint8_t>& payload, std::int64_t size) {
  StoreLe32(payload.data() + 48, static_cast<std::uint32_t>(size));
  StoreLe32(payload.data() + 52,
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(size) >> 32));
  // Count and title are read back from the payload, so this has to run after the edit: the new
  // check value then covers the edited count. The title is a length byte at offset 8 and its
  // characters.
  const auto count = static_cast<std::int32_t>(app::LoadLe32(payload.data() + 4));
  const std::string_view title(reinterpret_cast<const char*>(payload.data() + 9), payload[8]);
  StoreLe32(payload.data() + 72, LibCheckValue(count, kLibMagic, title, size));
}

std::size_t DirEntryOffset(std::size_t i) {
  return kLibHeaderSize + i * kLibDirEntrySize;
}

TEST(ProtocolLibrary, ResultCodes) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    int expected;
  };
  const Case cases[] = {
      {"intact", [](auto&) {}, kLibraryLoaded},
      {"wrong magic", [](auto& p) { p[0] = 0xFD; }, kLibraryBadMagic},
      {"size one byte off, check right",
       [](auto& p) { Reseal(p, static_cast<std::int64_t>(p.size()) + 1); }, kLibraryDamaged},
      {"check value wrong", [](auto& p) { p[72] ^= 1; }, kLibraryDamaged},
      {"title changed", [](auto& p) { p[9] = 'X'; }, kLibraryDamaged},
      {"shorter than its header", [](auto& p) { p.resize(kLibHeaderSize - 1); }, kLibraryDamaged},
      {"directory past the payload",
       [](auto& p) {
         // A directory of 1000 entries is larger than the whole payload. Size and check value
         // agree again after Reseal, so the loader has to compare the count with the bytes
         // present.
         StoreLe32(p.data() + 4, 1000);
         Reseal(p, static_cast<std::int64_t>(p.size()));
       },
       kLibraryDamaged},
      {"block past the payload",
       [](auto& p) {
         // A directory entry begins with the 16-bit length of its block. One byte more on the last
         // block reaches just past the payload. Reseal is not needed, because the check value is
         // made from count, magic, title and size, not from the directory.
         std::uint8_t* last = p.data() + DirEntryOffset(2);
         StoreLe16(last, static_cast<std::uint16_t>(LoadLe16(last) + 1));
       },
       kLibraryDamaged},
      {"tree stream cut inside a record",
       [](auto& p) {
         // The shortened block still lies inside the payload, but the last record of its tree now
         // lacks one byte.
         std::uint8_t* first = p.data() + DirEntryOffset(0);
         StoreLe16(first, static_cast<std::uint16_t>(LoadLe16(first) - 1));
       },
       kLibraryDamaged},
      {"negative count",
       [](auto& p) {
         // Read as a signed number this is -1. The check value is made to fit it, so only a range
         // check on the count can refuse it.
         StoreLe32(p.data() + 4, 0xFFFFFFFF);
         Reseal(p, static_cast<std::int64_t>(p.size()));
       },
       kLibraryDamaged},
  };
  const std::vector<std::uint8_t> intact = Payload(ThreeEntries());
  for (const Case& c : cases) {
    std::vector<std::uint8_t> payload = intact;
    c.damage(payload);
    TMyClientGsList list;
    list.push_back(MakeEntry("PID0999"));  // the list is emptied in every case
    EXPECT_EQ(LoadProtocolLibraryPayload(payload, list), c.expected) << c.what;
    EXPECT_EQ(list.size(), c.expected == kLibraryLoaded ? 3u : 0u) << c.what;
  }
}

TEST(ProtocolLibrary, FileResultCodes) {
  rct::test::TempDir dir;
  TMyClientGsList list;
  EXPECT_EQ(LoadProtocolLibrary(dir / "sys02.lib", list), kLibraryMissing);

  const std::vector<TMyClientGs> entries = ThreeEntries();
  ASSERT_EQ(WriteProtocolLibrary(dir / "sys02.lib", entries, kCompiledLibraryTitle).message, "");
  EXPECT_EQ(LoadProtocolLibrary(dir / "sys02.lib", list), kLibraryLoaded);
  EXPECT_EQ(list.size(), 3u);

  // A file that does not inflate is damaged, not an empty library: a data
  // update must not take it for a valid download.
  rct::test::WriteFile(dir / "sys02.lib", std::string("not a zlib stream"));
  // The list still holds the three entries of the load before, so finding it empty shows that a
  // failed load clears it.
  EXPECT_EQ(LoadProtocolLibrary(dir / "sys02.lib", list), kLibraryDamaged);
  EXPECT_TRUE(list.empty());
}

TEST(ProtocolLibrary, EmptyLibraryLoads) {
  const std::vector<std::uint8_t> payload = Payload({});
  // Without entries there is neither directory nor block: the header alone is a complete library.
  ASSERT_EQ(payload.size(), kLibHeaderSize);
  TMyClientGsList list;
  EXPECT_EQ(LoadProtocolLibraryPayload(payload, list), kLibraryLoaded);
  EXPECT_TRUE(list.empty());
}

TEST(ProtocolLibrary, SkippedKindsKeepTheirBlocksButNoIndex) {
  std::vector<TMyClientGs> entries;
  const std::uint8_t kinds[] = {1, 3, 0, 7, 2};
  const char* names[] = {"PID0001", "PID0002", "PID0003", "PID0004", "PID0005"};
  for (int i = 0; i < 5; ++i) entries.push_back(MakeEntry(names[i], kinds[i]));
  TMyClientGsList list;
  ASSERT_EQ(LoadProtocolLibraryPayload(Payload(entries), list), kLibraryLoaded);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].tree.Protocol().name.View(), "PID0001");
  EXPECT_EQ(list[1].tree.Protocol().name.View(), "PID0003");
  EXPECT_EQ(list[1].kind, 0);
  // PID0005 is fifth in the directory but third in the list, because kinds 3 and 7 are left out.
  // The loader has to step over their blocks, and FindProtocol counts list positions.
  EXPECT_EQ(list[2].tree.Protocol().name.View(), "PID0005");
  EXPECT_EQ(list[2].kind, 2);
  EXPECT_EQ(FindProtocol(list, "PID0004"), -1);
  EXPECT_EQ(FindProtocol(list, "PID0005"), 2);
}

TEST(ProtocolLibrary, EntryCarriesDirectoryFieldsAndComputedFlags) {
  std::vector<TMyClientGs> entries;
  // The computed flags are not set here, since the loader derives them from the tree. An opening
  // gap is only looked for when the first code part is data, so the leader is turned into a data
  // part.
  TMyClientGs gs = MakeEntry("PID0043");
  gs.tree.Protocol().symbols[0].Assign("1,-1");
  gs.tree.Protocol().symbols[1].Assign("-1,1");  // bi-phase: a symbol opens with a gap
  gs.tree.Protocol().timeUnit = 889;
  gs.tree.FrameNode(0).Child(0).CodePart().isData = 1;  // data part first
  gs.tree.FrameNode(0).Child(0).CodePart().text.Assign("2");
  gs.stamp = {1, 2, 3, 4, 5, 6, 7, 8};
  gs.blockTag = 0xDEADBEEF;
  gs.dirName.Assign(std::string(31, 'n'));
  gs.dirNote.Assign(std::string(128, 'o'));
  gs.dirExtra.Assign("extra");
  entries.push_back(std::move(gs));
  entries.push_back(MakeEntry("PID0001"));

  TMyClientGsList list;
  ASSERT_EQ(LoadProtocolLibraryPayload(Payload(entries), list), kLibraryLoaded);
  ASSERT_EQ(list.size(), 2u);
  const TMyClientGs& got = list[0];
  EXPECT_TRUE(got.hasLeadGap);
  // The symbol -1,1 opens with a gap of one unit: -889 us, or -8890 in tenths of a microsecond.
  EXPECT_EQ(got.leadGap, -8890);
  EXPECT_FALSE(got.markFirst);
  EXPECT_EQ(got.stamp, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(got.blockTag, 0xDEADBEEFu);
  EXPECT_EQ(got.dirName.View(), std::string(31, 'n'));
  EXPECT_EQ(got.dirNote.View(), std::string(128, 'o'));
  EXPECT_EQ(got.dirExtra.View(), "extra");
  EXPECT_EQ(Stream(got.tree), Stream(entries[0].tree));
  EXPECT_FALSE(list[1].hasLeadGap);
  EXPECT_EQ(list[1].leadGap, 0);
  EXPECT_TRUE(list[1].markFirst);
}

TEST(ProtocolLibrary, WriterAndLoaderRoundTrip) {
  const std::vector<std::uint8_t> first = Payload(ThreeEntries(), "  A title  ");
  TMyClientGsList list;
  ASSERT_EQ(LoadProtocolLibraryPayload(first, list), kLibraryLoaded);
  // Building from the loaded list must give the same bytes, so loading loses nothing that is
  // stored. This needs entries of kept kinds only; a skipped one would be missing from the second
  // library.
  EXPECT_EQ(Payload(list, "  A title  "), first);

  rct::test::TempDir dir;
  ASSERT_EQ(WriteProtocolLibrary(dir / "lib", list, "x").message, "");
  const std::optional<std::vector<std::uint8_t>> inflated =
      app::DecompressContainer(app::CompressContainer(Payload(list, "x")));
  ASSERT_TRUE(inflated);
  TMyClientGsList again;
  ASSERT_EQ(LoadProtocolLibrary(dir / "lib", again), kLibraryLoaded);
  EXPECT_EQ(Payload(again, "x"), *inflated);

  FreeProtocolLibrary(again);
  EXPECT_TRUE(again.empty());
}

TEST(ProtocolLibrary, WriterRefusesWhatCannotBeStored) {
  EXPECT_FALSE(BuildProtocolLibrary({}, std::string(33, 't')).ok());
  std::vector<TMyClientGs> entries;
  entries.push_back(MakeEntry("PID0001"));
  // A line break would split this text into two lines of the tree text. The message has to name
  // the entry that caused the refusal.
  entries[0].tree.FrameNode(0).SetText("line\nbreak");
  const app::BuildResult bad = BuildProtocolLibrary(entries, "t");
  EXPECT_FALSE(bad.ok());
  EXPECT_NE(bad.message.find("PID0001"), std::string::npos);
  // 480 code parts: the tree stream passes 65535 bytes.
  entries[0] = MakeEntry("PID0002");
  // Each part adds a record of at least 136 bytes and a text line of 5 (two tabs, p, CR, LF): 480
  // x 141 = 67680, too much for the 16-bit block length.
  for (int i = 0; i < 480; ++i) {
    entries[0].tree.AddNode(entries[0].tree.FrameNode(0), "p");
  }
  EXPECT_FALSE(BuildProtocolLibrary(entries, "t").ok());
}

TEST(ProtocolLibrary, FindProtocolIgnoresLetterCase) {
  TMyClientGsList list;
  list.push_back(MakeEntry("PID0001"));
  list.push_back(MakeEntry("PID0045"));
  list.push_back(MakeEntry("PID0045"));
  // Of two entries with the same name the first one is found.
  EXPECT_EQ(FindProtocol(list, "pid0045"), 1);
  EXPECT_EQ(FindProtocol(list, "PID0001"), 0);
  EXPECT_EQ(FindProtocol(list, "PID004"), -1);
  EXPECT_EQ(FindProtocol(list, ""), -1);
}

TEST(LibCheckValue, IsStableAndIgnoresOuterBlanksOfTheTitle) {
  // Pinned: a change here means every library written before no longer loads.
  EXPECT_EQ(LibCheckValue(0, kLibMagic, kCompiledLibraryTitle, 80), 0x57E6A546u);
  EXPECT_EQ(LibCheckValue(3, kLibMagic, " \tlib\x01 ", 1000),
            LibCheckValue(3, kLibMagic, "lib", 1000));
  EXPECT_NE(LibCheckValue(3, kLibMagic, "lib", 1000), LibCheckValue(3, kLibMagic, "lib", 1001));
  EXPECT_NE(LibCheckValue(3, kLibMagic, "lib", 1000), LibCheckValue(4, kLibMagic, "lib", 1000));
}

}  // namespace
}  // namespace rct::protocol
