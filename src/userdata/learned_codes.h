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
// name, parameter count, values and digit counts, key name and the learned
// signal (carrier and timing lists) it was learned from; key numbers stay as
// recreated. False, with `remote` unchanged,
// when the file is short, of another version, of another size than it says,
// the stored slot is of another origin, or its records run past the end.
// With `library`, a key's protocol is found by its stored name, as the index
// may point elsewhere after a data update; a key whose protocol the library
// no longer holds stays empty.
bool RestoreSlotFromLearnedCodes(std::span<const std::uint8_t> bytes, device::TCurrCodeInfo& remote,
                                 int slot, const protocol::TMyClientGsList* library = nullptr);
bool RestoreSlotFromLearnedCodes(const std::filesystem::path& file, device::TCurrCodeInfo& remote,
                                 int slot, const protocol::TMyClientGsList* library = nullptr);

// What the remote's image keeps of a key is its code only: a slot rebuilt
// from a read-back has lost its key names and the learned signals. When the
// learned-codes file holds the slot the remote was programmed with, the
// stored keys bring them back.
enum class LearnedDetails : std::uint8_t {
  kRestored,      // the slot's keys are the stored ones again
  kNoStoredSlot,  // the file is unreadable, or its slot is a catalogue slot
  kDiffers,       // the remote holds other codes than the stored slot
};
// `slot` of `remote` was rebuilt from the remote, which reported
// `codedKeysInRemote` coded keys for it. The stored slot is taken when it
// holds as many coded keys (protocols found by name in `library`) and every
// key the read-back coded has the same protocol and values stored at the same
// position; then every key becomes its stored record (protocol index found in
// `library`, key number as the template gives it), the origin kind the stored
// one (learned codes or IR file) and the device type the stored one. A stored
// key whose protocol the library no longer holds keeps what the read-back made.
// Nothing changes otherwise.
LearnedDetails RestoreLearnedDetails(std::span<const std::uint8_t> bytes,
                                     device::TCurrCodeInfo& remote, int slot, int codedKeysInRemote,
                                     const protocol::TMyClientGsList& library);
// The file's bytes, at most as large as a valid file can be; nothing when it
// cannot be read.
std::optional<std::vector<std::uint8_t>> ReadLearnedCodes(const std::filesystem::path& file);

}  // namespace rct::userdata
