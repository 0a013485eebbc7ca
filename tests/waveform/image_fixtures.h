#pragma once
// Shared helpers of the compiler and image tests: the test protocols plus the
// image test protocols as one library, groups made as the image builder makes
// them, and a remote with the "4:1" layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "device/current_remote.h"
#include "device/key_layout.h"
#include "protocol/library.h"
#include "waveform/identification.h"
#include "waveform/image_builder.h"
#include "waveform/image_reader.h"
#include "waveform/ir_decoding.h"
#include "waveform/library_source.h"
#include "waveform/protocol_compiler.h"
#include "waveform_fixtures.h"

namespace rct::waveform::test {

// tests/data/protocols then tests/data/image_protocols, each in file-name order.
inline protocol::TMyClientGsList LoadImageLibrary() {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const char* folder : {"protocols", "image_protocols"}) {
    std::vector<fs::path> here;
    for (const auto& entry : fs::directory_iterator(fs::path(RCT_TEST_DATA_DIR) / folder)) {
      if (entry.path().extension() == ".json") here.push_back(entry.path());
    }
    std::sort(here.begin(), here.end());
    files.insert(files.end(), here.begin(), here.end());
  }
  protocol::TMyClientGsList list;
  EXPECT_EQ(LoadLibraryFromDefinitions(files, list).message, "");
  return list;
}

// A group as the image builder forms it: keys in slot 0 numbered from 9.
inline TAnlsysStru MakeGroup(const protocol::TMyClientGsList& library, std::string_view name,
                             const std::vector<std::vector<std::int64_t>>& keyValues) {
  TAnlsysStru group;
  const int index = protocol::FindProtocol(library, name);
  EXPECT_GE(index, 0) << name;
  EXPECT_TRUE(InitGroup(group, library, index)) << name;
  int number = 9;
  for (const auto& values : keyValues) {
    TGSKeyValue& key = group.keys.emplace_back();
    key.slot = 0;
    key.keyNumber = number++;
    std::copy(values.begin(), values.end(), key.values.begin());
  }
  group.keyCount = static_cast<std::int32_t>(group.keys.size());
  MarkConstantParameters(group);
  return group;
}

// The "4:1" layout: 43 keys numbered 9, 10, ..., 51 (shifted: 65 .. 107).
inline std::vector<device::TNetKeyInfoItem> TestTemplateKeys() {
  std::vector<device::TNetKeyInfoItem> keys;
  for (int i = 0; i < device::kKeysPerHalf; ++i) {
    device::TNetKeyInfoItem& k = keys.emplace_back();
    k.keyNumber = static_cast<std::uint8_t>(9 + i);
    k.position = static_cast<std::uint8_t>(i + 1);
    k.listed = 1;
    k.name = "Key " + std::to_string(i + 1);
  }
  return keys;
}

// A remote with `slots` empty slots of the test layout.
inline device::TCurrCodeInfo MakeRemote(int slots) {
  device::TCurrCodeInfo remote;
  device::TKeyTitle title;
  title.title = "4:1";
  for (int s = 0; s < slots; ++s) title.slotNames.push_back("Slot " + std::to_string(s + 1));
  title.slotCount = static_cast<std::uint8_t>(slots);
  EXPECT_EQ(device::ApplyKeyLayout(remote, title, TestTemplateKeys()),
            device::KeyLayoutLoad::kLoaded);
  for (int s = 0; s < slots; ++s) device::RecreateSlotKeys(remote, s);
  return remote;
}

// Puts a coded key on key index `index` of `slot`.
inline void CodeKey(device::TCurrCodeInfo& remote, const protocol::TMyClientGsList& library,
                    int slot, int index, std::string_view protocolName,
                    const std::vector<std::int64_t>& values) {
  device::TSrcKeyInfoItem& key =
      remote.slotKeys.at(static_cast<std::size_t>(slot)).at(static_cast<std::size_t>(index));
  key.protocolIndex = protocol::FindProtocol(library, protocolName);
  EXPECT_GE(key.protocolIndex, 0) << protocolName;
  key.protocolName = protocolName;
  key.paramCount = static_cast<std::uint8_t>(values.size());
  key.params.fill(0);
  std::copy(values.begin(), values.end(), key.params.begin());
}

// Why the decoder does not give back the values of the coded keys of
// protocol `index` from the signals the synthesiser makes of them (sent
// once, the reader's tolerance); empty when it does. An image can only give
// back what the decoder finds in the protocol's own signal (except for the
// two protocols the reader takes from their bytes).
inline std::string DecoderMisses(protocol::TMyClientGsList& library, int index,
                                 const device::TSrcKeyInfoItems& keys) {
  TIRDecoding synthesiser;
  SignalIdentifier identifier(library);
  identifier.Decoder().SetMaxRepetitions(1);
  IdentifyTolerances tolerances;
  tolerances.mark = tolerances.gap = kReadTolerance;
  auto& entry = library[static_cast<std::size_t>(index)];
  // The reader takes these two from their bytes, not from their signal.
  const std::string_view name = entry.tree.Protocol().name.View();
  if (name == kShortCodeProtocolName || name == kRawBytesProtocolName) return {};
  for (const auto& key : keys) {
    if (key.protocolIndex != index) continue;
    const std::vector<std::int64_t> values(key.params.begin(), key.params.begin() + key.paramCount);
    const auto learned = AsLearned(Synthesize(synthesiser, entry, values, 1));
    protocol::TMyParamsListArr results;
    identifier.IdentifyOne(learned, results, entry.tree.Protocol().carrier, index, tolerances);
    if (results.empty()) return "the decoder does not identify the protocol's own signal";
    std::vector<std::int64_t> decoded;
    for (const auto& p : results.front().parameters) {
      if (p.isToggle == 0) decoded.push_back(p.value);
    }
    decoded.resize(values.size());
    if (decoded != values) return "the decoder gives other values for the protocol's own signal";
  }
  return {};
}

}  // namespace rct::waveform::test
