#pragma once
// "remote.db" and "Catalogue.dat": loaders into `TMDFYFile` and writers.
//
// remote.db is a compressed container (catalogue/container.h) whose payload is
//
//   0  u32  not interpreted (written as 0)
//   4  u32  T  device types            20          9 x T   device-type records
//   8  u32  B  brands                  ..         33 x B   brand records
//  12  u32  M  models                  ..         57 x M   model records
//  16  u32  total payload bytes, header included
//
// Catalogue.dat is stored plain:
//
//   0  u32  not interpreted (written as 0)
//   4  u32  N  code-list names         14         21 x N   code-list names
//   8  u16  E  cross-references        ..          5 x E   cross-reference entries
//  10  u32  total file bytes, header included
//
// Record layouts are in catalogue/tables.h.
//
// When the counts promise more records than the bytes hold, the records that
// start inside the bytes are loaded (one cut short by the end keeps its missing
// tail zero) and the array ends there: the records past the end would all be
// zero, so they are not materialised, and a hostile count costs nothing. The
// arrays' sizes, not the header counts, are what callers iterate.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_bytes.h"
#include "catalogue/tables.h"

namespace rct::catalogue {

using app::BuildResult;

// Result codes of both loaders.
inline constexpr int kLoadOk = 0;
inline constexpr int kLoadUnreadable = 1;    // missing, or the container cannot be inflated
inline constexpr int kLoadSizeMismatch = 2;  // stored total size differs from the real size

inline constexpr std::size_t kRemoteIndexHeaderBytes = 20;
inline constexpr std::size_t kCatalogueHeaderBytes = 14;

// Empties the type, brand and model arrays, loads them from the container
// file and, on success, rebuilds the search keys with `ignored`. After a
// failure the three arrays stay empty and the previous search keys stay.
int LoadRemoteIndex(const std::filesystem::path& file, TMDFYFile& tables, std::string_view ignored);
// The same from a container held in memory, and from an inflated payload.
int LoadRemoteIndexContainer(std::span<const std::uint8_t> container, TMDFYFile& tables,
                             std::string_view ignored);
int LoadRemoteIndexPayload(std::span<const std::uint8_t> payload, TMDFYFile& tables,
                           std::string_view ignored);

// Empties the code-list name and cross-reference arrays and loads them.
// 0 loaded, 1 missing or unreadable, 2 size mismatch (arrays stay empty).
int LoadCatalogue(const std::filesystem::path& file, TMDFYFile& tables);
int LoadCatalogueBytes(std::span<const std::uint8_t> bytes, TMDFYFile& tables);

// Writer input for remote.db. Names are ANSI bytes.
struct RemoteIndexSource {
  struct Brand {
    std::string name;              // at most 28 bytes
    std::uint32_t firstModel = 0;  // start of the run of models shown for the brand
  };
  struct Model {
    std::uint32_t brand = 0;  // owning brand
    std::string name;         // at most 48 bytes
    std::uint16_t deviceType = 0;
    std::uint16_t codeNumber = 0;
  };
  std::vector<std::string> deviceTypes;  // at most 8 bytes each
  std::vector<Brand> brands;
  std::vector<Model> models;
};

// Writer input for Catalogue.dat.
struct CatalogueSource {
  struct CrossRef {
    std::uint32_t codeList = 0;  // index into codeListNames, below 256
    std::uint16_t codeNumber = 0;
    std::uint16_t listedCode = 0;
  };
  std::vector<std::string> codeListNames;  // at most 20 bytes each
  std::vector<CrossRef> crossRefs;         // at most 65535; equal code numbers adjacent
};

// The payload and the container file of remote.db. Refuses names that do not
// fit their field, references to types or brands that do not exist, a first
// model that is not the start of a run, and a brand whose models are not one
// run.
BuildResult BuildRemoteIndexPayload(const RemoteIndexSource& source);
BuildResult BuildRemoteIndexFile(const RemoteIndexSource& source);

// The bytes of Catalogue.dat. Refuses names that do not fit, more entries than
// the 16-bit count holds, unknown code lists, and entries of one code number
// that are not adjacent.
BuildResult BuildCatalogueFile(const CatalogueSource& source);

}  // namespace rct::catalogue
