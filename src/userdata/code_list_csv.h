#pragma once
// Code lists of public code databases, one remote per file, as CSV:
//
//   functionname,protocol,device,subdevice,function      optional header line
//   POWER,NEC1,4,-1,8                                     subdevice -1: none
//   "VOL+",Sony12,1,,18                                   empty: none
//   MENU,RC6-6-20,10,3,89
//
// Protocol names are those of the usual decoders ("NEC1", "NECx2", "Sony12",
// "RC6-6-20", "JVC{2}", "Tivo unit=0"); one table (CodeListProtocols) maps the
// names that differ from our library's onto it, and any other name is looked
// up in the library by name, so protocols added later are found. Device,
// subdevice and function are the protocol's D, S and F. Fields may be
// quoted ("" inside quotes is one quote); lines end in LF or CR LF.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "userdata/ir_signal_file.h"

namespace rct::userdata {

inline constexpr std::size_t kMaxCodeListRows = 20'000;

// kOk with one signal per row (rows that break a rule are issues), or
// kNotIrFile when no line has the five fields.
IrReadResult ParseCodeListCsv(std::span<const std::uint8_t> bytes);

// A row's protocol name and numbers as a signal; false, with `why`, for a
// name no table row or library entry can stand for (the caller decides).
bool CodeListSignal(std::string_view protocol, std::int64_t device, std::int64_t subdevice,
                    std::int64_t function, IrSignal& signal, std::string& why);

// The text of a code list: the header line, then one row per signal that is
// coded (parsed signals are written by their protocol's name here when the
// table knows it). Signals that are neither are left out.
std::string FormatCodeListCsv(const IrSignalFile& file);

}  // namespace rct::userdata
