#pragma once
// Three bi-phase protocols, "PID0043", "PID0044" and "PID0045", decode the
// same learned signals. After identification the learning flow keeps only
// the one that the signal's timing and carrier point to.

#include <cstdint>
#include <span>

#include "protocol/params_list.h"

namespace rct::protocol {

// Average half-bit of the first six durations (tenths of a microsecond), a
// duration longer than 12000 counting twice; nearer 8440 than 8890 (a tie
// included) means "PID0044", otherwise the first candidate's carrier decides:
// above 37000 Hz "PID0045", else "PID0043". The chosen protocol (or, when it
// is not among the candidates, the first family member found) becomes the
// only candidate. A list without a family member is left unchanged; an empty
// duration list counts as average 0.
void ResolveLookalikes(std::span<const std::int32_t> durations, TMyParamsListArr& candidates);

}  // namespace rct::protocol
