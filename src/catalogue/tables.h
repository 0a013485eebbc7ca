#pragma once
// The catalogue tables in memory (`TMDFYFile`): six arrays of records that are
// byte-for-byte the records of "remote.db" and "Catalogue.dat".
//
//   device type  (9)   0 name string[8]
//   brand       (33)   0 name string[28]         29 first model u32
//   model       (57)   0 brand u32   4 name string[48]   53 device type u16   55 code number u16
//   search key  (49)   0 key string[48]  (one per model, same index)
//   code list   (21)   0 name string[20]
//   cross-ref    (5)   0 code-list index u8   1 code number u16   3 code in that list u16
//
// Integers are little-endian and kept as bytes, so the records have no
// padding and can be copied to and from the files as they are.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/byte_layout.h"

namespace rct::catalogue {

// The byte layout helpers of the data files (app/byte_layout.h).
using app::ByteCursor;
using app::ByteWriter;
using app::LoadLe16;
using app::LoadLe32;
using app::ShortString;
using app::StoreLe16;
using app::StoreLe32;

struct DeviceTypeRec {
  ShortString<8> name;

  std::string_view Name() const { return name.View(); }
};

struct BrandRec {
  ShortString<28> name;
  std::array<std::uint8_t, 4> firstModel{};  // index of the first model of the run shown

  std::string_view Name() const { return name.View(); }
  std::uint32_t FirstModel() const { return LoadLe32(firstModel.data()); }
  void SetFirstModel(std::uint32_t index) { StoreLe32(firstModel.data(), index); }
};

struct ModelRec {
  std::array<std::uint8_t, 4> brand{};  // index of the brand that owns the model
  ShortString<48> name;
  std::array<std::uint8_t, 2> deviceType{};
  std::array<std::uint8_t, 2> codeNumber{};  // item of the key data with this code

  std::uint32_t BrandIndex() const { return LoadLe32(brand.data()); }
  std::string_view Name() const { return name.View(); }
  std::uint16_t DeviceType() const { return LoadLe16(deviceType.data()); }
  std::uint16_t CodeNumber() const { return LoadLe16(codeNumber.data()); }
  void SetBrandIndex(std::uint32_t index) { StoreLe32(brand.data(), index); }
  void SetDeviceType(std::uint16_t index) { StoreLe16(deviceType.data(), index); }
  void SetCodeNumber(std::uint16_t code) { StoreLe16(codeNumber.data(), code); }
};

struct SearchKeyRec {
  ShortString<48> key;

  std::string_view Key() const { return key.View(); }
};

struct CodeListNameRec {
  ShortString<20> name;

  std::string_view Name() const { return name.View(); }
};

struct CrossRefRec {
  std::uint8_t codeList = 0;  // index into the code-list names
  std::array<std::uint8_t, 2> codeNumber{};
  std::array<std::uint8_t, 2> listedCode{};  // the code under which the named list knows it

  std::uint16_t CodeNumber() const { return LoadLe16(codeNumber.data()); }
  std::uint16_t ListedCode() const { return LoadLe16(listedCode.data()); }
  void SetCodeNumber(std::uint16_t code) { StoreLe16(codeNumber.data(), code); }
  void SetListedCode(std::uint16_t code) { StoreLe16(listedCode.data(), code); }
};

static_assert(sizeof(DeviceTypeRec) == 9);
static_assert(sizeof(BrandRec) == 33);
static_assert(sizeof(ModelRec) == 57);
static_assert(sizeof(SearchKeyRec) == 49);
static_assert(sizeof(CodeListNameRec) == 21);
static_assert(sizeof(CrossRefRec) == 5);

struct TMDFYFile {
  std::vector<DeviceTypeRec> deviceTypes;
  std::vector<BrandRec> brands;
  std::vector<ModelRec> models;
  std::vector<SearchKeyRec> searchKeys;  // searchKeys[i] belongs to models[i]
  std::vector<CodeListNameRec> codeListNames;
  std::vector<CrossRefRec> crossRefs;
};

// The type or brand name as stored (ANSI bytes); empty when the index is
// negative or past the last record.
std::string DeviceTypeName(const TMDFYFile& tables, long long index);
std::string BrandName(const TMDFYFile& tables, long long index);

// Rebuilds one search key per model: the name with a-z upper-cased (every
// other byte kept), without the bytes that occur in `ignored`, at most 48
// characters.
void BuildSearchKeys(std::string_view ignored, TMDFYFile& tables);

}  // namespace rct::catalogue
