#pragma once
// IR text files: one slot's codes as "name=value" lines separated by CR LF,
// for users to exchange remotes. Names compare without regard to letter
// case; a line without "=" has an empty name and value.
//
//   FileFormat=VTXTOOL                 format tag ("Pronto" in Pronto files)
//   Remote control descripe=:␣␣        fixed line
//   ␣␣Device=TV                        each of the three only when not empty
//   ␣␣Brand=Acme
//   ␣␣Model=RC-1
//                                      empty line
//   Button's counts=2                  number of coded keys, decimal
//   0,Power=0001 12 34 56              coded key: protocol number (the four
//                                      digits of "PIDnnnn"), then each settable
//                                      parameter in hexadecimal
//   7,Vol+=9470 0002 0000 0000 2328 001194
//                                      learned key (not coded): carrier Hz (4+
//                                      hex digits), counts of lists A, B, C (4
//                                      digits each), then the durations: marks
//                                      with 4 or more digits, gaps and zeros as
//                                      their magnitude in exactly 6 digits
//
// The key line name is the key index, a comma and the key name. In a Pronto
// file the value of a key line is a Pronto code instead.
//
// Reading puts the keys of the file into one slot: key lines without an
// index go to the first key that is not coded yet. Learned key lines are not
// read back.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/current_remote.h"
#include "protocol/library.h"
#include "userdata/user_file.h"
#include "waveform/identification.h"

namespace rct::userdata {

inline constexpr std::string_view kOwnFormatTag = "VTXTOOL";
inline constexpr std::string_view kProntoFormatTag = "Pronto";
inline constexpr std::string_view kFileSlotLabel = "File";

// Results of the readers. Any other result than kIrTextLoaded is shown as
// "File error code:" and the number.
inline constexpr int kIrTextLoaded = 0;
inline constexpr int kIrTextNoKeys = 1;      // no usable key line: the slot is unchanged
inline constexpr int kIrTextUnreadable = 2;  // the file cannot be read
inline constexpr int kIrTextNotIrFile = 3;   // an .ir file of another kind or version
inline constexpr int kIrTextNoReader = 255;  // the UEI filter: no reader exists

// What the user is shown for a reader's result other than kIrTextLoaded: the
// number kept, the reason in words ("File error code:2 - cannot open: no such
// file"). `file` is looked at to say why it could not be read.
std::string IrFileErrorText(int result, const std::filesystem::path& file);

// The open dialog's filters, numbered from 1 as the dialog does.
enum class IrFileFilter : int {
  kOwnFormat = 1,  // "URC File (*.txt)"
  kPronto = 2,     // "Pronto format file(*.txt)"
  kUei = 3,        // "UEI format file(*.txt)"
  kIrSignals = 4,  // ".ir signal file (*.ir)"
};

// The own-format text of slot `slot` (empty for a slot outside 0 .. 9).
// Each coded key writes as many parameters as its protocol in `library` has
// settable ones (the key's own count when the library lacks the protocol).
std::string WriteIrText(const device::TCurrCodeInfo& remote, int slot,
                        const protocol::TMyClientGsList& library);

// Writes `text` to `file` whole (temporary file renamed over it).
WriteResult SaveIrText(const std::filesystem::path& file, std::string_view text,
                       const WriteOptions& options = {});

// The value of the "FileFormat" line without blanks at both ends; empty when
// there is none or the file cannot be read.
std::string ReadFileFormat(std::span<const std::uint8_t> bytes);
std::string ReadFileFormat(const std::filesystem::path& file);

// Reads an own-format file into slot `slot`.
int ReadIrText(std::span<const std::uint8_t> bytes, device::TCurrCodeInfo& remote, int slot,
               const protocol::TMyClientGsList& library);
int ReadIrText(const std::filesystem::path& file, device::TCurrCodeInfo& remote, int slot,
               const protocol::TMyClientGsList& library);

// Reads a Pronto file into slot `slot`; raw codes are identified with
// `identifier` against its library.
int ReadProntoText(std::span<const std::uint8_t> bytes, device::TCurrCodeInfo& remote, int slot,
                   waveform::SignalIdentifier& identifier);
int ReadProntoText(const std::filesystem::path& file, device::TCurrCodeInfo& remote, int slot,
                   waveform::SignalIdentifier& identifier);

// Opens an IR file as the "Open from IR File" action does: by its format tag
// ("VTXTOOL" or "Pronto", any letter case) whatever the filter, an .ir signal
// file by its "Filetype:" line, and otherwise by the filter chosen.
int OpenIrFile(const std::filesystem::path& file, IrFileFilter filter,
               device::TCurrCodeInfo& remote, int slot, waveform::SignalIdentifier& identifier);

// The "name=value" lines of a text (LF, CR LF or CR endings).
struct IrTextLine {
  std::string_view name;
  std::string_view value;
};
std::vector<IrTextLine> SplitIrTextLines(std::string_view text);

}  // namespace rct::userdata
