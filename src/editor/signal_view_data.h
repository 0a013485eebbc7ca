#pragma once
// What the signal view draws for one key: the learned signal with its once,
// repeat and tail parts, the signal synthesised again from the identified
// protocol and parameters (for comparison), and, when no protocol matched,
// why the closest ones did not.
//
//   learned   |A: sent once ......|B: repeated .....|C: tail .|
//   protocol  |once ..............|one repetition ..|
//
// Durations are microseconds, marks positive and gaps negative, as the key
// records keep them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rct::editor {

class RemoteEditor;

enum class SignalPart : std::uint8_t { kOnce = 0, kRepeat = 1, kTail = 2 };

// A signal cut into its once, repeat and tail parts (in this order).
struct PartedSignal {
  std::vector<std::int32_t> durationsUs;
  std::array<std::size_t, 3> partCounts{};  // entries of once, repeat, tail

  bool empty() const { return durationsUs.empty(); }
  SignalPart PartOf(std::size_t index) const;
  // Sum of the absolute durations.
  std::int64_t TotalUs() const;
};

// How the learned timing relates to the protocol's, in the terms of a real
// receiver: every mark arrives longer by about the same amount (the mark
// excess; every gap is shorter by as much), and the sender's clock runs a
// little fast or slow (every duration scaled by `clock`, 1.00 = nominal).
//
// For a coded key both come from fitting the learned signal to the signal the
// key's protocol sends for its parameters (`fitted`). For a learned key that
// no protocol decodes only the signal's own figures can be given: its shortest
// mark and gap and the recorder's sampling step.
struct TimingEstimate {
  bool fitted = false;
  double markExcessUs = 0;
  double clock = 1;
  // Largest difference of one duration from the corrected protocol signal
  // (us), and whether every duration stays within its allowance.
  double largestDeviationUs = 0;
  bool fits = false;
  // The signal's own figures (us), 0 = not found.
  double quantumUs = 0;
  double shortMarkUs = 0;
  double shortGapUs = 0;
};

struct SignalViewData {
  bool keyExists = false;
  // The key's own name, else its name in the key layout (current slot).
  std::string keyName;
  // The learned signal (empty when the key was not learned) and its carrier
  // (0: without carrier or unknown).
  PartedSignal learned;
  std::int32_t carrierHz = 0;
  // The key's protocol (coded keys only): "PID0001 NEC1: 1 2 3".
  bool coded = false;
  std::string protocolText;
  // The protocol's signal for the key's parameters: once, then one repetition.
  PartedSignal synthesised;
  std::int32_t synthesisedCarrierHz = 0;
  // A learned key that no protocol decodes: how many protocols were tried
  // and how many were left out for their carrier, and why the closest did not
  // decode (a line each, in the decoder's words).
  bool explained = false;
  std::size_t protocolsTried = 0;
  std::size_t protocolsLeftOut = 0;
  std::vector<std::string> explanation;
  // What part of a protocol's signal the capture holds, when it holds part of
  // one (in the decoder's words): a half the library names as a protocol
  // ("a partial capture: frame 2 of Sharp on its own"), or, for a learned key
  // no protocol decodes, a partial match. Empty otherwise.
  std::string captureNote;
  std::optional<TimingEstimate> timing;
  // The learned signal as Pronto text (once part, then the repeated part;
  // the tail cannot be written in Pronto and is sent once when nothing
  // repeats). Empty when the key was not learned.
  std::string prontoText;
};

// The view of key `keyIndex` of `slot` (0-based; the key grid's row - 1).
// How many of the closest protocols the explanation names.
inline constexpr std::size_t kExplainedProtocols = 3;
SignalViewData MakeSignalViewData(RemoteEditor& editor, int slot, int keyIndex);

}  // namespace rct::editor
