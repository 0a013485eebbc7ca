#pragma once
// The IR file formats of other tools that every import path reads (the
// import window, `mydb import`, `irfile show|convert`, rctools-data): which
// format a file is, and its signals. The readers live in their own modules:
//
//   .ir signal files          ir_signal_file.h
//   lircd.conf                lircd_conf.h
//   CSV code lists            code_list_csv.h
//   kernel keymaps (TOML)     keymap_file.h
//   Girr (XML)                girr_file.h
//
// The own text format and Pronto text files (ir_text.h) are read apart.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "userdata/ir_signal_file.h"
#include "userdata/ir_slot.h"

namespace rct::userdata {

enum class IrFormat : std::uint8_t { kIrSignals, kLircd, kCodeList, kKeymap, kGirr };

// The format by the file's name and first bytes, or nothing for a file of
// none of them (such as the own text format).
std::optional<IrFormat> DetectIrFormat(const std::filesystem::path& file,
                                       std::span<const std::uint8_t> bytes);

// Whether a file of this name is worth reading when a folder is imported.
bool IsImportFileName(const std::filesystem::path& file);

std::string_view IrFormatName(IrFormat format);

IrReadResult ParseIrFormat(IrFormat format, std::span<const std::uint8_t> bytes);

// Slot `slot` as a file of `format` (not kKeymap): the text and the keys
// left out. .ir and Girr write coded keys by protocol where they can, CSV
// code lists hold coded keys only, lircd.conf holds raw codes.
struct IrFormatText {
  std::string text;
  std::vector<IrSlotIssue> issues;
  bool written = false;  // false for a format with no writer
};
IrFormatText FormatSlotAs(IrFormat format, const device::TCurrCodeInfo& remote, int slot,
                          protocol::TMyClientGsList& library, std::string_view remoteName);

}  // namespace rct::userdata
