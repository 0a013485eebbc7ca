// Verb "import-ir": turns ".ir" signal files (and the other formats of
// userdata/ir_formats.h: lircd.conf, CSV code lists, kernel keymaps, Girr)
// into catalogue sources. Each
// file becomes one model with its own code number; each signal whose button
// name means a key of the template (button_keys.csv) becomes a key record:
// parsed signals through the mapping table of userdata/ir_signal_file.h, raw
// signals when the learning cascade identifies them. The device code of the
// parsed signals goes into the cross-reference lists.
//
// A file imported before (the same "source" in models.csv) keeps its brand,
// model name, type and code number; its key records and cross-references are
// replaced. New files get their type from the first folder under --root
// (categories.csv), their brand from the next folder, the model name from the
// file name, and the next free code number of their type's block of 1000.

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>

#include "datac.h"
#include "protocol/library.h"
#include "protocol/tree.h"
#include "sources.h"
#include "userdata/ir_formats.h"
#include "userdata/ir_signal_file.h"
#include "userdata/key_names.h"
#include "userdata/slot_codes.h"
#include "userdata/user_file.h"
#include "waveform/identification.h"
#include "waveform/library_source.h"

namespace rct::datac {
namespace {

namespace fs = std::filesystem;

// Code numbers of a type come from its block: type index t owns
// (t + 1) * 1000 + 1 .. (t + 1) * 1000 + 999.
constexpr std::uint32_t kCodeBlock = 1000;
constexpr std::size_t kMaxModelChars = 48;
constexpr std::size_t kMaxBrandChars = 28;

// Button names compare in lower case without blanks and underscores:
// "Vol_up", "VOL UP" and "vol up" are one name.
std::string ButtonKey(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == ' ' || c == '_' || c == '\t') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  return out;
}

// Underscores become blanks, runs of blanks one blank, no blanks or dots at
// the ends.
std::string Tidy(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '_') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  return out;
}

struct Options {
  std::optional<fs::path> root;
  std::optional<std::string> brand, type, model;
  std::optional<std::uint32_t> code;
  fs::path data;
  std::vector<fs::path> files;
};

bool ParseOptions(const Args& args, Options& o, Io& io) {
  std::size_t i = 0;
  for (; i < args.size() && args[i].starts_with("--"); ++i) {
    const std::string& flag = args[i];
    if (i + 1 >= args.size()) {
      io.err << "rctools-data: " << flag << " needs a value\n";
      return false;
    }
    const std::string& value = args[++i];
    if (flag == "--root") {
      o.root = value;
    } else if (flag == "--brand") {
      o.brand = value;
    } else if (flag == "--type") {
      o.type = value;
    } else if (flag == "--model") {
      o.model = value;
    } else if (flag == "--code") {
      std::uint32_t code = 0;
      if (!ParseNumber(value, 65535, code)) {
        io.err << "rctools-data: --code takes a number from 0 to 65535\n";
        return false;
      }
      o.code = code;
    } else {
      io.err << "rctools-data: unknown option " << flag << "\n";
      return false;
    }
  }
  if (args.size() - i < 2) return false;
  o.data = args[i++];
  for (; i < args.size(); ++i) o.files.emplace_back(args[i]);
  if (o.files.size() > 1 && (o.model || o.code)) {
    io.err << "rctools-data: --model and --code name one file's model; give one file with them\n";
    return false;
  }
  return true;
}

// Everything an import reads besides the .ir files.
struct Context {
  CatalogueSources sources;
  TemplateSource layout;
  std::vector<std::pair<std::string, int>> buttonKeys;  // normalised button -> key number, by rank
  std::map<std::string, std::string> categories;        // lower-case folder -> type
  protocol::TMyClientGsList library;
};

bool LoadContext(const Options& o, Context& c, SourceErrors& errors) {
  const fs::path catalogueFolder = o.data / "catalogue";
  ReadCatalogueSources(catalogueFolder, c.sources, errors);
  const auto templates = TemplateSourceFiles(o.data / "templates");
  if (templates.empty()) {
    errors.push_back({(o.data / "templates").string(), 0, "holds no template source"});
  } else {
    ReadTemplateSource(templates.front(), c.layout, errors);
  }
  if (!errors.empty()) return false;

  CsvFile csv;
  if (ReadCsv(catalogueFolder / kButtonKeysFile, {"button", "key"}, false, csv, errors)) {
    const int button = csv.Column("button"), key = csv.Column("key");
    for (const CsvRecord& r : csv.records) {
      const std::string& keyName = r.fields[static_cast<std::size_t>(key)];
      const int number = KeyDataKeyNumber(c.layout, keyName);
      if (number < 0) {
        errors.push_back(
            {csv.path.string(), r.line, "key \"" + keyName + "\" is not a key of the template"});
        continue;
      }
      c.buttonKeys.emplace_back(ButtonKey(r.fields[static_cast<std::size_t>(button)]), number);
    }
  }
  if (ReadCsv(catalogueFolder / kCategoriesFile, {"folder", "type"}, false, csv, errors)) {
    const int folder = csv.Column("folder"), type = csv.Column("type");
    for (const CsvRecord& r : csv.records) {
      c.categories[LowerAscii(r.fields[static_cast<std::size_t>(folder)])] =
          r.fields[static_cast<std::size_t>(type)];
    }
  }

  // The library exactly as the program loads it (computed flags included).
  const std::string libraryError =
      waveform::LoadLibraryFromDefinitionFolder(o.data / "protocols", c.library).message;
  if (!libraryError.empty()) {
    errors.push_back({(o.data / "protocols").string(), 0, libraryError});
    return false;
  }
  return true;
}

// The key number a button name means, with its rank (earlier rows of
// button_keys.csv win when two buttons mean the same key).
std::optional<std::pair<int, std::size_t>> KeyOfButton(const Context& c, std::string_view name) {
  const std::string wanted = ButtonKey(name);
  for (std::size_t rank = 0; rank < c.buttonKeys.size(); ++rank) {
    if (c.buttonKeys[rank].first == wanted) return std::make_pair(c.buttonKeys[rank].second, rank);
  }
  // Names of other ecosystems ("KEY_VOLUMEUP") through the alias table, ranked
  // after every button of the table.
  if (const auto alias = userdata::LayoutKeyName(name)) {
    const std::string layoutName = ButtonKey(*alias);
    for (std::size_t rank = 0; rank < c.buttonKeys.size(); ++rank) {
      if (c.buttonKeys[rank].first == layoutName)
        return std::make_pair(c.buttonKeys[rank].second, c.buttonKeys.size() + rank);
    }
  }
  return std::nullopt;
}

struct FileReport {
  std::size_t parsed = 0, raw = 0, unmappedButtons = 0, unknownProtocol = 0, unidentified = 0,
              superseded = 0;
};

struct Candidate {
  std::size_t rank = 0;
  KeyRow row;
};

std::uint32_t NextFreeCode(const CatalogueSources& s, std::size_t typeIndex) {
  const std::uint32_t base = static_cast<std::uint32_t>((typeIndex + 1) * kCodeBlock);
  std::set<std::uint32_t> used;
  for (const ModelRow& m : s.models) used.insert(m.code);
  for (const KeyRow& k : s.keys) used.insert(k.code);
  for (std::uint32_t code = base + 1; code < base + kCodeBlock; ++code) {
    if (!used.contains(code)) return code;
  }
  return 0;
}

// The model of a file: as imported before (from the same source), else from
// the options and the folders it sits in; with a code number of its type.
// Nothing, with the reason on io.err, when one of them cannot be found.
std::optional<ModelRow> ModelOfFile(const Options& o, const fs::path& file, Context& c,
                                    const std::string& source,
                                    const std::vector<std::string>& folders, Io& io) {
  const CatalogueSources& s = c.sources;
  const auto existing = std::find_if(s.models.begin(), s.models.end(), [&](const ModelRow& m) {
    return !m.source.empty() && m.source == source;
  });
  ModelRow model;
  if (existing != s.models.end()) {
    model = *existing;
  } else {
    model.source = source;
    if (o.type) {
      model.type = *o.type;
    } else if (!folders.empty() && c.categories.contains(LowerAscii(folders.front()))) {
      model.type = c.categories[LowerAscii(folders.front())];
    } else {
      io.err << "rctools-data: " << file.string()
             << ": no device type (give --type, or map the folder \""
             << (folders.empty() ? std::string() : folders.front()) << "\" in " << kCategoriesFile
             << ")\n";
      return std::nullopt;
    }
    const std::string stem = file.stem().string();
    if (o.brand) {
      model.brand = *o.brand;
    } else if (folders.size() >= 2) {
      model.brand = Tidy(folders[1]);
    } else {
      model.brand = Tidy(stem.substr(0, stem.find_first_of("_ -")));
    }
    if (o.model) {
      model.model = *o.model;
    } else {
      // "Samsung_AA59-00484A" of brand Samsung is model "AA59-00484A".
      std::string name = Tidy(stem);
      const std::size_t n = model.brand.size();
      if (name.size() > n + 1 && LowerAscii(name).starts_with(LowerAscii(model.brand)) &&
          (name[n] == ' ' || name[n] == '-')) {
        name = Tidy(name.substr(n + 1));
      }
      model.model = name.substr(0, kMaxModelChars);
    }
  }
  model.brand = model.brand.substr(0, kMaxBrandChars);
  const auto type = std::find_if(s.types.begin(), s.types.end(), [&](const TypeRow& t) {
    return LowerAscii(t.name) == LowerAscii(model.type);
  });
  if (type == s.types.end()) {
    io.err << "rctools-data: " << file.string() << ": type \"" << model.type << "\" is not in "
           << kTypesFile << "\n";
    return std::nullopt;
  }
  if (existing == s.models.end()) {
    if (o.code) {
      const bool taken = std::any_of(s.keys.begin(), s.keys.end(),
                                     [&](const KeyRow& k) { return k.code == *o.code; });
      if (taken) {
        io.err << "rctools-data: " << file.string() << ": code " << *o.code
               << " already has key records\n";
        return std::nullopt;
      }
      model.code = *o.code;
    } else {
      model.code = NextFreeCode(s, static_cast<std::size_t>(type - s.types.begin()));
      if (model.code == 0) {
        io.err << "rctools-data: " << file.string() << ": no free code number left for type "
               << model.type << "\n";
        return std::nullopt;
      }
    }
  }
  return model;
}

// The device codes a file's parsed signals name: (code list, code) -> count.
using DeviceCodeCounts = std::map<std::pair<std::string_view, std::uint16_t>, std::size_t>;

// The key records of a file's signals, by key number: each signal whose
// button names a template key, mapped or identified to a protocol of the
// library; of several for one key, the best ranked button.
std::map<int, Candidate> KeyRecordsOfFile(const userdata::IrReadResult& read, const fs::path& file,
                                          const ModelRow& model, Context& c,
                                          waveform::SignalIdentifier& identifier,
                                          FileReport& report, DeviceCodeCounts& deviceCodes,
                                          Io& io) {
  std::map<int, Candidate> keys;  // by key number
  std::set<std::string> missingProtocols;
  for (const userdata::IrSignal& signal : read.file.signals) {
    if (signal.type == userdata::IrSignal::Type::kParsed) {
      ++report.parsed;
      if (const auto device = userdata::ParsedDeviceCode(signal.parsed)) {
        ++deviceCodes[{device->codeList, device->code}];
      }
    } else {
      ++report.raw;
    }
    const auto key = KeyOfButton(c, signal.name);
    if (!key) {
      ++report.unmappedButtons;
      continue;
    }
    userdata::MappedSignal mapped;
    if (signal.type == userdata::IrSignal::Type::kCoded) {
      const userdata::ResolvedCode resolved =
          userdata::ResolveCodedParams(c.library, signal.coded.protocol, signal.coded.params);
      if (resolved.index < 0) {
        io.err << "rctools-data: warning: " << file.string() << ":" << signal.line << ": "
               << resolved.why << "\n";
        ++report.unknownProtocol;
        continue;
      }
      mapped.protocolName = std::string(
          c.library[static_cast<std::size_t>(resolved.index)].tree.Protocol().name.View());
      for (const std::int64_t v : resolved.values) {
        mapped.params.push_back(static_cast<std::uint32_t>(v));
      }
    } else if (signal.type == userdata::IrSignal::Type::kParsed) {
      const userdata::MapResult result = userdata::MapParsedSignal(signal.parsed);
      if (result.status != userdata::MapStatus::kMapped) {
        io.err << "rctools-data: warning: " << file.string() << ":" << signal.line << ": "
               << result.detail << "\n";
        ++report.unknownProtocol;
        continue;
      }
      mapped = result.signal;
      const int index = protocol::FindProtocol(c.library, mapped.protocolName);
      const auto params = index < 0 ? std::nullopt
                                    : protocol::GetTrueParams(
                                          c.library[static_cast<std::size_t>(index)].tree, false);
      if (!params || params->size() != mapped.params.size()) {
        missingProtocols.insert(mapped.protocolName);
        ++report.unknownProtocol;
        continue;
      }
      mapped.protocolName =
          std::string(c.library[static_cast<std::size_t>(index)].tree.Protocol().name.View());
    } else {
      const auto identified = userdata::IdentifyRawSignal(identifier, signal.raw);
      if (!identified || identified->signal.params.size() > 8) {
        ++report.unidentified;
        continue;
      }
      mapped = identified->signal;
    }
    const std::size_t rank = key->second;
    auto& slot = keys[key->first];
    if (slot.row.protocol.empty() || rank < slot.rank) {
      if (!slot.row.protocol.empty()) ++report.superseded;
      slot.rank = rank;
      slot.row = KeyRow{0,
                        model.code,
                        KeyNameOf(c.layout, key->first),
                        mapped.protocolName,
                        mapped.params,
                        signal.name};
    } else {
      ++report.superseded;
    }
  }
  for (const std::string& name : missingProtocols) {
    io.err << "rctools-data: warning: " << file.string() << ": the mapping table names " << name
           << ", which the library does not have with that many parameters\n";
  }
  return keys;
}

// Replaces what the sources held for the model's code number: its key
// records, the model itself, its brand if new, and its cross-references (for
// each code list the device code most signals name).
void ReplaceCodeInSources(Context& c, const ModelRow& model, std::map<int, Candidate>& keys,
                          const DeviceCodeCounts& deviceCodes) {
  auto& s = c.sources;
  std::erase_if(s.keys, [&](const KeyRow& k) { return k.code == model.code; });
  for (auto& [number, candidate] : keys) s.keys.push_back(std::move(candidate.row));
  const auto existing = std::find_if(s.models.begin(), s.models.end(), [&](const ModelRow& m) {
    return !m.source.empty() && m.source == model.source;
  });
  if (existing != s.models.end()) {
    *existing = model;
  } else {
    s.models.push_back(model);
  }
  const bool brandKnown = std::any_of(s.brands.begin(), s.brands.end(), [&](const BrandRow& b) {
    return LowerAscii(b.name) == LowerAscii(model.brand);
  });
  if (!brandKnown) s.brands.push_back({0, model.brand, ""});
  std::erase_if(s.crossRefs, [&](const CrossRefRow& x) { return x.code == model.code; });
  std::map<std::string_view, std::pair<std::uint16_t, std::size_t>> best;  // list -> code, count
  for (const auto& [device, count] : deviceCodes) {
    auto& b = best[device.first];
    if (count > b.second) b = {device.second, count};
  }
  for (const auto& [list, choice] : best) {
    s.crossRefs.push_back({0, model.code, std::string(list), choice.first});
    const bool listed =
        std::any_of(s.codeLists.begin(), s.codeLists.end(),
                    [&](const CodeListRow& l) { return LowerAscii(l.name) == LowerAscii(list); });
    if (!listed) s.codeLists.push_back({0, std::string(list)});
  }
}

// Imports one file into `c.sources`. False (sources unchanged) on an error.
bool ImportFile(const Options& o, const fs::path& file, Context& c,
                waveform::SignalIdentifier& identifier, Io& io) {
  // Any format of the import readers; .ir unless the name or content says otherwise.
  std::error_code readError;
  const auto bytes = userdata::ReadUserFile(file, 64ULL << 20, readError);
  userdata::IrReadResult read;
  if (!bytes) {
    read.status = userdata::IrReadStatus::kUnreadable;
    read.issues.push_back({0, readError.message()});
  } else {
    read = userdata::ParseIrFormat(
        userdata::DetectIrFormat(file, *bytes).value_or(userdata::IrFormat::kIrSignals), *bytes);
  }
  if (!read.ok()) {
    for (const auto& issue : read.issues) {
      io.err << "rctools-data: " << file.string();
      if (issue.line > 0) io.err << ":" << issue.line;
      io.err << ": " << issue.message << "\n";
    }
    return false;
  }
  for (const auto& issue : read.issues) {
    io.err << "rctools-data: warning: " << file.string() << ":" << issue.line << ": "
           << issue.message << " (block left out)\n";
  }

  // Where the file sits: its source text, and the folders under the root.
  std::string source = file.generic_string();
  std::vector<std::string> folders;
  if (o.root) {
    const fs::path relative = fs::relative(file, *o.root);
    source = (o.root->filename().empty() ? o.root->parent_path().filename() : o.root->filename())
                 .generic_string() +
             "/" + relative.generic_string();
    for (const auto& part : relative.parent_path()) folders.push_back(part.string());
  }

  const auto model = ModelOfFile(o, file, c, source, folders, io);
  if (!model) return false;

  FileReport report;
  DeviceCodeCounts deviceCodes;
  std::map<int, Candidate> keys =
      KeyRecordsOfFile(read, file, *model, c, identifier, report, deviceCodes, io);
  if (keys.empty()) {
    io.err << "rctools-data: " << file.string()
           << ": no signal gives a key of the template; not imported\n";
    return true;
  }
  ReplaceCodeInSources(c, *model, keys, deviceCodes);

  io.out << source << " -> " << model->brand << " | " << model->model << " | " << model->type
         << " | code " << model->code << ": " << keys.size() << " keys (" << report.parsed
         << " parsed, " << report.raw << " raw; left out: " << report.unmappedButtons
         << " buttons without a template key, " << report.unknownProtocol << " without a protocol, "
         << report.unidentified << " raw not identified, " << report.superseded
         << " for a key already given)\n";
  return true;
}

}  // namespace

int RunImportIr(const Args& args, Io& io) {
  Options o;
  if (!ParseOptions(args, o, io)) {
    io.err << "usage: rctools-data import-ir [--root <folder>] [--type <type>] [--brand <brand>]\n"
              "                              [--model <name>] [--code <number>] <data-folder> "
              "<file.ir...>\n";
    return 2;
  }
  Context c;
  SourceErrors errors;
  if (!LoadContext(o, c, errors)) {
    for (const SourceError& e : errors) io.err << "rctools-data: " << e.ToString() << "\n";
    return 1;
  }
  waveform::SignalIdentifier identifier(c.library);
  bool allImported = true;
  for (const fs::path& file : o.files)
    allImported = ImportFile(o, file, c, identifier, io) && allImported;
  const std::string error = WriteCatalogueSources(c.sources);
  if (!error.empty()) {
    io.err << "rctools-data: " << error << "\n";
    return 1;
  }
  return allImported ? 0 : 1;
}

}  // namespace rct::datac
