/*
 * Rebuilds the keys of a remote's slots from the raw bytes of its image. ReadDeviceImage turns the
 * slot and protocol directories into tables, then walks the slots and uses each key map to find a
 * key's record. The record's first byte selects a protocol program, and KeyToDurations plays
 * program and key bytes back as marks and gaps, which the caller's SignalIdentifier matches
 * against the library. Two protocol numbers skip that path and have their values copied straight
 * from the bytes. Results go into the caller's remote.
 */
#include "waveform/image_reader.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "app/byte_layout.h"
#include "device/key_layout.h"
#include "protocol/library.h"
#include "protocol/params_list.h"
#include "waveform/identification.h"
#include "waveform/image_builder.h"
#include "waveform/protocol_compiler.h"

namespace rct::waveform {

namespace {

using protocol::UserStrArray;

constexpr std::size_t kSlotEntryBytes = 3;
constexpr std::size_t kMaxGroupParamsRead = 8;
constexpr std::int64_t kTenthsPerUs = 10;

std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The part of `area` at key-data offset `offset`, `length` bytes long, or
// nothing when any of it lies outside.
std::optional<std::span<const std::uint8_t>> Inside(std::span<const std::uint8_t> area,
                                                    std::int64_t offset, std::int64_t length) {
  // The offset is tested first so the subtraction cannot go negative, and comparing against the
  // remainder avoids an overflowing offset + length. In an area of 10 bytes, offset 8 with length
  // 3 fails because 3 > 2, while offset 10 with length 0 gives an empty span.
  if (offset < 0 || length < 0 || offset > static_cast<std::int64_t>(area.size()) ||
      length > static_cast<std::int64_t>(area.size()) - offset) {
    return std::nullopt;
  }
  return area.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

using Symbol = std::vector<std::int32_t>;

void Emit(UserStrArray& out, std::int64_t& sinceStart, std::int64_t v) {
  out.push_back(Clamp32(v));
  sinceStart += v < 0 ? -v : v;
}

std::string ProtocolNameOf(std::uint16_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "PID%04u", static_cast<unsigned>(number));
  return text;
}

// The values of a program's data chunks, in code order, as the raw-bytes
// protocol stores them: a constant chunk's byte from the program, a key
// chunk's byte from the key record.
std::vector<std::int64_t> ChunkBytes(std::span<const std::uint8_t> program,
                                     std::span<const std::uint8_t> keyRecord) {
  std::vector<std::int64_t> values;
  if (program.size() <= kProgCodeCount) return values;
  const std::size_t n = std::min<std::size_t>(program[kProgCodeCount], program.size() - kProgCodes);
  const auto codes = program.subspan(kProgCodes, n);
  std::size_t pairs = 0;
  // The size of the pair table is not stored; it is taken as the highest pair index used plus one.
  // Codes 0x02, 0x81 and 0x40 refer to pairs 2 and 0, so three entries stand between the codes and
  // the constant bytes.
  for (const std::uint8_t c : codes) {
    if ((c & 0x80) == 0) pairs = std::max<std::size_t>(pairs, (c & 0x3F) + 1U);
  }
  std::size_t constant = kProgCodes + program[kProgCodeCount] + kPairBytes * pairs;
  std::size_t key = 1;
  for (const std::uint8_t c : codes) {
    if ((c & 0x80) == 0) continue;
    if (values.size() == kMaxGroupParamsRead) break;
    if ((c & 0x10) != 0) {
      // A byte past the end counts as 0 and the index still moves on, so later chunks keep their
      // places.
      values.push_back(constant < program.size() ? program[constant] : 0);
      ++constant;
    } else {
      values.push_back(key < keyRecord.size() ? keyRecord[key] : 0);
      ++key;
    }
  }
  return values;
}

void SetProtocolFields(device::TSrcKeyInfoItem& key, const protocol::TMyClientGs& entry,
                       std::int32_t index) {
  key.protocolIndex = index;
  key.protocolName = entry.tree.Protocol().name.View();
  key.displayName = entry.tree.Protocol().title.View();
}

void SetDigits(device::TSrcKeyInfoItem& key, const protocol::TMyTeeView& tree) {
  key.paramDigits.fill(0);
  if (const auto params = protocol::GetTrueParams(tree, false)) {
    for (std::size_t i = 0; i < params->size() && i < device::kMaxParams; ++i)
      key.paramDigits[i] = (*params)[i].digits;
  }
}

}  // namespace

// Picks a symbol table from the program's structure nibble, then walks the code list: data codes
// send digits as symbols, pair codes send a mark, a gap or both from the pair table. `tolerance`
// is written only where a symbol shape calls for another value, so the caller must set it
// beforehand.
UserStrArray KeyToDurations(std::span<const std::uint8_t> keyRecord,
                            std::span<const std::uint8_t> program,
                            const protocol::TProtocolRec* protocol, double& tolerance) {
  UserStrArray out;
  if (program.size() <= kProgCodeCount) return out;
  int c = program[kProgStructure] & 0x0F;
  if (c == 8) c = 4;
  if (c == 10) c = 2;
  auto v = [&](std::size_t offset) {
    return static_cast<std::int64_t>(app::Le16At(program, offset)) * kChipStepUs;
  };

  // Symbols, microseconds.
  std::vector<Symbol> symbols;
  int bits = 1;
  switch (c) {
    case 0:
      symbols = {{Clamp32(v(6)), Clamp32(-v(8))}, {Clamp32(v(14)), Clamp32(-v(16))}};
      break;
    case 1:
      symbols = {{Clamp32(v(6)), Clamp32(-v(8))}, {Clamp32(-v(14)), Clamp32(v(16))}};
      break;
    case 2:
      symbols = {{Clamp32(-v(6))}, {Clamp32(v(14))}};
      // The pulse checks below cannot undo this: they need a first duration under 50 and this one
      // is above 500.
      if (v(6) > 500) tolerance = kLongGapTolerance;
      break;
    case 4:
      symbols = {{Clamp32(v(6)), Clamp32(-v(8)), Clamp32(v(10)), Clamp32(-v(12))},
                 {Clamp32(v(14)), Clamp32(-v(16)), Clamp32(v(18)), Clamp32(-v(20))}};
      break;
    case 5:
      bits = 2;
      for (std::size_t s = 0; s < 4; ++s)
        symbols.push_back({Clamp32(v(6 + 4 * s)), Clamp32(-v(8 + 4 * s))});
      break;
    // The symbols come from the library's texts, scaled by its time unit. With no protocol, or a
    // text that does not convert, the symbol stays empty and its digit sends nothing.
    case 3:
      bits = 4;
      symbols.resize(protocol::kSymbolCount);
      if (protocol != nullptr) {
        for (std::size_t s = 0; s < protocol::kSymbolCount; ++s) {
          UserStrArray values;
          if (!protocol::StrToIntList(protocol->symbols[s].View(), ',', values)) continue;
          for (const std::int32_t value : values) {
            symbols[s].push_back(Clamp32(static_cast<std::int64_t>(value) * protocol->timeUnit));
          }
        }
      }
      break;
    default:
      return out;  // signals without carrier and the short-code protocol
  }
  const bool binary = c == 0 || c == 1 || c == 2 || c == 4;
  // Judged by the first duration of symbol 0: 15 us gives kShortPulseTolerance, 30 us
  // kPulseTolerance, and 50 us or more leaves the tolerance as it is.
  if (binary || (c == 5 && program[kProgCarrier] != 0)) {
    const std::int64_t first = std::llabs(symbols[0].empty() ? 0 : symbols[0][0]);
    if (first < 20) {
      tolerance = kShortPulseTolerance;
    } else if (first < 50) {
      tolerance = kPulseTolerance;
    }
  }

  const std::size_t n = program[kProgCodeCount];
  const auto codes = program.subspan(kProgCodes, std::min(n, program.size() - kProgCodes));
  std::size_t pairCount = 0;
  for (const std::uint8_t code : codes) {
    if ((code & 0x80) == 0) pairCount = std::max<std::size_t>(pairCount, (code & 0x3F) + 1U);
  }
  // Offsets follow the stated code count, not the possibly shortened `codes`, since the tables sit
  // where the program's layout puts them.
  const std::size_t pairTable = kProgCodes + n;
  std::size_t constant = pairTable + kPairBytes * pairCount;
  std::size_t key = 1;
  const std::size_t secondFrame = program[kProgSecondFrame];
  const std::size_t repeatStart = program[kProgRepeatStart];
  const std::size_t repeatEnd = program[kProgRepeatEnd];
  std::int64_t sinceStart = 0;  // magnitudes emitted since the frame start

  for (std::size_t q = 1; q <= codes.size(); ++q) {
    const std::uint8_t code = codes[q - 1];
    // The top bits tell the kinds apart: 10 is data, a clear bit 7 is a pair. Codes with both bits
    // set send nothing but still pass through the frame check at the end.
    if ((code & 0xC0) == 0x80) {
      std::uint64_t value = 0;
      if ((code & 0x20) != 0) {
        value = 0;  // a toggle part starts from 0
      } else if ((code & 0x10) != 0) {
        value = constant < program.size() ? program[constant] : 0;
        ++constant;
      } else {
        value = key < keyRecord.size() ? keyRecord[key] : 0;
        ++key;
      }
      // The low nibble holds the digit count minus one, and digits leave lowest first. Code 0x83
      // with two-bit symbols and byte 0x1B sends 3, 2, 1, 0; digits beyond the byte's eight bits
      // are 0.
      const int digits = (code & 0x0F) + 1;
      const std::uint64_t mask = (1U << bits) - 1U;
      for (int d = 0; d < digits; ++d) {
        const int shift = d * bits;
        const std::uint64_t digit = shift < 64 ? (value >> shift) & mask : 0;
        if (digit >= symbols.size()) continue;
        for (const std::int32_t duration : symbols[digit]) Emit(out, sinceStart, duration);
      }
    } else if ((code & 0x80) == 0) {
      const std::size_t at = pairTable + kPairBytes * (code & 0x3FU);
      if (at + kPairBytes <= program.size()) {
        const std::int64_t mark = static_cast<std::int64_t>(app::Le16At(program, at)) * kChipStepUs;
        const std::uint32_t gapCode = app::Le24At(program, at + 2);
        const std::int64_t gap =
            static_cast<std::int64_t>(gapCode & kGapMagnitudeMask) * kChipStepUs;
        // The top four bits of the 24-bit value say which of mark and gap are sent and in what
        // order.
        const std::uint32_t tag = gapCode >> 20;
        const bool fills = (code & 0x40) != 0;
        // A fill gap runs to the frame's Total: a frame already longer gets none.
        auto gapValue = [&]() {
          return fills ? std::min<std::int64_t>(0, sinceStart - gap) : -gap;
        };
        if (tag == kTagGapAlone) {
          Emit(out, sinceStart, gapValue());
        } else if (tag == kTagMarkAlone) {
          Emit(out, sinceStart, fills ? std::max<std::int64_t>(0, mark - sinceStart) : mark);
        } else if (tag == kTagGapBeforeMark) {
          Emit(out, sinceStart, gapValue());
          Emit(out, sinceStart, mark);
        } else {
          // The mark goes out first so that a fill gap, computed afterwards, already counts it.
          Emit(out, sinceStart, mark);
          Emit(out, sinceStart, gapValue());
        }
        if (fills) sinceStart = 0;
      }
    }
    // Frames can also end without a fill: after the code where the second frame begins, or where a
    // binary program's repeat part ends before its last code. The frame time must restart there,
    // or a later fill gap would come out too short.
    if ((secondFrame < repeatStart && q == secondFrame) ||
        (binary && repeatEnd < n && q == repeatEnd)) {
      sinceStart = 0;
    }
  }
  return out;
}

// Protocol numbers, programs and library matches are tied by position: a record's group byte
// indexes protocolNumbers, programs and found alike. A header shorter than its fixed size changes
// nothing and returns true.
bool ReadDeviceImage(std::span<const std::uint16_t> protocolNumbers,
                     std::span<const std::uint8_t> keyData, std::span<const std::uint8_t> header,
                     device::TCurrCodeInfo& remote, SignalIdentifier& identifier) {
  if (header.size() < kImageHeaderSize) return true;
  protocol::TMyClientGsList& library = identifier.Library();
  identifier.Decoder().SetMaxRepetitions(1);

  const std::size_t slotCount = header[kHdrSlotCount];
  const std::size_t protocolCount = protocolNumbers.size();
  struct SlotEntry {
    std::int64_t address = 0;
    std::size_t recordSize = 0;
  };
  // Entries that the key data is too short to hold keep size 0, and the slot loop then skips them.
  std::vector<SlotEntry> slots(slotCount);
  for (std::size_t i = 0; i < slotCount; ++i) {
    const std::size_t at = 1 + kSlotEntryBytes * i;
    if (at + kSlotEntryBytes > keyData.size()) break;
    slots[i].address = app::Le16At(keyData, at);
    slots[i].recordSize = keyData[at + 2];
  }
  std::vector<std::span<const std::uint8_t>> programs(protocolCount);
  std::vector<std::int32_t> found(protocolCount, -1);
  for (std::size_t p = 0; p < protocolCount; ++p) {
    // The protocol directory follows the slot directory: with 4 slots, entry 1 lies at 1 + 12 + 2
    // = 15.
    const std::size_t at = 1 + kSlotEntryBytes * slotCount + 2 * p;
    if (at + 2 <= keyData.size()) {
      const std::int64_t offset =
          static_cast<std::int64_t>(app::Le16At(keyData, at)) - kKeyDataAddressBase;
      if (offset >= 0 && offset < static_cast<std::int64_t>(keyData.size())) {
        // The first byte is the program's length counted from that byte itself. A program that
        // does not fit stays empty and later yields no durations.
        const std::int64_t length = keyData[static_cast<std::size_t>(offset)];
        if (const auto program = Inside(keyData, offset, length); program && length > 0)
          programs[p] = *program;
      }
    }
    found[p] = protocol::FindProtocol(library, ProtocolNameOf(protocolNumbers[p]));
  }

  // Turns false only when identification ran and found nothing; keys skipped for other reasons do
  // not count.
  bool allIdentified = true;
  protocol::TMyParamsListArr candidates;
  UserStrArray merged;
  IdentifyTolerances tolerances;
  tolerances.frequency = kReadFrequencyTolerance;
  tolerances.length = kReadLengthTolerance;
  const int inUse = remote.SlotsInUse();
  for (int i = 0; i < inUse; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    if (slot >= slotCount) break;
    if (remote.header.slots[slot].codeIndex != device::kNoCodeIndex) continue;
    if (slots[slot].recordSize == 0 || header[kHdrCodedKeys + slot] == 0) continue;
    device::RecreateSlotKeys(remote, i);
    // Offset of the slot's first record; the key map sits directly before it. Address 400 gives
    // offset 352 and a map from 338 to 351.
    const std::int64_t base = slots[slot].address - kKeyDataAddressBase;
    const auto keyMap =
        Inside(keyData, base - static_cast<std::int64_t>(kKeyBitmapBytes), kKeyBitmapBytes);
    if (!keyMap) continue;
    const std::size_t size = slots[slot].recordSize;
    for (device::TSrcKeyInfoItem& key : remote.slotKeys[slot]) {
      const int k = key.keyNumber;
      if (k < kFirstBitmapKey || k > kLastBitmapKey) continue;
      const auto bit = static_cast<std::size_t>(k - kFirstBitmapKey);
      if (((*keyMap)[bit / 8] >> (bit % 8) & 1U) == 0) continue;
      // Records exist only for set bits, so the record index is the number of set bits below this
      // one. Key 20 has bit 11; with map bytes 0x05 and 0x0A, byte 0 adds 2 and the low three bits
      // of byte 1 add 1, giving record 3.
      std::size_t j = 0;
      for (std::size_t b = 0; b < bit / 8; ++b)
        j += static_cast<std::size_t>(std::popcount((*keyMap)[b]));
      j += static_cast<std::size_t>(
          std::popcount(static_cast<std::uint8_t>((*keyMap)[bit / 8] & ((1U << (bit % 8)) - 1U))));
      const auto record = Inside(keyData, base + static_cast<std::int64_t>(j * size),
                                 static_cast<std::int64_t>(size));
      if (!record) continue;
      const std::size_t g = (*record)[0];
      if (g >= protocolCount || found[g] < 0) continue;
      const std::int32_t x = found[g];
      const protocol::TMyClientGs& entry = library[static_cast<std::size_t>(x)];

      // The value is read directly because no durations are rebuilt for this protocol. Bytes 0x34
      // and 0x52 give 52 + 256 * 18 = 4660, the upper two bits of the second byte being dropped.
      if (protocolNumbers[g] == kShortCodeNumber) {
        SetProtocolFields(key, entry, x);
        SetDigits(key, entry.tree);
        // The code is the key's two bytes (14 bits); a record of another
        // protocol's size in the same slot holds them just the same.
        if (record->size() >= 3) key.params[0] = (*record)[1] + 256 * ((*record)[2] % 64);
        key.paramCount = 1;
        continue;
      }
      if (protocolNumbers[g] == kRawBytesNumber) {
        SetProtocolFields(key, entry, x);
        SetDigits(key, entry.tree);
        const auto values = ChunkBytes(programs[g], *record);
        std::copy(values.begin(), values.end(), key.params.begin());
        key.paramCount = static_cast<std::uint8_t>(kMaxGroupParamsRead);
        continue;
      }

      // Set anew for each key, since KeyToDurations may change it.
      double tolerance = kReadTolerance;
      const UserStrArray durations =
          KeyToDurations(*record, programs[g], &entry.tree.Protocol(), tolerance);
      if (durations.size() < 2) continue;
      protocol::MergeDurations(durations, durations.size(), merged);
      // The decoder works in tenths of a microsecond, so 560 becomes 5600.
      for (std::int32_t& d : merged) d = Clamp32(static_cast<std::int64_t>(d) * kTenthsPerUs);
      if (merged.empty()) continue;
      tolerances.mark = tolerance;
      tolerances.gap = tolerance;
      identifier.IdentifyOne(merged, candidates, entry.tree.Protocol().carrier, x, tolerances);
      if (candidates.empty()) {
        allIdentified = false;
        continue;
      }
      const protocol::TMyParamsList& found0 = candidates.front();
      key.protocolIndex = found0.protocolIndex;
      key.protocolName = found0.protocolName;
      key.displayName = found0.protocolTitle;
      std::size_t count = 0;
      // Toggles are left out and the values close up: value, toggle, value fills params 0 and 1.
      for (const protocol::TTruePara& p : found0.parameters) {
        if (p.isToggle != 0) continue;
        if (count == device::kMaxParams) break;
        key.params[count++] = p.value;
      }
      key.paramCount = static_cast<std::uint8_t>(count);
      SetDigits(key, library[static_cast<std::size_t>(found0.protocolIndex)].tree);
    }
  }
  return allIdentified;
}

}  // namespace rct::waveform
