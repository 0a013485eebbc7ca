/*
 * Reads protocol definitions from JSON into a TMyClientGs and writes them back, singly or as a
 * folder of files. ParseProtocolDefinition runs ReadRoot, ReadDirectory and ReadFrames, which fill
 * the result in place and throw Failure at the first problem; it catches that and returns an error
 * with an empty protocol. Links between nodes are queued and resolved after the last node is read.
 * The writer leaves out values equal to the reader's defaults, so a default changed on one side
 * must change on the other. Texts are Windows-1252 in memory and UTF-8 in JSON.
 */
#include "protocol/definition.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>
#include <vector>

#include "app/file_bytes.h"
#include "app/text_codec.h"
#include "protocol/conversions.h"

namespace rct::protocol {
namespace {

using nlohmann::json;

// ---------------------------------------------------------------------------
// Windows-1252 <-> UTF-8. Bytes 0x80..0x9F map to the code page's letters and
// signs; its five unassigned bytes map to the C1 code points of the same
// value, so every byte string has exactly one UTF-8 form and back.

constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes 0xA0 to 0xFF equal their code points, so only 0x80 to 0x9F go through the table: byte 0x80
// becomes U+20AC, which takes three UTF-8 bytes. The output can therefore outgrow the reserved
// size.
std::string AnsiToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    app::text::AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char32_t{b});
  }
  return out;
}

// nullopt when a character has no byte in the code page. The JSON parser has
// already rejected malformed UTF-8.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // Takes one lead byte and its continuation bytes per pass. U+20AC arrives as E2 82 AC: 0xE2 &
  // 0x0F is 2, and two steps of six bits each give 0x82 and then 0x20AC.
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t c = 0;
    std::size_t extra = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      c = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      c = lead & 0x0F;
      extra = 2;
    } else {
      return std::nullopt;  // beyond the Basic Multilingual Plane: not in the code page
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      if (i + k >= utf8.size()) return std::nullopt;
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += 1 + extra;
    // These code points have the same value as their byte. Others must be in the table, where
    // index plus 0x80 is the byte, so U+20AC at index 0 becomes 0x80. U+0080 is not in the table
    // and has no byte.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    const auto* hit = std::find(kCp1252High.begin(), kCp1252High.end(), c);
    if (hit == kCp1252High.end()) return std::nullopt;
    out.push_back(static_cast<char>(0x80 + (hit - kCp1252High.begin())));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Reading

struct Failure {
  std::string field;
  std::string message;
};

// Throws a type that is not a std::exception; ParseProtocolDefinition catches it by name. Callers
// rely on this not returning, since they go on to use pointers and optionals that a failed check
// found empty.
[[noreturn]] void Fail(std::string field, std::string message) {
  throw Failure{std::move(field), std::move(message)};
}

// An empty path means the top level, where the key stands without a leading dot. Nested calls
// build paths such as frames[2].parts[0].id, with indexes from 0.
std::string Join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string Indexed(const std::string& path, std::string_view key, std::size_t index) {
  return Join(path, key) + "[" + std::to_string(index) + "]";
}

void CheckObject(const json& value, const std::string& path) {
  if (!value.is_object()) Fail(path.empty() ? "(top level)" : path, "must be an object");
}

// Refusing unlisted keys turns a misspelt optional field into an error instead of a silently used
// default. A field added to a reader must also be added to the list that reader passes.
void CheckKeys(const json& object, const std::string& path,
               std::initializer_list<std::string_view> allowed) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
      Fail(Join(path, key), "unknown field");
    }
  }
}

// The pointer refers into `object` and lasts only as long as the document. nullptr means the key
// is absent; a JSON null is found and then fails the type checks of the callers.
const json* Find(const json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::int64_t> GetInteger(const json& object, std::string_view key,
                                       const std::string& path, std::int64_t low,
                                       std::int64_t high) {
  const json* value = Find(object, key);
  if (value == nullptr) return std::nullopt;
  const std::string field = Join(path, key);
  // The parser stores non-negative numbers as unsigned, so values above INT64_MAX must be compared
  // before the cast. Only `high` is tested on this path: `low` must be 0 or less and `high` not
  // negative, as the callers here pass them.
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(high)) {
      Fail(field, "value " + std::to_string(u) + " is out of range " + std::to_string(low) +
                      " .. " + std::to_string(high));
    }
    return static_cast<std::int64_t>(u);
  }
  // Fractions stop here, and so does 5.0, which the parser holds as floating point.
  if (!value->is_number_integer()) Fail(field, "must be an integer");
  const auto v = value->get<std::int64_t>();
  if (v < low || v > high) {
    Fail(field, "value " + std::to_string(v) + " is out of range " + std::to_string(low) + " .. " +
                    std::to_string(high));
  }
  return v;
}

// A flag byte: true/false or 0..255.
std::optional<std::uint8_t> GetFlag(const json& object, std::string_view key,
                                    const std::string& path) {
  const json* value = Find(object, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  if (!value->is_number_integer()) Fail(Join(path, key), "must be true, false or a byte");
  return static_cast<std::uint8_t>(*GetInteger(object, key, path, 0, 255));
}

// The result is in Windows-1252, so one character is one byte and the length limits applied later
// count characters, not UTF-8 bytes.
std::optional<std::string> GetString(const json& object, std::string_view key,
                                     const std::string& path) {
  const json* value = Find(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) Fail(Join(path, key), "must be a text");
  std::optional<std::string> bytes = Utf8ToAnsi(value->get_ref<const std::string&>());
  if (!bytes) Fail(Join(path, key), "holds a character outside the Windows-1252 code page");
  return bytes;
}

// A text over the limit is refused before Assign sees it, so no characters go missing unnoticed.
// For a string[5], a text of 6 characters is an error and one of 5 is stored.
template <std::size_t N>
void StoreLimited(std::string_view text, const std::string& field, ShortString<N>& out) {
  if (text.size() > N) {
    Fail(field, "text of " + std::to_string(text.size()) + " characters exceeds the limit of " +
                    std::to_string(N) + " (string[" + std::to_string(N) + "])");
  }
  out.Assign(text);
}

template <std::size_t N>
void GetText(const json& object, std::string_view key, const std::string& path,
             ShortString<N>& out) {
  if (const std::optional<std::string> text = GetString(object, key, path)) {
    StoreLimited(*text, Join(path, key), out);
  }
}

// A node's line in the text block.
std::string GetLabel(const json& object, const std::string& path, std::string_view fallback) {
  // The fallback is used only when the key is absent; an explicit empty label stays empty. The
  // writer depends on this: it drops a label equal to the name or title and writes any other, an
  // empty one included.
  std::optional<std::string> label = GetString(object, "label", path);
  if (!label) return std::string(fallback);
  if (label->find_first_of("\r\n") != std::string::npos) {
    Fail(Join(path, "label"), "must not hold a line break");
  }
  if (!label->empty() && (label->front() == ' ' || label->front() == '\t')) {
    Fail(Join(path, "label"), "must not start with a space or a tab");
  }
  return *label;
}

void CheckDurationList(std::string_view text, const std::string& field) {
  if (IsBlank(text)) return;
  // The values are thrown away. The parse only shows that the text follows the list rule, so "x",
  // "-x" and a trailing comma are accepted.
  UserStrArray values;
  if (!StrToIntList(text, ',', values)) {
    Fail(field, "\"" + std::string(text) + "\" is not a comma-separated list of durations");
  }
}

// A link: -1 (none), the integer ID of another node, or the unique name of one.
struct PendingLink {
  const json* value = nullptr;
  std::string field;
  // Points into a node's record, as `value` points into the parsed document. Nodes are still being
  // added while links wait, so a node must keep its address until ResolveLinks has run.
  std::int32_t* target = nullptr;
};

constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();

void ReadLink(const json& object, std::string_view key, const std::string& path,
              std::int32_t* target, std::vector<PendingLink>& pending) {
  if (const json* value = Find(object, key)) {
    if (!value->is_string() && !value->is_number_integer()) {
      Fail(Join(path, key), "must be a name or an integer ID");
    }
    pending.push_back({value, Join(path, key), target});
  }
}

// Runs after the last node is read, so a link may point forward. Names are converted before the
// lookup because the map holds the Windows-1252 bytes that the reader stored.
template <typename Names>
void ResolveLinks(const std::vector<PendingLink>& pending, const Names& idsByName,
                  const std::vector<std::int32_t>& ids, std::string_view what) {
  for (const PendingLink& link : pending) {
    if (link.value->is_string()) {
      const std::optional<std::string> name = Utf8ToAnsi(link.value->get_ref<const std::string&>());
      if (!name) Fail(link.field, "no " + std::string(what) + " is named " + link.value->dump());
      const auto [first, last] = idsByName.equal_range(*name);
      if (first == last)
        Fail(link.field, "no " + std::string(what) + " is named " + link.value->dump());
      if (std::next(first) != last) {
        Fail(link.field, "more than one " + std::string(what) + " is named " + link.value->dump() +
                             "; give the ID instead");
      }
      *link.target = first->second;
      continue;
    }
    const auto id = link.value->get<std::int64_t>();
    if (id == kNoLink) {
      *link.target = kNoLink;
      continue;
    }
    // The comparison is made in 64 bits, so a number beyond the 32-bit range matches no ID and the
    // cast below loses nothing.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
      Fail(link.field, "no " + std::string(what) + " has the ID " + std::to_string(id));
    }
    *link.target = static_cast<std::int32_t>(id);
  }
}

void CheckUnique(const std::vector<std::int32_t>& ids, const std::vector<std::string>& fields) {
  std::map<std::int32_t, std::size_t> seen;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // A failed insert keeps the first entry, so the message can name the field that used the ID
    // first.
    const auto [it, inserted] = seen.emplace(ids[i], i);
    if (!inserted) {
      Fail(fields[i], "ID " + std::to_string(ids[i]) + " is already used by " + fields[it->second]);
    }
  }
}

// The next automatic ID after `previous`.
std::int32_t NextId(std::int64_t previous, const std::string& field) {
  // `previous` is 64-bit so that adding 1 to 2147483647 gives a value to compare instead of
  // overflowing. The counters start at 0, so the first automatic ID is 1; after an explicit 10 the
  // next is 11.
  if (previous + 1 > kI32Max) Fail(field, "the automatic ID would exceed 2147483647; give an ID");
  return static_cast<std::int32_t>(previous + 1);
}

constexpr std::uint8_t kDefaultDirectoryKind = 1;
constexpr std::int64_t kMaxDataDigits = 64;  // values are 64-bit

// Reader and writer share this default, which is 1 only when both texts are empty. The reader must
// fill lastZero and lastOne before it calls this, or the answer would rest on texts not yet read.
std::uint8_t KeepLastDefault(const TFrameRec& frame) {
  return frame.lastZero.View().empty() && frame.lastOne.View().empty() ? 1 : 0;
}

bool IsProtocolName(std::string_view name) {
  // The size test comes first so that begin() + 3 stays in range. Only upper-case "PID" and
  // decimal digits pass, which is stricter than PidNumber.
  return name.size() == 7 && name.substr(0, 3) == "PID" &&
         std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void ReadDirectory(const json& root, TMyClientGs& gs) {
  // Set before the early return, so a definition without a directory object also gets the default
  // kind.
  gs.kind = kDefaultDirectoryKind;
  const json* directory = Find(root, "directory");
  if (directory == nullptr) return;
  const std::string path = "directory";
  CheckObject(*directory, path);
  CheckKeys(*directory, path, {"kind", "name", "note", "extra", "stamp", "tag"});
  if (auto kind = GetInteger(*directory, "kind", path, 0, 255))
    gs.kind = static_cast<std::uint8_t>(*kind);
  GetText(*directory, "name", path, gs.dirName);
  GetText(*directory, "note", path, gs.dirNote);
  GetText(*directory, "extra", path, gs.dirExtra);
  if (auto tag = GetInteger(*directory, "tag", path, 0, 0xFFFFFFFF)) {
    gs.blockTag = static_cast<std::uint32_t>(*tag);
  }
  if (auto stamp = GetString(*directory, "stamp", path)) {
    const bool hex =
        stamp->size() == 16 && std::all_of(stamp->begin(), stamp->end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        });
    // Checked before the conversion because std::stoul can report bad digits with an exception
    // that ParseProtocolDefinition does not catch.
    if (!hex) Fail(Join(path, "stamp"), "must be 16 hexadecimal digits");
    for (std::size_t i = 0; i < 8; ++i) {
      // Characters 2i and 2i + 1 form byte i, high half first: a stamp that starts with "1F" puts
      // 31 in stamp[0].
      gs.stamp[i] = static_cast<std::uint8_t>(std::stoul(stamp->substr(2 * i, 2), nullptr, 16));
    }
  }
}

void ReadRoot(const json& root, TMyClientGs& gs) {
  CheckKeys(root, "",
            {"name", "title", "label", "carrier", "timeUnit", "symbols", "digitOrder", "directory",
             "frames"});
  TProtocolRec& rec = gs.tree.Protocol();
  const std::optional<std::string> name = GetString(root, "name", "");
  if (!name) Fail("name", "missing (the protocol name, \"PID\" and four digits)");
  if (!IsProtocolName(*name)) Fail("name", "must be \"PID\" followed by four digits");
  StoreLimited(*name, "name", rec.name);
  GetText(root, "title", "", rec.title);
  // Needs the title already stored, since the title is the label when none is given.
  gs.tree.Root().SetText(GetLabel(root, "", rec.title.View()));

  const std::optional<std::int64_t> carrier = GetInteger(root, "carrier", "", 0, 0xFFFFFFFF);
  if (!carrier) Fail("carrier", "missing (carrier frequency in Hz; 0 for none)");
  rec.carrier = static_cast<std::uint32_t>(*carrier);
  const std::optional<std::int64_t> timeUnit = GetInteger(root, "timeUnit", "", 0, 0xFFFF);
  if (!timeUnit) Fail("timeUnit", "missing (time unit of the symbols in microseconds)");
  rec.timeUnit = static_cast<std::uint16_t>(*timeUnit);

  if (const json* symbols = Find(root, "symbols")) {
    if (!symbols->is_array()) Fail("symbols", "must be a list of texts");
    if (symbols->size() > kSymbolCount) {
      Fail("symbols", "holds " + std::to_string(symbols->size()) + " entries; at most 16");
    }
    for (std::size_t i = 0; i < symbols->size(); ++i) {
      const std::string field = Indexed("", "symbols", i);
      const json& entry = (*symbols)[i];
      if (!entry.is_string()) Fail(field, "must be a text");
      const std::optional<std::string> text = Utf8ToAnsi(entry.get_ref<const std::string&>());
      if (!text) Fail(field, "holds a character outside the Windows-1252 code page");
      // Entry i keeps position i, so an empty text in the middle leaves that symbol empty without
      // shifting the later ones.
      StoreLimited(*text, field, rec.symbols[i]);
      CheckDurationList(*text, field);
    }
  }

  // An integer other than 0 and 1 is kept as given, and an absent key leaves the record's initial
  // value. A text other than the two names is an error.
  if (const json* order = Find(root, "digitOrder")) {
    if (order->is_string() && *order == "msb-first") {
      rec.digitOrder = 0;
    } else if (order->is_string() && *order == "lsb-first") {
      rec.digitOrder = 1;
    } else if (order->is_number_integer()) {
      rec.digitOrder =
          static_cast<std::int32_t>(*GetInteger(root, "digitOrder", "", kI32Min, kI32Max));
    } else {
      Fail("digitOrder", "must be \"msb-first\", \"lsb-first\" or an integer");
    }
  }
}

// Fills one node's record and queues its links in `links`. The caller passes the same previousId
// for the parts of all frames, so automatic part IDs run on from frame to frame.
void ReadCodePart(const json& object, const std::string& path, TMyTeeMode& node,
                  std::int64_t& previousId, std::vector<PendingLink>& links) {
  CheckObject(object, path);
  CheckKeys(object, path,
            {"id", "name", "label", "text", "digits", "data", "sameAs", "inverseOf", "digitRange",
             "kind", "value", "param", "formula"});
  TCodePartRec& part = node.CodePart();
  const std::optional<std::int64_t> id = GetInteger(object, "id", path, 0, kI32Max);
  part.id = id ? static_cast<std::int32_t>(*id) : NextId(previousId, Join(path, "id"));
  previousId = part.id;
  GetText(object, "name", path, part.name);
  node.SetText(GetLabel(object, path, part.name.View()));

  const std::optional<std::int64_t> digits = GetInteger(object, "digits", path, 0, kMaxDataDigits);
  const json* text = Find(object, "text");
  if (digits && text != nullptr) Fail(Join(path, "digits"), "give either \"text\" or \"digits\"");
  if (digits) {
    // "digits": 8 is stored as the text "8" and turns the data flag on by default, which makes it
    // a short form of "text": "8" with "data": true.
    part.text.Assign(std::to_string(*digits));
  } else {
    GetText(object, "text", path, part.text);
  }
  part.isData = GetFlag(object, "data", path).value_or(digits ? 1 : 0);
  // The flag decides how the text is checked: a data part needs one integer under the StrToInt32
  // rule, which also takes "$10", and another part needs duration lists separated by "|". An
  // explicit "data": false beside "digits" therefore has the number checked as a duration.
  if (part.isData != 0) {
    if (!StrToInt32(part.text.View())) {
      Fail(Join(path, digits ? "digits" : "text"), "a data part needs its digit count");
    }
  } else if (!IsBlank(part.text.View())) {
    for (const std::string& alternative : SplitStr(part.text.View(), '|')) {
      // "100,-50||200" fails on its empty middle piece. SplitStr leaves out a blank last piece, so
      // a single "|" at the end passes.
      if (IsBlank(alternative)) Fail(Join(path, "text"), "an alternative between \"|\" is empty");
      CheckDurationList(alternative, Join(path, "text"));
    }
  }

  ReadLink(object, "sameAs", path, &part.sameAs, links);
  ReadLink(object, "inverseOf", path, &part.inverseOf, links);
  GetText(object, "digitRange", path, part.digitRange);
  if (!part.digitRange.View().empty() && !StrToRange(part.digitRange.View())) {
    Fail(Join(path, "digitRange"), "must be \"low-high\" or one digit position");
  }
  if (const json* kind = Find(object, "kind")) {
    if (kind->is_string() && *kind == "toggle") {
      part.kind = kKindToggle;
    } else if (kind->is_string() && *kind == "no-param") {
      part.kind = kKindNeverParam;
    } else if (kind->is_number_integer()) {
      part.kind = static_cast<std::uint8_t>(*GetInteger(object, "kind", path, 0, 255));
    } else {
      Fail(Join(path, "kind"), "must be \"toggle\", \"no-param\" or a byte");
    }
  }
  if (const json* value = Find(object, "value")) {
    // Numbers above INT64_MAX are held as unsigned, and the signed read below would turn them
    // negative, so they are refused first. Negative numbers are held as signed and need no range
    // test.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      Fail(Join(path, "value"), "is out of the 64-bit signed range");
    }
    if (!value->is_number_integer()) Fail(Join(path, "value"), "must be an integer");
    part.value = value->get<std::int64_t>();
  }
  part.isParam = GetFlag(object, "param", path).value_or(0);
  // The formula is stored as text without being parsed, so a mistake in its syntax is not reported
  // here.
  GetText(object, "formula", path, part.formula);
}

// Reads frames and their parts in one pass, then checks IDs and resolves links. Frames and parts
// have separate ID and name sets, so frame 1 and part 1 may exist side by side, and a frame link
// can reach only frames.
void ReadFrames(const json& root, TMyClientGs& gs) {
  const json* frames = Find(root, "frames");
  if (frames == nullptr) return;
  if (!frames->is_array()) Fail("frames", "must be a list of frames");

  std::vector<PendingLink> frameLinks;
  std::vector<PendingLink> partLinks;
  std::vector<std::int32_t> frameIds;
  std::vector<std::int32_t> partIds;
  std::vector<std::string> frameFields;
  std::vector<std::string> partFields;
  // Multimaps, because names need not be unique; a repeated name is an error only when a link uses
  // it.
  std::multimap<std::string, std::int32_t> frameNames;
  std::multimap<std::string, std::int32_t> partNames;
  std::int64_t previousFrameId = 0;
  // Not reset per frame: with two parts in each of two frames and no explicit IDs, the parts are
  // numbered 1, 2, 3 and 4.
  std::int64_t previousPartId = 0;

  for (std::size_t f = 0; f < frames->size(); ++f) {
    const json& object = (*frames)[f];
    const std::string path = Indexed("", "frames", f);
    CheckObject(object, path);
    CheckKeys(object, path,
              {"id", "name", "label", "sameAs", "inverseOf", "lastZero", "lastOne", "keepLast",
               "total", "repeated", "parts"});
    // Created with an empty text because the name, which is the fallback for the label, is not
    // read yet.
    TMyTeeMode& node = gs.tree.AddNode(gs.tree.Root(), {});
    TFrameRec& frame = node.Frame();
    const std::optional<std::int64_t> id = GetInteger(object, "id", path, 0, kI32Max);
    frame.id = id ? static_cast<std::int32_t>(*id) : NextId(previousFrameId, Join(path, "id"));
    previousFrameId = frame.id;
    GetText(object, "name", path, frame.name);
    node.SetText(GetLabel(object, path, frame.name.View()));
    ReadLink(object, "sameAs", path, &frame.sameAs, frameLinks);
    ReadLink(object, "inverseOf", path, &frame.inverseOf, frameLinks);
    GetText(object, "lastZero", path, frame.lastZero);
    CheckDurationList(frame.lastZero.View(), Join(path, "lastZero"));
    GetText(object, "lastOne", path, frame.lastOne);
    CheckDurationList(frame.lastOne.View(), Join(path, "lastOne"));
    frame.keepLast = GetFlag(object, "keepLast", path).value_or(KeepLastDefault(frame));
    frame.total =
        static_cast<std::int32_t>(GetInteger(object, "total", path, kI32Min, kI32Max).value_or(0));
    frame.repeated = GetFlag(object, "repeated", path).value_or(0);
    frameIds.push_back(frame.id);
    frameFields.push_back(Join(path, "id"));
    frameNames.emplace(std::string(frame.name.View()), frame.id);

    if (const json* parts = Find(object, "parts")) {
      if (!parts->is_array()) Fail(Join(path, "parts"), "must be a list of code parts");
      for (std::size_t p = 0; p < parts->size(); ++p) {
        const std::string partPath = Indexed(path, "parts", p);
        TMyTeeMode& partNode = gs.tree.AddNode(node, {});
        ReadCodePart((*parts)[p], partPath, partNode, previousPartId, partLinks);
        const TCodePartRec& part = partNode.CodePart();
        partIds.push_back(part.id);
        partFields.push_back(Join(partPath, "id"));
        partNames.emplace(std::string(part.name.View()), part.id);
      }
    }
  }
  // Uniqueness is settled first, so that a numeric link can mean at most one node when it is
  // resolved.
  CheckUnique(frameIds, frameFields);
  CheckUnique(partIds, partFields);
  ResolveLinks(frameLinks, frameNames, frameIds, "frame");
  ResolveLinks(partLinks, partNames, partIds, "code part");
}

// ---------------------------------------------------------------------------
// Writing

using Fields = std::vector<std::pair<std::string, json>>;

// 0 and 1 become false and true, and other bytes stay numbers; GetFlag reads both forms back to
// the same byte.
json FlagValue(std::uint8_t flag) {
  if (flag <= 1) return json(flag == 1);
  return json(flag);
}

// Converts first, because the JSON library throws on dump when a string is not valid UTF-8.
json Text(std::string_view bytes) {
  return json(AnsiToUtf8(bytes));
}

// Joins the text by hand to keep the fields in the order given, as a json object would sort them
// by key. An id of 3 and a name of A give { "id": 3, "name": "A" }.
std::string Inline(const Fields& fields) {
  if (fields.empty()) return "{}";
  std::string out = "{ ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ", ";
    out += json(fields[i].first).dump() + ": " + fields[i].second.dump();
  }
  return out + " }";
}

// A link written by name when exactly one node carries the target's name.
template <typename Names>
json LinkValue(std::int32_t id, const Names& idsByName,
               const std::map<std::int32_t, std::string>& nameOf) {
  // An unnamed target, a name that several nodes share and an ID without a node are written as the
  // number. For a shared name this is required, because ResolveLinks refuses ambiguous names.
  const auto it = nameOf.find(id);
  if (it != nameOf.end() && !it->second.empty() && idsByName.count(it->second) == 1) {
    return Text(it->second);
  }
  return json(id);
}

// True only for a text that the reader would rebuild from a "digits" number: 0 to 64 without a
// leading zero. "8" passes; "08" and "$8" do not and go out as "text", so their exact form
// survives.
bool IsCanonicalDigits(std::string_view text) {
  if (text.empty() || text.size() > 2) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  if (text.size() == 2 && text[0] == '0') return false;
  return std::stoi(std::string(text)) <= kMaxDataDigits;
}

}  // namespace

// Empty parts are skipped together with their separator: file a.json, protocol PID0001 and field
// carrier give "a.json: protocol PID0001: carrier: " followed by the message.
std::string DefinitionError::ToString() const {
  std::string out = file;
  if (!protocol.empty()) out += (out.empty() ? "" : ": ") + std::string("protocol ") + protocol;
  if (!field.empty()) out += (out.empty() ? "" : ": ") + field;
  out += (out.empty() ? "" : ": ") + message;
  return out;
}

// Problems in the content come back in result.error; a JSON exception leaves the field empty,
// while a Failure fills it. Exceptions of other types, such as a failed memory allocation, pass
// through to the caller.
DefinitionResult ParseProtocolDefinition(std::string_view text, std::string_view fileName) {
  DefinitionResult result;
  std::string protocolName;
  try {
    const json root = json::parse(text, nullptr, true, /*ignore_comments=*/true);
    CheckObject(root, "");
    // Taken before validation, so that an error can name the protocol even when the name itself is
    // malformed. It stays in UTF-8, unlike the name stored in the record.
    if (const json* name = Find(root, "name"); name != nullptr && name->is_string()) {
      protocolName = name->get<std::string>();
    }
    ReadRoot(root, result.protocol);
    ReadDirectory(root, result.protocol);
    ReadFrames(root, result.protocol);
  } catch (const json::exception& e) {
    result.error = DefinitionError{std::string(fileName), protocolName, "", e.what()};
  } catch (const Failure& failure) {
    result.error =
        DefinitionError{std::string(fileName), protocolName, failure.field, failure.message};
  }
  // The readers fill result.protocol in place, so a failure can leave it half filled. Replacing it
  // keeps partial data from the caller.
  if (result.error) result.protocol = TMyClientGs{};
  return result;
}

DefinitionResult ReadProtocolDefinition(const std::filesystem::path& file) {
  // Binary mode hands the bytes to the parser unchanged. An empty file opens normally and is then
  // rejected by the parser as invalid JSON.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    DefinitionResult result;
    result.error = DefinitionError{file.string(), "", "", "cannot be read"};
    return result;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseProtocolDefinition(text.str(), file.string());
}

// The layout is fixed: top-level fields, frame fields and code parts take a line each, while
// symbols and directory are written inline. Fields whose value the reader would fill in by itself
// are left out, so the tests below must stay in step with the defaults used in reading.
std::string WriteProtocolDefinition(const TMyClientGs& gs) {
  const TMyTeeView& tree = gs.tree;
  const TProtocolRec& rec = tree.Protocol();

  // Collected in full before any frame is written, because a link may point to a node that comes
  // later.
  std::multimap<std::string, std::int32_t> frameNames;
  std::multimap<std::string, std::int32_t> partNames;
  std::map<std::int32_t, std::string> frameNameOf;
  std::map<std::int32_t, std::string> partNameOf;
  for (const auto& frame : tree.Frames()) {
    frameNames.emplace(std::string(frame.Frame().name.View()), frame.Frame().id);
    frameNameOf.emplace(frame.Frame().id, std::string(frame.Frame().name.View()));
    for (const auto& part : frame.Children()) {
      partNames.emplace(std::string(part.CodePart().name.View()), part.CodePart().id);
      partNameOf.emplace(part.CodePart().id, std::string(part.CodePart().name.View()));
    }
  }

  std::string out = "{\n";
  bool firstLine = true;
  const auto line = [&out, &firstLine](std::string_view indent, std::string_view key,
                                       const std::string& value) {
    if (!firstLine) out += ",\n";
    firstLine = false;
    out += std::string(indent) + json(std::string(key)).dump() + ": " + value;
  };

  line("  ", "name", Text(rec.name.View()).dump());
  if (!rec.title.View().empty()) line("  ", "title", Text(rec.title.View()).dump());
  if (tree.Root().Text() != rec.title.View()) line("  ", "label", Text(tree.Root().Text()).dump());
  line("  ", "carrier", std::to_string(rec.carrier));
  line("  ", "timeUnit", std::to_string(rec.timeUnit));
  // Only trailing empty symbols are cut; an empty one in between is written as "" to hold the
  // positions of those after it. With only symbols 0 and 2 set, the list has three entries.
  std::size_t symbolCount = kSymbolCount;
  while (symbolCount > 0 && rec.symbols[symbolCount - 1].View().empty()) --symbolCount;
  if (symbolCount > 0) {
    std::string list = "[";
    for (std::size_t i = 0; i < symbolCount; ++i) {
      list += (i > 0 ? ", " : "") + Text(rec.symbols[i].View()).dump();
    }
    line("  ", "symbols", list + "]");
  }
  if (rec.digitOrder == 1) {
    line("  ", "digitOrder", "\"lsb-first\"");
  } else if (rec.digitOrder != 0) {
    line("  ", "digitOrder", std::to_string(rec.digitOrder));
  }

  Fields directory;
  if (gs.kind != kDefaultDirectoryKind) directory.emplace_back("kind", gs.kind);
  if (!gs.dirName.View().empty()) directory.emplace_back("name", Text(gs.dirName.View()));
  if (!gs.dirNote.View().empty()) directory.emplace_back("note", Text(gs.dirNote.View()));
  if (!gs.dirExtra.View().empty()) directory.emplace_back("extra", Text(gs.dirExtra.View()));
  // A stamp of zeros is left out, so the written file does not tell it from an absent one.
  if (std::any_of(gs.stamp.begin(), gs.stamp.end(), [](std::uint8_t b) { return b != 0; })) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string stamp;
    for (const std::uint8_t b : gs.stamp) {
      stamp += kHex[b >> 4];
      stamp += kHex[b & 0xF];
    }
    directory.emplace_back("stamp", stamp);
  }
  if (gs.blockTag != 0) directory.emplace_back("tag", gs.blockTag);
  if (!directory.empty()) line("  ", "directory", Inline(directory));

  if (tree.FrameCount() > 0) {
    std::string frames = "[\n";
    std::int64_t previousFrameId = 0;
    // Carried across frames like the part counter in ReadFrames; starting again at 0 per frame
    // would leave out IDs that the reader then numbers differently.
    std::int64_t previousPartId = 0;
    for (std::size_t f = 0; f < tree.FrameCount(); ++f) {
      const TMyTeeMode& node = tree.FrameNode(f);
      const TFrameRec& frame = node.Frame();
      Fields fields;
      // Repeats the reader's counting: for IDs 1, 2, 5 and 6 only the 5 is written, since NextId
      // gives the others.
      if (frame.id != previousFrameId + 1) fields.emplace_back("id", frame.id);
      previousFrameId = frame.id;
      if (!frame.name.View().empty()) fields.emplace_back("name", Text(frame.name.View()));
      if (node.Text() != frame.name.View()) fields.emplace_back("label", Text(node.Text()));
      if (frame.sameAs != kNoLink)
        fields.emplace_back("sameAs", LinkValue(frame.sameAs, frameNames, frameNameOf));
      if (frame.inverseOf != kNoLink) {
        fields.emplace_back("inverseOf", LinkValue(frame.inverseOf, frameNames, frameNameOf));
      }
      if (!frame.lastZero.View().empty())
        fields.emplace_back("lastZero", Text(frame.lastZero.View()));
      if (!frame.lastOne.View().empty()) fields.emplace_back("lastOne", Text(frame.lastOne.View()));
      if (frame.keepLast != KeepLastDefault(frame))
        fields.emplace_back("keepLast", FlagValue(frame.keepLast));
      if (frame.total != 0) fields.emplace_back("total", frame.total);
      if (frame.repeated != 0) fields.emplace_back("repeated", FlagValue(frame.repeated));

      frames += "    {\n";
      for (std::size_t i = 0; i < fields.size(); ++i) {
        frames += "      " + json(fields[i].first).dump() + ": " + fields[i].second.dump();
        // The last field takes a comma only when a "parts" list follows it.
        frames += (i + 1 < fields.size() || node.Count() > 0) ? ",\n" : "\n";
      }
      if (node.Count() > 0) {
        frames += "      \"parts\": [\n";
        for (std::size_t p = 0; p < node.Count(); ++p) {
          const TMyTeeMode& partNode = node.Child(p);
          const TCodePartRec& part = partNode.CodePart();
          Fields pf;
          if (part.id != previousPartId + 1) pf.emplace_back("id", part.id);
          previousPartId = part.id;
          if (!part.name.View().empty()) pf.emplace_back("name", Text(part.name.View()));
          if (partNode.Text() != part.name.View()) pf.emplace_back("label", Text(partNode.Text()));
          // A data part with a plain digit count uses "digits", which already implies a flag of 1,
          // so only another flag byte is added. A data part with a different text needs both
          // "text" and "data".
          const bool digits = part.isData != 0 && IsCanonicalDigits(part.text.View());
          if (digits) {
            pf.emplace_back("digits", std::stoi(std::string(part.text.View())));
            if (part.isData != 1) pf.emplace_back("data", FlagValue(part.isData));
          } else {
            if (!part.text.View().empty()) pf.emplace_back("text", Text(part.text.View()));
            if (part.isData != 0) pf.emplace_back("data", FlagValue(part.isData));
          }
          if (part.sameAs != kNoLink)
            pf.emplace_back("sameAs", LinkValue(part.sameAs, partNames, partNameOf));
          if (part.inverseOf != kNoLink) {
            pf.emplace_back("inverseOf", LinkValue(part.inverseOf, partNames, partNameOf));
          }
          if (!part.digitRange.View().empty())
            pf.emplace_back("digitRange", Text(part.digitRange.View()));
          if (part.kind == kKindToggle) {
            pf.emplace_back("kind", "toggle");
          } else if (part.kind == kKindNeverParam) {
            pf.emplace_back("kind", "no-param");
          } else if (part.kind != 0) {
            pf.emplace_back("kind", part.kind);
          }
          if (part.value != 0) pf.emplace_back("value", part.value);
          if (part.isParam != 0) pf.emplace_back("param", FlagValue(part.isParam));
          if (!part.formula.View().empty()) pf.emplace_back("formula", Text(part.formula.View()));
          frames += "        " + Inline(pf) + (p + 1 < node.Count() ? ",\n" : "\n");
        }
        frames += "      ]\n";
      }
      frames += f + 1 < tree.FrameCount() ? "    },\n" : "    }\n";
    }
    line("  ", "frames", frames + "  ]");
  }
  out += "\n}\n";
  return out;
}

}  // namespace rct::protocol

namespace rct::protocol {
namespace {

// The extension must be exactly ".json" in lower case. The same test selects the files to read and
// decides whether a folder already holds definitions.
bool IsDefinitionFile(const std::filesystem::directory_entry& entry) {
  return entry.is_regular_file() && entry.path().extension() == ".json";
}

}  // namespace

// All or nothing: reading goes on after a bad file to collect further errors, but a single error
// empties the protocol list. The caller can get several problems at once, never a partial set.
DefinitionFolder ReadDefinitionFolder(const std::filesystem::path& folder) {
  DefinitionFolder result;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (IsDefinitionFile(*it)) files.push_back(it->path());
  }
  if (ec) {
    result.errors.push_back({folder.string(), "", "", "cannot list the folder: " + ec.message()});
    return result;
  }
  // Directory order is unspecified, so the files are sorted by name. The zero-filled index that
  // WriteDefinitionFolder puts first then restores the order of the protocols, as 0002 sorts
  // before 0010.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return a.filename().string() < b.filename().string();
  });

  std::map<std::string, std::string> fileOfName;
  for (const std::filesystem::path& file : files) {
    DefinitionResult one = ReadProtocolDefinition(file);
    if (!one.ok()) {
      result.errors.push_back(*one.error);
      continue;
    }
    const std::string name(one.protocol.tree.Protocol().name.View());
    // The first file in sorted order owns the name. A failed emplace leaves its entry alone, so
    // the message can point to that file.
    const auto [it, inserted] = fileOfName.emplace(name, file.string());
    if (!inserted) {
      result.errors.push_back(
          {file.string(), name, "name", "the protocol is already defined in " + it->second});
      continue;
    }
    result.protocols.push_back(std::move(one.protocol));
  }
  if (!result.errors.empty()) result.protocols.clear();
  return result;
}

// Stops at the first file that cannot be written and leaves the earlier ones in place, so a second
// attempt on the same folder is then refused as already holding definitions.
app::Status WriteDefinitionFolder(std::span<const TMyClientGs> protocols,
                                  const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return app::Status::Failed("cannot create " + folder.string() + ": " + ec.message());
  // Definitions already there would be read back together with the new ones, so the folder is
  // refused before any file is written.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (IsDefinitionFile(*it))
      return app::Status::Failed(folder.string() + " already holds definitions");
  }
  if (ec) return app::Status::Failed("cannot list " + folder.string() + ": " + ec.message());

  // At least 4 digits, and more when the count needs them: 3 protocols give 0000 to 0002, while
  // 12000 give five digits. An index is smaller than the count, so the fill length below cannot be
  // negative.
  const std::size_t width = std::max<std::size_t>(4, std::to_string(protocols.size()).size());
  for (std::size_t i = 0; i < protocols.size(); ++i) {
    std::string index = std::to_string(i);
    index.insert(0, width - index.size(), '0');
    std::string name(protocols[i].tree.Protocol().name.View());
    // Names come from a file: keep only characters that are safe in a file name.
    for (char& c : name) {
      // Different names can become equal this way; the index in front still keeps the file names
      // apart.
      const bool safe = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      if (!safe) c = '_';
    }
    const std::string text = WriteProtocolDefinition(protocols[i]);
    const std::filesystem::path file = folder / (index + "_" + name + ".json");
    if (!app::WriteFileBytes(file,
                             {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) {
      return app::Status::Failed("cannot write " + file.string());
    }
  }
  return app::Status::Ok();
}

}  // namespace rct::protocol
