#include "userdata/slot_codes.h"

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

}  // namespace rct::userdata
