// Verb "build": every readable source under data/ compiled into the files of
// the application's data folder, in one go:
//
//   data/protocols/*.json      -> sys02.lib
//   data/templates/<name>.json -> <name>.rk
//   data/catalogue/*.csv       -> remote.db, Catalogue.dat, keysData.rif
//   data/lang/Language.*       -> copied as they are
//
// Everything is written into a temporary folder inside the output folder
// first; only when every file is complete are they renamed into place, so a
// failed build leaves the output folder as it was. Errors name the source
// file and line (or field).

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <system_error>

#include "app/file_bytes.h"
#include "catalogue/key_data.h"
#include "catalogue/remote_index.h"
#include "datac.h"
#include "device/key_layout.h"
#include "protocol/definition.h"
#include "protocol/library.h"
#include "protocol/tree.h"
#include "sources.h"
#include "waveform/parsed_protocol.h"

namespace rct::datac {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLibraryFile = "sys02.lib";
constexpr std::string_view kRemoteIndexFile = "remote.db";
constexpr std::string_view kCatalogueFile = "Catalogue.dat";
constexpr std::string_view kKeyDataFile = "keysData.rif";
// Both files are required: RunBuild fails when either cannot be copied.
constexpr std::array<std::string_view, 2> kLanguageFiles = {"Language.sil", "Language.ini"};

// A folder beside the output files that is removed unless released.
class StagingFolder {
 public:
  // Only the name is made up here; RunBuild creates the folder. The process id keeps builds
  // running side by side apart, and the counter does the same for several builds within one
  // process.
  explicit StagingFolder(const fs::path& outFolder) {
    static int counter = 0;
    path_ = outFolder /
            (".rctools-data-build." + std::to_string(::getpid()) + "." + std::to_string(++counter));
  }
  ~StagingFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    // After a successful build the files have already been renamed away, so just the folder itself
    // is left to remove.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// What one protocol of the library allows in a key record.
struct ProtocolShape {
  std::string name;                      // as the library spells it
  std::vector<std::uint64_t> maxValues;  // one per settable parameter
};

// Keyed by the lower-case name, so that a key row may spell its protocol in any case. If two names
// differ only in case, emplace keeps the first.
std::map<std::string, ProtocolShape> ProtocolShapes(std::vector<protocol::TMyClientGs>& protocols) {
  std::map<std::string, ProtocolShape> shapes;
  for (protocol::TMyClientGs& p : protocols) {
    ProtocolShape shape;
    shape.name = std::string(p.tree.Protocol().name.View());
    const auto params = protocol::GetTrueParams(p.tree, false);
    // Digits are binary, base 4, or of the symbol count's radix from five
    // symbols on (as the synthesiser writes them).
    const auto parsed = waveform::ParsedProtocol::Build(p.tree);
    // Base 2 also stands when the protocol cannot be parsed into symbols.
    std::uint64_t radix = 2;
    if (parsed && parsed->symbolCount >= 5) {
      radix = static_cast<std::uint64_t>(parsed->symbolCount);
    } else if (parsed) {
      // With fewer than five symbols a digit holds one or two bits, so the radix is 2 or 4; the
      // clamp keeps other widths within that.
      radix = 1ULL << std::clamp(parsed->bitsPerSymbol, 1, 2);
    }
    // If the parameters cannot be read, maxValues stays empty, and CompileKeyRecords then accepts
    // only rows without parameters for this protocol.
    if (params) {
      for (const protocol::TTruePara& para : *params) {
        // The largest value is radix to the power of digits, less one: 8 binary digits give 256 -
        // 1 = 255. The loop stops once max passes 32 bits, so a long parameter cannot overflow the
        // product: 40 binary digits stop at 2^32 and give 0xFFFFFFFF. A parameter with no digit
        // count gets the full 32-bit range.
        std::uint64_t max = 1;
        for (int i = 0; i < para.digits && max <= 0xFFFFFFFFULL; ++i) max *= radix;
        shape.maxValues.push_back(
            para.digits == 0 ? 0xFFFFFFFFULL : std::min<std::uint64_t>(max - 1, 0xFFFFFFFFULL));
      }
    }
    // The key is a separate string made before emplace moves the shape, so moving the name away
    // does not harm it.
    shapes.emplace(LowerAscii(shape.name), std::move(shape));
  }
  return shapes;
}

struct CatalogueFiles {
  catalogue::RemoteIndexSource index;
  catalogue::CatalogueSource crossRefs;
  catalogue::KeyDataSource keys;
  std::size_t keyRecords = 0;
};

// What the steps of CompileCatalogue share: the sources, the writers' input
// being built, where errors go, and what the earlier steps found.
struct CatalogueCompile {
  // The first three members refer to objects of the caller, which must outlive this struct.
  // brandByName also points at rows inside s.brands, so that vector must not change while the
  // steps run.
  const CatalogueSources& s;
  CatalogueFiles& out;
  SourceErrors& errors;
  std::map<std::string, std::uint16_t> typeIndex;
  std::map<std::string, const BrandRow*> brandByName;
  std::map<std::uint32_t, std::vector<catalogue::KeyDataRecord>> records;

  void Fail(std::string_view name, std::size_t line, std::string message) {
    errors.push_back({(s.folder / name).string(), line, std::move(message)});
  }
};

// Device types.
void CompileTypes(CatalogueCompile& c) {
  const CatalogueSources& s = c.s;
  const auto fail = [&c](std::string_view name, std::size_t line, std::string message) {
    c.Fail(name, line, std::move(message));
  };
  CatalogueFiles& out = c.out;
  auto& typeIndex = c.typeIndex;
  // A type's index is its place in the source: the third row gets index 2. The name is pushed even
  // after an error, so the remaining rows are still checked; the output is not written then,
  // because CompileCatalogue reports failure.
  for (const TypeRow& t : s.types) {
    if (t.name.empty() || t.name.size() > 8) {
      fail(kTypesFile, t.line, "type \"" + t.name + "\" must have 1 to 8 characters");
    } else if (typeIndex.size() >= 0xFFFF) {
      fail(kTypesFile, t.line, "too many device types");
    } else if (!typeIndex
                    .emplace(LowerAscii(t.name),
                             static_cast<std::uint16_t>(out.index.deviceTypes.size()))
                    .second) {
      fail(kTypesFile, t.line, "type \"" + t.name + "\" listed twice");
    }
    out.index.deviceTypes.push_back(t.name);
  }
}

// Brands: owners and alternative names.
void CompileBrands(CatalogueCompile& c) {
  const CatalogueSources& s = c.s;
  const auto fail = [&c](std::string_view name, std::size_t line, std::string message) {
    c.Fail(name, line, std::move(message));
  };
  auto& brandByName = c.brandByName;
  // All names are collected before any alias is looked up, so an alternative name may stand above
  // its owner in the source.
  for (const BrandRow& b : s.brands) {
    if (b.name.empty() || b.name.size() > 28) {
      fail(kBrandsFile, b.line, "brand \"" + b.name + "\" must have 1 to 28 characters");
    } else if (!brandByName.emplace(LowerAscii(b.name), &b).second) {
      fail(kBrandsFile, b.line, "brand \"" + b.name + "\" listed twice");
    }
  }
  for (const BrandRow& b : s.brands) {
    if (b.aliasOf.empty()) continue;
    const auto owner = brandByName.find(LowerAscii(b.aliasOf));
    if (owner == brandByName.end()) {
      // An alias must reach its owner in one step, since CompileModels looks up the owner just
      // once. Chains and a brand naming itself are therefore refused.
      fail(kBrandsFile, b.line, "alias_of names an unknown brand \"" + b.aliasOf + "\"");
    } else if (!owner->second->aliasOf.empty() || owner->second == &b) {
      fail(kBrandsFile, b.line,
           "alias_of must name a brand that is not itself an alternative name");
    }
  }
}

// Key records per code number.
void CompileKeyRecords(CatalogueCompile& c, const TemplateSource& layout,
                       const std::map<std::string, ProtocolShape>& shapes) {
  const CatalogueSources& s = c.s;
  const auto fail = [&c](std::string_view name, std::size_t line, std::string message) {
    c.Fail(name, line, std::move(message));
  };
  CatalogueFiles& out = c.out;
  auto& records = c.records;
  // Key numbers already taken under each code, to find a key that is listed twice.
  std::map<std::uint32_t, std::set<int>> usedKeys;
  for (const KeyRow& k : s.keys) {
    const int keyNumber = KeyDataKeyNumber(layout, k.key);
    if (keyNumber < 0) {
      fail(kKeysFile, k.line,
           "key \"" + k.key + "\" is not a key of the template " + layout.path.filename().string());
      continue;
    }
    const auto shape = shapes.find(LowerAscii(k.protocol));
    if (shape == shapes.end()) {
      fail(kKeysFile, k.line, "protocol \"" + k.protocol + "\" is not in the library");
      continue;
    }
    const auto& maxValues = shape->second.maxValues;
    // The counts must agree before the values are compared, because the loop below uses one index
    // for both vectors.
    if (k.params.size() != maxValues.size()) {
      fail(kKeysFile, k.line,
           "protocol " + shape->second.name + " takes " + std::to_string(maxValues.size()) +
               " parameters, not " + std::to_string(k.params.size()));
      continue;
    }
    // A record has a fixed number of parameter slots, so a protocol with more cannot be stored
    // even when the row matches it.
    if (maxValues.size() > catalogue::kKeyDataParamCount) {
      fail(kKeysFile, k.line, "protocol " + shape->second.name + " has more than 8 parameters");
      continue;
    }
    // The flag lets the loop report each parameter that is too large before the row is dropped.
    bool fits = true;
    for (std::size_t i = 0; i < maxValues.size(); ++i) {
      if (k.params[i] > maxValues[i]) {
        fail(kKeysFile, k.line,
             "parameter " + std::to_string(i + 1) + " value " + std::to_string(k.params[i]) +
                 " exceeds " + std::to_string(maxValues[i]));
        fits = false;
      }
    }
    if (!fits) continue;
    // The key is claimed only after the other checks, so a rejected row does not make a later
    // correct row for the same key look like a duplicate.
    if (!usedKeys[k.code].insert(keyNumber).second) {
      fail(kKeysFile, k.line,
           "code " + std::to_string(k.code) + " has key \"" + k.key + "\" twice");
      continue;
    }
    catalogue::KeyDataRecord record;
    // The record takes the library's spelling of the name, not that of the key row, which may
    // differ in case.
    record.protocolName.Assign(shape->second.name);
    record.keyNumber = static_cast<std::uint8_t>(keyNumber);
    for (std::size_t i = 0; i < k.params.size(); ++i) record.SetParam(i, k.params[i]);
    records[k.code].push_back(record);
  }
  // The map hands out the codes in ascending order, so the items are written sorted by code
  // number. Within an item the records are sorted by key number; no two are equal, as duplicates
  // were refused above.
  for (auto& [code, list] : records) {
    if (list.size() > 255) {
      fail(kKeysFile, 0,
           "code " + std::to_string(code) + " has " + std::to_string(list.size()) +
               " key records; an item holds at most 255");
      continue;
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.keyNumber < b.keyNumber; });
    out.keyRecords += list.size();
    // The list is copied and records keeps its codes: the model and cross-reference steps still
    // ask it which codes exist.
    out.keys.items.push_back({code, list});
  }
}

// Models, grouped into one run per owning brand; brands in name order.
void CompileModels(CatalogueCompile& c) {
  const CatalogueSources& s = c.s;
  const auto fail = [&c](std::string_view name, std::size_t line, std::string message) {
    c.Fail(name, line, std::move(message));
  };
  CatalogueFiles& out = c.out;
  auto& typeIndex = c.typeIndex;
  auto& brandByName = c.brandByName;
  auto& records = c.records;
  std::vector<const BrandRow*> brandOrder;
  for (const BrandRow& b : s.brands) brandOrder.push_back(&b);
  // Sorting pointers leaves s.brands in place, which keeps the addresses in brandByName valid.
  // Lower-case comparison makes the order independent of case.
  std::stable_sort(brandOrder.begin(), brandOrder.end(), [](const BrandRow* a, const BrandRow* b) {
    return LowerAscii(a->name) < LowerAscii(b->name);
  });
  std::map<const BrandRow*, std::vector<const ModelRow*>> modelsOf;
  std::set<std::string> seenModels;
  for (const ModelRow& m : s.models) {
    const auto brand = brandByName.find(LowerAscii(m.brand));
    if (brand == brandByName.end()) {
      fail(kModelsFile, m.line, "brand \"" + m.brand + "\" is not in " + std::string(kBrandsFile));
      continue;
    }
    if (!brand->second->aliasOf.empty()) {
      fail(kModelsFile, m.line,
           "brand \"" + m.brand + "\" is an alternative name of \"" + brand->second->aliasOf +
               "\"; list the model there");
      continue;
    }
    if (!typeIndex.contains(LowerAscii(m.type))) {
      fail(kModelsFile, m.line, "type \"" + m.type + "\" is not in " + std::string(kTypesFile));
      continue;
    }
    if (m.model.empty() || m.model.size() > 48) {
      fail(kModelsFile, m.line, "model name \"" + m.model + "\" must have 1 to 48 characters");
      continue;
    }
    // A model without key records would lead to a code number that has nothing to send, so the key
    // step has to run before this one.
    if (!records.contains(m.code)) {
      fail(kModelsFile, m.line,
           "code " + std::to_string(m.code) + " has no key records in " + std::string(kKeysFile));
      continue;
    }
    // The same model name may occur under another brand or type. The line breaks keep the joined
    // parts apart: brand "ab" with model "c" does not equal brand "a" with model "bc".
    if (!seenModels
             .insert(LowerAscii(m.brand) + "\n" + LowerAscii(m.model) + "\n" + LowerAscii(m.type))
             .second) {
      fail(kModelsFile, m.line, "model \"" + m.model + "\" of " + m.brand + " listed twice");
      continue;
    }
    modelsOf[brand->second].push_back(&m);
  }
  std::map<const BrandRow*, std::uint32_t> brandIndex;
  for (const BrandRow* b : brandOrder) {
    // The right side of an assignment is evaluated first, so size() is read before the new entry
    // is added: the first brand gets 0, the second 1. Alternative names are counted too, because
    // they have their own rows in the brand table.
    brandIndex[b] = static_cast<std::uint32_t>(brandIndex.size());
  }
  std::map<const BrandRow*, std::uint32_t> firstModel;
  // Each owning brand's models are appended as one unbroken run, and only the start of the run is
  // kept. If the first brand has 3 models, the second one's run starts at 3. Readers find the end
  // of a run where the brand index changes, so runs must not be mixed.
  for (const BrandRow* b : brandOrder) {
    if (!b->aliasOf.empty()) continue;
    auto& models = modelsOf[b];
    if (models.empty()) {
      fail(kBrandsFile, b->line, "brand \"" + b->name + "\" has no models");
      continue;
    }
    std::stable_sort(models.begin(), models.end(), [](const ModelRow* x, const ModelRow* y) {
      return LowerAscii(x->model) < LowerAscii(y->model);
    });
    firstModel[b] = static_cast<std::uint32_t>(out.index.models.size());
    for (const ModelRow* m : models) {
      out.index.models.push_back({brandIndex[b], m->model, typeIndex[LowerAscii(m->type)],
                                  static_cast<std::uint16_t>(m->code)});
    }
  }
  // Brands are written in the same order that gave them their brandIndex, so the index stored in a
  // model matches the brand's row. An alternative name gets the first model of its owner and
  // thereby shares the owner's run.
  for (const BrandRow* b : brandOrder) {
    const BrandRow* owner = b;
    if (!b->aliasOf.empty()) {
      const auto found = brandByName.find(LowerAscii(b->aliasOf));
      // An unknown owner was already reported by CompileBrands. The lookup must still cope with
      // it, as this step runs despite earlier errors.
      owner = found == brandByName.end() ? nullptr : found->second;
    }
    const auto first = owner != nullptr ? firstModel.find(owner) : firstModel.end();
    // The 0 for a brand without a run occurs only when an error has been noted, so it does not
    // reach a finished file.
    out.index.brands.push_back({b->name, first == firstModel.end() ? 0 : first->second});
  }
}

// Code lists and cross-references.
void CompileCrossReferences(CatalogueCompile& c) {
  const CatalogueSources& s = c.s;
  const auto fail = [&c](std::string_view name, std::size_t line, std::string message) {
    c.Fail(name, line, std::move(message));
  };
  CatalogueFiles& out = c.out;
  auto& records = c.records;
  std::map<std::string, std::uint32_t> listIndex;
  for (const CodeListRow& l : s.codeLists) {
    if (l.name.empty() || l.name.size() > 20) {
      fail(kCodeListsFile, l.line, "list name \"" + l.name + "\" must have 1 to 20 characters");
    } else if (listIndex.size() >= 256) {
      fail(kCodeListsFile, l.line, "more than 256 code lists");
    } else if (!listIndex.emplace(LowerAscii(l.name), static_cast<std::uint32_t>(listIndex.size()))
                    .second) {
      fail(kCodeListsFile, l.line, "list \"" + l.name + "\" listed twice");
    }
    out.crossRefs.codeListNames.push_back(l.name);
  }
  std::set<std::pair<std::uint32_t, std::uint32_t>> seenRefs;
  for (const CrossRefRow& x : s.crossRefs) {
    const auto list = listIndex.find(LowerAscii(x.list));
    if (list == listIndex.end()) {
      fail(kCrossRefsFile, x.line,
           "list \"" + x.list + "\" is not in " + std::string(kCodeListsFile));
      continue;
    }
    if (!records.contains(x.code)) {
      fail(kCrossRefsFile, x.line, "code " + std::to_string(x.code) + " has no key records");
      continue;
    }
    // A code may appear in several lists, but only once in each, whatever its listed code is.
    if (!seenRefs.insert({x.code, list->second}).second) {
      fail(kCrossRefsFile, x.line,
           "code " + std::to_string(x.code) + " is in list \"" + x.list + "\" twice");
      continue;
    }
    out.crossRefs.crossRefs.push_back({list->second, static_cast<std::uint16_t>(x.code),
                                       static_cast<std::uint16_t>(x.listedCode)});
  }
  if (out.crossRefs.crossRefs.size() > 0xFFFF) {
    fail(kCrossRefsFile, 0, "more than 65535 cross-references");
  }
  // Sorted by code number, then by list. Pairs of the two are unique after the check above, so the
  // order of the output does not depend on the order of the source rows.
  std::stable_sort(out.crossRefs.crossRefs.begin(), out.crossRefs.crossRefs.end(),
                   [](const auto& a, const auto& b) {
                     return a.codeNumber != b.codeNumber ? a.codeNumber < b.codeNumber
                                                         : a.codeList < b.codeList;
                   });
}

// Checks the catalogue sources against each other, the template and the
// library, and turns them into the writers' input.
bool CompileCatalogue(const CatalogueSources& s, const TemplateSource& layout,
                      const std::map<std::string, ProtocolShape>& shapes, CatalogueFiles& out,
                      SourceErrors& errors) {
  // errors may already hold entries from the caller, so success means that none were added here.
  const std::size_t before = errors.size();
  CatalogueCompile c{s, out, errors, {}, {}, {}};
  // The order matters: models need the types, brands and key records, and cross-references need
  // the key records. Each step runs even if an earlier one failed, so one build reports the errors
  // of all the sources; a missing entry can therefore cause follow-on errors in later steps.
  CompileTypes(c);
  CompileBrands(c);
  CompileKeyRecords(c, layout, shapes);
  CompileModels(c);
  CompileCrossReferences(c);
  return errors.size() == before;
}

bool WriteOutput(const fs::path& file, const app::BuildResult& built, std::string_view what,
                 SourceErrors& errors) {
  // A failed build is reported under the source it came from, a failed write under the output
  // file.
  if (!built.ok()) {
    errors.push_back({std::string(what), 0, built.message});
    return false;
  }
  if (!app::WriteFileBytes(file, built.bytes)) {
    errors.push_back({file.string(), 0, "cannot be written"});
    return false;
  }
  return true;
}

}  // namespace

int RunBuild(const Args& args, Io& io) {
  if (args.size() != 2) {
    io.err << "usage: rctools-data build <data-folder> <output-folder>\n";
    return 2;
  }
  // The steady clock is not moved by changes of the system time, so the duration at the end cannot
  // come out negative.
  const auto started = std::chrono::steady_clock::now();
  const fs::path data = args[0];
  const fs::path outFolder = args[1];
  SourceErrors errors;
  // Prints the collected errors and gives the exit code. It is meant for failures before the first
  // rename, while its "left unchanged" still holds.
  const auto report = [&]() {
    for (const SourceError& e : errors) io.err << "rctools-data: " << e.ToString() << "\n";
    io.err << "rctools-data: build failed; " << outFolder.string() << " left unchanged\n";
    return 1;
  };
  if (!fs::is_directory(data)) {
    io.err << "rctools-data: " << data.string() << " is not a folder\n";
    return 1;
  }
  std::error_code fsError;
  fs::create_directories(outFolder, fsError);
  if (fsError) {
    io.err << "rctools-data: cannot create " << outFolder.string() << ": " << fsError.message()
           << "\n";
    return 1;
  }
  // Staging inside the output folder keeps both on one file system, where a rename needs no
  // copying. The object exists before its folder does, so each return from here on cleans up, even
  // when creating the folder fails halfway.
  StagingFolder staging(outFolder);
  fs::create_directories(staging.Path(), fsError);
  if (fsError) {
    io.err << "rctools-data: cannot create " << staging.Path().string() << ": " << fsError.message()
           << "\n";
    return 1;
  }
  // Names to be moved at the end. A file that is staged but not listed here would be deleted with
  // the staging folder.
  std::vector<std::string> written;

  // The protocol library.
  protocol::DefinitionFolder definitions = protocol::ReadDefinitionFolder(data / "protocols");
  for (const auto& e : definitions.errors) errors.push_back({"", 0, e.ToString()});
  // An empty folder is reported only if reading brought no errors; otherwise those errors already
  // explain why there are no protocols.
  if (definitions.ok() && definitions.protocols.empty()) {
    errors.push_back({(data / "protocols").string(), 0, "holds no protocol definitions"});
  }
  if (!errors.empty()) return report();
  const std::string libraryError =
      protocol::WriteProtocolLibrary(staging.Path() / kLibraryFile, definitions.protocols,
                                     protocol::kCompiledLibraryTitle)
          .message;
  if (!libraryError.empty()) {
    errors.push_back({(data / "protocols").string(), 0, libraryError});
    return report();
  }
  written.emplace_back(kLibraryFile);
  // Needs the definitions that went into the library, so key rows are checked against the very
  // protocols that are shipped.
  const auto shapes = ProtocolShapes(definitions.protocols);

  // Key layout templates; the first one names the keys of the catalogue.
  const auto templateFiles = TemplateSourceFiles(data / "templates");
  if (templateFiles.empty()) {
    errors.push_back({(data / "templates").string(), 0, "holds no template source (*.json)"});
    return report();
  }
  std::vector<TemplateSource> layouts;
  for (const fs::path& file : templateFiles) {
    TemplateSource layout;
    // One unreadable template does not stop the loop, so the errors of the others are shown in the
    // same run.
    if (!ReadTemplateSource(file, layout, errors)) continue;
    const device::TemplateBuild built = device::BuildTemplate(layout.header, layout.entries);
    const std::string name = file.stem().string() + ".rk";
    // The result is not needed here: a failure is in errors, which is tested after the loop and
    // before anything uses the layouts.
    WriteOutput(staging.Path() / name, built, file.string(), errors);
    written.push_back(name);
    layouts.push_back(std::move(layout));
  }
  if (!errors.empty()) return report();

  // The catalogue.
  CatalogueSources sources;
  CatalogueFiles files;
  // Reading, compiling and writing are chained, so each part runs only on complete input from the
  // one before. The key names are taken from the first template alone.
  if (ReadCatalogueSources(data / "catalogue", sources, errors) &&
      CompileCatalogue(sources, layouts.front(), shapes, files, errors)) {
    const std::string folder = (data / "catalogue").string();
    if (WriteOutput(staging.Path() / kRemoteIndexFile, catalogue::BuildRemoteIndexFile(files.index),
                    folder, errors) &&
        WriteOutput(staging.Path() / kCatalogueFile, catalogue::BuildCatalogueFile(files.crossRefs),
                    folder, errors) &&
        WriteOutput(staging.Path() / kKeyDataFile, catalogue::BuildKeyDataFile(files.keys), folder,
                    errors)) {
      written.insert(written.end(), {std::string(kRemoteIndexFile), std::string(kCatalogueFile),
                                     std::string(kKeyDataFile)});
    }
  }
  if (!errors.empty()) return report();

  // The language files, as they are.
  for (const std::string_view name : kLanguageFiles) {
    fs::copy_file(data / "lang" / name, staging.Path() / name, fs::copy_options::overwrite_existing,
                  fsError);
    if (fsError) {
      errors.push_back(
          {(data / "lang" / name).string(), 0, "cannot be copied: " + fsError.message()});
      return report();
    }
    written.emplace_back(name);
  }

  // Every file is complete: move them into place.
  for (const std::string& name : written) {
    // A rename replaces an older file of the same name. Files in the output folder that are not in
    // the list stay as they are.
    fs::rename(staging.Path() / name, outFolder / name, fsError);
    if (fsError) {
      io.err << "rctools-data: cannot move " << name << " into " << outFolder.string() << ": "
             << fsError.message() << "\n";
      return 1;
    }
  }
  // Looks for templates left from elsewhere, such as one whose source was renamed. They bring a
  // warning and do not change the exit code. If the folder cannot be listed, the iterator is at
  // its end at once and the check is passed over.
  for (const auto& entry : fs::directory_iterator(outFolder, fsError)) {
    const std::string name = entry.path().filename().string();
    // The extension is compared without regard to case, the full name exactly: "Old.RK" is
    // reported unless that very name was built. The staging folder still exists here but is not a
    // regular file.
    if (entry.is_regular_file() && LowerAscii(entry.path().extension().string()) == ".rk" &&
        std::find(written.begin(), written.end(), name) == written.end()) {
      io.err << "rctools-data: warning: " << (outFolder / name).string()
             << " is not built from data/templates; the program uses the first template listed\n";
    }
  }

  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started)
                      .count();
  io.out << "built " << outFolder.string() << " in " << ms
         << " ms: " << definitions.protocols.size() << " protocols, " << layouts.size()
         << " template(s), " << files.index.deviceTypes.size() << " device types, "
         << files.index.brands.size() << " brands, " << files.index.models.size() << " models, "
         << files.keys.items.size() << " code numbers, " << files.keyRecords << " key records, "
         << files.crossRefs.codeListNames.size() << " code lists, "
         << files.crossRefs.crossRefs.size() << " cross-references\n";
  return 0;
}

}  // namespace rct::datac
