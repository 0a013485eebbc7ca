#pragma once
// A key press for the simulated remote to learn: the signal a protocol of the
// library sends with chosen values, or a random protocol with random values.
// The user asks for one (the window's "Simulate key press", rctools-cli
// device learn --simulate); the simulated remote never learns on its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/simulated_remote.h"
#include "protocol/library.h"

namespace rct::editor {

struct KeyPress {
  device::SimulatedSignal signal;  // as the remote learns it
  std::string protocolName;        // "PID0001"
  std::string title;               // the protocol's display name
  std::vector<std::int64_t> values;

  // "PID0001 NEC1 4 8": what was pressed, for the user.
  std::string Describe() const;
};

// The signal protocol `name` sends with `values` (settable parameters in
// order; missing ones 0), as the remote's receiver records it. Nothing, with
// the reason in `why`, when the library has no such protocol, a value does
// not fit its parameter, or the remote cannot deliver the signal as a frame.
std::optional<KeyPress> ProtocolKeyPress(protocol::TMyClientGsList& library, std::string_view name,
                                         const std::vector<std::int64_t>& values, std::string& why);

// A random protocol of the library with random values whose signal the remote
// can deliver; the same `seed` gives the same press. Nothing when no protocol
// of the library makes a deliverable signal.
std::optional<KeyPress> RandomKeyPress(protocol::TMyClientGsList& library, std::uint32_t seed);

// "random" (any letter case), or a protocol name followed by its values
// ("PID0001 4 8" or "PID0001:4,8"), as ProtocolKeyPress or RandomKeyPress.
std::optional<KeyPress> ParseKeyPress(protocol::TMyClientGsList& library, std::string_view text,
                                      std::uint32_t seed, std::string& why);

}  // namespace rct::editor
