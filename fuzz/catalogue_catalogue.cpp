// Input: the bytes of a Catalogue.dat file.

#include <cstdint>
#include <span>

#include "catalogue/remote_index.h"

// Loads the input as catalogue tables, traps if the load breaks its contract, then walks the cross
// references so that their accessors run on arbitrary data.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rct::catalogue;
  TMDFYFile tables;
  const int rc = LoadCatalogueBytes(std::span(data, size), tables);
  if (rc != kLoadOk && rc != kLoadSizeMismatch) __builtin_trap();
  // A size mismatch must leave both lists empty, not half filled.
  if (rc != kLoadOk && !(tables.codeListNames.empty() && tables.crossRefs.empty())) {
    __builtin_trap();
  }
  std::size_t sum = 0;
  for (const auto& e : tables.crossRefs) {
    // An index past the name list is skipped, not trapped.
    if (e.codeList < tables.codeListNames.size()) {
      sum += tables.codeListNames[e.codeList].Name().size();
    }
    sum += e.CodeNumber() + e.ListedCode();
  }
  // Testing the sum keeps the reads above from being optimised away.
  if (sum == static_cast<std::size_t>(-1)) __builtin_trap();
  return 0;
}
