#pragma once
// Girr, the XML exchange format of IR tools:
//
//   <remotes>                                   or <remote> at the top
//     <remote name="TV">
//       <commandSet name="...">                 optional, may nest
//         <command name="power">                a command, given by
//           <parameters protocol="nec1">        a protocol and parameter
//             <parameter name="D" value="0"/>   values, or by
//             <parameter name="F" value="12"/>
//           </parameters>
//           <raw frequency="38000">             durations in microseconds
//             <intro>+9024 -4512 +564 ...</intro>   (signs optional;
//             <repeat>...</repeat>                  the intro counts, else
//           </raw>                                  the repeat)
//           <ccf>0000 006C 0022 0002 ...</ccf>  or a Pronto code
//         </command>
//
// Documents are parsed without a DTD: entity declarations are not read,
// so no entity is ever expanded. Commands deeper than kMaxGirrDepth
// elements are not looked for.

#include <cstdint>
#include <span>
#include <string>

#include "userdata/ir_signal_file.h"

namespace rct::userdata {

inline constexpr std::size_t kMaxGirrCommands = 20'000;
inline constexpr std::size_t kMaxGirrDepth = 64;

// kOk with the signals and issues, or kNotIrFile when the text is no XML or
// has no <remotes> or <remote> root.
IrReadResult ParseGirrFile(std::span<const std::uint8_t> bytes);

// A Girr document of one remote: coded signals as parameters, raw ones as
// <raw> intro sequences; parsed signals are left out (the caller maps them
// first).
std::string FormatGirrFile(const IrSignalFile& file, std::string_view remoteName);

}  // namespace rct::userdata
