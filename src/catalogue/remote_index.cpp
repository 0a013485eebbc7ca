/*
 * Loads the two table files into TMDFYFile and builds both formats from plain source structures.
 * Each loader empties its own arrays, compares the stored total with the real size, then reads the
 * record arrays back to back, each from the offset the one before it returned. The two loads fill
 * separate arrays, so neither clears what the other loaded. The builders check names, references
 * and the grouping of records before writing a byte, then write the arrays in the order the
 * loaders expect, since the files store counts but no offsets.
 */
#include "catalogue/remote_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "app/container.h"

namespace rct::catalogue {

using app::CompressContainer;
using app::ContainerFile;
using app::ContainerStatus;
using app::DecompressContainer;
using app::PayloadSizeField;
using app::ReadContainerFile;
using app::ReadFileBytes;
namespace {

// The payload's own total size, at offset 16 of its header.
constexpr PayloadSizeField kRemoteIndexSizeField{16};

// Loads `count` records starting at `offset`: those that start inside the
// bytes, a cut one zero-padded. Returns the offset after all `count` records
// (a 64-bit value, so a hostile count cannot wrap it).
template <typename Rec>
std::uint64_t ReadRecords(std::span<const std::uint8_t> bytes, std::uint64_t offset,
                          std::uint64_t count, std::vector<Rec>& out) {
  const std::uint64_t available = offset < bytes.size() ? bytes.size() - offset : 0;
  // Rounds up so that a cut record counts. With 50 bytes left and 21-byte records, (50 + 20) / 21
  // = 3: two whole records and a third with 8 bytes from the file.
  const std::uint64_t present = std::min(count, (available + sizeof(Rec) - 1) / sizeof(Rec));
  // Filling with Rec{} first is what gives the tail of a cut record its default bytes.
  out.assign(static_cast<std::size_t>(present), Rec{});
  if (present > 0) {
    const std::uint64_t copy = std::min<std::uint64_t>(available, present * sizeof(Rec));
    std::memcpy(static_cast<void*>(out.data()), bytes.data() + offset,
                static_cast<std::size_t>(copy));
  }
  // Uses `count`, not `present`: after a cut array the offset lies past the end, so the arrays
  // that follow load empty instead of reading misplaced bytes.
  return offset + count * sizeof(Rec);
}

std::string TooLong(const char* what, std::size_t index, std::size_t max) {
  return std::string(what) + " " + std::to_string(index) + ": name longer than " +
         std::to_string(max) + " bytes";
}

}  // namespace

int LoadRemoteIndex(const std::filesystem::path& file, TMDFYFile& tables,
                    std::string_view ignored) {
  // Cleared here as well as in LoadRemoteIndexPayload, which is not reached when the container
  // cannot be read.
  tables.deviceTypes.clear();
  tables.brands.clear();
  tables.models.clear();
  const ContainerFile container = ReadContainerFile(file, kRemoteIndexSizeField);
  if (container.status != ContainerStatus::kOk) return kLoadUnreadable;
  return LoadRemoteIndexPayload(container.payload, tables, ignored);
}

int LoadRemoteIndexContainer(std::span<const std::uint8_t> container, TMDFYFile& tables,
                             std::string_view ignored) {
  tables.deviceTypes.clear();
  tables.brands.clear();
  tables.models.clear();
  const auto payload = DecompressContainer(container, kRemoteIndexSizeField);
  if (!payload) return kLoadUnreadable;
  return LoadRemoteIndexPayload(*payload, tables, ignored);
}

int LoadRemoteIndexPayload(std::span<const std::uint8_t> payload, TMDFYFile& tables,
                           std::string_view ignored) {
  tables.deviceTypes.clear();
  tables.brands.clear();
  tables.models.clear();
  // A payload shorter than its header cannot match any stored size (which
  // counts the header itself).
  if (payload.size() < kRemoteIndexHeaderBytes ||
      LoadLe32(&payload[kRemoteIndexSizeField.offset]) != payload.size()) {
    return kLoadSizeMismatch;
  }
  // With 3 types and 2 brands, the brands start at 20 + 27 = 47 and the models at 47 + 66 = 113.
  std::uint64_t offset = kRemoteIndexHeaderBytes;
  offset = ReadRecords(payload, offset, LoadLe32(&payload[4]), tables.deviceTypes);
  offset = ReadRecords(payload, offset, LoadLe32(&payload[8]), tables.brands);
  ReadRecords(payload, offset, LoadLe32(&payload[12]), tables.models);
  // Has to follow the three reads, as it works on the tables they fill. It also runs when an array
  // was cut short, which still counts as kLoadOk.
  BuildSearchKeys(ignored, tables);
  return kLoadOk;
}

int LoadCatalogue(const std::filesystem::path& file, TMDFYFile& tables) {
  tables.codeListNames.clear();
  tables.crossRefs.clear();
  const auto bytes = ReadFileBytes(file);
  if (!bytes) return kLoadUnreadable;
  return LoadCatalogueBytes(*bytes, tables);
}

int LoadCatalogueBytes(std::span<const std::uint8_t> bytes, TMDFYFile& tables) {
  tables.codeListNames.clear();
  tables.crossRefs.clear();
  // The length test guards the read of the total at offsets 10 to 13.
  if (bytes.size() < kCatalogueHeaderBytes || LoadLe32(&bytes[10]) != bytes.size()) {
    return kLoadSizeMismatch;
  }
  std::uint64_t offset = kCatalogueHeaderBytes;
  offset = ReadRecords(bytes, offset, LoadLe32(&bytes[4]), tables.codeListNames);
  ReadRecords(bytes, offset, LoadLe16(&bytes[8]), tables.crossRefs);
  return kLoadOk;
}

BuildResult BuildRemoteIndexPayload(const RemoteIndexSource& source) {
  BuildResult result;
  const std::size_t typeCount = source.deviceTypes.size();
  const std::size_t brandCount = source.brands.size();
  const std::size_t modelCount = source.models.size();

  for (std::size_t i = 0; i < typeCount; ++i) {
    if (source.deviceTypes[i].size() > ShortString<8>::kCapacity) {
      result.message = TooLong("device type", i, ShortString<8>::kCapacity);
      return result;
    }
  }
  for (std::size_t i = 0; i < brandCount; ++i) {
    const auto& brand = source.brands[i];
    if (brand.name.size() > ShortString<28>::kCapacity) {
      result.message = TooLong("brand", i, ShortString<28>::kCapacity);
      return result;
    }
    const std::uint32_t first = brand.firstModel;
    // For models with brands 0, 0, 1, 1 the accepted values are 0 and 2; 1 is inside a run and 4
    // is past the end. Without models only 0 passes. The run's brand is not compared with this
    // brand's index, so a brand without models can point at another's run.
    const bool runStart =
        modelCount == 0
            ? first == 0
            : first < modelCount &&
                  (first == 0 || source.models[first - 1].brand != source.models[first].brand);
    if (!runStart) {
      result.message = "brand " + std::to_string(i) + ": first model " + std::to_string(first) +
                       " is not the start of a run of models";
      return result;
    }
  }
  // Brands whose run has ended. For models with brands 0, 0, 1, 0, brand 0 enters the set at model
  // 2 and is found there at model 3, which is refused.
  std::unordered_set<std::uint32_t> finishedRuns;
  for (std::size_t i = 0; i < modelCount; ++i) {
    const auto& model = source.models[i];
    if (model.name.size() > ShortString<48>::kCapacity) {
      result.message = TooLong("model", i, ShortString<48>::kCapacity);
      return result;
    }
    // Indexes are zero-based, so one equal to the count is refused too.
    if (model.brand >= brandCount || model.deviceType >= typeCount) {
      result.message = "model " + std::to_string(i) + ": unknown brand or device type";
      return result;
    }
    if (i > 0 && source.models[i - 1].brand != model.brand) {
      finishedRuns.insert(source.models[i - 1].brand);
      if (finishedRuns.contains(model.brand)) {
        result.message = "model " + std::to_string(i) + ": brand " + std::to_string(model.brand) +
                         " has a second run of models";
        return result;
      }
    }
  }

  // Record sizes times counts, in 64 bits so that the sum cannot wrap before the limit check. 3
  // types, 2 brands and 10 models give 20 + 27 + 66 + 570 = 683. A total that fits 32 bits also
  // means each count fits its header field.
  const std::uint64_t total = kRemoteIndexHeaderBytes + std::uint64_t{9} * typeCount +
                              std::uint64_t{33} * brandCount + std::uint64_t{57} * modelCount;
  if (total > std::numeric_limits<std::uint32_t>::max()) {
    result.message = "remote index larger than 4 GiB";
    return result;
  }

  std::vector<std::uint8_t>& out = result.bytes;
  out.reserve(static_cast<std::size_t>(total));
  ByteWriter w(out);
  w.PutLe32(0);
  w.PutLe32(static_cast<std::uint32_t>(typeCount));
  w.PutLe32(static_cast<std::uint32_t>(brandCount));
  w.PutLe32(static_cast<std::uint32_t>(modelCount));
  w.PutLe32(static_cast<std::uint32_t>(total));
  for (const auto& type : source.deviceTypes) w.PutShortString<8>(type);
  for (const auto& brand : source.brands) {
    // A fresh record for each brand, so nothing carries over from the one before.
    BrandRec rec;
    rec.name.Assign(brand.name);
    rec.SetFirstModel(brand.firstModel);
    w.PutRecord(rec);
  }
  for (const auto& model : source.models) {
    ModelRec rec;
    rec.SetBrandIndex(model.brand);
    rec.name.Assign(model.name);
    rec.SetDeviceType(model.deviceType);
    rec.SetCodeNumber(model.codeNumber);
    w.PutRecord(rec);
  }
  return result;
}

BuildResult BuildRemoteIndexFile(const RemoteIndexSource& source) {
  BuildResult result = BuildRemoteIndexPayload(source);
  // Compression comes after the build because the stored total describes the inflated payload.
  if (result.ok()) result.bytes = CompressContainer(result.bytes);
  return result;
}

BuildResult BuildCatalogueFile(const CatalogueSource& source) {
  BuildResult result;
  const std::size_t nameCount = source.codeListNames.size();
  const std::size_t entryCount = source.crossRefs.size();
  for (std::size_t i = 0; i < nameCount; ++i) {
    if (source.codeListNames[i].size() > ShortString<20>::kCapacity) {
      result.message = TooLong("code list", i, ShortString<20>::kCapacity);
      return result;
    }
  }
  // The header holds this count in 16 bits, so a larger one would be cut when written.
  if (entryCount > std::numeric_limits<std::uint16_t>::max()) {
    result.message = "more than 65535 cross-reference entries";
    return result;
  }
  // Codes whose group has ended. For codes 7, 7, 9, 7 the last entry is refused, because 7 entered
  // the set when 9 began.
  std::unordered_set<std::uint16_t> finishedCodes;
  for (std::size_t i = 0; i < entryCount; ++i) {
    const auto& entry = source.crossRefs[i];
    // The record stores the list index in one byte. More than 256 names may be written, but with
    // 300 of them an entry can refer to indexes 0 to 255 only.
    if (entry.codeList >= nameCount || entry.codeList > std::numeric_limits<std::uint8_t>::max()) {
      result.message = "cross-reference " + std::to_string(i) + ": unknown code list";
      return result;
    }
    if (i > 0 && source.crossRefs[i - 1].codeNumber != entry.codeNumber) {
      finishedCodes.insert(source.crossRefs[i - 1].codeNumber);
      if (finishedCodes.contains(entry.codeNumber)) {
        result.message = "cross-reference " + std::to_string(i) + ": entries of code " +
                         std::to_string(entry.codeNumber) + " are not adjacent";
        return result;
      }
    }
  }
  // Two names and three entries give 14 + 42 + 15 = 71 bytes.
  const std::uint64_t total =
      kCatalogueHeaderBytes + std::uint64_t{21} * nameCount + std::uint64_t{5} * entryCount;
  if (total > std::numeric_limits<std::uint32_t>::max()) {
    result.message = "catalogue larger than 4 GiB";
    return result;
  }

  ByteWriter w(result.bytes);
  w.PutLe32(0);
  w.PutLe32(static_cast<std::uint32_t>(nameCount));
  w.PutLe16(static_cast<std::uint16_t>(entryCount));
  w.PutLe32(static_cast<std::uint32_t>(total));
  for (const auto& name : source.codeListNames) w.PutShortString<20>(name);
  for (const auto& entry : source.crossRefs) {
    CrossRefRec rec;
    // Loses nothing, since indexes above 255 were refused earlier.
    rec.codeList = static_cast<std::uint8_t>(entry.codeList);
    rec.SetCodeNumber(entry.codeNumber);
    rec.SetListedCode(entry.listedCode);
    w.PutRecord(rec);
  }
  return result;
}

}  // namespace rct::catalogue
