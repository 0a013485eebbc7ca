#pragma once
// A slot as an ".ir" signal file of open IR tools, and back (the text level
// is ir_signal_file.h).
//
// Reading: a parsed signal whose protocol maps onto one of ours becomes a
// coded key; a raw signal is run through the learning cascade and becomes a
// coded key when it is identified, and keeps its timings (split into the
// once, repeat and tail lists) either way, so an unidentified signal is a
// learned key. Slot semantics are those of the own IR text format: the slot
// is recreated, labelled "File", origin kind 3, history position -1.
//
// Placing a signal on a key, by its name:
//   "<index>,<name>"   key <index> (as the own format writes key lines)
//   <name>             the first key not yet filled whose template name
//                      (plain, or "Shift " + name for shifted keys) equals
//                      <name> ignoring letter case
//   a known alias      the first such key named by the alias table
//                      (key_names.h: "KEY_VOLUMEUP", "Vol_up" -> "Vol+")
//   otherwise          the first key not yet filled, once every signal
//                      whose name means a key has taken it
//
// Writing: a coded key whose protocol has a counterpart in the other tools
// becomes a parsed signal; any other coded key is rendered into durations and
// written raw; a learned key that is not coded is written raw from its
// timing lists. Names are the key's name (the template's when the key has
// none); "<index>," is put in front where the plain name would not bring the
// signal back to the same key.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "device/current_remote.h"
#include "protocol/library.h"
#include "userdata/ir_signal_file.h"
#include "userdata/user_file.h"
#include "waveform/identification.h"

namespace rct::userdata {

// Duty cycle written for raw signals: what learned signals do not record.
inline constexpr double kIrDefaultDutyCycle = 0.33;

// Something about one signal or key that could not be carried over.
struct IrSlotIssue {
  std::string name;      // signal or key name
  std::size_t line = 0;  // line in the file read, 0 when writing
  std::string message;
};

struct IrSlotRead {
  int result =
      0;  // kIrTextLoaded, kIrTextNoKeys (slot unchanged), kIrTextUnreadable, kIrTextNotIrFile
  int coded = 0;    // keys that got a code
  int learned = 0;  // keys that got timings only
  std::vector<IrSlotIssue> issues;
};

// What the learning cascade made of raw signals already read, so that a
// signal met again (collections repeat the same remotes in many files) is
// identified once. For one identifier's library; holds at most
// kMaxEntries signals and identifies the rest each time.
class RawIdentityCache {
 public:
  static constexpr std::size_t kMaxEntries = 100'000;
  std::optional<IdentifiedRaw> Identify(waveform::SignalIdentifier& identifier,
                                        const IrRawSignal& raw);

 private:
  std::unordered_map<std::string, std::optional<IdentifiedRaw>> known_;
};

// Puts the signals of `file` into slot `slot`. With `cache`, raw signals are
// identified through it.
IrSlotRead ReadIrSignalSlot(const IrSignalFile& file, device::TCurrCodeInfo& remote, int slot,
                            waveform::SignalIdentifier& identifier,
                            RawIdentityCache* cache = nullptr);
IrSlotRead ReadIrSignalSlot(std::span<const std::uint8_t> bytes, device::TCurrCodeInfo& remote,
                            int slot, waveform::SignalIdentifier& identifier,
                            RawIdentityCache* cache = nullptr);
IrSlotRead ReadIrSignalSlot(const std::filesystem::path& path, device::TCurrCodeInfo& remote,
                            int slot, waveform::SignalIdentifier& identifier);

// True when the first line that is not blank or a comment is a "Filetype:" line.
bool LooksLikeIrSignalFile(std::span<const std::uint8_t> bytes);

struct IrSlotWrite {
  IrSignalFile file;
  std::vector<IrSlotIssue> issues;  // keys left out
};

// How coded keys are written: as the other tools' parsed signals where the
// mapping table has them (.ir files), as our protocol's title with named
// parameters (Girr, CSV code lists), always rendered raw, or parsed where
// the table has them with their rendering in `raw` as well (lircd.conf:
// parameterised where the daemon has the encoding, raw codes otherwise).
enum class CodedKeys : std::uint8_t { kParsedOrRaw, kByParameters, kRaw, kParsedWithRaw };

// The signals of slot `slot`, in key-index order. Rendering uses the trees of
// `library` (the decoder writes into them).
IrSlotWrite SlotToIrSignals(const device::TCurrCodeInfo& remote, int slot,
                            protocol::TMyClientGsList& library,
                            CodedKeys coded = CodedKeys::kParsedOrRaw);

// Writes the slot as an .ir file (temporary file renamed over it).
struct IrSlotSave {
  WriteResult write;
  std::vector<IrSlotIssue> issues;
};
IrSlotSave SaveIrSignalSlot(const std::filesystem::path& path, const device::TCurrCodeInfo& remote,
                            int slot, protocol::TMyClientGsList& library,
                            const WriteOptions& options = {});

}  // namespace rct::userdata
