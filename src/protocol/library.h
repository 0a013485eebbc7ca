#pragma once
// The protocol library "sys02.lib": a compressed container whose payload is
//
//   0        80 bytes   TLibHeader
//   80       216 x Count TLibDirEntry, in protocol order
//   ...      Count blocks, in directory order: u32 BlockTag, then DataSize
//            bytes holding one tree stream (ReadTree)
//
// TLibHeader (80 bytes):
//
//   0   Magic     i32         -2 (FE FF FF FF)
//   4   Count     i32         directory entries and blocks
//   8   Title     string[32]  enters the check value
//   41  --        7
//   48  Size      i64         payload length, this header included
//   56  --        16
//   72  Check     u32         LibCheckValue(Count, Magic, Title, Size)
//   76  --        4
//
// TLibDirEntry (216 bytes):
//
//   0   DataSize  u16         tree stream length (the block minus its tag)
//   2   DirName   string[31]
//   34  DirNote   string[128]
//   163 DirExtra  string[32]
//   196 --        4
//   200 Stamp     8 bytes     copied unchanged
//   208 Kind      u8          0, 1, 2 = load; 3 and above = skip
//   209 --        7
//
// Bytes marked "--" are written as zeros and not read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_bytes.h"
#include "protocol/records.h"
#include "protocol/tree.h"

namespace rct::protocol {

inline constexpr std::size_t kLibHeaderSize = 80;
inline constexpr std::size_t kLibDirEntrySize = 216;
inline constexpr std::size_t kLibBlockTagSize = 4;
inline constexpr std::int32_t kLibMagic = -2;
// Directory entries of this Kind and above occupy their block but are not loaded.
inline constexpr std::uint8_t kFirstSkippedKind = 3;
// The title the data compiler gives the libraries it writes.
inline constexpr std::string_view kCompiledLibraryTitle = "rctools protocol library";

// Results of LoadProtocolLibrary.
inline constexpr int kLibraryLoaded = 0;
inline constexpr int kLibraryMissing = 1;   // no such file, or it cannot be read
inline constexpr int kLibraryBadMagic = 2;  // Magic is not -2
// Size or Check disagree, or the content is damaged: the file does not
// inflate, the payload is shorter than its header, a directory entry or a
// block runs past the payload, or a block's tree stream is cut short.
inline constexpr int kLibraryDamaged = 3;

// One protocol of the library list.
struct TMyClientGs {
  TMyTeeView tree;
  std::uint8_t kind = 0;     // directory Kind: 0, 1 or 2
  bool hasLeadGap = false;   // LeadingGap found a gap
  std::int32_t leadGap = 0;  // that gap in tenths of a microsecond, else 0
  std::array<std::uint8_t, 8> stamp{};
  std::uint32_t blockTag = 0;
  ShortString<31> dirName;
  ShortString<128> dirNote;
  ShortString<32> dirExtra;
  bool markFirst = false;  // NoGapFirstSymbols
};

// The protocols of one library in directory order; a protocol's position is
// its protocol index. The list owns the trees.
using TMyClientGsList = std::vector<TMyClientGs>;

// Loads "sys02.lib". `list` is emptied first in every case and holds the
// protocols only when the result is kLibraryLoaded. The span overloads take
// the file's bytes (compressed) or its payload (inflated).
int LoadProtocolLibrary(const std::filesystem::path& file, TMyClientGsList& list);
int LoadProtocolLibrary(std::span<const std::uint8_t> fileBytes, TMyClientGsList& list);
int LoadProtocolLibraryPayload(std::span<const std::uint8_t> payload, TMyClientGsList& list);

// Frees every tree and empties the list.
void FreeProtocolLibrary(TMyClientGsList& list);

// Index of the first protocol whose root Name equals `name` ignoring letter
// case, or -1.
int FindProtocol(const TMyClientGsList& list, std::string_view name);

// The library check value (see TCryptLib): the text
//   hex8(Count) hex8(Magic) Title-without-outer-blanks hex16(Size)
// enciphered twice with the library key; its first four bytes, little-endian.
std::uint32_t LibCheckValue(std::int32_t count, std::int32_t magic, std::string_view title,
                            std::int64_t size);

// The payload of a library holding `entries` in order, with Count, Size and
// Check computed. Every entry is written, whatever its Kind (so skipped kinds
// can be produced too). Fails when the title exceeds 32 characters or a
// tree's stream cannot be written or exceeds 65535 bytes.
app::BuildResult BuildProtocolLibrary(std::span<const TMyClientGs> entries, std::string_view title);

// BuildProtocolLibrary, compressed and written through a temporary file that
// replaces `file` only when complete.
app::Status WriteProtocolLibrary(const std::filesystem::path& file,
                                 std::span<const TMyClientGs> entries, std::string_view title);

}  // namespace rct::protocol
