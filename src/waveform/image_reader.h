#pragma once
// The device image reader: the slots that hold their own key data come back
// from the remote's image as key records. For each stored key the durations
// the remote would send are rebuilt from the protocol program and the key's
// bytes, and identified against the library to recover protocol and values.
//
// What a read brings back (device address a = image offset + 16):
//
//   header H      the image's 32-byte header (device/memory_layout.h)
//   name, list    the description text (H[14] bytes), then H[29] protocol
//                 numbers (u16, nnnn of "PIDnnnn"), one per program
//   key-data area the image from its byte 32 up to the description text
//                 (H[30..31] - 32 bytes); key-data offset = a - 48:
//
//     0        not read here
//     1        slot directory, H[19] x 3: u16 address of the slot's key
//              records, u8 bytes per record
//     1 + 3S   protocol directory, P x u16: address of each program
//
// The 14 bytes before a slot's records are its key map: bit b set = the key
// numbered b + 9 has a record; records follow in increasing b. A record is
// the key's group (position in the protocol list) and its key bytes.
//
// Every address is checked against the key-data area: a program, key map,
// record or pair entry that would lie outside it is skipped.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/current_remote.h"
#include "device/memory_layout.h"
#include "protocol/conversions.h"
#include "protocol/tree.h"

namespace rct::waveform {

class SignalIdentifier;

// Key-data offset of device address a: a - 48.
inline constexpr std::int32_t kKeyDataAddressBase = device::layout::kImageBodyAddress;
// The identification tolerance the reader starts each key with, and the
// ones it changes to for short symbols (pulses), for long single-duration
// symbols, and for a few microseconds of pulse.
inline constexpr double kReadTolerance = 0.1;
inline constexpr double kLongGapTolerance = 0.06;
inline constexpr double kShortPulseTolerance = 0.22;
inline constexpr double kPulseTolerance = 0.15;
inline constexpr double kReadFrequencyTolerance = 0.25;
inline constexpr double kReadLengthTolerance = 0.18;
inline constexpr std::int32_t kShortCodeNumber = 338;
inline constexpr std::int32_t kRawBytesNumber = 292;

// The durations (microseconds, marks positive) the remote sends for one key:
// `keyRecord` is the whole record (byte 0 the group, then the key bytes),
// `program` the protocol program from its length byte on, `protocol` the
// library protocol (its symbol table serves sixteen-symbol programs; may be
// null). `tolerance` is the identification tolerance, which some symbol
// shapes change. Empty for coding nibbles the reader cannot rebuild.
protocol::UserStrArray KeyToDurations(std::span<const std::uint8_t> keyRecord,
                                      std::span<const std::uint8_t> program,
                                      const protocol::TProtocolRec* protocol, double& tolerance);

// Rebuilds the key records of every slot of `remote` (slots in use, up to
// H[19]) whose code index is 0xFFFF, whose directory entry has a record size
// and whose H[15 + slot] is non-zero. Keys that are skipped keep protocol
// index -1. False when some rebuilt key was not identified.
bool ReadDeviceImage(std::span<const std::uint16_t> protocolNumbers,
                     std::span<const std::uint8_t> keyData, std::span<const std::uint8_t> header,
                     device::TCurrCodeInfo& remote, SignalIdentifier& identifier);

// The pieces of an image as the reader takes them, from a read result or a
// built image (device/memory_layout.h).
using DeviceImageParts = device::ImageParts;
using device::SplitImage;
using device::SplitReadResult;

}  // namespace rct::waveform
