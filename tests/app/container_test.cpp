/*
 * Payloads are compressed into a container and read back, once directly from memory and once
 * through a file. DecompressContainer gives an optional, while ReadContainerFile gives a status
 * with a payload, and both must agree on what counts as intact. Damaged containers are made by
 * altering a good one, so each differs from a readable container in a single respect.
 */
#include "app/container.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "app/byte_layout.h"
#include "support/temp_dir.h"

namespace rct::app {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Incompressible bytes, so the container itself spans several 32 KiB chunks.
Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 gen(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen());
  return out;
}

TEST(ContainerTest, RoundTripsInMemoryAndThroughAFile) {
  // Braces and parentheses differ here: Bytes{42} is one byte of value 42, while Bytes(200000,
  // 'x') is 200000 equal bytes that compress well. With 32 KiB chunks the random payload has 3 *
  // 32768 + 17 = 98321 bytes.
  const Bytes sizes[] = {Bytes{}, Bytes{42}, RandomBytes(kContainerChunkBytes * 3 + 17, 1),
                         Bytes(200000, 'x')};
  test::TempDir dir;
  for (const Bytes& payload : sizes) {
    SCOPED_TRACE(payload.size());
    const Bytes container = CompressContainer(payload);
    ASSERT_FALSE(container.empty());
    // For the empty payload this needs an optional that holds an empty vector; an optional without
    // a value would not compare equal.
    EXPECT_EQ(DecompressContainer(container), payload);

    test::WriteFile(dir / "c.bin", container);
    const ContainerFile file = ReadContainerFile(dir / "c.bin");
    EXPECT_EQ(file.status, ContainerStatus::kOk);
    EXPECT_EQ(file.payload, payload);
  }
}

TEST(ContainerTest, AnythingButOneCompleteStreamIsUnreadable) {
  const Bytes payload = RandomBytes(kContainerChunkBytes * 2 + 5, 2);
  const Bytes good = CompressContainer(payload);

  // The last byte belongs to the Adler-32 checksum, so here the compressed data is complete and
  // only the checksum is short.
  Bytes cutShort(good.begin(), good.end() - 1);
  Bytes cutInside(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  Bytes trailing = good;
  trailing.push_back(0);
  // Trailing bytes that only arrive in the file's next 32 KiB chunk.
  Bytes trailingNextChunk = CompressContainer(Bytes{1, 2, 3});
  // The short stream is padded with zeros to 32778 bytes, so ten of them lie past the first chunk.
  // A reader that stops once the stream ends would miss them.
  trailingNextChunk.resize(kContainerChunkBytes + 10, 0);
  Bytes badChecksum = good;
  // Flipping all bits guarantees a different byte, whatever the checksum was.
  badChecksum.back() ^= 0xFF;
  Bytes badHeader = good;
  // The low four bits of a zlib stream's first byte name the method and must be 8 for deflate;
  // here they become 0.
  badHeader[0] = 0x00;
  const Bytes empty;
  const Bytes twoStreams = [&] {
    Bytes b = CompressContainer(Bytes{1});
    const Bytes second = CompressContainer(Bytes{2});
    b.insert(b.end(), second.begin(), second.end());
    return b;
  }();

  const struct {
    const char* name;
    const Bytes& bytes;
  } cases[] = {
      {"empty", empty},
      {"cut short by one byte", cutShort},
      {"cut in half", cutInside},
      {"one byte after the end", trailing},
      {"bytes after the end in a later chunk", trailingNextChunk},
      {"bad Adler-32", badChecksum},
      {"bad zlib header", badHeader},
      {"two streams", twoStreams},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DecompressContainer(c.bytes).has_value());
    test::WriteFile(dir / "c.bin", c.bytes);
    const ContainerFile file = ReadContainerFile(dir / "c.bin");
    EXPECT_EQ(file.status, ContainerStatus::kUnreadable);
    EXPECT_TRUE(file.payload.empty());
  }
}

TEST(ContainerTest, StatedSizeIsOnlyAHint) {
  // A payload whose size field (offset 4) says 0, the truth, 4 GiB - 1, or
  // lies beyond the first chunk: the result is the same payload each time.
  for (const std::uint32_t stated : {0u, 100000u, 0xFFFFFFFFu}) {
    // The stated size also serves as the seed, so the three payloads differ in content as well.
    Bytes payload = RandomBytes(100000, stated);
    StoreLe32(&payload[4], stated);
    // Offset 4 hits the size just stored, 99990 reads random payload bytes as a size, and 200000
    // lies past the end of the 100000-byte payload.
    for (const std::size_t offset : {std::size_t{4}, std::size_t{99990}, std::size_t{200000}}) {
      EXPECT_EQ(DecompressContainer(CompressContainer(payload), PayloadSizeField{offset}), payload);
    }
  }
}

TEST(ContainerTest, MissingFileAndFolderAreToldApart) {
  test::TempDir dir;
  EXPECT_EQ(ReadContainerFile(dir / "none.db").status, ContainerStatus::kMissing);
  // A folder exists but has no content to read as a file, so it must not pass for a missing one.
  EXPECT_EQ(ReadContainerFile(dir.path()).status, ContainerStatus::kUnreadable);
}

}  // namespace
}  // namespace rct::app
