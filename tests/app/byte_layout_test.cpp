#include "app/byte_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

namespace rct::app {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every width the writer puts and the cursor reads back, least significant
// byte first; signed values in two's complement.
TEST(ByteLayout, IntegersOfEveryWidthRoundTripLittleEndian) {
  Bytes out;
  ByteWriter w(out);
  w.PutU8(0x81);
  w.PutLe16(0x8182);
  w.PutLe24(0x818283);
  w.PutLe32(0x81828384);
  w.PutLe64(0x8182838485868788);
  w.Put<std::int32_t>(-2);
  w.Put<std::int64_t>(-3);
  EXPECT_EQ(out, (Bytes{0x81, 0x82, 0x81, 0x83, 0x82, 0x81, 0x84, 0x83, 0x82, 0x81,
                        0x88, 0x87, 0x86, 0x85, 0x84, 0x83, 0x82, 0x81, 0xFE, 0xFF,
                        0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

  ByteCursor c(out);
  EXPECT_EQ(c.ReadU8(), 0x81);
  EXPECT_EQ(c.ReadLe16(), 0x8182);
  EXPECT_EQ(c.ReadLe24(), 0x818283u);
  EXPECT_EQ(c.ReadLe32(), 0x81828384u);
  EXPECT_EQ(c.ReadLe64(), 0x8182838485868788u);
  EXPECT_EQ(c.Read<std::int32_t>(), -2);
  EXPECT_EQ(c.Read<std::int64_t>(), -3);
  EXPECT_EQ(c.Remaining(), 0u);

  // At a span offset: 0 when the field would run past the end.
  EXPECT_EQ(Le24At(out, 3), 0x818283u);
  EXPECT_EQ(Le24At(out, out.size() - 2), 0u);
  EXPECT_EQ(Le32At(out, out.size() - 3), 0u);
}

TEST(ByteLayout, AShortReadFailsAndLeavesTheCursorWhereItWas) {
  const Bytes bytes = {1, 2, 3};
  ByteCursor c(bytes);
  ASSERT_TRUE(c.Skip(1));
  EXPECT_FALSE(c.ReadLe24());
  EXPECT_FALSE(c.ReadString<2>());
  EXPECT_EQ(c.Position(), 1u);
  EXPECT_EQ(c.ReadLe16(), 0x0302);
}

// string[n]: the stored bytes of valid text are the length, the characters,
// zeros; a length byte above n reads as n; padding bytes are never kept.
TEST(ByteLayout, StringOfCapacityNReadsAndWritesOneWay) {
  struct Case {
    Bytes stored;
    std::string_view read;
    Bytes written;
  };
  const Case cases[] = {
      {{3, 'a', 'b', 'c', 0}, "abc", {3, 'a', 'b', 'c', 0}},
      {{0, 0, 0, 0, 0}, "", {0, 0, 0, 0, 0}},
      {{2, 'a', 'b', 'x', 'y'}, "ab", {2, 'a', 'b', 0, 0}},          // padding not kept
      {{200, 'a', 'b', 'c', 'd'}, "abcd", {4, 'a', 'b', 'c', 'd'}},  // read as n
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.stored[0]));
    const ShortString<4> s = ShortString<4>::Load(c.stored.data());
    EXPECT_EQ(s.View(), c.read);
    EXPECT_EQ(s.size(), c.read.size());
    Bytes written(5, 0xEE);
    s.Store(written.data());
    EXPECT_EQ(written, c.written);
    ByteCursor cursor(c.stored);
    EXPECT_EQ(cursor.ReadString<4>(), s);
  }
  // Longer text is cut to n when assigned and when written.
  Bytes out;
  ByteWriter(out).PutShortString<4>("abcdef");
  EXPECT_EQ(out, (Bytes{4, 'a', 'b', 'c', 'd'}));
  // A raw length byte above n (a record copied byte for byte) counts as n.
  ShortString<4> raw;
  raw.length = 255;
  EXPECT_EQ(raw.size(), 4u);
}

struct Sample {
  std::int32_t id = 0;
  ShortString<3> name;
  std::array<std::uint16_t, 2> pair{};
  std::int64_t value = 0;
};

// The table reads what it writes, and its fit check refuses overlapping or
// oversized tables.
TEST(ByteLayout, FieldTableReadsWhatItWrites) {
  constexpr auto fields = std::make_tuple(Field{0, &Sample::id}, Field{4, &Sample::name},
                                          Field{8, &Sample::pair}, Field{12, &Sample::value});
  static_assert(FieldsFit(fields, 20));
  static_assert(!FieldsFit(fields, 19));
  static_assert(!FieldsFit(std::make_tuple(Field{0, &Sample::id}, Field{3, &Sample::name}), 20));
  static_assert(!FieldsFit(std::make_tuple(Field{4, &Sample::name}, Field{0, &Sample::id}), 20));

  Sample in;
  in.id = -7;
  in.name = "ab";
  in.pair = {0x1234, 0xFFFF};
  in.value = -1234567890123;
  Bytes bytes(20, 0);
  StoreFields(fields, in, bytes);
  EXPECT_EQ(bytes[4], 2);
  EXPECT_EQ(bytes[8], 0x34);
  EXPECT_EQ(bytes[11], 0xFF);
  Sample out;
  LoadFields(fields, bytes, out);
  EXPECT_EQ(out.id, in.id);
  EXPECT_EQ(out.name, in.name);
  EXPECT_EQ(out.pair, in.pair);
  EXPECT_EQ(out.value, in.value);
}

}  // namespace
}  // namespace rct::app
