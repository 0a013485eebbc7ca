#pragma once
// Shared pieces of the user-data tests: the test protocol library, a remote
// with the four-slot layout of 43 keys per half, coded or learned keys, and a
// fixture for the tests of one user-data file.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/current_remote.h"
#include "device/key_layout.h"
#include "protocol/definition.h"
#include "protocol/library.h"
#include "support/recorded_signal.h"
#include "support/temp_dir.h"
#include "userdata/slot_codes.h"
#include "waveform/ir_decoding.h"
#include "waveform/library_source.h"
#include "waveform/pronto.h"

namespace rct::userdata::test {

using ::rct::test::ReadFile;
using ::rct::test::TempDir;
using ::rct::test::WriteFile;

// Stands in for the library's NEC protocol, onto which the other tools'
// "NEC" and "NECext" signals map: four 8-bit parameters sent as they are.
// Its timing differs from the test NEC1, so the two never decode alike.
inline constexpr std::string_view kNecStandIn = R"({
  "name": "PID0295", "title": "NEC stand-in", "carrier": 38000, "timeUnit": 600,
  "symbols": ["1,-1", "1,-3"], "digitOrder": "lsb-first",
  "frames": [ { "name": "F", "total": 110000, "parts": [
    { "name": "Lead", "text": "8000,-4000" },
    { "name": "D", "digits": 8, "param": true },
    { "name": "S", "digits": 8, "param": true },
    { "name": "F", "digits": 8, "param": true },
    { "name": "G", "digits": 8, "param": true },
    { "name": "Stop", "text": "600,-x" } ] } ] })";

// The protocols of tests/data/protocols, then the NEC stand-in.
inline protocol::TMyClientGsList TestLibrary() {
  protocol::DefinitionFolder folder =
      protocol::ReadDefinitionFolder(std::string(RCT_TEST_DATA_DIR) + "/protocols");
  EXPECT_TRUE(folder.ok());
  protocol::DefinitionResult nec = protocol::ParseProtocolDefinition(kNecStandIn, "nec.json");
  EXPECT_TRUE(nec.ok()) << (nec.error ? nec.error->ToString() : "");
  folder.protocols.push_back(std::move(nec.protocol));
  protocol::TMyClientGsList list;
  EXPECT_EQ(waveform::LoadLibraryFromEntries(folder.protocols, list).message, "");
  return list;
}

// Template entry i: key number 0x10 + i, listed, named "Power", "Mute" or "K<i>".
inline std::vector<device::TNetKeyInfoItem> TestTemplateKeys() {
  std::vector<device::TNetKeyInfoItem> keys;
  for (int i = 0; i < device::kKeysPerHalf; ++i) {
    device::TNetKeyInfoItem k;
    k.keyNumber = static_cast<std::uint8_t>(0x10 + i);
    k.position = static_cast<std::uint8_t>(i + 1);
    k.listed = 1;
    k.name = i == 0 ? "Power" : i == 1 ? "Mute" : "K" + std::to_string(i);
    keys.push_back(k);
  }
  return keys;
}

// A remote with the test layout and `slots` slots, each of 86 empty keys.
inline device::TCurrCodeInfo TestRemote(int slots = 4) {
  device::TCurrCodeInfo remote;
  device::TKeyTitle header;
  header.fileName = "test.rk";
  const char* names[] = {"TV", "VCR/DVD", "SAT", "AUX", "S5", "S6", "S7", "S8", "S9", "S10"};
  for (int i = 0; i < slots; ++i) header.slotNames.push_back(names[i]);
  EXPECT_EQ(device::ApplyKeyLayout(remote, header, TestTemplateKeys()),
            device::KeyLayoutLoad::kLoaded);
  for (int i = 0; i < slots; ++i) device::RecreateSlotKeys(remote, i);
  return remote;
}

inline int ProtocolIndex(const protocol::TMyClientGsList& library, std::string_view name) {
  const int index = protocol::FindProtocol(library, name);
  EXPECT_GE(index, 0) << name;
  return index;
}

// Codes key `key` of `slot` with protocol `name` and `values`.
inline void Code(device::TCurrCodeInfo& remote, const protocol::TMyClientGsList& library, int slot,
                 int key, std::string_view name, std::initializer_list<std::int64_t> values,
                 std::string_view keyName = {}) {
  auto& k = remote.slotKeys[static_cast<std::size_t>(slot)].at(static_cast<std::size_t>(key));
  ASSERT_TRUE(SetKeyCode(k, library, ProtocolIndex(library, name),
                         std::span<const std::int64_t>(values.begin(), values.size())));
  k.keyName = keyName;
}

// Gives key `key` of `slot` learned timings (microseconds).
inline void Learn(device::TCurrCodeInfo& remote, int slot, int key, std::int32_t carrier,
                  std::vector<std::int32_t> a, std::vector<std::int32_t> b = {},
                  std::vector<std::int32_t> c = {}) {
  auto& k = remote.slotKeys[static_cast<std::size_t>(slot)].at(static_cast<std::size_t>(key));
  k.carrierHz = carrier;
  k.learnedTimingCount = static_cast<std::uint16_t>(a.size() + b.size() + c.size());
  k.timingListsUs = {std::move(a), std::move(b), std::move(c)};
}

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// A signal of protocol `name` with `values` (settable parameters, toggles
// at 0) as a receiver records it: tenths of a microsecond, runs of one sign
// merged, the final gap not captured.
inline std::vector<std::int32_t> Render(protocol::TMyClientGsList& library, std::string_view name,
                                        std::initializer_list<std::int64_t> values) {
  const std::vector<std::int64_t> v(values);
  auto& entry = library.at(static_cast<std::size_t>(ProtocolIndex(library, name)));
  return ::rct::test::RecordedSignal(entry.tree, v);
}

// The same as a raw Pronto code.
inline std::string RenderPronto(protocol::TMyClientGsList& library, std::string_view name,
                                std::initializer_list<std::int64_t> values, std::uint32_t carrier) {
  return waveform::DurationsToPronto(Render(library, name, values), {}, carrier);
}

// A test of one user-data file: a fresh folder, the path of `fileName` in it
// and the test library.
class UserFileTest : public ::testing::Test {
 protected:
  explicit UserFileTest(std::string_view fileName) : file(dir / fileName) {}

  TempDir dir;
  std::filesystem::path file;
  protocol::TMyClientGsList library = TestLibrary();
};

// Runs `f` with the process's file-size limit at `limit` bytes: a write
// beyond it fails half-way (EFBIG), as on a disk that fills up.
template <class F>
auto WithFileSizeLimit(std::uint64_t limit, F&& f) {
  rlimit saved{};
  EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = limit;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto result = f();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  return result;
}

}  // namespace rct::userdata::test
