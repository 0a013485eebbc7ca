#pragma once
// Putting a library protocol and its parameter values on a key: the steps
// every loader here shares (own database, IR text files, Pronto, .ir files).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/key_data.h"
#include "device/current_remote.h"
#include "protocol/library.h"
#include "protocol/tree.h"

namespace rct::userdata {

// The settable parameters of library protocol `index` (tree order, toggles
// left out, at most the 8 a key record holds); nullopt when the index is
// outside the library or the tree's parameters cannot be listed.
std::optional<protocol::TTrueParaArray> SettableParams(const protocol::TMyClientGsList& library,
                                                       int index);

// Codes `key` with library protocol `index`: protocol index, name and display
// name (the tree's Name and Title), the digit count of every settable
// parameter, its value from `values` at the same position (0 where `values`
// is shorter) and the number of parameters. False, with `key` unchanged, when
// SettableParams gives nothing.
bool SetKeyCode(device::TSrcKeyInfoItem& key, const protocol::TMyClientGsList& library, int index,
                std::span<const std::int64_t> values);

// The first protocol whose Name, Title or directory name equals `name`
// ignoring letter case ("PID0001", "NEC1"), or -1. Readers of other formats
// name protocols this way, so a protocol added to the library later is
// found without a change here.
int FindProtocolByAnyName(const protocol::TMyClientGsList& library, std::string_view name);

// A coded signal of another format as our protocol index and its settable
// parameter values in order; `why` says what failed: no such protocol, a
// parameter name the protocol lacks, or a value wider than its digits.
struct ResolvedCode {
  int index = -1;
  std::vector<std::int64_t> values;
  std::string why;  // empty when resolved
};
ResolvedCode ResolveCodedParams(const protocol::TMyClientGsList& library, std::string_view protocol,
                                std::span<const std::pair<std::string, std::int64_t>> params);

// Fills `slot` from the key records of a catalogue code, as the main window
// does: the slot's keys are recreated empty, then each record that has a key
// codes the key its key number names (device::KeyIndexOfKeyNumber) with its
// protocol, found by name in `library`, and its parameter values. Records
// whose key or protocol is missing are left out. False, with nothing
// changed, when the slot's keys cannot be recreated.
bool FillSlotFromKeyRecords(device::TCurrCodeInfo& remote, int slot,
                            std::span<const catalogue::KeyDataRecord> records,
                            const protocol::TMyClientGsList& library);

// True when `slot` is one of the ten slots of the record.
inline bool IsSlotIndex(int slot) {
  return slot >= 0 && slot < static_cast<int>(device::kMaxSlots);
}

}  // namespace rct::userdata
