#pragma once
// Linux kernel IR keymaps, as the keytable tool installs them (TOML):
//
//   [[protocols]]                    one table per protocol, any number
//   name = "rc6_mce"                 the remote's name
//   protocol = "rc6"                 nec, rc5, rc6, sony, jvc, sanyo, sharp,
//   variant = "rc6_mce"              rc-mm, rc-5-sz, samsung36, pulse_distance, ...
//   [protocols.scancodes]            scancode = key name; the scancode packs
//   0x800f0400 = "KEY_NUMERIC_0"     the protocol's fields (see MapScancode)
//
// pulse_distance tables describe the timing instead of naming a protocol
// (header_pulse, header_space, bit_pulse, bit_0_space, bit_1_space, bits,
// trailer_pulse, reverse); their codes are rendered as raw signals and go
// through the learning cascade like any learned signal.
//
// Every scancode becomes a signal named by its key; codes of protocols with
// no counterpart here are listed as issues with the reason.

#include <cstdint>
#include <span>
#include <string_view>

#include "userdata/ir_signal_file.h"

namespace rct::userdata {

// Codes read from one file at most: more is not a keymap.
inline constexpr std::size_t kMaxKeymapCodes = 20'000;

// kOk with the signals and issues, or kNotIrFile when the text is not TOML
// or holds no [[protocols]] table.
IrReadResult ParseKeymapFile(std::span<const std::uint8_t> bytes);

// One scancode of a protocol/variant as a signal (parsed or coded); false,
// with `why`, when there is no mapping or the scancode does not fit it.
bool MapScancode(std::string_view protocol, std::string_view variant, std::uint64_t scancode,
                 IrSignal& signal, std::string& why);

}  // namespace rct::userdata
