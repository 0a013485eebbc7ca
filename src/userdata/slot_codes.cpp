#include "userdata/slot_codes.h"

#include <algorithm>
#include <array>

#include "app/ini_file.h"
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

namespace {
// Lower case without blanks, underscores, minus signs and dots:
// "Dish_Network", "Dish Network" and "dish-network" are one name.
std::string FoldProtocolName(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == ' ' || c == '_' || c == '-' || c == '.') continue;
    out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  return out;
}
}  // namespace

int FindProtocolByAnyName(const protocol::TMyClientGsList& library, std::string_view name) {
  const int byName = protocol::FindProtocol(library, name);
  if (byName >= 0) return byName;
  for (std::size_t i = 0; i < library.size(); ++i) {
    const protocol::TProtocolRec& rec = library[i].tree.Protocol();
    if (app::EqualsNoCase(rec.title.View(), name) ||
        app::EqualsNoCase(library[i].dirName.View(), name))
      return static_cast<int>(i);
  }
  const std::string folded = FoldProtocolName(name);
  if (folded.empty()) return -1;
  for (std::size_t i = 0; i < library.size(); ++i) {
    if (FoldProtocolName(library[i].tree.Protocol().title.View()) == folded ||
        FoldProtocolName(library[i].dirName.View()) == folded)
      return static_cast<int>(i);
  }
  return -1;
}

ResolvedCode ResolveCodedParams(const protocol::TMyClientGsList& library, std::string_view protocol,
                                std::span<const std::pair<std::string, std::int64_t>> params) {
  ResolvedCode out;
  const int index = FindProtocolByAnyName(library, protocol);
  const auto settable = SettableParams(library, index);
  if (index < 0 || !settable) {
    out.why = "protocol " + std::string(protocol) + " is not in the protocol library";
    return out;
  }
  const std::string title(library[static_cast<std::size_t>(index)].tree.Protocol().title.View());
  const auto given = [&](std::string_view name) -> const std::int64_t* {
    for (const auto& [n, v] : params) {
      if (app::EqualsNoCase(n, name)) return &v;
    }
    return nullptr;
  };
  for (const auto& param : params) {
    const std::string& name = param.first;
    const bool known = std::any_of(settable->begin(), settable->end(), [&](const auto& p) {
      return app::EqualsNoCase(p.name.View(), name);
    });
    if (!known) {
      out.why = "protocol " + title + " has no parameter " + name;
      return out;
    }
  }
  // Digits of a four- or sixteen-symbol code carry 2 or 4 bits each.
  const protocol::TProtocolRec& rec = library[static_cast<std::size_t>(index)].tree.Protocol();
  const auto symbols = std::count_if(rec.symbols.begin(), rec.symbols.end(),
                                     [](const auto& sym) { return !sym.View().empty(); });
  const int bitsPerDigit = symbols >= 16 ? 4 : symbols >= 4 ? 2 : 1;
  const std::int64_t* device = given("D");
  const bool necFamily = app::EqualsNoCase(std::string_view(title).substr(0, 3), "NEC") ||
                         app::EqualsNoCase(title, "Pioneer");
  const bool necx = app::EqualsNoCase(std::string_view(title).substr(0, 4), "NECx");
  for (const protocol::TTruePara& p : *settable) {
    const std::int64_t* v = given(p.name.View());
    std::int64_t value = 0;
    if (v) {
      value = *v;
    } else if (app::EqualsNoCase(p.name.View(), "S") && device && necFamily) {
      value = necx ? *device : 255 - *device;
    }
    const int bits = p.digits * bitsPerDigit;
    if (value < 0 || (bits > 0 && bits < 63 && value >= (std::int64_t{1} << bits))) {
      out.why = "parameter " + std::string(p.name.View()) + "=" + std::to_string(value) +
                " is outside protocol " + title;
      return out;
    }
    out.values.push_back(value);
  }
  out.index = index;
  return out;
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
