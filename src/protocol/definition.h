#pragma once
// Readable protocol definitions: one JSON file per protocol (comments
// allowed), compiled by rctools-data into the library and written back by
// its dump. A definition states every field of the three tree records and of
// the protocol's directory entry by name; a protocol reads top-down as frames
// holding code parts.
//
//   // NEC1: 38 kHz pulse distance, 32 bits least significant first.
//   {
//     "name": "PID0001",               // string[7]: "PID" + four digits (required)
//     "title": "NEC1",                 // string[30]
//     "carrier": 38000,                // Hz; 1000 and less = no carrier (required)
//     "timeUnit": 560,                 // microseconds per symbol unit (required)
//     "symbols": ["1,-1", "1,-3"],     // up to 16 x string[20], in time units
//     "digitOrder": "lsb-first",       // or "msb-first" (default) or the raw integer
//     "directory": { "kind": 1, "name": "NEC", "note": "", "extra": "" },
//     "frames": [
//       {
//         "name": "Intro", "total": 108000,
//         "parts": [
//           { "name": "Leader", "text": "9000,-4500" },   // fixed: microseconds
//           { "name": "D", "digits": 8, "param": true },  // data part, 8 digits
//           { "name": "S", "digits": 8, "param": true },
//           { "name": "F", "digits": 8, "param": true },
//           { "name": "F'", "digits": 8, "inverseOf": "F" },
//           { "name": "Stop", "text": "560,-x" }         // -x: gap up to "total"
//         ]
//       },
//       { "name": "Ditto", "total": 108000, "repeated": true,
//         "parts": [ { "name": "Ditto", "text": "9000,-2250,560,-x" } ] }
//     ]
//   }
//
// Fields (every one optional unless marked; omitted ones take the default):
//
//   protocol   name (required), title, label, carrier (required), timeUnit
//              (required), symbols [], digitOrder "msb-first", directory {},
//              frames []
//   directory  kind 1 (0, 1, 2 = loaded; 3 and above = skipped by the loader),
//              name (string[31]), note (string[128]), extra (string[32]),
//              stamp (16 hexadecimal digits: the 8 bytes in file order, default
//              zeros), tag (the block tag, u32, default 0)
//   frame      id, name (string[12]), label, sameAs, inverseOf, lastZero,
//              lastOne (string[30] duration lists in time units), keepLast,
//              total (microseconds, default 0), repeated false, parts []
//   code part  id, name (string[10]), label, text (string[30]) or digits,
//              data, sameAs, inverseOf, digitRange (string[5], "lo-hi" or "n"),
//              kind 0 (or "toggle" = 4, "no-param" = 6, or any byte), value
//              (64-bit, default 0), param false, formula (string[60])
//
// - IDs: a frame without "id" gets the previous frame's ID + 1 (the first
//   gets 1); likewise code parts, counted through the whole protocol. IDs are
//   unique among frames and among code parts.
// - "digits": n makes a data part whose Text is n; "text" gives the Text
//   itself (a fixed part's duration list in microseconds, "|" between
//   alternatives). "data" (the IsData flag) defaults to true with "digits",
//   false otherwise. Give one of "text" and "digits", not both.
// - sameAs / inverseOf: the name of another frame (code part) of the
//   protocol, which must be unique, or its integer ID.
// - keepLast defaults to true when lastZero and lastOne are both empty, else
//   false. Flags (keepLast, repeated, data, param) take true/false or a byte.
// - label: the node's line in the tree's text block; defaults to the title
//   (protocol), the name (frame, code part).
// - Texts are UTF-8 here and Windows-1252 in the library; a character
//   outside that code page is an error. Every length limit is checked, never
//   cut: an error names the file, the protocol and the field. Unknown fields
//   are errors too, as are duration lists, digit ranges and data digit counts
//   that do not parse.
// - The writer produces this same form: defaults and automatic IDs left out,
//   links by name where the name is unique. A definition written that way
//   reads back into the identical tree and directory entry.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/library.h"

namespace rct::protocol {

struct DefinitionError {
  std::string file;      // as given to the reader
  std::string protocol;  // the protocol's name, empty when not known yet
  std::string field;     // path of the field, e.g. "frames[0].parts[3].formula"
  std::string message;

  // "nec.json: protocol PID0001: frames[0].parts[3].formula: ..." (parts that
  // are empty are left out).
  std::string ToString() const;
};

struct DefinitionResult {
  TMyClientGs protocol;  // tree and directory fields; the computed flags are unset
  std::optional<DefinitionError> error;

  bool ok() const { return !error.has_value(); }
};

// Reads a definition from its text; `fileName` only labels errors.
DefinitionResult ParseProtocolDefinition(std::string_view text, std::string_view fileName);
// Reads a definition file (errors carry the file's name).
DefinitionResult ReadProtocolDefinition(const std::filesystem::path& file);

// The definition of a library entry, in the canonical form above, UTF-8,
// ending with a line break.
std::string WriteProtocolDefinition(const TMyClientGs& protocol);

// A folder of definitions: every "*.json" file, in the byte order of the
// file names, which becomes the order (the protocol indexes) of the library.
struct DefinitionFolder {
  std::vector<TMyClientGs> protocols;   // only when there are no errors
  std::vector<DefinitionError> errors;  // every bad file; duplicate protocol names

  bool ok() const { return errors.empty(); }
};
DefinitionFolder ReadDefinitionFolder(const std::filesystem::path& folder);

// Writes one definition per protocol into `folder` (created when missing) as
// "<index>_<name>.json", the index zero-padded to at least four digits, so
// that reading the folder back gives the same order. Refuses a folder that
// already holds definitions.
app::Status WriteDefinitionFolder(std::span<const TMyClientGs> protocols,
                                  const std::filesystem::path& folder);

}  // namespace rct::protocol
