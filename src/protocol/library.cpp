/*
 * Reads and writes the compressed protocol library drawn in library.h. Loading runs in layers: the
 * path overload fetches the file bytes, the byte overload inflates them, and
 * LoadProtocolLibraryPayload checks the header, reads the directory and then walks the blocks,
 * adding one list element per loadable entry. Building serialises the trees first, because the
 * header needs the total size and the directory needs the stream lengths. Loader and builder both
 * call LibCheckValue, so a change to it affects both directions at once.
 */
#include "protocol/library.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "app/byte_layout.h"
#include "app/container.h"
#include "app/ini_file.h"
#include "protocol/conversions.h"
#include "protocol/crypt_lib.h"
#include "protocol/library_keys.h"

namespace rct::protocol {
namespace {

using app::LoadLe16;
using app::LoadLe32;
using app::LoadLe64;
using app::StoreLe16;
using app::StoreLe32;
using app::StoreLe64;

constexpr std::size_t kMaxTreeStreamBytes = 0xFFFF;  // DataSize is 16 bits

// Holds a pointer into the payload rather than a copy, so the directory is usable only while the
// payload bytes stay in place.
struct DirEntry {
  std::uint16_t dataSize = 0;
  std::uint8_t kind = 0;
  const std::uint8_t* raw = nullptr;  // the entry's 216 bytes inside the payload
};

// Writes exactly `digits` upper-case digits, highest first, with leading zeros; higher bits are
// dropped. The value 800 with 8 digits gives "00000320".
void AppendHex(std::string& out, std::uint64_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out.push_back(kHex[(value >> shift) & 0xF]);
}

// Expects '0' to '9' or upper-case 'A' to 'F'; other characters are not detected.
int HexDigit(char c) {
  return c <= '9' ? c - '0' : c - 'A' + 10;
}

}  // namespace

// For count 3, magic -2 and size 800 the enciphered text is "00000003", "FFFFFFFE", the trimmed
// title and "0000000000000320", joined without separators.
std::uint32_t LibCheckValue(std::int32_t count, std::int32_t magic, std::string_view title,
                            std::int64_t size) {
  std::string text;
  AppendHex(text, static_cast<std::uint32_t>(count), 8);
  AppendHex(text, static_cast<std::uint32_t>(magic), 8);
  text += TrimBlanks(title);
  AppendHex(text, static_cast<std::uint64_t>(size), 16);

  TCryptLib crypt;
  crypt.SetPassword(kLibraryPassword);
  crypt.SetMultKey(kLibraryMultKey);
  crypt.SetAddKey(kLibraryAddKey);
  const std::string h2 = crypt.CryptString(crypt.CryptString(text));
  std::uint32_t check = 0;
  // Going from the fourth digit pair back to the first leaves the first pair in the lowest byte:
  // "12345678" gives 0x78563412.
  for (int i = 3; i >= 0; --i) {
    const auto byte =
        static_cast<std::uint32_t>(HexDigit(h2[2 * i]) * 16 + HexDigit(h2[2 * i + 1]));
    check = (check << 8) | byte;
  }
  return check;
}

// Magic is tested before Size and Check, so a payload of another format reports kLibraryBadMagic
// instead of damage. The check value covers header fields only, which is why the directory and the
// blocks need their own bounds tests further down.
int LoadProtocolLibraryPayload(std::span<const std::uint8_t> payload, TMyClientGsList& list) {
  list.clear();
  if (payload.size() < kLibHeaderSize) return kLibraryDamaged;
  const std::uint8_t* header = payload.data();
  const auto magic = static_cast<std::int32_t>(LoadLe32(header));
  if (magic != kLibMagic) return kLibraryBadMagic;
  const auto count = static_cast<std::int32_t>(LoadLe32(header + 4));
  const ShortString<32> title = LoadShortString<32>(header + 8);
  const auto size = static_cast<std::int64_t>(LoadLe64(header + 48));
  const std::uint32_t check = LoadLe32(header + 72);
  if (size < 0 || static_cast<std::uint64_t>(size) != payload.size()) return kLibraryDamaged;
  if (LibCheckValue(count, magic, title.View(), size) != check) return kLibraryDamaged;
  // An empty library is a valid result: the list stays empty and nothing after the header is
  // looked at.
  if (count == 0) return kLibraryLoaded;

  // Count drives no allocation before it is known to fit the payload.
  if (count < 0 ||
      static_cast<std::uint64_t>(count) > (payload.size() - kLibHeaderSize) / kLibDirEntrySize) {
    return kLibraryDamaged;
  }
  // The whole directory is read before the first block, since the blocks start only after the last
  // entry.
  std::vector<DirEntry> directory(static_cast<std::size_t>(count));
  std::size_t loadable = 0;
  for (std::size_t i = 0; i < directory.size(); ++i) {
    const std::uint8_t* raw = payload.data() + kLibHeaderSize + i * kLibDirEntrySize;
    directory[i] = {LoadLe16(raw), raw[208], raw};
    if (directory[i].kind < kFirstSkippedKind) ++loadable;
  }

  // `loadable` counts exactly the entries that get an element below, so the list never reallocates
  // and moves trees while it grows.
  list.reserve(loadable);
  std::size_t pos = kLibHeaderSize + directory.size() * kLibDirEntrySize;
  for (const DirEntry& entry : directory) {
    // `pos` never exceeds the payload size, so the subtraction cannot wrap. The count test above
    // ensures this for the start (two entries give 80 + 2 * 216 = 512), and this test ensures it
    // for each later step.
    if (payload.size() - pos < kLibBlockTagSize + entry.dataSize) {
      list.clear();
      return kLibraryDamaged;
    }
    const std::uint32_t tag = LoadLe32(payload.data() + pos);
    const std::span<const std::uint8_t> stream =
        payload.subspan(pos + kLibBlockTagSize, entry.dataSize);
    // Step over the block before testing the kind; otherwise a skipped entry would leave `pos` on
    // its own block and the next entry would read the wrong bytes.
    pos += kLibBlockTagSize + entry.dataSize;
    if (entry.kind >= kFirstSkippedKind) continue;

    TMyClientGs& gs = list.emplace_back();
    gs.blockTag = tag;
    // One unreadable tree rejects the whole library, because callers may rely on an empty list
    // after a failure. `gs` refers into the list and must not be used once it is cleared.
    if (!ReadTree(stream, gs.tree)) {
      list.clear();
      return kLibraryDamaged;
    }
    const LeadGap lead = LeadingGap(gs.tree);
    gs.hasLeadGap = lead.found;
    gs.leadGap = lead.found ? lead.duration : 0;
    std::memcpy(gs.stamp.data(), entry.raw + 200, gs.stamp.size());
    gs.dirExtra = LoadShortString<32>(entry.raw + 163);
    gs.dirNote = LoadShortString<128>(entry.raw + 34);
    gs.dirName = LoadShortString<31>(entry.raw + 2);
    gs.kind = entry.kind;
    gs.markFirst = NoGapFirstSymbols(gs.tree);
  }
  return kLibraryLoaded;
}

// Clears the list itself because a failed inflate returns before the payload loader could do so.
int LoadProtocolLibrary(std::span<const std::uint8_t> fileBytes, TMyClientGsList& list) {
  list.clear();
  const std::optional<std::vector<std::uint8_t>> payload = app::DecompressContainer(fileBytes);
  if (!payload) return kLibraryDamaged;
  return LoadProtocolLibraryPayload(*payload, list);
}

// Only a failed read gives kLibraryMissing; problems with the bytes themselves are reported by the
// overload called last.
int LoadProtocolLibrary(const std::filesystem::path& file, TMyClientGsList& list) {
  list.clear();
  const std::optional<std::vector<std::uint8_t>> bytes = app::ReadFileBytes(file);
  if (!bytes) return kLibraryMissing;
  return LoadProtocolLibrary(std::span<const std::uint8_t>(*bytes), list);
}

// clear() destroys the elements but keeps the vector's storage; shrink_to_fit() asks for that to
// be released too.
void FreeProtocolLibrary(TMyClientGsList& list) {
  list.clear();
  list.shrink_to_fit();
}

// The index counts loaded protocols, not directory entries: with kinds 0, 3, 1 the third entry has
// index 1.
int FindProtocol(const TMyClientGsList& list, std::string_view name) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (app::EqualsNoCase(list[i].tree.Protocol().name.View(), name)) return static_cast<int>(i);
  }
  return -1;
}

app::BuildResult BuildProtocolLibrary(std::span<const TMyClientGs> entries,
                                      std::string_view title) {
  app::BuildResult result;
  if (title.size() > 32) {
    result.message = "library title longer than 32 characters";
    return result;
  }
  std::vector<std::vector<std::uint8_t>> streams(entries.size());
  // Running total of the payload length: one entry with a 100-byte stream gives 80 + 216 + 4 + 100
  // = 400.
  std::size_t size = kLibHeaderSize + entries.size() * kLibDirEntrySize;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view name = entries[i].tree.Protocol().name.View();
    if (!WriteTree(entries[i].tree, streams[i])) {
      result.message = "protocol " + std::string(name) +
                       ": a node text holds a line break or starts with a blank, or the text block "
                       "is 65536 bytes or longer";
      return result;
    }
    // Beyond this limit the cast to 16 bits below would cut the stored length, and the loader
    // would lose its place in the blocks.
    if (streams[i].size() > kMaxTreeStreamBytes) {
      result.message = "protocol " + std::string(name) + ": tree stream longer than 65535 bytes";
      return result;
    }
    size += kLibBlockTagSize + streams[i].size();
  }
  if (entries.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    result.message = "too many protocols";
    return result;
  }
  const auto count = static_cast<std::int32_t>(entries.size());

  std::vector<std::uint8_t>& out = result.bytes;
  out.assign(kLibHeaderSize + entries.size() * kLibDirEntrySize, 0);
  // Reserve before taking `header`, since a reallocation afterwards would leave that pointer
  // dangling.
  out.reserve(size);
  std::uint8_t* header = out.data();
  StoreLe32(header, static_cast<std::uint32_t>(kLibMagic));
  StoreLe32(header + 4, static_cast<std::uint32_t>(count));
  StoreShortString<32>(header + 8, title);
  StoreLe64(header + 48, std::uint64_t{size});
  StoreLe32(header + 72, LibCheckValue(count, kLibMagic, title, static_cast<std::int64_t>(size)));

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TMyClientGs& gs = entries[i];
    std::uint8_t* raw = out.data() + kLibHeaderSize + i * kLibDirEntrySize;
    StoreLe16(raw, static_cast<std::uint16_t>(streams[i].size()));
    StoreShortString<31>(raw + 2, gs.dirName.View());
    StoreShortString<128>(raw + 34, gs.dirNote.View());
    StoreShortString<32>(raw + 163, gs.dirExtra.View());
    std::memcpy(raw + 200, gs.stamp.data(), gs.stamp.size());
    raw[208] = gs.kind;
  }
  // Blocks must follow in directory order, because the loader finds each one only by adding up the
  // lengths before it. The pointers into `out` are no longer used from here on, so the buffer may
  // grow.
  app::ByteWriter writer(out);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    writer.PutLe32(entries[i].blockTag);
    writer.PutBytes(streams[i]);
  }
  return result;
}

app::Status WriteProtocolLibrary(const std::filesystem::path& file,
                                 std::span<const TMyClientGs> entries, std::string_view title) {
  const app::BuildResult payload = BuildProtocolLibrary(entries, title);
  // A failed build returns here, before the target file is touched.
  if (!payload.ok()) return payload;
  const std::vector<std::uint8_t> container = app::CompressContainer(payload.bytes);
  if (!app::WriteFileBytes(file, container))
    return app::Status::Failed("cannot write " + file.string());
  return app::Status::Ok();
}

}  // namespace rct::protocol
