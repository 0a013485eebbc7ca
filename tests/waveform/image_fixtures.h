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
#include "waveform/image_builder.h"
#include "waveform/library_source.h"
#include "waveform/protocol_compiler.h"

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
  EXPECT_EQ(LoadLibraryFromDefinitions(files, list), "");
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
  EXPECT_EQ(device::ApplyKeyLayout(remote, title, TestTemplateKeys()), device::KeyLayoutLoad::kLoaded);
  for (int s = 0; s < slots; ++s) device::RecreateSlotKeys(remote, s);
  return remote;
}

// Puts a coded key on key index `index` of `slot`.
inline void CodeKey(device::TCurrCodeInfo& remote, const protocol::TMyClientGsList& library, int slot, int index,
                    std::string_view protocolName, const std::vector<std::int64_t>& values) {
  device::TSrcKeyInfoItem& key = remote.slotKeys.at(static_cast<std::size_t>(slot)).at(static_cast<std::size_t>(index));
  key.protocolIndex = protocol::FindProtocol(library, protocolName);
  EXPECT_GE(key.protocolIndex, 0) << protocolName;
  key.protocolName = protocolName;
  key.paramCount = static_cast<std::uint8_t>(values.size());
  key.params.fill(0);
  std::copy(values.begin(), values.end(), key.params.begin());
}

}  // namespace rct::waveform::test
