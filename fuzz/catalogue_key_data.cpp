// Input: a key-data payload. It is loaded into a work stream, and the key
// records of a few listed and unlisted codes are read back; the raw bytes are
// also tried as a container. A listed code must always load.

#include <cstdint>
#include <span>
#include <vector>

#include "catalogue/key_data.h"

namespace {

using namespace rct::catalogue;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void LoadSome(const KeyDataWorkStream& stream, const TIRIntegerArr& list,
              std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < list.size() && i < 4; ++i) {
    const std::int32_t code = list[list.size() - 1 - i];
    TVNTRmtorKeyDataItems records;
    Check(stream.LoadKeyRecords(code, records) == KeyRecordStatus::kLoaded);
    Check(CodeNumberIndex(list, code) >= 0);
    for (const auto& r : records) Check(r.ProtocolName().size() <= 8 && r.Param(7) == r.Param(7));
  }
  // Codes taken from the input, listed or not.
  for (std::size_t i = 0; i + 1 < bytes.size() && i < 6; i += 2) {
    TVNTRmtorKeyDataItems records(1);
    const std::int32_t code = bytes[i] | (bytes[i + 1] << 8);
    const KeyRecordStatus status = stream.LoadKeyRecords(code, records);
    if (status != KeyRecordStatus::kLoaded) Check(records.size() == 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  KeyDataWorkStream stream;
  TIRIntegerArr list;
  const int rc =
      stream.LoadCodeListPayload(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), list);
  Check(rc == 0 || (rc == 1 && list.empty()));
  LoadSome(stream, list, bytes);

  KeyDataWorkStream raw;
  TIRIntegerArr rawList;
  if (raw.LoadCodeListContainer(bytes, rawList) == 0) LoadSome(raw, rawList, bytes);
  return 0;
}
