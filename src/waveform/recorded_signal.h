#pragma once
// A protocol's signal as a receiver records it: what the simulated remote
// hands over for a key press, and what tests feed the learning paths with.

#include <cstdint>
#include <span>
#include <vector>

#include "protocol/tree.h"

namespace rct::waveform {

// `tree` synthesised with `values` (settable parameters in order, toggles at
// 0) and `repetitions`, as a receiver records it: tenths of a microsecond,
// runs of one sign merged, the final gap not captured.
std::vector<std::int32_t> RecordedSignal(protocol::TMyTeeView& tree,
                                         std::span<const std::int64_t> values,
                                         std::uint8_t repetitions = 1);

}  // namespace rct::waveform
