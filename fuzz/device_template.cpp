// Input: a key layout template file. It is read as a template; what reads
// must write back to the same content, and a 43-key layout must load into a
// remote and fill a test slot. The same bytes are also read as a remote
// header and a key record, which must survive a write and a second read.

#include <cstdint>
#include <span>
#include <vector>

#include "device/current_remote.h"
#include "device/key_layout.h"

namespace {

using namespace rct::device;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void TemplateRoundTrip(std::span<const std::uint8_t> bytes) {
  const TemplateContent read = ParseTemplate(bytes);
  if (read.result != TemplateRead::kOk) {
    Check(read.entries.empty());
    return;
  }
  Check(read.entries.size() == static_cast<std::size_t>(read.header.keyCount));
  Check(read.header.slotNames.size() == read.header.slotCount);
  const TemplateBuild build = BuildTemplate(read.header, read.entries);
  Check(build.ok());
  const TemplateContent again = ParseTemplate(build.bytes);
  Check(again.result == TemplateRead::kOk && again.header == read.header &&
        again.entries == read.entries);

  for (int index = -1; index <= 87; ++index) {
    const int number = KeyNumber(read.entries, index);
    Check(number >= 0 && number <= 255);
  }
  TCurrCodeInfo remote;
  if (ApplyKeyLayout(remote, read.header, read.entries) != KeyLayoutLoad::kLoaded) return;
  Check(remote.SlotsInUse() == read.header.slotCount);
  Check(FillTestSlot(remote, 0, "TEST", 8));
  Check(remote.slotKeys[0].size() == 86);
  for (const TSrcKeyInfoItem& key : remote.slotKeys[0]) Check(key.keyName.size() <= 12);
  std::vector<std::uint8_t> record;
  AppendKeyRecord(remote.slotKeys[0][85], record);
  Check(ParseKeyRecord(record) == remote.slotKeys[0][85]);
}

void RecordRoundTrip(std::span<const std::uint8_t> bytes) {
  if (const auto header = ParseRemoteHeader(bytes)) {
    Check(header->slotCount <= kMaxSlots);
    Check(ParseRemoteHeader(SerialiseRemoteHeader(*header)) == header);
  }
  if (const auto key = ParseKeyRecord(bytes)) {
    Check(key->paramCount <= kMaxParams);
    std::vector<std::uint8_t> out;
    AppendKeyRecord(*key, out);
    Check(ParseKeyRecord(out) == key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that any read past the end is caught.
  const std::vector<std::uint8_t> bytes(data, data + size);
  TemplateRoundTrip(bytes);
  RecordRoundTrip(bytes);
  return 0;
}
