#include "userdata/slot_codes.h"

#include <array>

#include "device/key_layout.h"

namespace rct::userdata {

std::optional<protocol::TTrueParaArray> SettableParams(const protocol::TMyClientGsList& library,
                                                       int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= library.size()) return std::nullopt;
  auto params = protocol::GetTrueParams(library[static_cast<std::size_t>(index)].tree, false);
  if (params && params->size() > device::kMaxParams) params->resize(device::kMaxParams);
  return params;
}

bool SetKeyCode(device::TSrcKeyInfoItem& key, const protocol::TMyClientGsList& library, int index,
                std::span<const std::int64_t> values) {
  const auto params = SettableParams(library, index);
  if (!params) return false;
  const protocol::TProtocolRec& rec = library[static_cast<std::size_t>(index)].tree.Protocol();
  key.protocolIndex = index;
  key.protocolName = rec.name.View();
  key.displayName = rec.title.View();
  key.paramCount = static_cast<std::uint8_t>(params->size());
  key.params.fill(0);
  key.paramDigits.fill(0);
  for (std::size_t j = 0; j < params->size(); ++j) {
    key.paramDigits[j] = (*params)[j].digits;
    key.params[j] = j < values.size() ? values[j] : 0;
  }
  return true;
}

bool FillSlotFromKeyRecords(device::TCurrCodeInfo& remote, int slot,
                            std::span<const catalogue::KeyDataRecord> records,
                            const protocol::TMyClientGsList& library) {
  if (!device::RecreateSlotKeys(remote, slot)) return false;
  device::TSrcKeyInfoItems& keys = remote.slotKeys[static_cast<std::size_t>(slot)];
  for (const catalogue::KeyDataRecord& record : records) {
    if (!record.HasKey()) continue;
    const int index = device::KeyIndexOfKeyNumber(remote.templateKeys, record.KeyNumber());
    const int protocolIndex = protocol::FindProtocol(library, record.ProtocolName());
    if (index < 0 || protocolIndex < 0 || static_cast<std::size_t>(index) >= keys.size()) continue;
    std::array<std::int64_t, device::kMaxParams> values{};
    for (std::size_t p = 0; p < values.size(); ++p) values[p] = record.Param(p);
    SetKeyCode(keys[static_cast<std::size_t>(index)], library, protocolIndex, values);
  }
  return true;
}

}  // namespace rct::userdata
