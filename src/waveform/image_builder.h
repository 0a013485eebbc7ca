#pragma once
// The programming image: everything the four device slots hold, as the one
// byte image the transfer writes into the remote (image byte k at device
// address 16 + k). Pointers inside the image are device addresses (image
// offset + 16). Little-endian.
//
//   0    header, 32 bytes (below)
//   32   n, number of slots
//   33   slot table, n x 3: u16 pointer to the slot's first key entry,
//        u8 key entry size (0 = no coded key: no bitmap and no entries)
//   ..   group table, g x u16: pointer to each group's protocol program
//   ..   the g protocol programs (protocol_compiler.h)
//   ..   per slot with entry size > 0: 14-byte key bitmap (bit k - 9 for key
//        number k, 9..120; bit b is bit b mod 8 of byte b div 8), then one entry
//        per coded key in ascending key number: group index (255 = none), the
//        key bytes, zeros up to the entry size
//   ..   slot description text, L bytes: per slot brand CR model CR (empty
//        for the test remote)
//   ..   g x u16 protocol numbers (nnnn of "PIDnnnn"), only when header byte 29 != 0
//   ..   u16 sum of every byte before, u16 its complement
//
// The header (image bytes 0..31) and the memory it lands in are laid out in
// device/memory_layout.h.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "device/current_remote.h"
#include "device/memory_layout.h"
#include "protocol/library.h"
#include "waveform/protocol_compiler.h"

namespace rct::waveform {

class TIRDecoding;

// The builder's own limit on the image it lays out.
inline constexpr std::size_t kImageArea = 10240;
inline constexpr std::string_view kTestLabel = "TEST";

// The remote's memory layout, under the names the builder and its readers use.
using device::layout::kFirstBitmapKey;
using device::layout::kHdrCheck;
using device::layout::kHdrCodedKeys;
using device::layout::kHdrCodeNumbers;
using device::layout::kHdrDataCheck;
using device::layout::kHdrDataEnd;
using device::layout::kHdrGroupCount;
using device::layout::kHdrOrigins;
using device::layout::kHdrSlotCount;
using device::layout::kHdrTextLength;
using device::layout::kHdrTextOffset;
using device::layout::kImageHeaderSize;
using device::layout::kImageSlots;
using device::layout::kKeyBitmapBytes;
using device::layout::kLastBitmapKey;
using device::layout::kMaxSendableImage;
using device::layout::kNoGroup;

// The two messages of the builder, as the caller shows them.
inline constexpr std::string_view kNoDataMessage = "no Data!";
inline constexpr std::string_view kCompileErrorSuffix = " error!";

enum class ImageBuildStatus {
  kBuilt = 0,
  kNoData,            // no coded key in any slot: "no Data!"
  kCompileFailed,     // a protocol cannot be compiled: name + " error!"
  kTooManySlots,      // more than 4 slots in use
  kKeyNumberTooHigh,  // a coded key numbered above 120 would need a bitmap bit
  kImageTooLarge,     // beyond 10 240 bytes, or more groups or key bytes than a byte counts
};

struct [[nodiscard]] ImageBuildResult {
  ImageBuildStatus status = ImageBuildStatus::kBuilt;
  std::string message;      // for the user: "no Data!", "PID0001 error!", or what was refused
  std::string detail;       // the compiler's reason, when a protocol failed
  std::int32_t length = 0;  // bytes of the image built
  bool ok() const { return status == ImageBuildStatus::kBuilt; }
};

// A group for library entry `protocolIndex`: name, parameter count and
// digits (GetTrueParams without toggles). False when the index is outside the
// library or a parameter's digit count is no number.
bool InitGroup(TAnlsysStru& group, const protocol::TMyClientGsList& library,
               std::int32_t protocolIndex);

// Parameter constancy over the group's keys: -1 where every key has the first
// key's value, else 0; when that leaves every parameter constant (or there is
// none), parameter 0 is made per key, so that each key has a byte of its own.
void MarkConstantParameters(TAnlsysStru& group);

// The groups of the slots in use: one per protocol in order of first use,
// each with its keys (slot 0's first) and constancy. Keys whose protocol
// index is outside the library get a group that InitGroup could not fill
// (protocol name from the key record), which CompileGroup then refuses.
TAnlsyDataLists CollectGroups(const device::TCurrCodeInfo& remote,
                              const protocol::TMyClientGsList& library);

// Groups, compiles and lays out the slots of `remote`; on success the image
// replaces remote.image, otherwise remote.image is left as it was.
ImageBuildResult BuildProgrammingImage(device::TCurrCodeInfo& remote,
                                       const protocol::TMyClientGsList& library,
                                       TIRDecoding& synthesiser);

// The layout step alone, for compiled groups: the image into `image`.
// Returns the length, or -1 with `refusal` set.
std::int32_t LayoutImage(const TAnlsyDataLists& groups, const device::TCurrCodeInfo& remote,
                         std::vector<std::uint8_t>& image, ImageBuildResult* refusal = nullptr);

// Image checks, for readers of a built image: the header check byte (either
// form), and the closing sum and complement.
bool ImageHeaderCheckHolds(std::span<const std::uint8_t> image, bool testRemote);
bool ImageSumHolds(std::span<const std::uint8_t> image);

}  // namespace rct::waveform
