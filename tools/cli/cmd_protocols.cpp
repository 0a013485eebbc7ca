// rctools-cli protocols: the protocols of the library and what the remote
// can store.
//
//   protocols [--json] [--library file | --protocols folder]
//
// One line (or JSON object) per protocol: PID, title, directory kind,
// carrier, the parameters with their digit counts (bits for binary
// protocols) and largest values, and whether the remote can store the
// protocol, with the compiler's reason when it cannot.

#include <nlohmann/json.hpp>
#include <ostream>

#include "app/app_paths.h"
#include "cli.h"
#include "protocol/library.h"
#include "waveform/image_builder.h"
#include "waveform/ir_decoding.h"
#include "waveform/library_source.h"
#include "waveform/parsed_protocol.h"
#include "waveform/protocol_compiler.h"

namespace rct::cli {
namespace {

using json = nlohmann::ordered_json;

// Compiles a group of one key of the protocol, as programming would; the
// compiler's reason when the remote cannot take it.
waveform::CompileResult Storable(const protocol::TMyClientGsList& library, int index) {
  waveform::TAnlsysStru probe;
  if (!waveform::InitGroup(probe, library, index)) {
    return {waveform::CompileError::kBadTree, "its parameters cannot be read"};
  }
  probe.keys.resize(1);
  waveform::TIRDecoding synthesiser;
  return waveform::CompileGroup(probe, library, synthesiser);
}

}  // namespace

int RunProtocols(const Args& argsIn, Io& io) {
  Args args = argsIn;
  const bool asJson = HasFlag(args, "--json");
  std::string file;
  std::string folder;
  const bool haveFile = TakeOption(args, "--library", file);
  const bool haveFolder = TakeOption(args, "--protocols", folder);
  if (!args.empty()) {
    io.err << "usage: rctools-cli protocols [--json] [--library file | --protocols folder]\n";
    return 2;
  }
  protocol::TMyClientGsList library;
  const std::string error =
      haveFolder ? waveform::LoadLibraryFromDefinitionFolder(folder, library).message
                 : waveform::LoadLibraryFile(
                       haveFile ? std::filesystem::path(file)
                                : app::AppPaths::FromEnvironment().Resolve("data\\sys02.lib"),
                       library)
                       .message;
  if (!error.empty()) {
    io.err << "rctools-cli: " << error << "\n";
    return 1;
  }
  json all = json::array();
  for (std::size_t i = 0; i < library.size(); ++i) {
    protocol::TMyClientGs& entry = library[i];
    const protocol::TProtocolRec& rec = entry.tree.Protocol();
    const auto ranges = waveform::ParameterRanges(entry.tree);
    const waveform::CompileResult stored = Storable(library, static_cast<int>(i));
    if (asJson) {
      json params = json::array();
      for (const auto& p : ranges.value_or(std::vector<waveform::ParameterRange>{})) {
        params.push_back(
            {{"name", p.name}, {"digits", p.digits}, {"radix", p.radix}, {"largest", p.largest}});
      }
      json one = {{"pid", rec.name.Str()},  {"title", rec.title.Str()}, {"kind", entry.kind},
                  {"carrier", rec.carrier}, {"parameters", params},     {"storable", stored.ok()}};
      if (!stored.ok()) one["reason"] = stored.reason;
      all.push_back(std::move(one));
      continue;
    }
    io.out << rec.name.Str() << "  " << rec.title.Str() << "  kind " << int(entry.kind) << ", "
           << rec.carrier << " Hz,";
    if (!ranges) {
      io.out << " parameters unreadable";
    } else if (ranges->empty()) {
      io.out << " no parameters";
    }
    for (const auto& p : ranges.value_or(std::vector<waveform::ParameterRange>{})) {
      io.out << " " << p.name << ":" << p.digits
             << (p.radix == 2 ? "b" : "d" + std::to_string(p.radix)) << "(0.." << p.largest << ")";
    }
    io.out << (stored.ok() ? "; storable" : "; not storable: " + stored.reason) << "\n";
  }
  if (asJson) io.out << all.dump(2) << "\n";
  return 0;
}

}  // namespace rct::cli
