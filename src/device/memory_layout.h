#pragma once
// The remote's memory as the PC sees it: where the image lives, its 32-byte
// header, and what a read brings back. The one place these offsets are
// written; the image builder and reader, the transfer, the editor and the
// command line take them from here. Little-endian.
//
// Memory (16-bit device addresses):
//
//   8 .. 15        bytes of the firmware, read with the image header
//   16 ..          the image: image byte k at address 16 + k; pointers inside
//                  the image are device addresses
//   0xEEFF ..      four fixed bytes; the image area ends here
//
// Image header (image bytes 0..31):
//
//   0    4 x u16  code number per slot: the label's decimal value for a
//                 catalogue slot with a code, else 0xFFFF
//   8    4 x u8   origin class: 0 catalogue, 1 own database, 2 other
//   12   u16      offset of the description text
//   14   u8       L, its length
//   15   4 x u8   coded keys per slot
//   19   u8       n, number of slots
//   20   7 x 0xFF
//   27   u8       sum of bytes 32 .. text - 1 when byte 29 != 0, else 0
//   28   u8       0xAB + sum of bytes 0..27 (+ 28 for the test remote)
//   29   u8       g, number of protocol programs, when some slot is not of
//                 catalogue origin, else 0
//   30   u16      offset of the description text (as bytes 12..13): where
//                 the key data ends
//
// The image body (image_builder.h) holds, per slot with own key data, a
// 14-byte key bitmap: bit k - 9 for key number k, 9..120.
//
// Read result (what the transfer hands back): one 4-byte read per address,
// in order. Every read starts with the eleven fixed addresses 8, 12, ..., 44
// and 0xEEFF, so result offset r < 40 holds address r + 8:
//
//   0    8 bytes of the firmware
//   8    the image header (image bytes 0..31); its check byte at 36
//   40   the four bytes at 0xEEFF
//   44   second run: the description text (L bytes), then g x u16 protocol
//        numbers (nnnn of "PIDnnnn")
//   ReadDataOffset   third run, only when g != 0: the image from its byte 32
//        up to the description text (the key data)
//
// A remote programmed by an older release holds another header, told apart
// by its check byte (0xAA + sum of result bytes 8..35 at 36):
//
//   8    4 x u32  model index per slot (source 0), own-database entry (source 1)
//   24   4 x u16  code index per slot
//   32   4 x u8   source per slot: 0 catalogue, 1 own database, 2 learned,
//                 3 loaded file

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rct::device {

namespace layout {

// --- memory -----------------------------------------------------------------
inline constexpr std::uint16_t kImageAddress = 16;        // device address of image byte 0
inline constexpr std::uint16_t kSpecialAddress = 0xEEFF;  // fixed bytes; the image area ends here
inline constexpr std::size_t kMemoryBytes = 0x10000;      // 16-bit addresses
// The most the remote takes in one write; a longer image is refused.
inline constexpr std::size_t kMaxSendableImage = 4097;
inline constexpr std::size_t kImageSlots = 4;

// --- image header -------------------------------------------------------------
inline constexpr std::size_t kImageHeaderSize = 32;
inline constexpr std::size_t kHdrCodeNumbers = 0;
inline constexpr std::size_t kHdrOrigins = 8;
inline constexpr std::size_t kHdrTextOffset = 12;
inline constexpr std::size_t kHdrTextLength = 14;
inline constexpr std::size_t kHdrCodedKeys = 15;
inline constexpr std::size_t kHdrSlotCount = 19;
inline constexpr std::size_t kHdrFiller = 20;
inline constexpr std::size_t kHdrFillerBytes = 7;
inline constexpr std::size_t kHdrDataCheck = 27;
inline constexpr std::size_t kHdrCheck = 28;
inline constexpr std::size_t kHdrGroupCount = 29;
inline constexpr std::size_t kHdrDataEnd = 30;
inline constexpr std::uint8_t kHeaderCheckBase = 0xAB;
inline constexpr std::uint8_t kOlderHeaderCheckBase = 0xAA;
inline constexpr std::uint8_t kTestRemoteCheckExtra = 28;
inline constexpr std::uint16_t kNoCodeNumber = 0xFFFF;
// Device address of image byte 32, the first after the header: where the
// key data begins.
inline constexpr std::uint16_t kImageBodyAddress = kImageAddress + kImageHeaderSize;

// --- image body -----------------------------------------------------------------
inline constexpr std::size_t kKeyBitmapBytes = 14;
inline constexpr int kFirstBitmapKey = 9;
inline constexpr int kLastBitmapKey = 120;
inline constexpr std::uint8_t kNoGroup = 255;  // a key entry's group: none

// --- read result ------------------------------------------------------------------
inline constexpr std::uint16_t kFirstReadAddress = 8;
inline constexpr std::size_t kFixedReadCount = 11;  // 8, 12, ..., 44 and 0xEEFF
inline constexpr std::size_t kReadFixedBytes = 4 * kFixedReadCount;
inline constexpr std::size_t kReadHeaderAt = kImageAddress - kFirstReadAddress;
inline constexpr std::size_t kReadCheckAt = kReadHeaderAt + kHdrCheck;
inline constexpr std::size_t kReadSecondRun = kReadFixedBytes;  // the description text
// The older header.
inline constexpr std::size_t kOlderModelsAt = 8;
inline constexpr std::size_t kOlderCodeIndexesAt = 24;
inline constexpr std::size_t kOlderSourcesAt = 32;

static_assert(kReadHeaderAt == 8 && kReadCheckAt == 36 && kReadFixedBytes == 44);

}  // namespace layout

// The image header's fields.
struct ImageHeader {
  std::array<std::uint16_t, layout::kImageSlots> codeNumbers{
      layout::kNoCodeNumber, layout::kNoCodeNumber, layout::kNoCodeNumber, layout::kNoCodeNumber};
  std::array<std::uint8_t, layout::kImageSlots> origins{};
  std::uint16_t textOffset = 0;
  std::uint8_t textLength = 0;
  std::array<std::uint8_t, layout::kImageSlots> codedKeys{};
  std::uint8_t slotCount = 0;
  std::uint8_t dataCheck = 0;
  std::uint8_t check = 0;
  std::uint8_t groupCount = 0;
  std::uint16_t dataEnd = 0;

  friend bool operator==(const ImageHeader&, const ImageHeader&) = default;
};

using ImageHeaderBytes = std::array<std::uint8_t, layout::kImageHeaderSize>;

ImageHeader ParseImageHeader(std::span<const std::uint8_t, layout::kImageHeaderSize> bytes);
// The 32 header bytes; the filler bytes 20..26 are 0xFF.
ImageHeaderBytes StoreImageHeader(const ImageHeader& header);

// The check byte for header bytes 0..27 (at least 28 bytes given): `base` +
// their sum, + 28 for the test remote.
std::uint8_t ImageHeaderCheck(std::span<const std::uint8_t> header, bool testRemote,
                              std::uint8_t base = layout::kHeaderCheckBase);

// The pieces of an image as a reader takes them, from a read result or from
// a built image.
struct ImageParts {
  ImageHeaderBytes header{};
  std::string name;  // the description text
  std::vector<std::uint16_t> protocolNumbers;
  std::vector<std::uint8_t> keyData;  // from image byte 32 up to the text
  bool keyDataComplete = false;       // the whole area was there
  bool keyDataCheckHolds = false;     // its sum matches H[27]

  ImageHeader Fields() const { return ParseImageHeader(header); }
};

// From a read result (header at offset 8, second run at 44, key data from
// `readDataOffset`; 0 = none was read). Nothing when the result cannot hold
// the fixed run.
std::optional<ImageParts> SplitReadResult(std::span<const std::uint8_t> data,
                                          std::int32_t readDataOffset);
// From a built image (as written to the remote). Nothing when it cannot hold
// the header.
std::optional<ImageParts> SplitImage(std::span<const std::uint8_t> image);

// (0xAB + sum of result bytes 8..35) mod 256 == result byte 36: the image
// header at result offsets 8..39 carries its checksum. False when `result` is
// shorter than 44 bytes.
bool ReadHeaderCheckHolds(std::span<const std::uint8_t> result);

// The older header's fields.
struct OlderReadHeader {
  std::array<std::uint32_t, layout::kImageSlots> models{};
  std::array<std::uint16_t, layout::kImageSlots> codeIndexes{};
  std::array<std::uint8_t, layout::kImageSlots> sources{};
};

enum class ReadLayout : std::uint8_t {
  kNone,     // fewer than 44 bytes, or no header checks: the remote holds nothing known
  kOlder,    // a header written by an older release
  kCurrent,  // the image header
};

// A read result, taken apart.
struct ReadResult {
  ReadLayout layout = ReadLayout::kNone;
  OlderReadHeader older;     // kOlder
  ImageHeader header;        // kCurrent
  ImageParts image;          // kCurrent: text, protocol numbers and key data
  bool keyDataRead = false;  // kCurrent: the third run was read (ReadDataOffset != 0)
};

ReadResult ParseReadResult(std::span<const std::uint8_t> data, std::int32_t readDataOffset);

}  // namespace rct::device
