/*
 * Turns the catalogue CSV files and the JSON key layout template into typed rows, writes the
 * catalogue back, and maps key names to key numbers. Reading a catalogue goes from ReadCsv, which
 * yields text fields with line numbers, to ReadCatalogueSources, which picks them by column name
 * and parses the numbers. Writing sorts the rows, turns them to text and formats them with
 * FormatCsv. Problems collect in the caller's SourceErrors list, so one run can report several.
 * LayoutOf gives both directions the same columns, and CsvField quotes what the reader would
 * otherwise split, trim or skip.
 */
#include "sources.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <system_error>

#include "app/atomic_file.h"
#include "datac.h"

namespace rct::datac {

std::string SourceError::ToString() const {
  std::string out = file;
  if (line > 0) out += ":" + std::to_string(line);
  return out + ": " + message;
}

// Changes only A to Z, whatever the locale, so the bytes of UTF-8 letters outside ASCII pass
// through unchanged and compare exactly.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

namespace {

// The result points into the storage of `s` and is valid only as long as that is.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Splits one CSV line. False when a quoted field is not closed.
bool SplitCsvLine(std::string_view line, std::vector<std::string>& fields) {
  fields.clear();
  std::size_t i = 0;
  // Each round reads one field, and there is at least one round. A comma at the end starts
  // another, empty field: "a," gives "a" and "".
  while (true) {
    std::string field;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // A quote opens a quoted field only as the first non-blank character. Blanks and commas inside
    // the quotes are kept, while an unquoted field is trimmed.
    if (i < line.size() && line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '"') {
          // Two quotes in a row stand for one and do not end the field: "a ""b""" in quotes reads
          // as a "b".
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        field += line[i++];
      }
      if (!closed) return false;
      while (i < line.size() && line[i] != ',') ++i;  // blanks after the quote
    } else {
      const std::size_t start = i;
      while (i < line.size() && line[i] != ',') ++i;
      field = std::string(TrimView(line.substr(start, i - start)));
    }
    fields.push_back(std::move(field));
    if (i >= line.size()) break;
    ++i;  // the comma
  }
  return true;
}

}  // namespace

// Names must match exactly, including letter case; of two columns with the same name the first one
// counts.
int CsvFile::Column(std::string_view name) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// A bad record is reported and skipped and reading goes on, so the result can be false while `out`
// holds the good records. Wrong column names end the reading at once, because no later field could
// be assigned to a name.
bool ReadCsv(const std::filesystem::path& path, const std::vector<std::string>& expected,
             bool optional, CsvFile& out, SourceErrors& errors) {
  out = CsvFile{};
  out.path = path;
  const std::string name = path.string();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Even an optional file is an error when it exists but cannot be opened; only a missing one
    // counts as empty.
    if (optional && !std::filesystem::exists(path)) {
      out.columns = expected;
      return true;
    }
    errors.push_back({name, 0, "cannot be read"});
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string_view rest = text;
  // A UTF-8 byte order mark would otherwise become part of the first column name, or hide the "#"
  // of a first comment line.
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  std::size_t lineNumber = 0;
  bool ok = true;
  std::vector<std::string> fields;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // Without a final newline `end` is npos and the rest of the text is the last line. As lines
    // are cut before quotes are looked at, a quoted field cannot run over a line break.
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // Counted before comments and blank lines are skipped, so that messages give the line number
    // an editor shows.
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = TrimView(line);
    if (trimmed.starts_with("#")) {
      // Only comments ahead of the column names are collected; `columns` is still empty until
      // then.
      if (out.columns.empty()) out.preamble.emplace_back(line);
      continue;
    }
    if (trimmed.empty()) continue;
    if (!SplitCsvLine(line, fields)) {
      errors.push_back({name, lineNumber, "a quoted field is not closed"});
      ok = false;
      continue;
    }
    // The first line that is neither blank nor a comment names the columns. All missing names are
    // reported before giving up.
    if (out.columns.empty()) {
      out.columns = fields;
      for (const std::string& want : expected) {
        if (out.Column(want) < 0) {
          errors.push_back({name, lineNumber, "no column \"" + want + "\""});
          ok = false;
        }
      }
      if (!ok) return false;
      continue;
    }
    // Surplus fields are refused rather than cut off; an unquoted comma inside a text has this
    // effect.
    if (fields.size() > out.columns.size()) {
      errors.push_back({name, lineNumber,
                        std::to_string(fields.size()) + " fields where the file has " +
                            std::to_string(out.columns.size()) + " columns"});
      ok = false;
      continue;
    }
    fields.resize(out.columns.size());  // missing trailing fields are empty
    // Every stored record has exactly as many fields as there are columns, which lets callers
    // index it with the result of Column.
    out.records.push_back({lineNumber, fields});
  }
  if (out.columns.empty()) {
    if (!optional) {
      errors.push_back({name, 0, "has no column names"});
      return false;
    }
    out.columns = expected;
  }
  return ok;
}

// Besides commas and quotes, a blank at either end needs quoting because SplitCsvLine would trim
// it, and a leading "#" because ReadCsv would take the row for a comment. The text 5" becomes
// "5""".
std::string CsvField(std::string_view text) {
  const bool quote =
      text.find_first_of(",\"") != std::string_view::npos ||
      (!text.empty() && (text.front() == ' ' || text.back() == ' ' || text.front() == '#'));
  if (!quote) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string FormatCsv(const CsvFile& file) {
  std::string out;
  for (const std::string& line : file.preamble) out += line + "\n";
  // At least one field is always written. The row "x", "", "" becomes just "x", and the resize in
  // ReadCsv restores the two empty fields.
  const auto appendRow = [&](const std::vector<std::string>& fields) {
    // Trailing empty fields are left out.
    std::size_t n = fields.size();
    while (n > 1 && fields[n - 1].empty()) --n;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out += ',';
      out += CsvField(fields[i]);
    }
    out += '\n';
  };
  appendRow(file.columns);
  for (const CsvRecord& record : file.records) appendRow(record.fields);
  return out;
}

// The whole text must be digits; leading zeros are accepted. `out` is written only on success.
bool ParseNumber(std::string_view text, std::uint32_t max, std::uint32_t& out) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  // Parsed in 64 bits so that a value too big for the result is compared with `max` instead of
  // wrapping: 65536 fails against 65535. from_chars itself reports what exceeds 64 bits.
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > max) return false;
  out = static_cast<std::uint32_t>(value);
  return true;
}

// Empty text is valid and gives no values. Only the blank separates, so a tab makes the result
// false. After a failure `out` holds the values ahead of the bad one.
bool ParseParams(std::string_view text, std::vector<std::uint32_t>& out) {
  out.clear();
  while (true) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.empty()) return true;
    // Without another blank, find gives npos and min turns it into the text's length. "4 251" is
    // cut as "4", then " 251" loses its blank and "251" ends the text.
    const std::size_t end = std::min(text.find(' '), text.size());
    std::uint32_t value = 0;
    if (!ParseNumber(text.substr(0, end), 0xFFFFFFFFU, value)) return false;
    out.push_back(value);
    text.remove_prefix(end);
  }
}

// The inverse of ParseParams: 4 and 251 give "4 251", no values give an empty field.
std::string FormatParams(const std::vector<std::uint32_t>& params) {
  std::string out;
  for (const std::uint32_t v : params) {
    if (!out.empty()) out += ' ';
    out += std::to_string(v);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Catalogue sources

namespace {

// Code numbers: five decimal digits in the key data, 16 bits in the model
// and cross-reference records.
constexpr std::uint32_t kMaxCode = 65535;

// The columns ReadCsv must find in a file, which are also the columns written, in this order.
struct FileSpec {
  std::string_view name;
  std::vector<std::string> columns;
};

// An unlisted name falls back to the first layout, so a new catalogue file needs an entry here
// before it is read or written.
const FileSpec& LayoutOf(std::string_view name) {
  static const std::vector<FileSpec> specs = {
      {kTypesFile, {"type"}},
      {kBrandsFile, {"brand", "alias_of"}},
      {kModelsFile, {"brand", "model", "type", "code", "source"}},
      {kKeysFile, {"code", "key", "protocol", "params", "button"}},
      {kCodeListsFile, {"list"}},
      {kCrossRefsFile, {"code", "list", "listed_code"}},
  };
  for (const FileSpec& s : specs) {
    if (s.name == name) return s;
  }
  return specs.front();
}

}  // namespace

// A file with any error contributes no rows at all, but the remaining files are still read to
// collect their errors too. After false, `out` can therefore lack whole tables, and writing it
// back would drop them.
bool ReadCatalogueSources(const std::filesystem::path& folder, CatalogueSources& out,
                          SourceErrors& errors) {
  out = CatalogueSources{};
  out.folder = folder;
  // The caller's list may already hold errors, so success means that it has not grown.
  const std::size_t before = errors.size();
  const auto read = [&](std::string_view file, bool optional, CsvFile& csv) {
    const FileSpec& layout = LayoutOf(file);
    const bool ok = ReadCsv(folder / file, layout.columns, optional, csv, errors);
    // Stored whether or not the read succeeded, and under the file name, by which
    // WriteCatalogueSources looks it up.
    out.preambles.emplace_back(std::string(file), csv.preamble);
    return ok;
  };
  const auto column = [](const CsvFile& csv, const CsvRecord& r, std::string_view name) {
    const int c = csv.Column(name);
    return c < 0 ? std::string() : r.fields[static_cast<std::size_t>(c)];
  };
  const auto fail = [&](const CsvFile& csv, const CsvRecord& r, std::string message) {
    errors.push_back({csv.path.string(), r.line, std::move(message)});
  };

  // One object serves all six files, since ReadCsv resets it at its start.
  CsvFile csv;
  if (read(kTypesFile, false, csv)) {
    for (const CsvRecord& r : csv.records) out.types.push_back({r.line, column(csv, r, "type")});
  }
  if (read(kBrandsFile, false, csv)) {
    for (const CsvRecord& r : csv.records) {
      out.brands.push_back({r.line, column(csv, r, "brand"), column(csv, r, "alias_of")});
    }
  }
  if (read(kModelsFile, false, csv)) {
    for (const CsvRecord& r : csv.records) {
      // The code starts as 0 and is filled in by ParseNumber below; a row whose code does not
      // parse is never added.
      ModelRow m{r.line, column(csv, r, "brand"), column(csv, r, "model"), column(csv, r, "type"),
                 0,      column(csv, r, "source")};
      if (!ParseNumber(column(csv, r, "code"), kMaxCode, m.code)) {
        fail(csv, r, "code \"" + column(csv, r, "code") + "\" is not a number from 0 to 65535");
        continue;
      }
      out.models.push_back(std::move(m));
    }
  }
  if (read(kKeysFile, false, csv)) {
    for (const CsvRecord& r : csv.records) {
      KeyRow k{r.line,
               0,
               column(csv, r, "key"),
               column(csv, r, "protocol"),
               {},
               column(csv, r, "button")};
      if (!ParseNumber(column(csv, r, "code"), kMaxCode, k.code)) {
        fail(csv, r, "code \"" + column(csv, r, "code") + "\" is not a number from 0 to 65535");
        continue;
      }
      if (!ParseParams(column(csv, r, "params"), k.params)) {
        fail(csv, r,
             "params \"" + column(csv, r, "params") +
                 "\" are not decimal numbers separated by blanks");
        continue;
      }
      out.keys.push_back(std::move(k));
    }
  }
  // This file and the cross-references are optional: when missing they yield no rows and no error.
  if (read(kCodeListsFile, true, csv)) {
    for (const CsvRecord& r : csv.records)
      out.codeLists.push_back({r.line, column(csv, r, "list")});
  }
  if (read(kCrossRefsFile, true, csv)) {
    for (const CsvRecord& r : csv.records) {
      CrossRefRow x{r.line, 0, column(csv, r, "list"), 0};
      if (!ParseNumber(column(csv, r, "code"), kMaxCode, x.code) ||
          !ParseNumber(column(csv, r, "listed_code"), kMaxCode, x.listedCode)) {
        fail(csv, r, "code and listed_code must be numbers from 0 to 65535");
        continue;
      }
      out.crossRefs.push_back(std::move(x));
    }
  }
  return errors.size() == before;
}

// Sorts the caller's rows in place, then writes one file after another. The first failure ends the
// work, and the files written before it stay replaced. Types, brands and code lists are not
// sorted, since the position of a type or code list is its index.
std::string WriteCatalogueSources(CatalogueSources& s) {
  // Brands and models compare without regard to ASCII letter case, so "ACME" and "Acme" sort
  // together. Names equal in that sense keep their order, as the sort is stable.
  std::stable_sort(s.models.begin(), s.models.end(), [](const ModelRow& a, const ModelRow& b) {
    const std::string la = LowerAscii(a.brand), lb = LowerAscii(b.brand);
    if (la != lb) return la < lb;
    return LowerAscii(a.model) < LowerAscii(b.model);
  });
  std::stable_sort(s.keys.begin(), s.keys.end(),
                   [](const KeyRow& a, const KeyRow& b) { return a.code < b.code; });
  std::stable_sort(s.crossRefs.begin(), s.crossRefs.end(),
                   [](const CrossRefRow& a, const CrossRefRow& b) { return a.code < b.code; });

  const auto preamble = [&](std::string_view file) {
    for (const auto& [name, lines] : s.preambles) {
      if (name == file) return lines;
    }
    return std::vector<std::string>{};
  };
  // Each row must list its values in the column order of LayoutOf, as nothing here matches them by
  // name. An empty result means success.
  const auto write = [&](std::string_view file, std::vector<std::vector<std::string>> rows) {
    CsvFile csv;
    csv.preamble = preamble(file);
    csv.columns = LayoutOf(file).columns;
    for (auto& row : rows) csv.records.push_back({0, std::move(row)});
    const std::error_code error = app::AtomicWriteFile(s.folder / file, FormatCsv(csv));
    return error ? (s.folder / file).string() + ": " + error.message() : std::string();
  };

  std::vector<std::vector<std::string>> rows;
  std::string error;
  for (const TypeRow& t : s.types) rows.push_back({t.name});
  if (!(error = write(kTypesFile, std::move(rows))).empty()) return error;
  // The vector was moved from, so it is assigned anew before the next table fills it.
  rows = {};
  for (const BrandRow& b : s.brands) rows.push_back({b.name, b.aliasOf});
  if (!(error = write(kBrandsFile, std::move(rows))).empty()) return error;
  rows = {};
  for (const ModelRow& m : s.models) {
    rows.push_back({m.brand, m.model, m.type, std::to_string(m.code), m.source});
  }
  if (!(error = write(kModelsFile, std::move(rows))).empty()) return error;
  rows = {};
  for (const KeyRow& k : s.keys) {
    rows.push_back({std::to_string(k.code), k.key, k.protocol, FormatParams(k.params), k.button});
  }
  if (!(error = write(kKeysFile, std::move(rows))).empty()) return error;
  rows = {};
  for (const CodeListRow& l : s.codeLists) rows.push_back({l.name});
  if (!(error = write(kCodeListsFile, std::move(rows))).empty()) return error;
  rows = {};
  for (const CrossRefRow& x : s.crossRefs) {
    rows.push_back({std::to_string(x.code), x.list, std::to_string(x.listedCode)});
  }
  return write(kCrossRefsFile, std::move(rows));
}

// ---------------------------------------------------------------------------
// Template source

namespace {

// The blank at the end belongs to the prefix: a key named "Shift" alone is a plain key.
constexpr std::string_view kShiftPrefix = "Shift ";

}  // namespace

// Checks that fail let the reading go on, so several problems can be reported together. A missing
// field or one of the wrong JSON type throws and ends it at that point.
bool ReadTemplateSource(const std::filesystem::path& path, TemplateSource& out,
                        SourceErrors& errors) {
  out = TemplateSource{};
  out.path = path;
  const std::string name = path.string();
  const std::size_t before = errors.size();
  const auto fail = [&](std::string message) { errors.push_back({name, 0, std::move(message)}); };

  std::error_code ioError;
  const auto text = app::ReadFileBytes(path, ioError);
  if (!text) {
    fail("cannot be read: " + ioError.message());
    return false;
  }
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(*text, nullptr, true, /*ignore_comments=*/true);
  } catch (const nlohmann::json::parse_error& e) {
    fail(std::string("not JSON: ") + e.what());
    return false;
  }
  try {
    // Length is counted in bytes, so a UTF-8 letter outside ASCII takes two or more. An overlong
    // text is reported but still returned, to let the later checks run.
    const auto text64 = [&](const nlohmann::json& v, std::size_t max, std::string_view field) {
      const std::string s = v.get<std::string>();
      if (s.size() > max) {
        fail(std::string(field) + " \"" + s + "\" is longer than " + std::to_string(max) +
             " characters");
      }
      return s;
    };
    out.header.title = text64(doc.at("title"), device::kTemplateTitleChars, "title");
    if (doc.contains("texts")) {
      const auto& texts = doc.at("texts");
      if (!texts.is_array() || texts.size() > out.header.texts.size()) {
        fail("texts: at most four texts");
      } else {
        // Texts that the source does not give keep their default.
        for (std::size_t i = 0; i < texts.size(); ++i) {
          out.header.texts[i] =
              text64(texts[i], device::kTemplateTextChars, "texts[" + std::to_string(i) + "]");
        }
      }
    }
    for (const auto& slot : doc.at("slots")) {
      out.header.slotNames.push_back(text64(slot, device::kTemplateSlotNameChars, "slot name"));
    }
    if (out.header.slotNames.empty() || out.header.slotNames.size() > device::kMaxSlots) {
      fail("slots: 1 to " + std::to_string(device::kMaxSlots) + " slot names");
    }
    // Capped so that the cast cannot wrap, as 260 names would turn into 4. The count error has
    // been reported by then.
    out.header.slotCount =
        static_cast<std::uint8_t>(std::min<std::size_t>(out.header.slotNames.size(), 255));

    std::set<int> numbers;
    std::set<std::string> names;
    std::size_t position = 0;
    for (const auto& key : doc.at("keys")) {
      ++position;
      // Messages count from 0 like the JSON array, positions from 1: the third key is keys[2] at
      // position 3.
      const std::string field = "keys[" + std::to_string(position - 1) + "]";
      device::TNetKeyInfoItem item;
      const int number = key.at("number").get<int>();
      // The shifted twin is number + 0x38 and must still be a key number.
      if (number < 1 || number + device::kShiftKeyOffset > 255) {
        // With the offset 0x38, which is 56, the highest number is 199, as 199 + 56 = 255.
        fail(field + ": key number " + std::to_string(number) + " outside 1.." +
             std::to_string(255 - device::kShiftKeyOffset));
      } else if (!numbers.insert(number).second) {
        fail(field + ": key number " + std::to_string(number) + " used twice");
      }
      item.keyNumber = static_cast<std::uint8_t>(number);
      item.position = static_cast<std::uint8_t>(std::min<std::size_t>(position, 255));
      item.listed = key.value("listed", true) ? 1 : 0;
      item.name = text64(key.at("name"), device::kTemplateKeyNameChars, field + ".name");
      // KeyDataKeyNumber strips the prefix and ignores letter case. A plain name with the prefix
      // could not be found by it, and two names differing only in case would be ambiguous.
      if (item.name.empty() || item.name.starts_with(kShiftPrefix)) {
        fail(field + ": a key name is not empty and does not start with \"Shift \"");
      } else if (!names.insert(LowerAscii(item.name)).second) {
        fail(field + ": key name \"" + item.name + "\" used twice");
      }
      out.entries.push_back(std::move(item));
    }
    if (out.entries.size() != static_cast<std::size_t>(device::kKeysPerHalf)) {
      fail("keys: " + std::to_string(out.entries.size()) + " keys; the layout needs exactly " +
           std::to_string(device::kKeysPerHalf));
    }
    out.header.keyCount = static_cast<std::int32_t>(out.entries.size());
  } catch (const nlohmann::json::exception& e) {
    fail(std::string("bad field: ") + e.what());
  }
  return errors.size() == before;
}

// For an entry at position 5 and 43 keys per half, the plain name gives 4 and the shifted one 5 +
// 43 - 1 = 47.
int KeyDataKeyNumber(const TemplateSource& layout, std::string_view keyName) {
  bool shifted = false;
  std::string wanted = LowerAscii(TrimView(keyName));
  if (wanted.starts_with(LowerAscii(kShiftPrefix))) {
    shifted = true;
    // LowerAscii builds a new string before the assignment, so `wanted` may be the source of the
    // view. Blanks after the prefix are trimmed as well.
    wanted = LowerAscii(TrimView(std::string_view(wanted).substr(kShiftPrefix.size())));
  }
  for (const auto& entry : layout.entries) {
    if (LowerAscii(entry.name) != wanted) continue;
    // Plain key k < 43 is the entry at position k + 1; shifted key k >= 43
    // the entry at position k - 42.
    return shifted ? entry.position + device::kKeysPerHalf - 1 : entry.position - 1;
  }
  return -1;
}

// Undoes KeyDataKeyNumber: 47 gives position 47 - 43 + 1 = 5 and the shifted name. Numbers outside
// 0 to 85 lead to a position that no entry of a checked template has.
std::string KeyNameOf(const TemplateSource& layout, int keyNumber) {
  const bool shifted = keyNumber >= device::kKeysPerHalf;
  const int position = shifted ? keyNumber - device::kKeysPerHalf + 1 : keyNumber + 1;
  for (const auto& entry : layout.entries) {
    if (entry.position == position)
      return shifted ? std::string(kShiftPrefix) + entry.name : entry.name;
  }
  return {};
}

std::vector<std::filesystem::path> TemplateSourceFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  // With the error code, a folder that cannot be opened yields an empty list instead of an
  // exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json")
      files.push_back(entry.path());
  }
  // Directory iteration has no defined order; sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace rct::datac
