// Fuzzes the own-database reader: a database that loads must write back to
// the same bytes (time of writing aside) and load into a slot.

#include <cstdint>
#include <cstdlib>

#include "userdata/my_database.h"
#include "userdata_fuzz_common.h"

using namespace rct;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes = userdata::fuzz::WithSizeField(data, size, 85);
  const userdata::TMyDatabase db = userdata::ParseMyDatabase(bytes);
  if (db.result != userdata::kMyDbLoaded) {
    if (!db.entries.empty()) std::abort();
    return 0;
  }
  // Written back, the database reads as the same entries and writes the same
  // bytes again (padding after texts and reserved header bytes become zero).
  const double writtenAt = userdata::LoadF64(bytes.data() + 89);
  const auto written = userdata::SerialiseMyDatabase(db.entries, writtenAt);
  if (!written || written->size() != bytes.size()) std::abort();
  const userdata::TMyDatabase again = userdata::ParseMyDatabase(*written);
  if (again.result != userdata::kMyDbLoaded || again.entries.size() != db.entries.size())
    std::abort();
  if (userdata::SerialiseMyDatabase(again.entries, writtenAt) != written) std::abort();

  device::TCurrCodeInfo remote = userdata::fuzz::Remote();
  for (std::size_t e = 0; e < db.entries.size() && e < 4; ++e) {
    userdata::LoadEntryIntoSlot(db.entries, static_cast<int>(e), remote, static_cast<int>(e),
                                userdata::fuzz::Library());
  }
  userdata::NextEntryId(db.entries);
  userdata::FindEntryForSlot(remote, 0, db.entries);
  return 0;
}
