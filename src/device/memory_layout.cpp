/*
 * Takes the remote's image apart, whether it comes from a read or was just built, and converts its
 * header between bytes and fields. One table of offsets per header kind drives the conversion, so
 * reading and writing cannot drift apart. For a read result the check byte is tested first and
 * decides which header is decoded; only the current kind is then split into text, protocol numbers
 * and key data. Lengths and offsets found in the data are held against the bytes present, so a
 * short input gives shorter parts.
 */
#include "device/memory_layout.h"

#include <algorithm>
#include <numeric>
#include <tuple>

#include "app/byte_layout.h"

namespace rct::device {

namespace {

// The image header's fields, for reading and writing alike.
constexpr auto kHeaderFields =
    std::make_tuple(app::Field{layout::kHdrCodeNumbers, &ImageHeader::codeNumbers},
                    app::Field{layout::kHdrOrigins, &ImageHeader::origins},
                    app::Field{layout::kHdrTextOffset, &ImageHeader::textOffset},
                    app::Field{layout::kHdrTextLength, &ImageHeader::textLength},
                    app::Field{layout::kHdrCodedKeys, &ImageHeader::codedKeys},
                    app::Field{layout::kHdrSlotCount, &ImageHeader::slotCount},
                    app::Field{layout::kHdrDataCheck, &ImageHeader::dataCheck},
                    app::Field{layout::kHdrCheck, &ImageHeader::check},
                    app::Field{layout::kHdrGroupCount, &ImageHeader::groupCount},
                    app::Field{layout::kHdrDataEnd, &ImageHeader::dataEnd});
static_assert(app::FieldsFit(kHeaderFields, layout::kImageHeaderSize));

// The older header's fields, at their read-result offsets.
constexpr auto kOlderFields =
    std::make_tuple(app::Field{layout::kOlderModelsAt, &OlderReadHeader::models},
                    app::Field{layout::kOlderCodeIndexesAt, &OlderReadHeader::codeIndexes},
                    app::Field{layout::kOlderSourcesAt, &OlderReadHeader::sources});
static_assert(app::FieldsFit(kOlderFields, layout::kReadCheckAt));

std::uint32_t Sum(std::span<const std::uint8_t> bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
}

// The key-data sum against H[27].
void CheckKeyData(ImageParts& parts) {
  // A partial area is not compared, as its sum could match by chance. Callers must set
  // keyDataComplete and keyData first.
  parts.keyDataCheckHolds =
      parts.keyDataComplete &&
      static_cast<std::uint8_t>(Sum(parts.keyData) & 0xFF) == parts.header[layout::kHdrDataCheck];
}

}  // namespace

ImageHeader ParseImageHeader(std::span<const std::uint8_t, layout::kImageHeaderSize> bytes) {
  ImageHeader header;
  app::LoadFields(kHeaderFields, bytes, header);
  return header;
}

ImageHeaderBytes StoreImageHeader(const ImageHeader& header) {
  ImageHeaderBytes bytes{};
  // The filler has no entry in the field table, so it is written separately; header bytes covered
  // by neither would stay zero.
  std::fill_n(bytes.begin() + layout::kHdrFiller, layout::kHdrFillerBytes, std::uint8_t{0xFF});
  app::StoreFields(kHeaderFields, header, bytes);
  return bytes;
}

std::uint8_t ImageHeaderCheck(std::span<const std::uint8_t> header, bool testRemote,
                              std::uint8_t base) {
  // At most the first 28 bytes are summed, so a full header may be passed without its own check
  // byte counting. With a sum of 0x160 and base 0xAB the total is 0x20B and the check 0x0B, or
  // 0x27 for the test remote.
  std::uint32_t check = base + Sum(header.first(std::min(header.size(), layout::kHdrCheck)));
  if (testRemote) check += layout::kTestRemoteCheckExtra;
  return static_cast<std::uint8_t>(check & 0xFF);
}

std::optional<ImageParts> SplitReadResult(std::span<const std::uint8_t> data,
                                          std::int32_t readDataOffset) {
  if (data.size() < layout::kReadSecondRun) return std::nullopt;
  ImageParts parts;
  std::copy_n(data.begin() + layout::kReadHeaderAt, layout::kImageHeaderSize, parts.header.begin());
  const ImageHeader h = parts.Fields();
  // The text is cut at the end of the data if its stated length runs past it.
  const std::size_t nameEnd = std::min(data.size(), layout::kReadSecondRun + h.textLength);
  parts.name.assign(data.begin() + layout::kReadSecondRun,
                    data.begin() + static_cast<std::ptrdiff_t>(nameEnd));
  for (std::size_t p = 0; p < h.groupCount; ++p) {
    // The numbers follow the text directly: with a text of 10 bytes they start at 54, and the
    // third is at 58.
    const std::size_t at = layout::kReadSecondRun + h.textLength + 2 * p;
    // A number that is not wholly present ends the list, so it can be shorter than groupCount.
    if (at + 2 > data.size()) break;
    parts.protocolNumbers.push_back(app::Le16At(data, at));
  }
  if (readDataOffset > 0 && static_cast<std::size_t>(readDataOffset) <= data.size()) {
    const auto area = data.subspan(static_cast<std::size_t>(readDataOffset));
    // Signed arithmetic, because a dataEnd below 32 must come out negative rather than as a huge
    // length. A dataEnd of 232 means 200 bytes of key data.
    const std::int64_t length =
        static_cast<std::int64_t>(h.dataEnd) - static_cast<std::int64_t>(layout::kImageHeaderSize);
    if (length >= 0 && static_cast<std::size_t>(length) <= area.size()) {
      parts.keyData.assign(area.begin(), area.begin() + length);
      parts.keyDataComplete = true;
      CheckKeyData(parts);
    } else {
      // When the length does not fit, whatever was read is kept, and keyDataComplete stays false
      // to say so.
      parts.keyData.assign(area.begin(), area.end());
    }
  }
  return parts;
}

std::optional<ImageParts> SplitImage(std::span<const std::uint8_t> image) {
  if (image.size() < layout::kImageHeaderSize) return std::nullopt;
  ImageParts parts;
  std::copy_n(image.begin(), layout::kImageHeaderSize, parts.header.begin());
  const ImageHeader h = parts.Fields();
  const std::size_t text = h.textOffset;
  // A text offset past the image leaves the name empty, and the loop below then finds no numbers
  // either.
  if (text <= image.size()) {
    const std::size_t nameEnd = std::min(image.size(), text + h.textLength);
    parts.name.assign(image.begin() + static_cast<std::ptrdiff_t>(text),
                      image.begin() + static_cast<std::ptrdiff_t>(nameEnd));
  }
  for (std::size_t p = 0; p < h.groupCount; ++p) {
    const std::size_t at = text + h.textLength + 2 * p;
    if (at + 2 > image.size()) break;
    parts.protocolNumbers.push_back(app::Le16At(image, at));
  }
  const std::size_t dataEnd = h.dataEnd;
  // The key data starts right after the header, so a smaller end leaves it empty with both flags
  // false. With an end of 300 in an image of 280 bytes, 248 bytes are kept and marked incomplete.
  if (dataEnd >= layout::kImageHeaderSize) {
    const std::size_t end = std::min(dataEnd, image.size());
    parts.keyData.assign(image.begin() + layout::kImageHeaderSize,
                         image.begin() + static_cast<std::ptrdiff_t>(end));
    parts.keyDataComplete = end == dataEnd;
    CheckKeyData(parts);
  }
  return parts;
}

bool ReadHeaderCheckHolds(std::span<const std::uint8_t> result) {
  if (result.size() < layout::kReadFixedBytes) return false;
  return ImageHeaderCheck(result.subspan(layout::kReadHeaderAt, layout::kHdrCheck), false) ==
         result[layout::kReadCheckAt];
}

ReadResult ParseReadResult(std::span<const std::uint8_t> data, std::int32_t readDataOffset) {
  ReadResult read;
  if (data.size() < layout::kReadFixedBytes) return read;
  const auto header = data.subspan(layout::kReadHeaderAt, layout::kHdrCheck);
  const std::uint8_t check = data[layout::kReadCheckAt];
  // The two bases differ by one, so the same bytes cannot match both and the order of the tests
  // does not matter. The test remote's extra 28 is not added, so a check byte that includes it
  // matches neither and the layout stays kNone.
  if (ImageHeaderCheck(header, false, layout::kOlderHeaderCheckBase) == check) {
    read.layout = ReadLayout::kOlder;
    app::LoadFields(kOlderFields, data, read.older);
  } else if (ImageHeaderCheck(header, false, layout::kHeaderCheckBase) == check) {
    read.layout = ReadLayout::kCurrent;
    // The result can be dereferenced directly: SplitReadResult gives nothing only below 44 bytes,
    // which was ruled out above.
    read.image = *SplitReadResult(data, readDataOffset);
    read.header = read.image.Fields();
    // This says only that a third run was asked for; whether all of it arrived is told by
    // image.keyDataComplete.
    read.keyDataRead = readDataOffset != 0;
  }
  return read;
}

}  // namespace rct::device
