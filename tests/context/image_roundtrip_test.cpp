// The round trip that matters: slots filled from catalogue key data, the
// programming image built, written into the simulated remote, read back, and
// the image reader run on what came back. Every coded key must return with
// its protocol and its parameter values.
//
// The library is the test and image test protocols, or RCT_IMAGE_LIBRARY
// (a definition folder or a library file). Protocols the compiler refuses are
// skipped with the reason.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "app/container.h"
#include "catalogue/key_data.h"
#include "device/hid_manager.h"
#include "device/simulated_remote.h"
#include "device/transfer.h"
#include "protocol/library.h"
#include "userdata/slot_codes.h"
#include "waveform/identification.h"
#include "waveform/image_builder.h"
#include "waveform/image_fixtures.h"
#include "waveform/image_reader.h"
#include "waveform/ir_decoding.h"
#include "waveform/library_source.h"

namespace rct::context {
namespace {

namespace fs = std::filesystem;
using waveform::test::MakeRemote;

std::string LoadLibrary(protocol::TMyClientGsList& list) {
  if (const char* path = std::getenv("RCT_IMAGE_LIBRARY")) {
    return fs::is_directory(path) ? waveform::LoadLibraryFromDefinitionFolder(path, list).message
                                  : waveform::LoadLibraryFile(path, list).message;
  }
  std::vector<fs::path> files;
  for (const char* folder : {"protocols", "image_protocols"}) {
    std::vector<fs::path> here;
    for (const auto& entry : fs::directory_iterator(fs::path(RCT_TEST_DATA_DIR) / folder)) {
      if (entry.path().extension() == ".json") here.push_back(entry.path());
    }
    std::sort(here.begin(), here.end());
    files.insert(files.end(), here.begin(), here.end());
  }
  return waveform::LoadLibraryFromDefinitions(files, list).message;
}

std::vector<std::string> ProtocolNames() {
  protocol::TMyClientGsList list;
  if (!LoadLibrary(list).empty()) return {"LibraryDoesNotLoad"};
  std::vector<std::string> names;
  for (const auto& entry : list) names.emplace_back(entry.tree.Protocol().name.View());
  return names;
}

// Values that fit the parameters' digits and the catalogue's 32 bits.
std::vector<std::uint32_t> RandomValues(const protocol::TMyTeeView& tree, std::mt19937_64& rng) {
  std::vector<std::uint32_t> values;
  const auto params = protocol::GetTrueParams(tree, false);
  if (!params) return values;
  const auto& rec = tree.Protocol();
  std::uint64_t radix = 2;
  if (!protocol::IsBlank(rec.symbols[4].View())) {
    radix = protocol::SymbolsInUse(rec);
  } else if (!rec.symbols[2].View().empty()) {
    radix = 4;
  }
  for (std::size_t i = 0; i < params->size() && i < 8; ++i) {
    std::uint64_t max = 1;
    for (int d = 0; d < (*params)[i].digits && max <= 0xFFFFFFFFU; ++d) max *= radix;
    max = std::min<std::uint64_t>(max, 0x100000000ULL);
    values.push_back(static_cast<std::uint32_t>(rng() % max));
  }
  return values;
}

// One catalogue code's keys: protocol name, key number (= key-list position
// - 1 in the test layout), parameter values.
struct CatalogueKey {
  std::string protocol;
  std::uint8_t keyNumber = 0;
  std::vector<std::uint32_t> values;
};

// The key data of the catalogue: code 100 + i holds codes[i].
catalogue::KeyDataWorkStream KeyData(const std::vector<std::vector<CatalogueKey>>& codes) {
  catalogue::KeyDataSource source;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    catalogue::KeyDataItemSource& item = source.items.emplace_back();
    item.codeNumber = static_cast<std::uint32_t>(100 + i);
    for (const CatalogueKey& k : codes[i]) {
      catalogue::KeyDataRecord& r = item.records.emplace_back();
      r.protocolName.Assign(k.protocol);
      r.keyNumber = k.keyNumber;
      for (std::size_t p = 0; p < k.values.size(); ++p) r.SetParam(p, k.values[p]);
    }
  }
  const app::BuildResult file = catalogue::BuildKeyDataFile(source);
  EXPECT_TRUE(file.ok()) << file.message;
  catalogue::KeyDataWorkStream stream;
  catalogue::TIRIntegerArr list;
  EXPECT_EQ(stream.LoadCodeListContainer(file.bytes, list), 0);
  return stream;
}

// Fills a slot from a catalogue code's key records as the main window does,
// then marks it as own data, so that the image carries its keys (a catalogue
// slot would come back from the catalogue instead).
void FillSlot(device::TCurrCodeInfo& remote, int slot, const catalogue::KeyDataWorkStream& keyData,
              int code, const protocol::TMyClientGsList& library) {
  catalogue::TVNTRmtorKeyDataItems records;
  ASSERT_EQ(keyData.LoadKeyRecords(code, records), catalogue::KeyRecordStatus::kLoaded);
  ASSERT_TRUE(userdata::FillSlotFromKeyRecords(remote, slot, records, library));
  device::TSlotInfo& info = remote.header.slots[static_cast<std::size_t>(slot)];
  info.origin = device::SlotOrigin::kIrTextFile;
  info.label = "File";
  info.brand = "Code " + std::to_string(code);
  info.codeIndex = device::kNoCodeIndex;
}

class QuietObserver : public device::TransferObserver {
 public:
  void OnTransferStatus(std::span<const std::uint8_t>, int) override {}
  void OnProgress(const device::ProgressBars&) override {}
  void OnTransferDone(const device::TransferDone&) override {}
};

// Writes the image into a simulated remote and reads it back.
device::TransferOutcome WriteAndReadBack(const std::vector<std::uint8_t>& image) {
  auto simulated = std::make_shared<device::SimulatedRemote>();
  device::HidManagerOptions options;
  options.replyTimeoutMs = 50;
  device::TMyHIDUSBMange manager(simulated, options);
  manager.Start();
  EXPECT_TRUE(manager.Connected());
  QuietObserver observer;
  const device::TransferOutcome written = device::RunTransfer(
      manager, observer, device::TransferDirection::kWrite, image, {}, std::stop_token());
  EXPECT_GT(written.byteCount, 0);
  EXPECT_EQ(simulated->StoredImage(), image);
  return device::RunTransfer(manager, observer, device::TransferDirection::kRead, {}, {},
                             std::stop_token());
}

// Builds, writes, reads back and rebuilds the slots; every coded key must
// come back.
void ExpectRoundTrip(device::TCurrCodeInfo& remote, protocol::TMyClientGsList& library) {
  waveform::TIRDecoding synthesiser;
  const waveform::ImageBuildResult built =
      waveform::BuildProgrammingImage(remote, library, synthesiser);
  ASSERT_TRUE(built.ok()) << built.message << " " << built.detail;
  ASSERT_LE(remote.image.size(), waveform::kMaxSendableImage);

  const device::TransferOutcome read = WriteAndReadBack(remote.image);
  ASSERT_GT(read.byteCount, 0);
  ASSERT_TRUE(device::ReadHeaderCheckHolds(read.data));
  const auto parts = waveform::SplitReadResult(read.data, read.readDataOffset);
  ASSERT_TRUE(parts.has_value());
  ASSERT_TRUE(parts->keyDataComplete);
  ASSERT_TRUE(parts->keyDataCheckHolds);

  // What the main window does before it calls the reader: slots reset.
  device::TCurrCodeInfo back = MakeRemote(remote.SlotsInUse());
  waveform::SignalIdentifier identifier(library);
  EXPECT_TRUE(waveform::ReadDeviceImage(parts->protocolNumbers, parts->keyData, parts->header, back,
                                        identifier));
  int compared = 0;
  for (int s = 0; s < remote.SlotsInUse(); ++s) {
    const auto& sent = remote.slotKeys[static_cast<std::size_t>(s)];
    const auto& got = back.slotKeys[static_cast<std::size_t>(s)];
    ASSERT_EQ(got.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      ASSERT_EQ(got[i].protocolIndex, sent[i].protocolIndex)
          << "slot " << s << " key " << i << " (" << sent[i].protocolName.Str() << ")";
      if (!sent[i].IsCoded()) continue;
      ++compared;
      for (std::size_t p = 0; p < sent[i].paramCount; ++p) {
        EXPECT_EQ(got[i].params[p], sent[i].params[p])
            << "slot " << s << " key " << i << " (" << sent[i].protocolName.Str() << ") parameter "
            << p;
      }
    }
  }
  EXPECT_GT(compared, 0);
}

// The protocols the compiler takes and whose own signals the decoder gives
// back, with the reasons for the others.
std::vector<int> CompilableProtocols(protocol::TMyClientGsList& library,
                                     std::vector<std::string>& refused) {
  std::vector<int> ok;
  waveform::TIRDecoding synthesiser;
  for (std::size_t i = 0; i < library.size(); ++i) {
    waveform::TAnlsysStru group;
    if (!waveform::InitGroup(group, library, static_cast<std::int32_t>(i))) {
      refused.push_back(group.protocolName + ": parameters unreadable");
      continue;
    }
    group.keys.resize(1);
    waveform::MarkConstantParameters(group);
    const waveform::CompileResult r = waveform::CompileGroup(group, library, synthesiser);
    if (!r.ok()) {
      refused.push_back(group.protocolName + ": " + r.reason);
      continue;
    }
    device::TSrcKeyInfoItems probe(1);
    probe[0].protocolIndex = static_cast<std::int32_t>(i);
    probe[0].paramCount = group.paramCount;
    for (std::size_t p = 0; p < group.paramCount; ++p) probe[0].params[p] = 1;
    if (const std::string why = waveform::test::DecoderMisses(library, static_cast<int>(i), probe);
        !why.empty()) {
      refused.push_back(group.protocolName + ": " + why);
      continue;
    }
    ok.push_back(static_cast<int>(i));
  }
  return ok;
}

TEST(ImageRoundTripDevice, FourSlotsOfTwelveProtocols) {
  protocol::TMyClientGsList library;
  ASSERT_EQ(LoadLibrary(library), "");
  std::vector<std::string> refused;
  const std::vector<int> usable = CompilableProtocols(library, refused);
  for (const std::string& r : refused) std::cout << "left out: " << r << "\n";

  // Twelve protocols, the shapes hardest on the way back first: without
  // carrier, four symbols, a fixed part with alternatives, the short code.
  enum Shape { kNoCarrier, kFourSymbols, kAlternatives, kShortCode, kOther };
  auto shapeOf = [&](int i) {
    const protocol::TMyTeeView& tree = library[static_cast<std::size_t>(i)].tree;
    if (tree.Protocol().name.View() == "PID0338") return kShortCode;
    if (tree.Protocol().carrier <= 1000) return kNoCarrier;
    if (protocol::SymbolsInUse(tree.Protocol()) == 4) return kFourSymbols;
    for (const auto& frame : tree.Frames()) {
      for (const auto& part : frame.Children()) {
        if (part.CodePart().isData == 0 &&
            part.CodePart().text.View().find('|') != std::string_view::npos) {
          return kAlternatives;
        }
      }
    }
    return kOther;
  };
  std::vector<int> chosen;
  for (const Shape wanted : {kNoCarrier, kFourSymbols, kAlternatives, kShortCode, kOther}) {
    for (const int i : usable) {
      if (chosen.size() == 12) break;
      if (shapeOf(i) != wanted) continue;
      chosen.push_back(i);
      if (wanted != kOther) break;
    }
  }
  ASSERT_EQ(chosen.size(), 12u);
  std::set<Shape> shapes;
  for (const int i : chosen) shapes.insert(shapeOf(i));
  EXPECT_EQ(shapes.size(), 5u) << "the library lacks a protocol without carrier, a four-symbol "
                                  "one, one with alternatives, or PID0338";

  // Four catalogue codes; protocols dealt round the slots, three keys each.
  std::mt19937_64 rng(7);
  std::vector<std::vector<CatalogueKey>> codes(4);
  std::vector<int> nextKey(4, 0);
  for (std::size_t n = 0; n < chosen.size(); ++n) {
    const auto& tree = library[static_cast<std::size_t>(chosen[n])].tree;
    const std::size_t slot = n % 4;
    for (int k = 0; k < 3; ++k) {
      // Plain and shifted keys alike (key numbers 0..42 and 43..85).
      const int number = (nextKey[slot]++ * 5) % 86;
      codes[slot].push_back({std::string(tree.Protocol().name.View()),
                             static_cast<std::uint8_t>(number), RandomValues(tree, rng)});
    }
  }
  const catalogue::KeyDataWorkStream keyData = KeyData(codes);
  device::TCurrCodeInfo remote = MakeRemote(4);
  for (int s = 0; s < 4; ++s) FillSlot(remote, s, keyData, 100 + s, library);
  ExpectRoundTrip(remote, library);
}

class ImageRoundTripEach : public ::testing::TestWithParam<std::string> {};

TEST_P(ImageRoundTripEach, OneSlotThroughTheRemote) {
  protocol::TMyClientGsList library;
  ASSERT_EQ(LoadLibrary(library), "");
  const int index = protocol::FindProtocol(library, GetParam());
  ASSERT_GE(index, 0);
  const auto& tree = library[static_cast<std::size_t>(index)].tree;
  waveform::TAnlsysStru probe;
  ASSERT_TRUE(waveform::InitGroup(probe, library, index));
  probe.keys.resize(1);
  waveform::TIRDecoding synthesiser;
  if (const auto r = waveform::CompileGroup(probe, library, synthesiser); !r.ok()) {
    GTEST_SKIP() << GetParam() << " cannot be compiled: " << r.reason;
  }

  std::mt19937_64 rng(1000U + static_cast<unsigned>(index));
  std::vector<CatalogueKey> keys;
  for (int k = 0; k < 8; ++k) {
    keys.push_back({GetParam(), static_cast<std::uint8_t>(k * 11 % 86), RandomValues(tree, rng)});
  }
  const catalogue::KeyDataWorkStream keyData = KeyData({keys});
  device::TCurrCodeInfo remote = MakeRemote(4);
  FillSlot(remote, 0, keyData, 100, library);
  if (const std::string why = waveform::test::DecoderMisses(library, index, remote.slotKeys[0]);
      !why.empty()) {
    GTEST_SKIP() << GetParam() << ": " << why;
  }
  ExpectRoundTrip(remote, library);
}

INSTANTIATE_TEST_SUITE_P(Library, ImageRoundTripEach, ::testing::ValuesIn(ProtocolNames()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace rct::context
