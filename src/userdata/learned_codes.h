#pragma once
// The learned-codes file "data\learned.dat": a snapshot of the whole current
// remote, taken after every successful programming, from which slots filled
// with the user's own codes are restored after the remote was read back.
// Little-endian:
//
//   0    int32    format version, 1
//   4    int32    size of the whole file in bytes
//   8    804      the remote header, per-slot key counts = key array lengths
//   812  ...      for each slot in use, in slot order: its key records
//                 (12583 bytes each), in key-index order
//
// A remote of 4 slots with 86 keys each makes 8 + 804 + 4 x 86 x 12583 bytes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "device/current_remote.h"
#include "protocol/library.h"
#include "userdata/user_file.h"

namespace rct::userdata {

inline constexpr std::int32_t kLearnedCodesVersion = 1;
inline constexpr std::size_t kLearnedCodesHeaderSize = 8 + device::kRemoteHeaderSize;
inline constexpr std::string_view kLearnedCodesFile = "data\\learned.dat";

// The bytes of the file for `remote`; nullopt when a slot in use holds more
// than 255 key records (the header cannot count them).
std::optional<std::vector<std::uint8_t>> BuildLearnedCodes(const device::TCurrCodeInfo& remote);

// Writes the learned-codes file from `remote`. A remote whose slots cannot
// be counted is reported as invalid_argument, the old file left alone.
WriteResult SaveLearnedCodes(const std::filesystem::path& file, const device::TCurrCodeInfo& remote,
                             const WriteOptions& options = {});

// Restores slot `slot` of `remote` from a learned-codes file: when the stored
// slot came from learned codes or an IR text file, its origin kind is taken
// over and its keys are recreated empty, then every stored key with a
// protocol index >= 0 that the slot has gets protocol index, name, display
// name, parameter count and values and key name (key numbers, digit counts
// and learned timings stay as recreated). False, with `remote` unchanged,
// when the file is short, of another version, of another size than it says,
// the stored slot is of another origin, or its records run past the end.
// With `library`, a key's protocol is found by its stored name, as the index
// may point elsewhere after a data update; a key whose protocol the library
// no longer holds stays empty.
bool RestoreSlotFromLearnedCodes(std::span<const std::uint8_t> bytes, device::TCurrCodeInfo& remote,
                                 int slot, const protocol::TMyClientGsList* library = nullptr);
bool RestoreSlotFromLearnedCodes(const std::filesystem::path& file, device::TCurrCodeInfo& remote,
                                 int slot, const protocol::TMyClientGsList* library = nullptr);

}  // namespace rct::userdata
