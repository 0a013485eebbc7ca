#pragma once
// A protocol's signal as a receiver records it, for tests that feed the
// learning and identification paths with known signals. Header only: the
// suites that include it link the waveform library themselves.

#include <cstdint>
#include <span>
#include <vector>

#include "protocol/tree.h"
#include "waveform/ir_decoding.h"
#include "waveform/recorded_signal.h"

namespace rct::test {

using waveform::RecordedSignal;

}  // namespace rct::test
