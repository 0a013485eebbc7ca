// Verb "dump": prints any compiled data file readably. The kind of file is
// told by its content (container payload header, file size field) or, for a
// key layout template, by the ".rk" extension. For key data, the protocol
// library and the first template beside the file name the parameters and
// keys when they are there.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "app/byte_layout.h"
#include "app/container.h"
#include "catalogue/key_data.h"
#include "catalogue/remote_index.h"
#include "catalogue/tables.h"
#include "datac.h"
#include "device/key_layout.h"
#include "protocol/library.h"
#include "protocol/tree.h"

namespace rct::datac {
namespace {

namespace fs = std::filesystem;

enum class FileKind { kUnknown, kLibrary, kRemoteIndex, kCatalogue, kKeyData, kTemplate };

// Fills payload with the decompressed bytes when the file is a container, so the caller need not
// decompress twice. For a template or a catalogue file it stays empty, and the caller must use the
// raw bytes.
FileKind KindOf(const fs::path& file, std::span<const std::uint8_t> bytes,
                std::optional<std::vector<std::uint8_t>>& payload) {
  // The extension decides before the content is looked at, so a file named ".rk" is read as a
  // template whatever it holds.
  if (LowerAscii(file.extension().string()) == ".rk") return FileKind::kTemplate;
  payload = app::DecompressContainer(bytes);
  if (payload) {
    const auto& p = *payload;
    if (p.size() >= 4 &&
        static_cast<std::int32_t>(app::LoadLe32(p.data())) == protocol::kLibMagic) {
      return FileKind::kLibrary;
    }
    // The header length is tested before the field is read, which keeps the read inside the
    // payload. The field must equal the payload's real length: 500 bytes must hold 500 at offset
    // 16. A truncated file thus ends up as unknown.
    if (p.size() >= catalogue::kRemoteIndexHeaderBytes &&
        app::LoadLe32(p.data() + 16) == p.size()) {
      return FileKind::kRemoteIndex;
    }
    if (p.size() >= catalogue::kKeyDataHeaderBytes && app::LoadLe32(p.data() + 98) == p.size()) {
      return FileKind::kKeyData;
    }
    return FileKind::kUnknown;
  }
  // The catalogue file is not a container, so its size field is compared with the length of the
  // file itself.
  if (bytes.size() >= catalogue::kCatalogueHeaderBytes &&
      app::LoadLe32(bytes.data() + 10) == bytes.size()) {
    return FileKind::kCatalogue;
  }
  return FileKind::kUnknown;
}

// Text that is too long comes back whole: the columns after it shift, but nothing is cut off.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

int DumpLibrary(std::span<const std::uint8_t> payload, Io& io) {
  protocol::TMyClientGsList list;
  const int result = protocol::LoadProtocolLibraryPayload(payload, list);
  if (result != protocol::kLibraryLoaded) {
    io.err << "rctools-data: protocol library does not load (result " << result << ")\n";
    return 1;
  }
  io.out << "protocol library: " << list.size() << " protocols\n"
         << "index  name     kind  carrier  parameters                      title\n";
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& entry = list[i];
    const auto& rec = entry.tree.Protocol();
    std::string params;
    // Unreadable parameters cost only this column; the protocol is still listed. Each parameter is
    // shown as name:digits, separated by spaces.
    if (const auto trueParams = protocol::GetTrueParams(entry.tree, false)) {
      for (const auto& p : *trueParams) {
        if (!params.empty()) params += ' ';
        params += std::string(p.name.View()) + ":" + std::to_string(p.digits);
      }
    } else {
      params = "(unreadable)";
    }
    io.out << Padded(std::to_string(i), 7) << Padded(std::string(rec.name.View()), 9)
           << Padded(std::to_string(entry.kind), 6) << Padded(std::to_string(rec.carrier), 9)
           << Padded(params, 32) << rec.title.View() << "\n";
  }
  return 0;
}

int DumpRemoteIndex(std::span<const std::uint8_t> payload, Io& io) {
  catalogue::TMDFYFile tables;
  const int result = catalogue::LoadRemoteIndexPayload(payload, tables, "");
  if (result != catalogue::kLoadOk) {
    io.err << "rctools-data: remote index does not load (result " << result << ")\n";
    return 1;
  }
  io.out << "remote index: " << tables.deviceTypes.size() << " device types, "
         << tables.brands.size() << " brands, " << tables.models.size() << " models\n";
  io.out << "device types\n";
  for (std::size_t i = 0; i < tables.deviceTypes.size(); ++i) {
    io.out << "  " << Padded(std::to_string(i), 5) << tables.deviceTypes[i].Name() << "\n";
  }
  io.out << "brands\n";
  for (std::size_t i = 0; i < tables.brands.size(); ++i) {
    const auto& brand = tables.brands[i];
    const std::uint32_t first = brand.FirstModel();
    io.out << "  " << Padded(std::to_string(i), 5) << Padded(std::string(brand.Name()), 30);
    // Tested before the index is used below, so a brand with a bad first model is shown as such
    // and the dump goes on.
    if (first >= tables.models.size()) {
      io.out << "first model " << first << " (past the last model)\n";
      continue;
    }
    // The table stores only where a run starts, so its end is found by walking on while the brand
    // index stays the same. With models of brands 0, 0, 0, 1 and a first model of 0, the run is
    // 0..2.
    const std::uint32_t owner = tables.models[first].BrandIndex();
    std::size_t last = first;
    while (last + 1 < tables.models.size() && tables.models[last + 1].BrandIndex() == owner) ++last;
    io.out << "models " << first << ".." << last;
    // An alternative name points into its owner's run, so the models there carry the owner's index
    // instead of this brand's own.
    if (owner != i)
      io.out << "  (alternative name of " << catalogue::BrandName(tables, owner) << ")";
    io.out << "\n";
  }
  io.out << "models (index  brand | model | type | code)\n";
  for (std::size_t i = 0; i < tables.models.size(); ++i) {
    const auto& m = tables.models[i];
    io.out << "  " << Padded(std::to_string(i), 6) << catalogue::BrandName(tables, m.BrandIndex())
           << " | " << m.Name() << " | " << catalogue::DeviceTypeName(tables, m.DeviceType())
           << " | " << m.CodeNumber() << "\n";
  }
  return 0;
}

int DumpCatalogue(std::span<const std::uint8_t> bytes, Io& io) {
  catalogue::TMDFYFile tables;
  const int result = catalogue::LoadCatalogueBytes(bytes, tables);
  if (result != catalogue::kLoadOk) {
    io.err << "rctools-data: catalogue file does not load (result " << result << ")\n";
    return 1;
  }
  io.out << "catalogue: " << tables.codeListNames.size() << " code lists, "
         << tables.crossRefs.size() << " cross-references\n";
  io.out << "code lists\n";
  for (std::size_t i = 0; i < tables.codeListNames.size(); ++i) {
    io.out << "  " << Padded(std::to_string(i), 5) << tables.codeListNames[i].Name() << "\n";
  }
  io.out << "cross-references (code: list = listed code)\n";
  for (const auto& x : tables.crossRefs) {
    // The list number comes from the file and may lie past the table; it is then shown as a number
    // instead of being used as an index.
    const std::string list = x.codeList < tables.codeListNames.size()
                                 ? std::string(tables.codeListNames[x.codeList].Name())
                                 : "list " + std::to_string(x.codeList) + " (unknown)";
    io.out << "  " << Padded(std::to_string(x.CodeNumber()), 7) << list << " = " << x.ListedCode()
           << "\n";
  }
  return 0;
}

// Key names and parameter counts from the files beside the key data.
struct Neighbours {
  protocol::TMyClientGsList library;
  std::vector<device::TNetKeyInfoItem> keys;
};

// Both neighbours are optional. Without the library the parameters are printed in full, and
// without a template the key names stay blank.
Neighbours ReadNeighbours(const fs::path& file) {
  Neighbours n;
  // A bare file name such as "keysData.rif" has an empty parent path, which here means the current
  // folder.
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  if (protocol::LoadProtocolLibrary(folder / "sys02.lib", n.library) != protocol::kLibraryLoaded) {
    // Clearing the list makes a failed load look the same as a missing library to DumpKeyData.
    n.library.clear();
  }
  const auto templates = device::ListTemplates(folder);
  if (!templates.empty())
    n.keys = device::LoadTemplateKeys(folder / templates.front().fileName).entries;
  return n;
}

std::string KeyName(const Neighbours& n, int keyNumber) {
  // Key numbers count from 0 and template positions from 1, and the second half repeats the first
  // with Shift. So number 0 is position 1, and number kKeysPerHalf is position 1 again, with
  // "Shift " before its name.
  const bool shifted = keyNumber >= device::kKeysPerHalf;
  const int position = shifted ? keyNumber - device::kKeysPerHalf + 1 : keyNumber + 1;
  for (const auto& entry : n.keys) {
    if (entry.position == position) return shifted ? "Shift " + entry.name : entry.name;
  }
  return {};
}

int DumpKeyData(const fs::path& file, std::vector<std::uint8_t> payload, Io& io) {
  catalogue::KeyDataWorkStream stream;
  catalogue::TIRIntegerArr codes;
  // The stream takes over the payload and fills codes; the records of each code are then asked
  // from the same stream, so this call must come first.
  if (stream.LoadCodeListPayload(std::move(payload), codes) != 0) {
    io.err << "rctools-data: key data does not load\n";
    return 1;
  }
  const Neighbours n = ReadNeighbours(file);
  io.out << "key data: " << codes.size() << " code numbers\n";
  for (const std::int32_t code : codes) {
    catalogue::TVNTRmtorKeyDataItems records;
    // A code whose records do not load is left out without a message, so the number of blocks
    // printed can be lower than the count in the heading.
    if (stream.LoadKeyRecords(code, records) != catalogue::KeyRecordStatus::kLoaded) continue;
    io.out << "code " << code << ": " << records.size() << " keys\n";
    for (const auto& r : records) {
      // All stored slots are shown unless the protocol is known; then only as many as it uses. The
      // minimum keeps a protocol with more parameters from reading past the record's slots.
      std::size_t count = catalogue::kKeyDataParamCount;
      const int p = protocol::FindProtocol(n.library, r.ProtocolName());
      if (p >= 0) {
        if (const auto params =
                protocol::GetTrueParams(n.library[static_cast<std::size_t>(p)].tree, false)) {
          count = std::min(count, params->size());
        }
      }
      std::string values;
      for (std::size_t i = 0; i < count; ++i) values += (i ? " " : "") + std::to_string(r.Param(i));
      io.out << "  " << Padded(std::to_string(r.KeyNumber()), 4)
             << Padded(KeyName(n, r.KeyNumber()), 16) << Padded(std::string(r.ProtocolName()), 9)
             << values << "\n";
    }
  }
  return 0;
}

int DumpTemplate(std::span<const std::uint8_t> bytes, Io& io) {
  const device::TemplateContent content = device::ParseTemplate(bytes);
  if (content.result != device::TemplateRead::kOk) {
    io.err << "rctools-data: template is damaged (result " << static_cast<int>(content.result)
           << ")\n";
    return 1;
  }
  const auto& h = content.header;
  io.out << "key layout template \"" << h.title << "\": " << h.keyCount << " keys, "
         << static_cast<int>(h.slotCount) << " slots:";
  for (const auto& slot : h.slotNames) io.out << " \"" << slot << "\"";
  io.out << "\n";
  for (std::size_t i = 0; i < h.texts.size(); ++i) {
    // Empty texts are left out but still counted, so the numbers shown are the real places in the
    // header and may have gaps.
    if (!h.texts[i].empty()) io.out << "text " << i << ": " << h.texts[i] << "\n";
  }
  io.out << "position  number  shifted  listed  name\n";
  for (const auto& e : content.entries) {
    // Both numbers of a key are shown: the plain one and the one it has with Shift, which lies
    // kShiftKeyOffset higher.
    io.out << Padded(std::to_string(e.position), 10) << Padded(std::to_string(e.keyNumber), 8)
           << Padded(std::to_string(e.keyNumber + device::kShiftKeyOffset), 9)
           << Padded(e.listed ? "yes" : "no", 8) << e.name << "\n";
  }
  return 0;
}

}  // namespace

int RunDump(const Args& args, Io& io) {
  if (args.size() != 1) {
    io.err << "usage: rctools-data dump <file>\n";
    return 2;
  }
  const fs::path file = args[0];
  const auto bytes = app::ReadFileBytes(file);
  if (!bytes) {
    io.err << "rctools-data: " << file.string() << " cannot be read\n";
    return 1;
  }
  std::optional<std::vector<std::uint8_t>> payload;
  // payload may be dereferenced in the library, remote index and key data cases because KindOf
  // returns those only after decompression succeeded. Catalogue and template use the raw bytes.
  switch (KindOf(file, *bytes, payload)) {
    case FileKind::kLibrary:
      return DumpLibrary(*payload, io);
    case FileKind::kRemoteIndex:
      return DumpRemoteIndex(*payload, io);
    case FileKind::kCatalogue:
      return DumpCatalogue(*bytes, io);
    case FileKind::kKeyData:
      // The key data stream needs its own buffer, so the payload is moved into it; nothing here
      // uses it afterwards.
      return DumpKeyData(file, std::move(*payload), io);
    case FileKind::kTemplate:
      return DumpTemplate(*bytes, io);
    case FileKind::kUnknown:
      break;
  }
  io.err
      << "rctools-data: " << file.string()
      << " is none of: protocol library, remote index, catalogue, key data, key layout template\n";
  return 1;
}

}  // namespace rct::datac
