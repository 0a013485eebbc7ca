#pragma once
// Key layout templates ("data\*.rk"): the remote's device slots and its keys,
// each with the key number the firmware knows it by.
//
// Template file, little-endian; string[n] = length byte + n character bytes,
// of which the first `length` count (a length above n is read as n):
//
//   0    string[32]   title
//   33   int32        E, number of key entries (43 on the "4:1" remote)
//   37   string[64]   text 0            } shown in a template list only
//   102  string[64]   text 1            }
//   167  8 bytes      stamp, kept as bytes
//   175  string[64]   text 2            }
//   240  string[64]   text 3            }
//   305  uint8        n, number of device slots (at most 10)
//   306  10 x string[32]  slot names (the first n count)
//   636  17 bytes     unused (written as zero)
//   653  E x 155      key entries (TNetKeyInfoItem):
//
//        0  key number (unshifted)   1  position in the key list, from 1
//        2  listed flag (non-zero = shown in the key list)    3..9  not interpreted
//        10 name: length byte + characters, at most 24 of them count
//        35..154  not interpreted (written as zero)
//
// Key indexes: a slot holds 2 x 43 keys; index i < 43 is the plain key of
// entry i, index 43 <= i <= 85 the same key pressed with shift (entry i - 43,
// key number + 0x38).

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_bytes.h"

namespace rct::device {

struct TCurrCodeInfo;

inline constexpr std::size_t kTemplateHeaderSize = 653;
inline constexpr std::size_t kTemplateEntrySize = 155;
inline constexpr std::size_t kMaxSlots = 10;  // the slot tables of the record
inline constexpr int kKeysPerHalf = 43;       // plain keys; as many shifted ones
inline constexpr int kShiftKeyOffset = 0x38;  // shifted key number = plain + 0x38
inline constexpr int kNoKeyNumber = 255;
inline constexpr std::size_t kTemplateTitleChars = 32;
inline constexpr std::size_t kTemplateTextChars = 64;
inline constexpr std::size_t kTemplateSlotNameChars = 32;
inline constexpr std::size_t kTemplateKeyNameChars = 24;

// One key entry of a template.
struct TNetKeyInfoItem {
  std::uint8_t keyNumber = 0;  // the remote's code for the key, unshifted
  std::uint8_t position = 0;   // position in the key list, counted from 1
  std::uint8_t listed = 0;     // non-zero: the key is shown in the key list
  std::string name;            // at most 24 characters (code-page bytes)

  friend bool operator==(const TNetKeyInfoItem&, const TNetKeyInfoItem&) = default;
};

// The header of one template file as listed.
struct TKeyTitle {
  std::string fileName;              // without folder
  std::string title;                 // at most 32 characters
  std::int32_t keyCount = 0;         // E
  std::array<std::string, 4> texts;  // at most 64 characters each
  std::array<std::uint8_t, 8> stamp{};
  std::uint8_t slotCount = 0;          // n, at most 10
  std::vector<std::string> slotNames;  // n names, at most 32 characters each

  friend bool operator==(const TKeyTitle&, const TKeyTitle&) = default;
};
using TKeyTitleList = std::vector<TKeyTitle>;

// Result codes of the template readers.
enum class TemplateRead : int {
  kOk = 0,
  kUnreadable = 1,  // missing or cannot be read
  kDamaged = 2,     // shorter than its header promises, or counts the format cannot hold
};

struct TemplateContent {
  TemplateRead result = TemplateRead::kUnreadable;
  TKeyTitle header;                      // fileName left empty by ParseTemplate
  std::vector<TNetKeyInfoItem> entries;  // E entries when result is kOk, else empty
};

// The header of a template held in `bytes`; kDamaged when fewer than 653
// bytes are given or the slot count exceeds 10 or E is negative.
TemplateContent ParseTemplateHeader(std::span<const std::uint8_t> bytes);
// Header and all E key entries. A file that ends before its last entry is
// kDamaged and yields no entries (nothing past the end is read); bytes after
// the last entry are ignored.
TemplateContent ParseTemplate(std::span<const std::uint8_t> bytes);

// One TKeyTitle per plain file matching "*.rk" (extension in any letter case)
// in `folder`, ordered by file name without regard to letter case. Files whose
// header cannot be read are left out.
TKeyTitleList ListTemplates(const std::filesystem::path& folder);

// The key entries of one template file; kUnreadable (and no entries) when the
// file does not exist.
TemplateContent LoadTemplateKeys(const std::filesystem::path& file);

// The bytes of a template file: E := entries.size(), n := header.slotNames.size()
// (header.keyCount and header.slotCount are not consulted), not interpreted
// bytes zero. Refused (error set) when a text is longer than its field or
// there are more than 10 slot names.
using TemplateBuild = app::BuildResult;
TemplateBuild BuildTemplate(const TKeyTitle& header, std::span<const TNetKeyInfoItem> entries);
// Builds and writes the file whole (temporary file + rename).
app::Status SaveTemplate(const std::filesystem::path& file, const TKeyTitle& header,
                         std::span<const TNetKeyInfoItem> entries);

// The number of entries whose listed flag is non-zero.
int CountListedKeys(std::span<const TNetKeyInfoItem> entries);

// The key number of key index `index`: entry `index` for 0..42, entry
// index - 43 plus 0x38 for 43..85, 255 for any other index, for an entry the
// template lacks, and where the shifted number would not fit in a byte.
int KeyNumber(std::span<const TNetKeyInfoItem> templateKeys, int index);

// The key index a catalogue key record's key number names: numbers below 43
// are the plain key at list position number + 1 (index = its entry), higher
// ones the shifted key at list position number - 42 (index = 43 + its entry).
// -1 when the template lists no key at that position.
int KeyIndexOfKeyNumber(std::span<const TNetKeyInfoItem> templateKeys, int keyNumber);

// ---------------------------------------------------------------------------
// The template in the current remote

enum class KeyLayoutLoad : int {
  kLoaded = 0,
  kUnreadable = 1,         // the first template could not be read
  kDamaged = 2,            // the first template is damaged
  kNoTemplate = 3,         // no "*.rk" file in the folder
  kUnsupportedLayout = 4,  // E is not 43: the key numbering needs 43 keys per half
};

// Puts a template into `remote`: template keys := entries, keys per half := E,
// template-loaded marker := 1, listed keys := CountListedKeys, the ten
// per-slot key counts := 0, number of slots := n, slot name i := the first 16
// characters of the template's slot name i. kUnsupportedLayout (and `remote`
// unchanged) unless there are 43 entries and at most 10 slot names.
KeyLayoutLoad ApplyKeyLayout(TCurrCodeInfo& remote, const TKeyTitle& header,
                             std::vector<TNetKeyInfoItem> entries);

// Lists the templates of `dataFolder` and applies the first one listed.
// `remote` is unchanged unless the result is kLoaded.
KeyLayoutLoad LoadKeyLayout(TCurrCodeInfo& remote, const std::filesystem::path& dataFolder);

// Fills slot `slot` with the test codes: label := `label` (8 characters),
// brand, model and device type empty, model index -1, code index 0xFFFF, and
// 2 x keys-per-half key records with protocol `testProtocolIndex` (the
// library index of "PID0051", which the caller looks up by name), parameters
// 0, 255 and the key index, 8 digits each, and the template's key names
// ("Shift " + name for shifted keys, cut to 12 characters); the history
// position becomes -1. False, with the slot unchanged, when `slot` is not below 10 or
// `testProtocolIndex` is negative (the library lacks the test protocol).
bool FillTestSlot(TCurrCodeInfo& remote, int slot, std::string_view label, int testProtocolIndex);

inline constexpr std::string_view kTestProtocolName = "PID0051";

// Counters over slots 0 .. number of slots - 1. A key is coded when its
// protocol index is >= 0 and learned when its learned timing count is not 0.
int CountCodedKeys(const TCurrCodeInfo& remote);
bool HasUnidentifiedLearnedKeys(const TCurrCodeInfo& remote);
// The keys of one slot, whether in use or not; 0 for a slot outside 0 .. 9.
int CountCodedKeysOfSlot(const TCurrCodeInfo& remote, int slot);
int CountCodedOrLearnedKeysOfSlot(const TCurrCodeInfo& remote, int slot);

}  // namespace rct::device
