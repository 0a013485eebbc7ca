/*
 * Tells which foreign IR format a file has and passes its bytes to that format's reader, or writes
 * one slot of a remote in a chosen format. Detection trusts a known file name before it looks at
 * the content. Writing first turns the slot into signals, in the coding the target format can
 * hold, then formats them and gathers the keys left out as issues.
 */
#include "userdata/ir_formats.h"

#include <algorithm>
#include <string>

#include "app/ini_file.h"
#include "userdata/code_list_csv.h"
#include "userdata/girr_file.h"
#include "userdata/ir_slot.h"
#include "userdata/keymap_file.h"
#include "userdata/lircd_conf.h"

namespace rct::userdata {
namespace {

bool Ext(const std::filesystem::path& file, std::string_view e) {
  return app::EqualsNoCase(file.extension().string(), e);
}

// Takes the two extensions and also names that merely begin with "lircd.conf", such as
// "lircd.conf.tv", whose extension says nothing.
bool IsLircName(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  return Ext(file, ".conf") || Ext(file, ".lircd") ||
         (name.size() >= 10 &&
          app::EqualsNoCase(std::string_view(name).substr(0, 10), "lircd.conf"));
}

}  // namespace

// The order matters: the name decides first, so an .xml file is taken as Girr whatever it holds.
// Names without a rule, .txt among them, are judged by content.
std::optional<IrFormat> DetectIrFormat(const std::filesystem::path& file,
                                       std::span<const std::uint8_t> bytes) {
  if (Ext(file, ".ir")) return IrFormat::kIrSignals;
  if (Ext(file, ".toml")) return IrFormat::kKeymap;
  if (Ext(file, ".csv")) return IrFormat::kCodeList;
  if (Ext(file, ".girr") || Ext(file, ".xml")) return IrFormat::kGirr;
  if (IsLircName(file)) return IrFormat::kLircd;
  if (LooksLikeIrSignalFile(bytes)) return IrFormat::kIrSignals;
  // By content: the first kilobytes tell.
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                              std::min<std::size_t>(bytes.size(), 4096));
  // Lowered once, so the patterns below must be written in lower case.
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  if (lower.find("begin remote") != std::string::npos) return IrFormat::kLircd;
  // The blank in "<remote " asks for an attribute after the element name and keeps longer names
  // such as "<remotecontrol" from matching.
  if (lower.find("<remotes") != std::string::npos || lower.find("<remote ") != std::string::npos)
    return IrFormat::kGirr;
  if (lower.find("[[protocols]]") != std::string::npos) return IrFormat::kKeymap;
  // Only at the very first byte, since this is the heading row of a code list.
  if (lower.starts_with("functionname,protocol,")) return IrFormat::kCodeList;
  return std::nullopt;
}

bool IsImportFileName(const std::filesystem::path& file) {
  return Ext(file, ".ir") || Ext(file, ".txt") || Ext(file, ".toml") || Ext(file, ".csv") ||
         Ext(file, ".girr") || Ext(file, ".xml") || IsLircName(file);
}

std::string_view IrFormatName(IrFormat format) {
  switch (format) {
    case IrFormat::kIrSignals:
      return ".ir";
    case IrFormat::kLircd:
      return "lircd.conf";
    case IrFormat::kCodeList:
      return "CSV code list";
    case IrFormat::kKeymap:
      return "kernel keymap";
    case IrFormat::kGirr:
      return "Girr";
  }
  return {};
}

IrReadResult ParseIrFormat(IrFormat format, std::span<const std::uint8_t> bytes) {
  switch (format) {
    case IrFormat::kIrSignals:
      return ParseIrSignalFile(bytes);
    case IrFormat::kLircd:
      return ParseLircdConf(bytes);
    case IrFormat::kCodeList:
      return ParseCodeListCsv(bytes);
    case IrFormat::kKeymap:
      return ParseKeymapFile(bytes);
    case IrFormat::kGirr:
      return ParseGirrFile(bytes);
  }
  return {};
}

}  // namespace rct::userdata

namespace rct::userdata {

IrFormatText FormatSlotAs(IrFormat format, const device::TCurrCodeInfo& remote, int slot,
                          protocol::TMyClientGsList& library, std::string_view remoteName) {
  IrFormatText out;
  // Assigns out.issues rather than appending, so it must run before a case adds issues of its own.
  const auto signals = [&](CodedKeys coded) {
    IrSlotWrite made = SlotToIrSignals(remote, slot, library, coded);
    out.issues = std::move(made.issues);
    return std::move(made.file);
  };
  switch (format) {
    case IrFormat::kIrSignals:
      out.text = FormatIrSignalFile(signals(CodedKeys::kParsedOrRaw));
      break;
    case IrFormat::kLircd: {
      std::vector<std::string> leftOut;
      // `signals` runs as an argument, so its issues are in place before the names left out are
      // added below.
      out.text = FormatLircdConf(signals(CodedKeys::kParsedWithRaw), remoteName, &leftOut);
      for (std::string& name : leftOut)
        out.issues.push_back({std::move(name), 0, "no encoding of lircd.conf sends it"});
      break;
    }
    case IrFormat::kGirr:
      out.text = FormatGirrFile(signals(CodedKeys::kByParameters), remoteName);
      break;
    case IrFormat::kCodeList: {
      IrSignalFile file = signals(CodedKeys::kByParameters);
      for (const IrSignal& s : file.signals) {
        // Reports the signals without a protocol code, so that the user learns which keys the list
        // lacks.
        if (s.type != IrSignal::Type::kCoded)
          out.issues.push_back({s.name, 0, "not coded: a code list holds codes only"});
      }
      out.text = FormatCodeListCsv(file);
      break;
    }
    // Returns before `written` is set, which is how the caller tells a format without a writer
    // from an empty text.
    case IrFormat::kKeymap:
      return out;
  }
  out.written = true;
  return out;
}

}  // namespace rct::userdata
