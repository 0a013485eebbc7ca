/*
 * Pins the byte positions of the 32-byte image header and the way a read result is interpreted.
 * ReadResultWith assembles a result whose header check is computed from a chosen base, and
 * ParseReadResult uses that check byte to decide between the current layout, the older one and
 * none. Only after that choice do the bytes before the check get a meaning.
 */
#include "device/memory_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace rct::device {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MemoryLayout, ImageHeaderFieldsSitAtTheirOffsets) {
  // Values are chosen so that a swapped byte order or neighbouring field shows: 0x0102 must be
  // stored as 02 01. The seven 0xFF at 20 to 26 belong to no field set here.
  ImageHeader h;
  h.codeNumbers = {0x0102, 0x0304, 0xFFFF, 7};
  h.origins = {0, 1, 2, 2};
  h.textOffset = 0x0A0B;
  h.textLength = 14;
  h.codedKeys = {1, 2, 3, 4};
  h.slotCount = 4;
  h.dataCheck = 0x5A;
  h.check = 0xC3;
  h.groupCount = 2;
  h.dataEnd = 0x0A0B;
  const ImageHeaderBytes b = StoreImageHeader(h);
  EXPECT_EQ(b, (ImageHeaderBytes{0x02, 0x01, 0x04, 0x03, 0xFF, 0xFF, 0x07, 0x00,              //
                                 0,    1,    2,    2,    0x0B, 0x0A, 14,   1,    2, 3, 4, 4,  //
                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,                    //
                                 0x5A, 0xC3, 2,    0x0B, 0x0A}));
  EXPECT_EQ(ParseImageHeader(b), h);
}

// A read result: 8 firmware bytes, the header, 4 bytes at 0xEEFF, then the
// description text and the protocol numbers.
Bytes ReadResultWith(std::uint8_t checkBase) {
  ImageHeader h;
  h.textLength = 4;
  h.groupCount = 2;
  h.slotCount = 1;
  ImageHeaderBytes header = StoreImageHeader(h);
  // Goes in last, because the check is computed over the finished header.
  header[layout::kHdrCheck] = ImageHeaderCheck(header, false, checkBase);
  Bytes d(8, 0x11);
  d.insert(d.end(), header.begin(), header.end());
  d.insert(d.end(), {0x01, 0x00, 0x5A, 0xA5});
  // textLength 4 covers "B\rM\r", and groupCount 2 covers two little-endian numbers: 1 and 0x012D
  // = 301.
  d.insert(d.end(), {'B', '\r', 'M', '\r', 0x01, 0x00, 0x2D, 0x01});
  return d;
}

TEST(MemoryLayout, ReadResultIsToldApartByItsCheckByte) {
  const ReadResult current = ParseReadResult(ReadResultWith(layout::kHeaderCheckBase), 0);
  ASSERT_EQ(current.layout, ReadLayout::kCurrent);
  EXPECT_EQ(current.header.slotCount, 1);
  EXPECT_EQ(current.image.name, "B\rM\r");
  EXPECT_EQ(current.image.protocolNumbers, (std::vector<std::uint16_t>{1, 301}));
  EXPECT_FALSE(current.keyDataRead);

  // The same bytes under the older check: per slot a u32 at 8, a u16 at 24,
  // a source byte at 32.
  Bytes d = ReadResultWith(layout::kOlderHeaderCheckBase);
  // The older fields overlap the current header, which starts at 8. The u16 of slot 1 is at 24 + 1
  // * 2, and the source byte of slot 3 at 32 + 3.
  d[8] = 0x78;
  d[9] = 0x56;
  d[10] = 0x34;
  d[11] = 0x12;
  d[24 + 2] = 0x0D;
  d[24 + 3] = 0x0C;
  d[32 + 3] = 3;
  // The edits above changed bytes under the check, so it has to be computed again or the result
  // would be rejected.
  d[layout::kReadCheckAt] = ImageHeaderCheck(std::span(d).subspan(layout::kReadHeaderAt), false,
                                             layout::kOlderHeaderCheckBase);
  const ReadResult older = ParseReadResult(d, 0);
  ASSERT_EQ(older.layout, ReadLayout::kOlder);
  EXPECT_EQ(older.older.models[0], 0x12345678u);
  EXPECT_EQ(older.older.codeIndexes[1], 0x0C0D);
  EXPECT_EQ(older.older.sources[3], 3);

  d[layout::kReadCheckAt] ^= 0x40;  // neither check
  EXPECT_EQ(ParseReadResult(d, 0).layout, ReadLayout::kNone);
  // One byte below the fixed part; the length must be refused before the check byte is looked at.
  const Bytes shortResult(layout::kReadFixedBytes - 1, 0);
  EXPECT_EQ(ParseReadResult(shortResult, 0).layout, ReadLayout::kNone);
  EXPECT_FALSE(ReadHeaderCheckHolds(shortResult));
}

}  // namespace
}  // namespace rct::device
