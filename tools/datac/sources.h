#pragma once
// The readable sources of the catalogue and of the key layout template, as
// the verbs "build" and "import-ir" read and write them.
//
// data/catalogue/ holds CSV files. A line starting with "#" is a comment; the
// comments before the column names are kept when a verb rewrites the file.
// Fields are separated by commas; a field in double quotes may hold commas,
// and "" inside it stands for one quote. Columns:
//
//   device_types.csv  type                               order = type index
//   brands.csv        brand, alias_of                    alias_of: the brand whose
//                                                        models this name shows
//   models.csv        brand, model, type, code, source   source: the file import-ir
//                                                        made the model from
//   keys.csv          code, key, protocol, params, button
//                     key: a key name of the template ("Shift " + name for
//                     the shifted key); params: decimal values separated by
//                     blanks, in the protocol's parameter order; button: the
//                     source's name for the key (information only)
//   code_lists.csv    list                               order = list index
//   crossrefs.csv     code, list, listed_code
//   button_keys.csv   button, key                        import-ir: button names of
//                                                        source files -> template keys
//   categories.csv    folder, type                       import-ir: source folders ->
//                                                        device types
//
// data/templates/<name>.json is one key layout template, written as
// <name>.rk (JSON with comments):
//
//   { "title": "...", "texts": ["", "", "", ""], "slots": ["TV", ...],
//     "keys": [ { "number": 9, "name": "Power" }, ... ] }
//
// Key entry i (from 0) gets list position i + 1 and is listed unless it says
// "listed": false.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "device/key_layout.h"

namespace rct::datac {

// One problem in a source: "file:line: message" (line 0 = the whole file).
struct SourceError {
  std::string file;
  std::size_t line = 0;
  std::string message;
  std::string ToString() const;
};
using SourceErrors = std::vector<SourceError>;

// ----- CSV

struct CsvRecord {
  std::size_t line = 0;
  std::vector<std::string> fields;
};

struct CsvFile {
  std::filesystem::path path;
  std::vector<std::string> preamble;  // comment lines before the column names
  std::vector<std::string> columns;
  std::vector<CsvRecord> records;

  // The column's index, or -1.
  int Column(std::string_view name) const;
};

// Reads `path`. A missing file is an error unless `optional`, in which case
// the result has `columns` = `expected` and no records. The column names must
// include every name in `expected` (other columns are kept and ignored).
bool ReadCsv(const std::filesystem::path& path, const std::vector<std::string>& expected,
             bool optional, CsvFile& out, SourceErrors& errors);
std::string FormatCsv(const CsvFile& file);
// Quotes a field when it needs it.
std::string CsvField(std::string_view text);

// ----- The catalogue sources, typed

struct TypeRow {
  std::size_t line = 0;
  std::string name;
};
struct BrandRow {
  std::size_t line = 0;
  std::string name;
  std::string aliasOf;  // empty: the brand owns its models
};
struct ModelRow {
  std::size_t line = 0;
  std::string brand;
  std::string model;
  std::string type;
  std::uint32_t code = 0;
  std::string source;
};
struct KeyRow {
  std::size_t line = 0;
  std::uint32_t code = 0;
  std::string key;
  std::string protocol;
  std::vector<std::uint32_t> params;
  std::string button;
};
struct CodeListRow {
  std::size_t line = 0;
  std::string name;
};
struct CrossRefRow {
  std::size_t line = 0;
  std::uint32_t code = 0;
  std::string list;
  std::uint32_t listedCode = 0;
};

inline constexpr std::string_view kTypesFile = "device_types.csv";
inline constexpr std::string_view kBrandsFile = "brands.csv";
inline constexpr std::string_view kModelsFile = "models.csv";
inline constexpr std::string_view kKeysFile = "keys.csv";
inline constexpr std::string_view kCodeListsFile = "code_lists.csv";
inline constexpr std::string_view kCrossRefsFile = "crossrefs.csv";
inline constexpr std::string_view kButtonKeysFile = "button_keys.csv";
inline constexpr std::string_view kCategoriesFile = "categories.csv";

struct CatalogueSources {
  std::filesystem::path folder;
  std::vector<TypeRow> types;
  std::vector<BrandRow> brands;
  std::vector<ModelRow> models;
  std::vector<KeyRow> keys;
  std::vector<CodeListRow> codeLists;
  std::vector<CrossRefRow> crossRefs;
  // Comment lines at the top of each file, by file name, kept on rewrite.
  std::vector<std::pair<std::string, std::vector<std::string>>> preambles;
};

// Reads the six catalogue files of `folder`, checking the form of every field
// (numbers are numbers); the meaning is checked by the build.
bool ReadCatalogueSources(const std::filesystem::path& folder, CatalogueSources& out,
                          SourceErrors& errors);
// Writes the six files back: models sorted by brand and name, keys and
// cross-references by code number (keys of one code keep their order).
// Each file is replaced whole. Empty on success, else the reason.
std::string WriteCatalogueSources(CatalogueSources& sources);

// Blank-separated decimal values ("4 251 8 247"); false on anything else.
bool ParseParams(std::string_view text, std::vector<std::uint32_t>& out);
std::string FormatParams(const std::vector<std::uint32_t>& params);
// A decimal number without sign, at most `max`.
bool ParseNumber(std::string_view text, std::uint32_t max, std::uint32_t& out);

// ----- The key layout template source

struct TemplateSource {
  std::filesystem::path path;
  device::TKeyTitle header;
  std::vector<device::TNetKeyInfoItem> entries;
};

// Reads and checks a template source: 43 keys, positions 1..43 once each,
// key numbers unique and below 256 - 0x38 (the shifted twin must fit a
// byte), names non-empty, unique and within their fields, at most 10 slots.
bool ReadTemplateSource(const std::filesystem::path& path, TemplateSource& out,
                        SourceErrors& errors);

// The key-data key number of a template key name: list position - 1 for a
// plain key, position + 42 for "Shift <name>"; -1 when the template has no
// such key. Names compare without regard to letter case.
int KeyDataKeyNumber(const TemplateSource& layout, std::string_view keyName);
// The name that KeyDataKeyNumber maps back to `keyNumber`, or empty.
std::string KeyNameOf(const TemplateSource& layout, int keyNumber);

// The templates of `folder` (every "*.json"), in file-name order.
std::vector<std::filesystem::path> TemplateSourceFiles(const std::filesystem::path& folder);

}  // namespace rct::datac
