#pragma once
// A protocol's signal as a receiver records it, for tests that feed the
// learning and identification paths with known signals. Header only: the
// suites that include it link the waveform library themselves.

#include <cstdint>
#include <span>
#include <vector>

#include "protocol/tree.h"
#include "waveform/ir_decoding.h"

namespace rct::test {

// `tree` synthesised with `values` (settable parameters in order, toggles at
// 0) and `repetitions`, as a receiver records it: tenths of a microsecond,
// runs of one sign merged, the final gap not captured.
inline std::vector<std::int32_t> RecordedSignal(protocol::TMyTeeView& tree,
                                                std::span<const std::int64_t> values,
                                                std::uint8_t repetitions = 1) {
  waveform::TIRDecoding decoder;
  decoder.SetProtocol(&tree);
  decoder.SetRepetitionCount(repetitions);
  decoder.SetParamValues(values, static_cast<std::int32_t>(values.size()) - 1, false);
  decoder.BuildWave();
  std::vector<std::int32_t> out;
  for (const std::int32_t d : decoder.Durations()) {
    if (d == 0) continue;
    if (!out.empty() && (out.back() > 0) == (d > 0)) {
      out.back() += d;
    } else {
      out.push_back(d);
    }
  }
  if (!out.empty() && out.back() < 0) out.pop_back();
  decoder.SetProtocol(nullptr);
  return out;
}

}  // namespace rct::test
