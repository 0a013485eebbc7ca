// rctools-cli image: the programming image from the command line.
//
//   image build --slot <slot>=<code> ... [--own] [--out file]
//       fills slots from the catalogue's key data (slot by its template name,
//       e.g. TV, or its number 1..n) and builds the image; --own stores the
//       keys in the image (as the remote keeps own data) instead of the code
//       numbers. Without --out the image is shown as a hex dump.
//   image dump <file>
//       header fields, groups and their programs, per slot the keys with their
//       bytes, and every checksum verified.
//   image decode <file> [--library <definition folder or library file>]
//       what the image reader makes of the keys the image holds.
//
// <file> is an image as built, or a read result saved by "device read --out".
// Together with "device write" and "device read" these program and read back
// the remote (or the simulated one) from the command line.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/byte_layout.h"
#include "catalogue/key_data.h"
#include "cli.h"
#include "context/app_context.h"
#include "device/current_remote.h"
#include "device/key_layout.h"
#include "device/transfer.h"
#include "protocol/conversions.h"
#include "protocol/library.h"
#include "userdata/slot_codes.h"
#include "waveform/identification.h"
#include "waveform/image_builder.h"
#include "waveform/image_reader.h"
#include "waveform/ir_decoding.h"
#include "waveform/library_source.h"
#include "waveform/protocol_compiler.h"

namespace rct::cli {
namespace {

namespace fs = std::filesystem;
namespace wf = rct::waveform;
using Bytes = std::vector<std::uint8_t>;

constexpr char kImageUsage[] =
    "usage: rctools-cli image build --slot <slot>=<code> ... [--own] [--out file]\n"
    "       rctools-cli image dump <file>\n"
    "       rctools-cli image decode <file> [--library <folder|file>]\n";

// Writes upper-case hex padded with zeros to at least the given width. A value that needs more
// digits is not cut: 0x1F with width 4 gives 001F, and 0x12345 with width 4 gives 12345.
std::string Hex(std::uint32_t value, int width) {
  std::ostringstream out;
  out << std::uppercase << std::hex << std::setw(width) << std::setfill('0') << value;
  return out.str();
}

// Each byte widens to a 32-bit number in the call to Hex, so the stream prints digits and not a
// character. An empty span gives an empty string.
std::string HexBytes(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ' ';
    out += Hex(bytes[i], 2);
  }
  return out;
}

// Makes the image's description fit on one output line: a carriage return becomes '|' and other
// control characters below 0x20 become '?'. The cast to unsigned char keeps bytes from 0x80 up out
// of that test where char is signed, so they pass unchanged.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text)
    out += c == '\r' ? '|' : (static_cast<unsigned char>(c) < 0x20 ? '?' : c);
  return out;
}

// Reads the whole file without judging its contents. An empty file counts as read and leaves the
// vector empty; telling the formats apart is left to LoadImageFile.
bool ReadBytes(const std::string& file, Bytes& bytes, Io& io) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    io.err << "rctools-cli: cannot read " << file << "\n";
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Start options for the commands here, which only read the application's data. Without the
// instance guard they can start while the program is open.
app::StartupOptions ReadOnly() {
  app::StartupOptions options;
  options.takeInstanceGuard = false;  // works beside a running program
  options.writeRegistryNote = false;
  return options;
}

// The image file or read result, split as the reader takes it.
struct Loaded {
  // The whole file is kept beside its parts because Dump checks the sum in the last four bytes of
  // an image.
  Bytes bytes;
  bool isImage = false;  // a built image (else a read result)
  // Both file kinds are reduced to the same parts, so the table walk in Dump and all of Decode
  // need no separate path for read results.
  wf::DeviceImageParts parts;
};

// Tries the strictest test first: a built image must pass a header check, in its normal or test
// form, and the sum as well. Next comes a read result with its own header check. Last, whatever
// can still be split as an image is accepted with a warning, so that a damaged file can be
// inspected. False means that a message has been printed.
bool LoadImageFile(const std::string& file, Loaded& loaded, Io& io) {
  if (!ReadBytes(file, loaded.bytes, io)) return false;
  const Bytes& b = loaded.bytes;
  const bool imageCheck = wf::ImageHeaderCheckHolds(b, false) || wf::ImageHeaderCheckHolds(b, true);
  if (imageCheck && wf::ImageSumHolds(b)) {
    loaded.isImage = true;
    loaded.parts = *wf::SplitImage(b);
    return true;
  }
  // The size test comes first, so the header check is not tried on a file shorter than 44 bytes.
  if (b.size() >= 44 && device::ReadHeaderCheckHolds(b)) {
    std::vector<std::uint16_t> addresses = device::FixedReadAddresses();
    // The address list starts with the fixed addresses and is extended for this particular result.
    // Only the returned offset is used afterwards, to tell SplitReadResult where the read data
    // lies.
    const std::int32_t readDataOffset = device::ExtendReadAddresses(b, addresses);
    loaded.parts = *wf::SplitReadResult(b, readDataOffset);
    return true;
  }
  // A read result whose header check fails can also arrive here and would then be shown as an
  // image. In Dump the failing checks are reported again as WRONG and set the exit code.
  if (const auto parts = wf::SplitImage(b)) {
    io.err << "rctools-cli: " << file
           << ": the header or sum does not check; shown as an image anyway\n";
    loaded.isImage = true;
    loaded.parts = *parts;
    return true;
  }
  io.err << "rctools-cli: " << file << " is no image and no read result\n";
  return false;
}

// ---------------------------------------------------------------------------
// build

int SlotByName(const device::TCurrCodeInfo& remote, const std::string& name) {
  // The template's own names are tried before numbers, so a slot whose name is a number wins over
  // the slot at that position. Only the template name is trimmed of blanks; the name asked for
  // must match it as typed, apart from letter case.
  const int n = remote.SlotsInUse();
  for (int s = 0; s < n; ++s) {
    const std::string_view slotName =
        protocol::TrimBlanks(remote.header.slots[static_cast<std::size_t>(s)].name.View());
    // The sizes must be compared first, because this form of std::equal reads as many characters
    // from the name as the slot name has.
    if (slotName.size() == name.size() &&
        std::equal(slotName.begin(), slotName.end(), name.begin(), [](char a, char b) {
          // toupper is defined only for unsigned char values and EOF, hence the casts for letters
          // outside ASCII.
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        })) {
      return s;
    }
  }
  // At most two digits are accepted, which keeps std::stoi from throwing on a number too large for
  // int. The number counts from 1 and the result from 0: "2" gives slot 1, while "0" or a number
  // above the slots in use gives -1.
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos &&
      name.size() < 3) {
    const int number = std::stoi(name);
    if (number >= 1 && number <= n) return number - 1;
  }
  return -1;
}

// Fills a fresh remote from the layout template, one slot per --slot option, and builds the image
// from it. Wrong usage and an unknown slot return 2; data, build and file errors return 1. Nothing
// is written to the output file until the image has been built.
int Build(Args& args, Io& io) {
  std::string outFile;
  const bool toFile = TakeOption(args, "--out", outFile);
  const bool own = HasFlag(args, "--own");
  // The options are taken out of args one by one, and --slot may be repeated. Whatever is left
  // after that is an argument this command does not know, so args must end up empty.
  std::vector<std::string> slotSpecs;
  std::string slotText;
  while (TakeOption(args, "--slot", slotText)) slotSpecs.push_back(slotText);
  if (!args.empty() || slotSpecs.empty()) {
    io.err << kImageUsage;
    return 2;
  }

  context::AppContext context(app::AppPaths::FromEnvironment());
  const app::StartupResult started = context.Start(ReadOnly());
  if (!started.ok) {
    io.err << "rctools-cli: " << started.caption << ": " << started.text << "\n";
    return 1;
  }
  device::TCurrCodeInfo remote;
  if (device::LoadKeyLayout(remote, context.Paths().Resolve("data")) !=
      device::KeyLayoutLoad::kLoaded) {
    io.err << "rctools-cli: no usable key layout template (data/*.rk)\n";
    return 1;
  }
  // Every slot is prepared, not only those named by --slot, because the image is built from the
  // whole remote.
  for (int s = 0; s < remote.SlotsInUse(); ++s) device::RecreateSlotKeys(remote, s);

  for (const std::string& text : slotSpecs) {
    // Splits at the first '=': "TV= 0123" gives the name "TV" and the code "0123". Without '='
    // both parts are empty, and the lookup fails unless the template has a slot with a blank name.
    // The code is copied into a std::string while the temporary from substr still exists.
    const std::size_t eq = text.find('=');
    const std::string name = eq == std::string::npos ? "" : text.substr(0, eq);
    const std::string codeText =
        eq == std::string::npos ? "" : std::string(protocol::TrimBlanks(text.substr(eq + 1)));
    const int slot = SlotByName(remote, name);
    if (slot < 0) {
      io.err << "rctools-cli: no slot \"" << name << "\"; the template has:";
      for (int s = 0; s < remote.SlotsInUse(); ++s)
        io.err << " " << remote.header.slots[static_cast<std::size_t>(s)].name.Str();
      io.err << "\n";
      return 2;
    }
    // This is a position in the code list, not the code number. The number is fetched from the
    // list below to load the key records, while a catalogue slot stores the position.
    const int codeIndex = catalogue::CodeTextIndex(context.CodeList(), codeText);
    if (codeIndex < 0) {
      io.err << "rctools-cli: code \"" << codeText << "\" is not in the key data\n";
      return 1;
    }
    const std::int32_t code = context.CodeList()[static_cast<std::size_t>(codeIndex)];
    catalogue::TVNTRmtorKeyDataItems records;
    const catalogue::KeyRecordStatus status = context.KeyData().LoadKeyRecords(code, records);
    // A size mismatch is reported with the catalogue's own error text; any other status but
    // kLoaded is shown as a code without records.
    if (status == catalogue::KeyRecordStatus::kSizeMismatch) {
      io.err << "rctools-cli: " << catalogue::kKeyDataErrorText << "\n";
      return 1;
    }
    if (status != catalogue::KeyRecordStatus::kLoaded) {
      io.err << "rctools-cli: no key records for code " << code << "\n";
      return 1;
    }
    if (!userdata::FillSlotFromKeyRecords(remote, slot, records, context.Library())) {
      io.err << "rctools-cli: slot " << slot + 1 << " cannot be filled\n";
      return 1;
    }
    // The origin fields are set after the fill, so the values chosen here are the ones the image
    // builder sees. If a slot is named twice, the last --slot decides them.
    device::TSlotInfo& info = remote.header.slots[static_cast<std::size_t>(slot)];
    if (own) {
      info.origin = device::SlotOrigin::kIrTextFile;
      info.label = "File";
      info.brand = "Code " + std::to_string(code);
      // No code index marks the slot as holding its own keys. The brand text still records the
      // code number they were taken from.
      info.codeIndex = device::kNoCodeIndex;
    } else {
      info.origin = device::SlotOrigin::kCatalogue;
      info.label = std::to_string(code);
      info.codeIndex = static_cast<std::uint16_t>(codeIndex);
    }
  }

  wf::TIRDecoding synthesiser;
  // The builder leaves the finished bytes in remote.image, which the size check, the hex dump and
  // the file output below all use.
  const wf::ImageBuildResult result =
      wf::BuildProgrammingImage(remote, context.Library(), synthesiser);
  if (!result.ok()) {
    io.err << "rctools-cli: " << result.message;
    if (!result.detail.empty()) io.err << " (" << result.detail << ")";
    io.err << "\n";
    return 1;
  }
  io.out << "image: " << result.length << " bytes, "
         << static_cast<int>(remote.image[wf::kHdrSlotCount]) << " slots";
  for (int s = 0; s < remote.SlotsInUse(); ++s) {
    io.out << (s == 0 ? " (" : ", ") << remote.header.slots[static_cast<std::size_t>(s)].name.Str()
           << ": " << device::CountCodedKeysOfSlot(remote, s) << " keys";
  }
  io.out << (remote.SlotsInUse() > 0 ? ")" : "") << "\n";
  // An image that is too large only brings a warning: it is still shown or saved, and the exit
  // code stays 0.
  if (remote.image.size() > wf::kMaxSendableImage) {
    io.err << "rctools-cli: warning: the remote takes at most " << wf::kMaxSendableImage
           << " bytes\n";
  }
  if (!toFile) {
    // The last row holds what remains: 40 bytes give rows 0000, 0010 and 0020, the last with 8
    // bytes.
    for (std::size_t i = 0; i < remote.image.size(); i += 16) {
      const std::size_t n = std::min<std::size_t>(16, remote.image.size() - i);
      io.out << Hex(static_cast<std::uint32_t>(i), 4) << ": "
             << HexBytes(std::span<const std::uint8_t>(remote.image).subspan(i, n)) << "\n";
    }
    return 0;
  }
  std::ofstream out(outFile, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(remote.image.data()),
            static_cast<std::streamsize>(remote.image.size()));
  // A file that could not be opened is caught here too, since writing to a stream that has already
  // failed does nothing.
  if (!out) {
    io.err << "rctools-cli: cannot write " << outFile << "\n";
    return 1;
  }
  io.out << "saved to " << outFile << "\n";
  return 0;
}

// ---------------------------------------------------------------------------
// dump

std::string ProtocolName(const wf::DeviceImageParts& parts, std::size_t group) {
  // A group without a protocol number is shown by its index, so a damaged table can still be
  // listed. Otherwise the number is padded to four digits: 7 gives PID0007. The buffer has room
  // for any unsigned value.
  if (group >= parts.protocolNumbers.size()) return "group " + std::to_string(group);
  char text[16];
  std::snprintf(text, sizeof text, "PID%04u", static_cast<unsigned>(parts.protocolNumbers[group]));
  return text;
}

// Prints the file's structure from its own tables and needs neither the catalogue nor the protocol
// library. Stored addresses and lengths are not relied on: the table walk compares them with the
// size of the key data before using them. The exit code is 1 if the file cannot be loaded or a
// check fails.
int Dump(Args& args, Io& io) {
  if (args.size() != 1) {
    io.err << kImageUsage;
    return 2;
  }
  Loaded loaded;
  if (!LoadImageFile(args[0], loaded, io)) return 1;
  const wf::DeviceImageParts& parts = loaded.parts;
  const auto& h = parts.header;
  const auto& area = parts.keyData;
  bool allGood = true;
  // Gives the word to print and also remembers a failure, so one wrong check anywhere makes the
  // whole dump return 1.
  auto verdict = [&](bool ok) {
    allGood = allGood && ok;
    return ok ? "ok" : "WRONG";
  };

  io.out << (loaded.isImage ? "image: " : "read result: ") << loaded.bytes.size() << " bytes\n";
  // An image counts as one for a test remote only if the test form of the header check holds and
  // the normal form does not. Read results are never marked so.
  const bool test = loaded.isImage
                        ? wf::ImageHeaderCheckHolds(h, true) && !wf::ImageHeaderCheckHolds(h, false)
                        : false;
  io.out << "header check:  0x" << Hex(h[wf::kHdrCheck], 2) << " "
         << verdict(wf::ImageHeaderCheckHolds(h, false) || wf::ImageHeaderCheckHolds(h, true))
         << (test ? " (test remote)" : "") << "\n";
  if (loaded.isImage) {
    // An image ends with two little-endian words, the sum and then its complement.
    const std::size_t at = loaded.bytes.size() - 4;
    io.out << "image sum:     0x" << Hex(app::Le16At(loaded.bytes, at), 4) << ", complement 0x"
           << Hex(app::Le16At(loaded.bytes, at + 2), 4) << " "
           << verdict(wf::ImageSumHolds(loaded.bytes)) << "\n";
  }
  const int groups = h[wf::kHdrGroupCount];
  io.out << "data check:    0x" << Hex(h[wf::kHdrDataCheck], 2) << " ";
  // Without groups there is no key data to check, and the check byte must be 0; any other value
  // counts as wrong. With groups but incomplete key data, the check cannot be made and does not
  // count as a failure.
  if (groups == 0) {
    io.out << (h[wf::kHdrDataCheck] == 0 ? "(catalogue slots only: none)" : verdict(false)) << "\n";
  } else {
    io.out << (parts.keyDataComplete ? verdict(parts.keyDataCheckHolds) : "(key data not read)")
           << "\n";
  }
  const std::size_t slotCount = h[wf::kHdrSlotCount];
  io.out << "slots:         " << slotCount << "\n"
         << "groups:        " << groups << "\n"
         << "description:   at " << app::Le16At(h, wf::kHdrTextOffset) << ", "
         << static_cast<int>(h[wf::kHdrTextLength]) << " bytes: \"" << Printable(parts.name)
         << "\"\n"
         << "key data:      " << area.size() << " bytes (image 32 .. "
         << app::Le16At(h, wf::kHdrDataEnd) << ")\n";

  // The tables, as far as the key data holds them.
  const std::size_t tableSlots = area.empty() ? 0 : area[0];
  // The key data starts with a slot count and then three bytes per slot: a two-byte address and an
  // entry size. The group table with its two-byte program addresses follows; with 4 slots it
  // begins at 1 + 3 * 4 = 13.
  const std::size_t groupTable = 1 + 3 * tableSlots;
  std::size_t groupCount = 0;
  if (!area.empty() && groupTable <= area.size()) {
    // The first program follows the group table: that bounds the table.
    const std::size_t first = app::Le16At(area, groupTable);
    // Stored addresses are 48 higher than offsets in the key data. With 4 slots and a first
    // program at address 65, the table has (65 - 48 - 13) / 2 = 2 groups. The comparison keeps the
    // unsigned subtraction from wrapping, and the second bound keeps the table inside the data.
    if (first >= 48 + groupTable)
      groupCount =
          std::min<std::size_t>((first - 48 - groupTable) / 2, (area.size() - groupTable) / 2);
  }
  for (std::size_t g = 0; g < groupCount; ++g) {
    // Signed arithmetic lets an address below 48 show up as a negative offset, which the test
    // below rejects before a span is made from it.
    const std::int64_t at = static_cast<std::int64_t>(app::Le16At(area, groupTable + 2 * g)) - 48;
    io.out << "group " << g << ": " << ProtocolName(parts, g);
    if (at < 0 || static_cast<std::size_t>(at) >= area.size()) {
      io.out << " (program outside the key data)\n";
      continue;
    }
    const auto program = std::span<const std::uint8_t>(area).subspan(static_cast<std::size_t>(at));
    // The first byte of a program is its length. It may claim more than the key data still holds,
    // so the smaller of the two limits what is printed.
    const std::size_t length = std::min<std::size_t>(program[0], program.size());
    io.out << ", program of " << static_cast<int>(program[0]) << " bytes at image " << at + 32;
    // The fields are shown only if the program reaches past the start of its code list, which also
    // keeps length - kProgCodes from wrapping. The printed count is the stated one, even where the
    // listed codes are cut short.
    if (length > wf::kProgCodes) {
      const std::size_t codes = program[wf::kProgCodeCount];
      io.out << ": structure 0x" << Hex(program[wf::kProgStructure], 2) << ", carrier byte "
             << static_cast<int>(program[wf::kProgCarrier]) << ", repeat "
             << static_cast<int>(program[wf::kProgRepeatStart]) << ".."
             << static_cast<int>(program[wf::kProgRepeatEnd]) << ", " << codes << " part codes\n"
             << "  codes: "
             << HexBytes(program.subspan(wf::kProgCodes, std::min(codes, length - wf::kProgCodes)))
             << "\n";
    } else {
      io.out << "\n";
    }
  }
  // The code number, origin class and key count come from the header, so they are shown even for a
  // slot that has no row in the key data.
  for (std::size_t s = 0; s < slotCount && s < 4; ++s) {
    const std::uint16_t code = app::Le16At(h, wf::kHdrCodeNumbers + 2 * s);
    io.out << "slot " << s + 1 << ": code "
           << (code == 0xFFFF ? std::string("none") : std::to_string(code)) << ", origin class "
           << static_cast<int>(h[wf::kHdrOrigins + s]) << ", "
           << static_cast<int>(h[wf::kHdrCodedKeys + s]) << " coded keys";
    // For the second slot, s = 1, the row starts at byte 4: the address is in bytes 4 and 5 and
    // the entry size in byte 6.
    const std::size_t row = 1 + 3 * s;
    if (s >= tableSlots || row + 3 > area.size()) {
      io.out << "\n";
      continue;
    }
    const std::int64_t base = static_cast<std::int64_t>(app::Le16At(area, row)) - 48;
    const std::size_t size = area[row + 2];
    io.out << ", entries of " << size << " bytes\n";
    // The key bitmap lies directly before the first entry, so the base must leave room for it. An
    // entry size of 0 has no group byte to read and ends the slot here.
    if (size == 0 || base < static_cast<std::int64_t>(wf::kKeyBitmapBytes) ||
        static_cast<std::size_t>(base) > area.size()) {
      continue;
    }
    const auto map = std::span<const std::uint8_t>(area).subspan(
        static_cast<std::size_t>(base) - wf::kKeyBitmapBytes, wf::kKeyBitmapBytes);
    // Counts the entries passed so far. Only keys whose bit is set have an entry, and the entries
    // lie without gaps: if bits 0 and 3 are set, their entries are at base and base + size.
    std::size_t j = 0;
    for (std::size_t bit = 0; bit < 8 * wf::kKeyBitmapBytes; ++bit) {
      if ((map[bit / 8] >> (bit % 8) & 1U) == 0) continue;
      const std::size_t at = static_cast<std::size_t>(base) + j * size;
      // Counted before the range test, so that the position stays in step with the bitmap even
      // when an entry is skipped.
      ++j;
      io.out << "  key " << std::setw(3) << bit + wf::kFirstBitmapKey << ": ";
      if (at + size > area.size()) {
        io.out << "(outside the key data)\n";
        continue;
      }
      // The first byte of an entry is its group index, or kNoGroup; the bytes after it are printed
      // as stored. The size is at least 1 here, so that first byte exists.
      const auto entry = std::span<const std::uint8_t>(area).subspan(at, size);
      io.out << (entry[0] == wf::kNoGroup ? std::string("no group") : ProtocolName(parts, entry[0]))
             << "  " << HexBytes(entry.subspan(1)) << "\n";
    }
  }
  if (!allGood) io.err << "rctools-cli: some checks fail\n";
  return allGood ? 0 : 1;
}

// ---------------------------------------------------------------------------
// decode

int Decode(Args& args, Io& io) {
  std::string libraryPath;
  const bool ownLibrary = TakeOption(args, "--library", libraryPath);
  if (args.size() != 1) {
    io.err << kImageUsage;
    return 2;
  }
  Loaded loaded;
  if (!LoadImageFile(args[0], loaded, io)) return 1;
  const wf::DeviceImageParts& parts = loaded.parts;

  // The context is made in both cases because its paths locate the layout template. It is started
  // only when the application's own library is needed.
  context::AppContext context(app::AppPaths::FromEnvironment());
  protocol::TMyClientGsList library;
  if (ownLibrary) {
    const std::string error =
        fs::is_directory(libraryPath)
            ? wf::LoadLibraryFromDefinitionFolder(libraryPath, library).message
            : wf::LoadLibraryFile(libraryPath, library).message;
    // Both loaders report success by an empty message, so one test serves a folder and a file.
    if (!error.empty()) {
      io.err << "rctools-cli: " << libraryPath << ": " << error << "\n";
      return 1;
    }
  } else {
    const app::StartupResult started = context.Start(ReadOnly());
    if (!started.ok) {
      io.err << "rctools-cli: " << started.caption << ": " << started.text << "\n";
      return 1;
    }
    // The library is moved out rather than copied; after this only the paths of the context are
    // used.
    library = std::move(context.Library());
  }
  device::TCurrCodeInfo remote;
  if (device::LoadKeyLayout(remote, context.Paths().Resolve("data")) !=
      device::KeyLayoutLoad::kLoaded) {
    io.err << "rctools-cli: no usable key layout template (data/*.rk)\n";
    return 1;
  }

  const auto& h = parts.header;
  const std::size_t slotCount = std::min<std::size_t>(h[wf::kHdrSlotCount], 4);
  // Incomplete data or a failing check is only reported. Decoding goes on, and the exit code
  // depends on whether the reader succeeds.
  if (h[wf::kHdrGroupCount] != 0 && !parts.keyDataComplete)
    io.err << "rctools-cli: the key data is incomplete\n";
  if (h[wf::kHdrGroupCount] != 0 && parts.keyDataComplete && !parts.keyDataCheckHolds) {
    io.err << "rctools-cli: the key-data check fails\n";
  }
  // Catalogue slots come from the catalogue; the reader rebuilds the others.
  for (std::size_t s = 0; s < slotCount; ++s) {
    device::TSlotInfo& info = remote.header.slots[s];
    const std::uint16_t code = app::Le16At(h, wf::kHdrCodeNumbers + 2 * s);
    // The 0 is only a mark that the slot belongs to the catalogue, not a real list position; the
    // listing below takes the code number from the header. Such a slot needs origin class 0 and a
    // code other than 0xFFFF.
    info.codeIndex = h[wf::kHdrOrigins + s] == 0 && code != 0xFFFF ? 0 : device::kNoCodeIndex;
    // The template's keys are removed so that the listing does not take them for keys found in the
    // image.
    remote.slotKeys[s].clear();
  }
  wf::SignalIdentifier identifier(library);
  // Without groups the reader is not called and the result is false. The final test therefore
  // looks at the group count again, so an image with catalogue slots only still returns 0.
  const bool identified =
      h[wf::kHdrGroupCount] != 0 &&
      wf::ReadDeviceImage(parts.protocolNumbers, parts.keyData, h, remote, identifier);

  for (std::size_t s = 0; s < slotCount && s < static_cast<std::size_t>(remote.SlotsInUse()); ++s) {
    const std::uint16_t code = app::Le16At(h, wf::kHdrCodeNumbers + 2 * s);
    io.out << "slot " << s + 1 << " (" << remote.header.slots[s].name.Str() << "): ";
    if (remote.header.slots[s].codeIndex != device::kNoCodeIndex) {
      io.out << "catalogue code " << code << " (its keys come from the catalogue)\n";
      continue;
    }
    // The header's key count tells an empty slot from one whose keys exist but did not come out of
    // this data.
    if (remote.slotKeys[s].empty()) {
      io.out << (h[wf::kHdrCodedKeys + s] == 0 ? "empty" : "own key data the image does not carry")
             << "\n";
      continue;
    }
    io.out << device::CountCodedKeysOfSlot(remote, static_cast<int>(s)) << " keys\n";
    for (std::size_t i = 0; i < remote.slotKeys[s].size(); ++i) {
      const device::TSrcKeyInfoItem& key = remote.slotKeys[s][i];
      if (!key.IsCoded()) continue;
      // The key list can run through the template twice, the second time for the shifted keys.
      // With 50 template entries, index 3 is the fourth name, index 50 is "Shift " and the first
      // name, and from index 100 on the name stays empty.
      const auto& entries = remote.templateKeys;
      std::string name;
      if (i < entries.size()) {
        name = entries[i].name;
      } else if (i - entries.size() < entries.size()) {
        name = "Shift " + entries[i - entries.size()].name;
      }
      // The key number is cast to int so that it prints as a number. The quoted name is joined
      // into one string first, because setw applies only to the next item written.
      io.out << "  key " << std::setw(3) << static_cast<int>(key.keyNumber) << " " << std::left
             << std::setw(18) << ("\"" + name + "\"") << std::right << key.protocolName.Str() << " "
             << key.displayName.Str() << ":";
      for (std::size_t p = 0; p < key.paramCount; ++p) io.out << " " << key.params[p];
      io.out << "\n";
    }
  }
  if (h[wf::kHdrGroupCount] != 0 && !identified) {
    io.err << "rctools-cli: some keys could not be identified\n";
    return 1;
  }
  return 0;
}

}  // namespace

int RunImage(const Args& args, Io& io) {
  if (args.empty()) {
    io.err << kImageUsage;
    return 2;
  }
  // The subcommands get a copy they can change, without their own name, because taking an option
  // removes it from the list.
  Args rest(args.begin() + 1, args.end());
  if (args[0] == "build") return Build(rest, io);
  if (args[0] == "dump") return Dump(rest, io);
  if (args[0] == "decode") return Decode(rest, io);
  io.err << kImageUsage;
  return 2;
}

}  // namespace rct::cli
