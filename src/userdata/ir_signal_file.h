#pragma once
// The ".ir" signal file of open IR tools: a line-based text of "key: value"
// pairs. Lines starting with "#" are comments; a block starts at "name:".
//
//   Filetype: IR signals file        header: Filetype first, then Version
//   Version: 1
//   #
//   name: Power                      a parsed signal: a protocol of the other
//   type: parsed                     tools and two fields of four hex bytes,
//   protocol: NECext                 least significant byte first
//   address: 86 05 00 00             (= 0x0586)
//   command: 0F F0 00 00
//   #
//   name: Vol_up                     a raw signal: carrier in Hz, duty cycle
//   type: raw                        as a fraction, and durations in
//   frequency: 38000                 microseconds alternating mark and gap,
//   duty_cycle: 0.330000             starting with a mark; "data:" may be
//   data: 9219 4484 662 469 ...      repeated, each line continuing the list
//
// Readers meet files with CR LF endings, a UTF-8 byte order mark, other
// Filetype texts ("Bruce IR File") and repeated button names; all are read.
// A block that breaks a rule is left out and reported with its line; the
// rest of the file still reads.
//
// The parsed protocols of the other tools map onto protocols of our library
// through one table (ParsedSignalMappings): the protocol name, the parameter
// values in our parameter order, and back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/library.h"
#include "waveform/identification.h"

namespace rct::userdata {

inline constexpr std::string_view kIrFileType = "IR signals file";
inline constexpr std::uint32_t kIrFileVersion = 1;
// Bounds of a raw signal. A duration above 10 s still fits a signed 32-bit
// count of tenths of a microsecond, which is how the engines take it.
inline constexpr std::size_t kMaxIrRawDurations = 4096;
inline constexpr std::uint32_t kMaxIrDurationUs = 10'000'000;
inline constexpr std::uint32_t kMinIrFrequencyHz = 10'000;
inline constexpr std::uint32_t kMaxIrFrequencyHz = 500'000;
// What the writer puts where a raw signal has no carrier or duty cycle.
inline constexpr std::uint32_t kDefaultIrFrequencyHz = 38'000;
inline constexpr double kDefaultIrDutyCycle = 0.33;

struct IrParsedSignal {
  std::string protocol;                   // "NEC", "RC5", "SIRC20", ...
  std::array<std::uint8_t, 4> address{};  // least significant byte first
  std::array<std::uint8_t, 4> command{};

  std::uint32_t Address() const;
  std::uint32_t Command() const;
  void SetAddress(std::uint32_t value);
  void SetCommand(std::uint32_t value);
  friend bool operator==(const IrParsedSignal&, const IrParsedSignal&) = default;
};

struct IrRawSignal {
  std::uint32_t frequencyHz = kDefaultIrFrequencyHz;
  double dutyCycle = kDefaultIrDutyCycle;  // 0 < dutyCycle <= 1
  std::vector<std::uint32_t> durationsUs;  // mark, gap, mark, ... each > 0

  // Signed tenths of a microsecond, marks positive, as the engines take them.
  std::vector<std::int32_t> DurationsTenthsUs() const;
  friend bool operator==(const IrRawSignal&, const IrRawSignal&) = default;
};

// A signal named by one of our library's protocols, as the readers of other
// formats give it (CSV code lists, kernel keymaps, Girr parameters): the
// protocol by its name, title or directory name ("PID0001", "NEC1"), and
// parameter values by the protocol's parameter names ("D", "S", "F").
// Parameters a file does not give take their usual default (S of the NEC
// family: 255 - D, S of NECx: D; others 0).
struct IrCodedSignal {
  std::string protocol;
  std::vector<std::pair<std::string, std::int64_t>> params;
  friend bool operator==(const IrCodedSignal&, const IrCodedSignal&) = default;
};

struct IrSignal {
  enum class Type : std::uint8_t { kParsed, kRaw, kCoded };
  std::string name;  // the button's name as written (UTF-8 bytes)
  Type type = Type::kParsed;
  IrParsedSignal parsed;  // when type is kParsed
  IrRawSignal raw;        // when type is kRaw
  IrCodedSignal coded;    // when type is kCoded
  std::size_t line = 0;   // line of "name:" in the file read (1-based); 0 when made in memory

  friend bool operator==(const IrSignal& a, const IrSignal& b) {
    return a.name == b.name && a.type == b.type &&
           (a.type == Type::kParsed ? a.parsed == b.parsed
            : a.type == Type::kRaw  ? a.raw == b.raw
                                    : a.coded == b.coded);
  }
};

struct IrSignalFile {
  std::string fileType{kIrFileType};
  std::uint32_t version = kIrFileVersion;
  std::vector<IrSignal> signals;
};

enum class IrReadStatus : std::uint8_t {
  kOk,                  // read; blocks that broke a rule are listed in `issues`
  kNotIrFile,           // the first line that is not a comment is no "Filetype:" line
  kUnsupportedVersion,  // "Version:" missing, not a number, or not 1
  kUnreadable,          // the file could not be read (file wrapper only)
};

// Something that is wrong at one line. Blocks with an issue are left out.
struct IrIssue {
  std::size_t line = 0;  // 1-based
  std::string message;
};

struct IrReadResult {
  IrReadStatus status = IrReadStatus::kNotIrFile;
  IrSignalFile file;
  std::vector<IrIssue> issues;
  bool ok() const { return status == IrReadStatus::kOk; }
};

IrReadResult ParseIrSignalFile(std::span<const std::uint8_t> bytes);
IrReadResult ReadIrSignalFile(const std::filesystem::path& file);

// The text of a file: the header, then every signal as a block after a "#"
// line; LF line endings, hex upper-case, duty cycle with six decimals, all
// durations on one "data:" line. What is written always reads back:
// control characters in names become spaces, an empty name becomes "Key";
// a raw signal's frequency is held within the reader's bounds (0, unknown,
// becomes 38000), a duty cycle outside (0, 1] becomes 0.33 and one below
// 0.000001 that value, durations are held within 1 .. kMaxIrDurationUs and
// cut after kMaxIrRawDurations, and a raw signal without durations is left
// out.
std::string FormatIrSignalFile(const IrSignalFile& file);
// Writes the text through a temporary file renamed over `file`. Empty on
// success, else the reason.
std::string WriteIrSignalFile(const std::filesystem::path& file, const IrSignalFile& content);

// ---------------------------------------------------------------------------
// Parsed signals <-> our protocols

// What a parsed signal is in our library: a protocol name and the values of
// its settable parameters in their order.
struct MappedSignal {
  std::string protocolName;  // "PID...."
  std::vector<std::uint32_t> params;
  friend bool operator==(const MappedSignal&, const MappedSignal&) = default;
};

enum class MapStatus : std::uint8_t {
  kMapped,
  kUnknownProtocol,  // the other tools' protocol has no counterpart here
  kOutOfRange,       // address or command exceed what the protocol carries
};

struct MapResult {
  MapStatus status = MapStatus::kUnknownProtocol;
  MappedSignal signal;
  std::string detail;  // why, when not mapped
};

// One row of the mapping table (see ir_signal_file.cpp).
struct ParsedSignalMapping {
  std::string_view irProtocol;   // the other tools' name, e.g. "NECext"
  std::string_view ourProtocol;  // our library's name, e.g. "PID0295"
  std::string_view codeList;     // the code list its device code belongs to
  std::uint32_t addressMax = 0;  // largest address and command the protocol carries
  std::uint32_t commandMax = 0;
  // False for rows used only when writing: our protocols that send the
  // same data with other repeat frames or another carrier.
  bool read = true;
};
std::span<const ParsedSignalMapping> ParsedSignalMappings();

// Maps a parsed signal by the table; the protocol name is compared without
// regard to letter case.
MapResult MapParsedSignal(const IrParsedSignal& signal);

// The other direction: a parsed signal for one of our protocols with these
// parameter values, or nothing when the table has no row that sends the same
// signal (the caller then writes the signal raw).
std::optional<IrParsedSignal> UnmapParsedSignal(std::string_view ourProtocol,
                                                std::span<const std::uint32_t> params);

// The device code under which a parsed signal's remote is known in its code
// list ("NEC device", "RC5 system", ...): the list name and the code, or
// nothing for protocols without one.
struct DeviceCode {
  std::string_view codeList;
  std::uint16_t code = 0;
};
std::optional<DeviceCode> ParsedDeviceCode(const IrParsedSignal& signal);

// ---------------------------------------------------------------------------
// Raw signals

// A raw signal identified by the learning cascade: the chosen protocol's
// name, library index and decoded parameter values (settable parameters, in
// order). Nothing when no protocol decodes it.
struct IdentifiedRaw {
  std::int32_t protocolIndex = -1;
  MappedSignal signal;
};
std::optional<IdentifiedRaw> IdentifyRawSignal(waveform::SignalIdentifier& identifier,
                                               const IrRawSignal& raw);

}  // namespace rct::userdata
