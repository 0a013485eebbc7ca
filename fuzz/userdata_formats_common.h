#pragma once
// Shared by the fuzzers of the other tools' IR file readers: whatever the
// input, a reader answers with a status and issues; every signal it gives is
// within the bounds of the engines; the signals go into a slot of the test
// layout without harm; and what the format's writer makes of them reads back
// to the same signals.

#include <cstdint>
#include <span>
#include <string>

#include "userdata/ir_formats.h"
#include "userdata/ir_slot.h"
#include "userdata_fuzz_common.h"

namespace rct::userdata::fuzz {

inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

inline std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline IrReadResult CheckReader(IrFormat format, const std::uint8_t* data, std::size_t size,
                                std::size_t maxSignals) {
  const IrReadResult read = ParseIrFormat(format, std::span(data, size));
  if (!read.ok()) {
    Check(read.file.signals.empty());
    return read;
  }
  Check(read.file.signals.size() <= maxSignals);
  for (const IrSignal& s : read.file.signals) {
    if (s.type == IrSignal::Type::kRaw) {
      Check(s.raw.durationsUs.size() >= 2 && s.raw.durationsUs.size() <= kMaxIrRawDurations + 1);
      for (const std::uint32_t d : s.raw.durationsUs) Check(d > 0 && d <= kMaxIrDurationUs);
      Check(s.raw.frequencyHz >= kMinIrFrequencyHz && s.raw.frequencyHz <= kMaxIrFrequencyHz);
    }
  }
  static device::TCurrCodeInfo remote = Remote();
  waveform::SignalIdentifier identifier(Library());
  device::TCurrCodeInfo copy = remote;
  const IrSlotRead slot = ReadIrSignalSlot(read.file, copy, 0, identifier);
  Check(slot.coded + slot.learned <= static_cast<int>(read.file.signals.size()));
  return read;
}

}  // namespace rct::userdata::fuzz
