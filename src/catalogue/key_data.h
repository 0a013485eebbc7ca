#pragma once
// "keysData.rif": for every code number of the catalogue, the keys of that
// remote. A compressed container (catalogue/container.h) whose payload is
//
//   header, 236 bytes
//     0    98  not interpreted
//     98   u32 total payload bytes, header included
//     102  u8  item-list flag: 0 = blocks carry no item lists
//     103  u32 number of blocks
//     107  u32 X, length of the extra area
//     111  125 not interpreted
//   extra area, X bytes, not interpreted
//   blocks, each
//     801  block header, not interpreted
//     u32  L, then L bytes of block data, not interpreted
//     u32  n items                          } only when the item-list
//     n x (u32 m, then m bytes of item)     } flag is set
//
//   item (m bytes)
//     0    string[5]  code number, decimal digits
//     6    u8         K, number of key records
//     7    42 x K     key records
//
//   key record (42 bytes)
//     0    string[8]  protocol name (blank: the record carries no key)
//     9    u8         key number in the key layout
//     10   8 x u32    parameter values, in the protocol's parameter order
//
// An item is listed when m >= 7, its code text is 1-5 decimal digits, K > 0
// and its K records lie within its m bytes. Every walk skips block data and
// items by their lengths; a length that runs past the payload ends the walk.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/byte_layout.h"
#include "app/file_bytes.h"

namespace rct::catalogue {

using app::BuildResult;
using app::ByteCursor;
using app::ByteWriter;
using app::LoadLe16;
using app::LoadLe32;
using app::ReadFileBytes;
using app::ShortString;
using app::StoreLe16;
using app::StoreLe32;
using app::WriteFileBytes;

inline constexpr std::size_t kKeyDataHeaderBytes = 236;
inline constexpr std::size_t kKeyDataBlockHeaderBytes = 801;
inline constexpr std::size_t kKeyDataParamCount = 8;

// The text the caller shows when a key-record load finds a payload whose
// stored size is wrong.
inline constexpr std::string_view kKeyDataErrorText = "sys file keysdb:error!";

struct KeyDataRecord {
  ShortString<8> protocolName;
  std::uint8_t keyNumber = 0;
  std::array<std::uint8_t, 4 * kKeyDataParamCount> params{};

  std::string_view ProtocolName() const { return protocolName.View(); }
  // False when the protocol name is empty or only spaces.
  bool HasKey() const { return ProtocolName().find_first_not_of(' ') != std::string_view::npos; }
  std::uint8_t KeyNumber() const { return keyNumber; }
  std::uint32_t Param(std::size_t i) const { return LoadLe32(&params.at(i * 4)); }
  void SetParam(std::size_t i, std::uint32_t value) { StoreLe32(&params.at(i * 4), value); }
};
static_assert(sizeof(KeyDataRecord) == 42 && alignof(KeyDataRecord) == 1);

// The key records of one code number.
using TVNTRmtorKeyDataItems = std::vector<KeyDataRecord>;
// The code numbers of all listed items, in file order (duplicates kept).
using TIRIntegerArr = std::vector<std::int32_t>;

enum class KeyRecordStatus {
  kLoaded,        // the destination now holds the item's records (possibly none)
  kNotFound,      // no item with that code number; destination unchanged
  kNoData,        // the work stream is empty; destination unchanged
  kSizeMismatch,  // the payload's stored size is wrong: show kKeyDataErrorText
};

// The key-data work stream: the payload of the most recent code-list load.
// Key records are read from it on demand by walking the payload.
class KeyDataWorkStream {
 public:
  // Empties `list`; when the file exists, replaces the work stream with its
  // payload and lists the code numbers of the valid items. 0 on success; 1
  // when the file is missing (work stream unchanged), cannot be inflated (work
  // stream emptied), or the payload fails its size check or runs past its end
  // (the work stream keeps that payload and `list` stays empty).
  int LoadCodeList(const std::filesystem::path& file, TIRIntegerArr& list);
  // The same from a container in memory, and from an inflated payload.
  int LoadCodeListContainer(std::span<const std::uint8_t> container, TIRIntegerArr& list);
  int LoadCodeListPayload(std::vector<std::uint8_t> payload, TIRIntegerArr& list);

  // Fills `records` with the key records of the first item whose code text
  // reads as `code` (even when that item has no records). Leaves `records`
  // unchanged unless the result is kLoaded.
  KeyRecordStatus LoadKeyRecords(std::int32_t code, TVNTRmtorKeyDataItems& records) const;

  void Clear() { payload_.clear(); }
  bool Empty() const { return payload_.empty(); }
  std::span<const std::uint8_t> Payload() const { return payload_; }

 private:
  std::vector<std::uint8_t> payload_;
};

// Position of the first entry equal to `code`, or -1.
int CodeNumberIndex(const TIRIntegerArr& list, std::int32_t code);
// Position of the code number written in `text` (spaces and control
// characters around it ignored), or -1 when the text is empty, holds anything
// but decimal digits, does not fit an integer, or is not listed.
int CodeTextIndex(const TIRIntegerArr& list, std::string_view text);

// Writer input: each item is a code number and its key records.
struct KeyDataItemSource {
  std::uint32_t codeNumber = 0;        // 0..99999
  std::vector<KeyDataRecord> records;  // at most 255
};
struct KeyDataSource {
  std::vector<KeyDataItemSource> items;
};

// The payload and the container file: all items in one block, item-list flag
// set, no extra area. Refuses code numbers over five digits and items with
// more than 255 records.
BuildResult BuildKeyDataPayload(const KeyDataSource& source);
BuildResult BuildKeyDataFile(const KeyDataSource& source);

}  // namespace rct::catalogue
