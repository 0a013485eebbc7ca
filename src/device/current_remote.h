#pragma once
// The remote being edited (TCurrCodeInfo) and its key records. The remote
// header and the key records are stored in files exactly as laid out below
// (learned-codes file, history), so these layouts are file formats.
// Little-endian; string[n] = length byte + n character bytes (a stored length
// above n is read as n); "--" = not interpreted, written as zero.
//
// Remote header, 804 bytes (per-slot fields are arrays of 10, slot 0 first):
//
//   0    --  x4              4    int32  template loaded (1)
//   8    --                  9    uint8  keys per half (43)
//   10   uint8  listed keys  11   10 x uint8   key records per slot
//   21   10 x int32   model index (-1 = none)
//   61   10 x uint16  code index (0xFFFF = none)
//   81   10 x string[16]  brand          251  10 x string[16]  model
//   421  10 x string[8]   device type    511  10 x string[8]   label
//   601  10 x uint8  origin kind         611  -- x5
//   616  uint8  number of slots in use   617  10 x string[16]  slot name
//   787  -- x17
//
// Key record, 12583 bytes:
//
//   0     -- x4                  4     uint8  key number
//   5     string[12]  key name   18    int32  protocol index (-1 = no code)
//   22    string[8]   protocol name      31  string[32] protocol display name
//   64    -- x129                193   uint8  number of parameters (0..8)
//   194   8 x int64  parameter values    258  8 x uint8  digit counts
//   266   uint16  learned timing count (sum of the three below; 0 = not learned)
//   268   int32   carrier frequency of the learned signal, Hz
//   272   3 x uint16  counts of timing lists A, B, C (at most 1023 each)
//   278   1024 x int32  list A     4374  1024 x int32  list B
//   8470  1024 x int32  list C     12566 -- x17
//
// Timing lists hold durations in microseconds, marks positive and spaces
// negative: A is sent once, B repeated while the key is held, C after that.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/byte_layout.h"
#include "device/key_layout.h"

namespace rct::device {

inline constexpr std::size_t kRemoteHeaderSize = 804;
inline constexpr std::size_t kKeyRecordSize = 12583;
inline constexpr std::size_t kMaxParams = 8;
inline constexpr std::size_t kTimingListSlots = 1024;  // room per list in the record
inline constexpr std::size_t kMaxTimingCount = 1023;   // values a list may hold
inline constexpr std::uint16_t kNoCodeIndex = 0xFFFF;
inline constexpr std::int32_t kNoModelIndex = -1;
inline constexpr std::int32_t kNoProtocol = -1;

// Text of a string[N] field: at most N characters (code-page bytes); longer
// text is cut when assigned. The one string[n] type (app/byte_layout.h).
template <std::size_t N>
using TextField = app::ShortString<N>;

enum class SlotOrigin : std::uint8_t {
  kCatalogue = 0,  // a catalogue remote or code number, or empty
  kMyDatabase = 1,
  kLearned = 2,  // the user's own learned codes
  kIrTextFile = 3,
};

// One key of a slot.
struct TSrcKeyInfoItem {
  std::uint8_t keyNumber = 0;
  TextField<12> keyName;
  std::int32_t protocolIndex = kNoProtocol;  // position in the protocol library
  TextField<8> protocolName;                 // "PID" and four digits
  TextField<32> displayName;
  std::uint8_t paramCount = 0;  // 0 .. 8
  std::array<std::int64_t, kMaxParams> params{};
  std::array<std::uint8_t, kMaxParams> paramDigits{};
  std::uint16_t learnedTimingCount = 0;  // set to the sum of the list sizes; 0 = not learned
  std::int32_t carrierHz = 0;
  // Lists A, B, C in microseconds; at most kMaxTimingCount values are stored each.
  std::array<std::vector<std::int32_t>, 3> timingListsUs;

  bool IsCoded() const { return protocolIndex >= 0; }
  bool IsLearned() const { return learnedTimingCount != 0; }

  friend bool operator==(const TSrcKeyInfoItem&, const TSrcKeyInfoItem&) = default;
};
using TSrcKeyInfoItems = std::vector<TSrcKeyInfoItem>;

// The per-slot fields of the remote header.
struct TSlotInfo {
  std::uint8_t keyCount = 0;  // filled just before the header is written (FillSlotKeyCounts)
  std::int32_t modelIndex = kNoModelIndex;  // catalogue model or own-database entry
  std::uint16_t codeIndex = kNoCodeIndex;   // code-number list position or own-database entry
  TextField<16> brand;
  TextField<16> model;
  TextField<8> deviceType;
  TextField<8> label;  // code number as text, "File", or "TEST" for the test remote
  SlotOrigin origin = SlotOrigin::kCatalogue;
  TextField<16> name;  // slot name from the template

  friend bool operator==(const TSlotInfo&, const TSlotInfo&) = default;
};

// The 804-byte remote header.
struct TRemoteHeader {
  std::int32_t templateLoaded = 0;
  std::uint8_t keysPerHalf = 0;
  std::uint8_t listedKeys = 0;
  std::uint8_t slotCount = 0;  // slots in use; parsed values above 10 are read as 10
  std::array<TSlotInfo, kMaxSlots> slots;

  friend bool operator==(const TRemoteHeader&, const TRemoteHeader&) = default;
};

// The remote being edited; one per AppContext.
struct TCurrCodeInfo {
  TRemoteHeader header;
  std::vector<TNetKeyInfoItem> templateKeys;         // the loaded key layout template
  std::array<TSrcKeyInfoItems, kMaxSlots> slotKeys;  // indexed by key index
  std::vector<std::uint8_t> image;                   // the programming image
  // The history entry the slots were loaded from; -1 once a slot's keys have
  // been replaced.
  std::int32_t historyPosition = -1;

  // header.slotCount, never above 10.
  int SlotsInUse() const { return std::min<int>(header.slotCount, static_cast<int>(kMaxSlots)); }
};

// The remote header as stored.
void WriteRemoteHeader(const TRemoteHeader& header, std::span<std::uint8_t, kRemoteHeaderSize> out);
std::array<std::uint8_t, kRemoteHeaderSize> SerialiseRemoteHeader(const TRemoteHeader& header);
// Reads the first 804 bytes of `bytes`; nothing when there are fewer.
std::optional<TRemoteHeader> ParseRemoteHeader(std::span<const std::uint8_t> bytes);

// A key record as stored. Parameter count and list counts above what the
// record holds are stored (and read) as 8 and 1023.
void WriteKeyRecord(const TSrcKeyInfoItem& key, std::span<std::uint8_t, kKeyRecordSize> out);
void AppendKeyRecord(const TSrcKeyInfoItem& key, std::vector<std::uint8_t>& out);
// Reads the first 12583 bytes of `bytes`; nothing when there are fewer.
std::optional<TSrcKeyInfoItem> ParseKeyRecord(std::span<const std::uint8_t> bytes);
// The protocol index of a stored key record alone (-1 = no code); nothing
// when `bytes` is shorter than a record.
std::optional<std::int32_t> KeyRecordProtocolIndex(std::span<const std::uint8_t> bytes);

// Sets the key record count of every slot in use to its number of key records,
// and of the other slots to 0. False (counts unchanged) when a slot in use
// holds more than 255 records, which the header cannot express.
bool FillSlotKeyCounts(TCurrCodeInfo& remote);

// The empty key record for key index `index`: protocol index -1, not learned,
// empty name, key number KeyNumber(templateKeys, index), everything else zero.
TSrcKeyInfoItem EmptyKeyRecord(std::span<const TNetKeyInfoItem> templateKeys, int index);

// Replaces the keys of `slot` by 2 x keys-per-half empty key records; the
// history position becomes -1 (the slots now differ from every history
// entry; a history restore sets its entry afterwards). False (nothing
// changed) when `slot` is not below 10.
bool RecreateSlotKeys(TCurrCodeInfo& remote, int slot);

}  // namespace rct::device
