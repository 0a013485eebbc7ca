/*
 * Looks up names by record index with a bounds check and derives upper-case search keys from the
 * model names. The key table is rebuilt whole from the models, so changed models or ignored
 * characters take effect only after another rebuild.
 */
#include "catalogue/tables.h"

namespace rct::catalogue {
namespace {

template <typename Rec>
std::string NameAt(const std::vector<Rec>& records, long long index) {
  if (index < 0 || static_cast<unsigned long long>(index) >= records.size()) return {};
  return std::string(records[static_cast<std::size_t>(index)].Name());
}

}  // namespace

std::string DeviceTypeName(const TMDFYFile& tables, long long index) {
  return NameAt(tables.deviceTypes, index);
}

std::string BrandName(const TMDFYFile& tables, long long index) {
  return NameAt(tables.brands, index);
}

void BuildSearchKeys(std::string_view ignored, TMDFYFile& tables) {
  std::array<bool, 256> skip{};
  // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
  for (const char c : ignored) skip[static_cast<unsigned char>(c)] = true;

  constexpr std::size_t kKeyChars = ShortString<48>::kCapacity;
  tables.searchKeys.assign(tables.models.size(), SearchKeyRec{});
  for (std::size_t i = 0; i < tables.models.size(); ++i) {
    const std::string_view name = tables.models[i].Name();
    ShortString<48>& key = tables.searchKeys[i].key;
    std::size_t n = 0;
    // The limit counts kept characters, so skipped ones use no room.
    for (std::size_t j = 0; j < name.size() && n < kKeyChars; ++j) {
      char c = name[j];
      // Upper-casing precedes the skip test: an ignored 'A' drops both 'a' and 'A'.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (skip[static_cast<unsigned char>(c)]) continue;
      key.chars[n++] = c;
    }
    key.length = static_cast<std::uint8_t>(n);
  }
}

}  // namespace rct::catalogue
