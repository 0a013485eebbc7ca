// Input: a remote-index payload. It is loaded as a payload, compressed and
// loaded as a container (in memory, and for some inputs from a file), and the
// raw bytes are also tried as a container.
// Both payload paths must agree, and every record a caller can reach by the
// arrays' sizes must be readable.

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/container.h"
#include "app/file_bytes.h"
#include "catalogue/remote_index.h"

namespace {

using namespace rct::catalogue;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Per process, so parallel jobs do not share it; removed after each use
// (libFuzzer ends without running atexit handlers).
const std::filesystem::path& ScratchFile() {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("fuzz_catalogue_remote_index_" + std::to_string(::getpid()) + ".db");
  return file;
}

void Touch(const TMDFYFile& t) {
  Check(t.searchKeys.size() == t.models.size());
  std::size_t sum = 0;
  for (const auto& m : t.models) {
    sum += m.Name().size() + BrandName(t, m.BrandIndex()).size() +
           DeviceTypeName(t, m.DeviceType()).size();
  }
  for (const auto& b : t.brands) {
    if (b.FirstModel() < t.models.size()) sum += t.models[b.FirstModel()].CodeNumber();
  }
  for (const auto& k : t.searchKeys) Check(k.Key().size() <= 48);
  Check(sum != static_cast<std::size_t>(-1));
}

bool SameTables(const TMDFYFile& a, const TMDFYFile& b) {
  const auto same = [](const auto& x, const auto& y) {
    return x.size() == y.size() &&
           (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0);
  };
  return same(a.deviceTypes, b.deviceTypes) && same(a.brands, b.brands) &&
         same(a.models, b.models) && same(a.searchKeys, b.searchKeys);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string ignored = size > 0 && (data[0] & 1) ? " -." : "";

  TMDFYFile direct;
  const int rc = LoadRemoteIndexPayload(bytes, direct, ignored);
  Check(rc == kLoadOk || rc == kLoadSizeMismatch);
  Touch(direct);

  const std::vector<std::uint8_t> container = rct::app::CompressContainer(bytes);
  TMDFYFile viaContainer;
  Check(LoadRemoteIndexContainer(container, viaContainer, ignored) == rc);
  Check(SameTables(direct, viaContainer));
  // The file path reads in chunks; a file per input is slow, so only some.
  if (size % 8 == 0) {
    TMDFYFile viaFile;
    Check(rct::app::WriteFileBytes(ScratchFile(), container));
    Check(LoadRemoteIndex(ScratchFile(), viaFile, ignored) == rc);
    Check(SameTables(direct, viaFile));
    std::error_code ec;
    std::filesystem::remove(ScratchFile(), ec);
  }

  TMDFYFile raw;
  const int rawRc = LoadRemoteIndexContainer(bytes, raw, ignored);
  Check(rawRc >= kLoadOk && rawRc <= kLoadSizeMismatch);
  Touch(raw);
  return 0;
}
