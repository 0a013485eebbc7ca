#pragma once
// Splitting a learned signal into the part sent once (A), the part the remote
// repeats while the key is held (B) and the part sent after the repetitions
// (C), by the wide gaps that separate its frames:
//
//   frame 0  G  frame 1  G  frame 2  G  frame 3          (G: gaps > 9999.9 us)
//   ------ A ------  ---- B ----  --------- C ---------
//
// Durations are tenths of a microsecond, marks positive, gaps negative.

#include <cstdint>
#include <span>

#include "protocol/conversions.h"

namespace rct::waveform {

// Gaps separate frames only when the widest one exceeds this (tenths of a us).
inline constexpr std::int32_t kFrameSeparatorMinTenthsUs = 99999;

struct RepeatSplit {
  protocol::UserStrArray once;    // A
  protocol::UserStrArray repeat;  // B
  protocol::UserStrArray tail;    // C
};

RepeatSplit SplitRepeat(std::span<const std::int32_t> durations);

}  // namespace rct::waveform
