#pragma once
// Remote configurations of the LIRC daemon ("lircd.conf"): plain text, one
// setting per line, "#" starts a comment.
//
//   begin remote                     any number of remotes per file
//     name  TV                       the remote's name
//     bits  16                       data bits of each code
//     flags SPACE_ENC|CONST_LENGTH   encoding (SPACE_ENC, SPACE_FIRST,
//                                    SHIFT_ENC = RC5, RC6, RAW_CODES; others
//                                    such as RCMM, XMP, GRUNDIG, SERIAL are
//                                    listed as not read) and modifiers
//                                    (CONST_LENGTH, REVERSE)
//     header 9000 4500               pulse and space pairs; one/zero give the
//     one 560 1690                   bit shapes, plead a pulse before the
//     zero 560 560                   data, pre/post a pair around it, ptrail
//     ptrail 560                     a pulse after it
//     pre_data_bits 16               bits sent before and after each code
//     pre_data 0x20DF
//     gap 108000                     space after a code (CONST_LENGTH: the
//     frequency 38000                whole code lasts that long)
//     repeat 9000 2250               the code sent while the button is held
//     repeat_gap 96000               (with ptrail); one follows each code
//     rc6_mask 0x100000000           bits sent at double length (RC6)
//     begin codes
//       KEY_POWER 0x10EF             button and code
//     end codes
//     begin raw_codes                or raw codes: "name" lines, each
//       name KEY_MUTE                followed by durations in microseconds,
//         9000 4500 560 ...          pulse first
//     end raw_codes
//   end remote
//
// Codes are rendered to durations the way the daemon sends them (most
// significant bit first unless REVERSE) and read as raw signals, so the
// learning cascade names their protocol. "include" lines are not followed.
// Settings this reader has no use for (eps, aeps, toggle_bit_mask,
// min_repeat, duty_cycle, ...) are read over.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "userdata/ir_signal_file.h"

namespace rct::userdata {

inline constexpr std::size_t kMaxLircCodes = 20'000;

// kOk with the signals and issues, or kNotIrFile when the text holds no
// "begin remote" block.
IrReadResult ParseLircdConf(std::span<const std::uint8_t> bytes);

// A remote configuration of `file`: parsed signals of a protocol the daemon
// sends by parameters (NEC, NECext, Samsung32, RC5, RC5X, RC6, SIRC,
// SIRC15, SIRC20) as codes of parameterised remotes, one remote per timing
// and pre_data (named `remoteName`, then `remoteName`_2, ...); raw signals,
// and parsed signals of other protocols that carry their rendering in
// `raw`, in a last remote of raw codes. The names of signals left out (coded
// ones, parsed ones without a rendering) go to `leftOut`.
std::string FormatLircdConf(const IrSignalFile& file, std::string_view remoteName,
                            std::vector<std::string>* leftOut = nullptr);

// A remote configuration of raw codes: one remote named `remoteName` whose
// buttons are the raw signals of `file` (other signals are left out).
std::string FormatLircdConfRaw(const IrSignalFile& file, std::string_view remoteName);

}  // namespace rct::userdata
