// rctools-cli render / identify / learn: the waveform engine from the command
// line.
//
//   render <PIDnnnn> <param>... [--reps n] [--pronto] [--json]
//       (durations with runs of one sign summed, as a receiver sees them)
//   identify [--carrier Hz] [--tolerances f,l,m,g] [--explain] [--json] [signal]...
//   learn [--carrier Hz] [--explain] [--json] [signal]
//   identify --batch / learn --batch [--explain] [...]
//       JSON lines on standard input, {"id": any, "carrier": Hz or null,
//       "durations": [us, ...]}, one JSON line out per line in: "id" and what
//       --json gives for that signal, or "id", "line" and "error"; exit code
//       0 when every line was identified, 1 when some signal was not (as grep
//       says "not found"), 3 when some line was malformed (an "error" line)
//
// A candidate that stands for part of another protocol's signal ("Sharp{2}",
// "Blaupunkt{body}") carries "half" (the frame's number or the part's name)
// and "of" (the whole protocol) in the JSON, and a line in --explain. A
// signal nothing identifies that is the beginning of a protocol's signal (a
// capture cut off) carries "partial": the protocol, the values it holds whole
// ("parameters"), the fields it lacks ("undetermined"), the others it fits as
// far ("alsoFits") and a "text" (learn always; identify with --explain).
//
// A signal is one line: durations in microseconds (marks positive, gaps
// negative, separated by blanks or commas; adjacent ones of one sign are
// summed, gaps after the last mark dropped), or a Pronto code. Without signal
// arguments, identify reads one signal per line from standard input (learn
// reads the first line). The arguments of one call form one signal.
//
// The protocol library is the application's "data\sys02.lib", or the file
// given with --library, or a folder of definition files given with
// --protocols.

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "cli.h"
#include "protocol/conversions.h"
#include "protocol/library.h"
#include "waveform/identification.h"
#include "waveform/learning.h"
#include "waveform/library_source.h"
#include "waveform/parsed_protocol.h"
#include "waveform/pronto.h"

namespace rct::cli {
namespace {

using json = nlohmann::ordered_json;
using protocol::TMyClientGsList;

// Loads the library the options name; prints the reason and returns false
// when it cannot.
bool LoadLibrary(Args& args, TMyClientGsList& library, Io& io) {
  std::string file;
  std::string folder;
  const bool haveFile = TakeOption(args, "--library", file);
  const bool haveFolder = TakeOption(args, "--protocols", folder);
  std::string error;
  if (haveFolder) {
    error = waveform::LoadLibraryFromDefinitionFolder(folder, library).message;
  } else if (haveFile) {
    error = waveform::LoadLibraryFile(file, library).message;
  } else {
    error = waveform::LoadLibraryFile(app::AppPaths::FromEnvironment().Resolve("data\\sys02.lib"),
                                      library)
                .message;
  }
  if (!error.empty()) {
    io.err << "rctools-cli: " << error << "\n";
    return false;
  }
  return true;
}

bool ParseInteger(const std::string& text, std::int64_t& value) {
  if (const auto v = protocol::StrToInt64(text)) {
    value = *v;
    return true;
  }
  return false;
}

// Tenths of a microsecond as microseconds ("560", "527.3").
std::string Us(std::int64_t tenths) {
  std::string out = std::to_string(tenths / 10);
  if (tenths % 10 != 0) {
    if (tenths < 0 && tenths / 10 == 0) out = "-0";
    out += "." + std::to_string(tenths % 10 < 0 ? -(tenths % 10) : tenths % 10);
  }
  return out;
}

std::string UsList(std::span<const std::int32_t> tenths) {
  std::string out;
  for (const std::int32_t d : tenths) {
    if (!out.empty()) out += ' ';
    out += Us(d);
  }
  return out;
}

json UsArray(std::span<const std::int32_t> tenths) {
  json a = json::array();
  for (const std::int32_t d : tenths) {
    if (d % 10 == 0) {
      a.push_back(d / 10);
    } else {
      a.push_back(d / 10.0);
    }
  }
  return a;
}

// ----- signals

struct Signal {
  std::vector<std::int32_t> tenths;
  bool carrierFromPronto = false;
  std::uint32_t carrier = waveform::kUnknownCarrier;
  bool predefinedPronto = false;  // names a protocol itself
  std::string text;
};

bool IsHexWord(const std::string& w) {
  if (w.size() != 4) return false;
  for (const char c : w) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Parses one signal line; false with a reason when it is neither.
bool ParseSignal(const std::string& line, Signal& s, std::string& reason) {
  s = Signal{};
  s.text = line;
  std::string spaced = line;
  for (char& c : spaced) {
    if (c == ',') c = ' ';
  }
  std::istringstream words(spaced);
  std::vector<std::string> tokens;
  for (std::string w; words >> w;) tokens.push_back(w);
  if (tokens.empty()) {
    reason = "empty signal";
    return false;
  }
  bool pronto = true;
  for (const std::string& t : tokens) pronto = pronto && IsHexWord(t);
  if (pronto) {
    if (tokens[0] == "0000" || tokens[0] == "0100") {
      const waveform::ProntoDurations raw = waveform::ProntoRawToDurations(line);
      if (!raw.ok) {
        reason = "malformed raw Pronto code";
        return false;
      }
      s.tenths = raw.durations;
      s.carrier = raw.carrier;
      s.carrierFromPronto = true;
      return true;
    }
    s.predefinedPronto = true;
    return true;
  }
  for (const std::string& t : tokens) {
    std::int64_t us = 0;
    // Durations beyond 2^31 tenths of a microsecond (214 s) make no IR signal.
    if (!ParseInteger(t, us) || us > 214748364 || us < -214748364) {
      reason = "not a duration: '" + t + "'";
      return false;
    }
    const auto d = static_cast<std::int32_t>(us * 10);
    // Adjacent durations of one sign are one run (as in a rendered signal
    // written out unmerged); a receiver would have seen them as one.
    const bool joins = !s.tenths.empty() && d != 0 && s.tenths.back() != 0 &&
                       (s.tenths.back() > 0) == (d > 0) &&
                       std::abs(static_cast<std::int64_t>(s.tenths.back()) + d) <= INT32_MAX;
    if (joins) {
      s.tenths.back() += d;
    } else {
      s.tenths.push_back(d);
    }
  }
  // A receiver records up to the last mark: the silence after it is no part
  // of what it learned, so a rendered signal pasted whole reads the same.
  while (!s.tenths.empty() && s.tenths.back() <= 0) s.tenths.pop_back();
  return true;
}

std::vector<std::string> SignalLines(const Args& args, Io& io, bool firstOnly) {
  std::vector<std::string> lines;
  if (!args.empty()) {
    std::string joined;
    for (const std::string& a : args) joined += (joined.empty() ? "" : " ") + a;
    lines.push_back(joined);
    return lines;
  }
  for (std::string line; std::getline(io.in, line);) {
    if (protocol::IsBlank(line) || line[0] == '#') continue;
    lines.push_back(line);
    if (firstOnly) break;
  }
  return lines;
}

bool ParseCarrier(Args& args, std::uint32_t& carrier, Io& io) {
  std::string text;
  carrier = waveform::kUnknownCarrier;
  if (!TakeOption(args, "--carrier", text) || text == "unknown") return true;
  std::int64_t v = 0;
  if (!ParseInteger(text, v) || v < 0 || v >= waveform::kUnknownCarrier) {
    io.err << "rctools-cli: --carrier takes a frequency in Hz or 'unknown'\n";
    return false;
  }
  carrier = static_cast<std::uint32_t>(v);
  return true;
}

json ParamsJson(const protocol::TTrueParaArray& params) {
  json a = json::array();
  for (const auto& p : params) {
    a.push_back({{"name", p.name.Str()},
                 {"value", p.value},
                 {"bits", p.digits},
                 {"toggle", p.isToggle != 0}});
  }
  return a;
}

std::string ParamsText(const protocol::TTrueParaArray& params) {
  std::string out;
  for (const auto& p : params) {
    out += " " + p.name.Str() + "=" + std::to_string(p.value);
    if (p.isToggle != 0) out += "(toggle)";
  }
  return out;
}

json CandidateJson(const protocol::TMyParamsList& c) {
  json out = {{"protocol", c.protocolName},
              {"index", c.protocolIndex},
              {"title", c.protocolTitle},
              {"repetitions", c.repetitionCount},
              {"parameters", ParamsJson(c.parameters)}};
  // A candidate that stands for part of another protocol's signal: "half" is
  // the frame's number ("Sharp{2}": 2), or the part's name ("body").
  if (const auto part = waveform::PartOfTitle(c.protocolTitle)) {
    std::int64_t number = 0;
    if (ParseInteger(part->part, number)) {
      out["half"] = number;
    } else {
      out["half"] = part->part;
    }
    out["of"] = part->of;
  }
  return out;
}

// What --explain says of a half frame and of a skipped leading burst.
std::string HalfText(const protocol::TMyParamsList& c) {
  const auto part = waveform::PartOfTitle(c.protocolTitle);
  return part ? "a partial capture: " + waveform::DescribeCapturedPart(*part) : "";
}
std::string SkippedText(const waveform::LearnResult& r) {
  return "skipped a leading burst of " + std::to_string(r.skippedDurations) + " durations (" +
         std::to_string(r.skippedUs) + " us) before the frame";
}

std::string CandidateText(const protocol::TMyParamsList& c) {
  return c.protocolName + "  " + c.protocolTitle + "  reps=" + std::to_string(c.repetitionCount) +
         " " + ParamsText(c.parameters);
}

constexpr std::size_t kExplainCount = 5;

json PartialJson(const waveform::PartialMatch& m) {
  json also = json::array();
  for (const auto& title : m.alsoFits) also.push_back(title);
  return {{"protocol", m.protocolName},
          {"index", m.protocolIndex},
          {"title", m.protocolTitle},
          {"frame", m.frameName},
          {"parameters", ParamsJson(m.determined)},
          {"undetermined", m.undetermined},
          {"alsoFits", also},
          {"text", waveform::DescribePartialMatch(m)}};
}

json ExplainJson(const waveform::ExplainResult& why) {
  json a = json::array();
  for (const auto& e : why.closest) {
    json item = {{"protocol", e.protocolName},
                 {"title", e.protocolTitle},
                 {"result", e.failure.result},
                 {"frame", e.frameName},
                 {"part", e.partName},
                 {"partIndex", e.failure.part},
                 {"inPeriods", e.failure.inPeriods},
                 {"position", e.failure.errorIndex},
                 {"signalEnded", e.failure.learnedEnded},
                 {"text", waveform::FormatExplanation(e)}};
    if (e.failure.hasLearned) item["learned"] = e.failure.learned / 10.0;
    if (e.failure.hasExpected) item["expected"] = e.failure.expected / 10.0;
    a.push_back(std::move(item));
  }
  return {{"tried", why.tried}, {"carrierRejected", why.carrierRejected}, {"closest", a}};
}

void PrintExplain(const waveform::ExplainResult& why, Io& io) {
  io.out << "  " << why.tried << " protocols tried, " << why.carrierRejected
         << " left out by the carrier; closest:\n";
  for (const auto& e : why.closest) io.out << "    " << waveform::FormatExplanation(e) << "\n";
}

// The timing attempt's figures: what the signal showed, the correction the
// chosen protocol was decoded with and the fit of its signal.
json TimingJson(const waveform::LearnResult& r) {
  json out = {{"quantum", r.signalTiming.quantum},
              {"shortMark", r.signalTiming.shortMark},
              {"shortGap", r.signalTiming.shortGap}};
  if (r.timing.valid) {
    out["estimate"] = {{"markExcess", r.timing.markExcess}, {"clockRatio", r.timing.clockRatio}};
  }
  if (r.fit.timing.valid) {
    out["fit"] = {{"markExcess", r.fit.timing.markExcess},
                  {"clockRatio", r.fit.timing.clockRatio},
                  {"worst", r.fit.worst},
                  {"compared", r.fit.compared}};
  }
  return out;
}

std::string TimingText(const waveform::LearnResult& r) {
  std::ostringstream out;
  out.precision(3);
  out << "timing: ";
  if (r.signalTiming.marks == 0 && r.signalTiming.gaps == 0) {
    out << "not measured (the nominal timing decided)";
    return out.str();
  }
  out << "sampling step " << r.signalTiming.quantum << " us, short mark "
      << r.signalTiming.shortMark << " us, short gap " << r.signalTiming.shortGap << " us";
  if (r.timing.valid) {
    out << "; decoded with marks " << std::showpos << r.timing.markExcess << std::noshowpos
        << " us, clock x" << r.timing.clockRatio;
  }
  if (r.fit.timing.valid) {
    out << "; fit marks " << std::showpos << r.fit.timing.markExcess << std::noshowpos
        << " us, clock x" << r.fit.timing.clockRatio << ", worst " << r.fit.worst
        << " of the allowance";
  }
  return out.str();
}

bool ParseTolerances(const std::string& text, waveform::IdentifyTolerances& tol) {
  std::vector<double> v;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, ',')) {
    try {
      std::size_t used = 0;
      const double d = std::stod(item, &used);
      if (used != item.size() || !(d >= 0) || d > 1e9) return false;
      v.push_back(d);
    } catch (const std::exception&) {
      return false;
    }
  }
  if (v.size() != 4) return false;
  tol = {v[0], v[1], v[2], v[3]};
  return true;
}

// A predefined Pronto code names its protocol and values directly.
void ReportPredefined(const Signal& s, waveform::SignalIdentifier& identifier, bool asJson,
                      json& out, Io& io) {
  const waveform::ProntoKey key = waveform::ProntoToKey(s.text, identifier);
  if (asJson) {
    out["pronto"] = {{"ok", key.ok}, {"index", key.protocolIndex}, {"values", key.values}};
    return;
  }
  if (!key.ok) {
    io.out << "  predefined Pronto code: its protocol is not in the library\n";
    return;
  }
  io.out << "  "
         << identifier.Library()[static_cast<std::size_t>(key.protocolIndex)]
                .tree.Protocol()
                .name.Str()
         << "  (predefined Pronto code) values";
  for (const std::int64_t v : key.values) io.out << " " << v;
  io.out << "\n";
}

// What identify reports for one signal, into `out`.
void IdentifySignal(waveform::SignalIdentifier& identifier, std::span<const std::int32_t> tenths,
                    std::uint32_t carrier, const waveform::IdentifyTolerances& tol, bool explain,
                    protocol::TMyParamsListArr& results, json& out) {
  identifier.IdentifyAll(tenths, results, carrier, tol);
  out["carrier"] = carrier == waveform::kUnknownCarrier ? json(nullptr) : json(carrier);
  out["candidates"] = json::array();
  for (const auto& r : results) out["candidates"].push_back(CandidateJson(r));
  if (explain && results.empty()) {
    out["explain"] = ExplainJson(identifier.Explain(tenths, carrier, tol, kExplainCount));
    if (const auto partial = waveform::FindPartialMatch(identifier, tenths, carrier))
      out["partial"] = PartialJson(*partial);
  }
}

// What learn --json reports for one signal, into `out`.
void LearnJson(waveform::SignalIdentifier& identifier, const waveform::LearnRequest& request,
               const waveform::LearnResult& r, bool explain, json& out) {
  const protocol::TMyParamsList* chosen = r.Chosen();
  out["identified"] = chosen != nullptr;
  out["attempt"] = r.attempt;
  if (r.status == waveform::LearnStatus::kError) out["error"] = "identification failed";
  if (chosen != nullptr) out["chosen"] = CandidateJson(*chosen);
  out["candidates"] = json::array();
  for (const auto& c : r.candidates) out["candidates"].push_back(CandidateJson(c));
  out["once"] = UsArray(r.split.once);
  out["repeat"] = UsArray(r.split.repeat);
  out["tail"] = UsArray(r.split.tail);
  out["fitsKey"] = r.splitFits;
  if (r.partial) out["partial"] = PartialJson(*r.partial);
  if (r.skippedDurations > 0) {
    out["skipped"] = {{"durations", r.skippedDurations}, {"us", r.skippedUs}};
  }
  if (r.attempt == waveform::kTimingAttempt || explain) out["timing"] = TimingJson(r);
  if (explain && chosen == nullptr) {
    identifier.Decoder().SetMaxRepetitions(waveform::LearnAttemptRepetitions(1));
    out["explain"] = ExplainJson(identifier.Explain(
        request.durations, request.carrier, waveform::LearnAttemptTolerances(1), kExplainCount));
  }
}

// ----- batches

struct BatchSignal {
  std::vector<std::int32_t> tenths;
  std::uint32_t carrier = waveform::kUnknownCarrier;
};

// What one batch line may hold: a line of a few thousand durations takes
// some tens of kilobytes, so these leave room for any learned signal while a
// hostile line can take neither the stack nor the memory.
constexpr std::size_t kMaxBatchLineBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxBatchDepth = 32;
constexpr std::size_t kMaxBatchDurations = 100000;

// The deepest nesting of arrays and objects in `text`, brackets inside
// strings left out; stops counting once it passes `limit`.
std::size_t JsonDepth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// Reads one line of at most `limit` bytes into `line`; the rest of a longer
// line is read past without being kept, and `tooLong` set. False at the end
// of the input.
bool ReadBoundedLine(std::istream& in, std::string& line, std::size_t limit, bool& tooLong) {
  line.clear();
  tooLong = false;
  std::streambuf* buffer = in.rdbuf();
  bool any = false;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return any;
    }
    any = true;
    if (c == '\n') return true;
    if (line.size() < limit) {
      line.push_back(static_cast<char>(c));
    } else {
      tooLong = true;
    }
  }
}

// Reads one batch line; false with a reason in words.
bool ParseBatchLine(const std::string& line, json& id, BatchSignal& b, std::string& reason) {
  if (JsonDepth(line, kMaxBatchDepth) > kMaxBatchDepth) {
    reason = "nested deeper than " + std::to_string(kMaxBatchDepth) + " levels";
    return false;
  }
  const json j = json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    reason = "not a JSON object";
    return false;
  }
  if (j.contains("id")) id = j["id"];
  if (j.contains("carrier") && !j["carrier"].is_null()) {
    const json& c = j["carrier"];
    const double hz = c.is_number() ? c.get<double>() : -1;
    if (!(hz >= 0 && hz < static_cast<double>(waveform::kUnknownCarrier))) {
      reason = "carrier must be a frequency in Hz or null";
      return false;
    }
    b.carrier = static_cast<std::uint32_t>(std::lround(hz));
  }
  if (!j.contains("durations") || !j["durations"].is_array()) {
    reason = "no durations array";
    return false;
  }
  if (j["durations"].size() > kMaxBatchDurations) {
    reason = "more than " + std::to_string(kMaxBatchDurations) + " durations";
    return false;
  }
  for (const json& d : j["durations"]) {
    const double us = d.is_number() ? d.get<double>() : std::numeric_limits<double>::quiet_NaN();
    // Durations beyond 2^31 tenths of a microsecond (214 s) make no IR signal.
    if (!(std::fabs(us) <= 214748364.0)) {
      reason = "not a duration: " + d.dump();
      return false;
    }
    const auto t = static_cast<std::int32_t>(std::lround(us * 10));
    const bool joins = !b.tenths.empty() && t != 0 && b.tenths.back() != 0 &&
                       (b.tenths.back() > 0) == (t > 0) &&
                       std::abs(static_cast<std::int64_t>(b.tenths.back()) + t) <= INT32_MAX;
    if (joins) {
      b.tenths.back() += t;
    } else {
      b.tenths.push_back(t);
    }
  }
  while (!b.tenths.empty() && b.tenths.back() <= 0) b.tenths.pop_back();
  if (b.tenths.empty()) {
    reason = "no mark in the durations";
    return false;
  }
  return true;
}

// Exit codes of a batch beyond 0 (every line identified).
constexpr int kBatchNotIdentified = 1;  // some signal matched no protocol
constexpr int kBatchMalformed = 3;      // some line was no signal (wins over 1)

// Runs `one` on every line of standard input and writes one JSON line per
// line; 0 when every signal was identified, else kBatchMalformed or
// kBatchNotIdentified.
template <typename One>
int RunBatch(Io& io, One one) {
  bool every = true;
  bool malformed = false;
  std::size_t number = 0;
  std::string line;
  bool tooLong = false;
  while (ReadBoundedLine(io.in, line, kMaxBatchLineBytes, tooLong)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!tooLong && protocol::IsBlank(line)) continue;
    json id = nullptr;
    BatchSignal b;
    std::string reason;
    json out = json::object();
    if (tooLong) {
      malformed = true;
      out = {{"id", id},
             {"line", number},
             {"error", "longer than " + std::to_string(kMaxBatchLineBytes) + " bytes"}};
    } else if (!ParseBatchLine(line, id, b, reason)) {
      malformed = true;
      out = {{"id", id}, {"line", number}, {"error", reason}};
    } else {
      out["id"] = id;
      every = one(b, out) && every;
    }
    io.out << out.dump() << "\n";
  }
  if (malformed) return kBatchMalformed;
  return every ? 0 : kBatchNotIdentified;
}

}  // namespace

int RunRender(const Args& argsIn, Io& io) {
  Args args = argsIn;
  const bool asJson = HasFlag(args, "--json");
  const bool pronto = HasFlag(args, "--pronto");
  std::string repsText = "1";
  TakeOption(args, "--reps", repsText);
  TMyClientGsList library;
  if (!LoadLibrary(args, library, io)) return 1;
  std::int64_t reps = 0;
  if (args.empty() || !ParseInteger(repsText, reps) || reps < 0 || reps > 255) {
    io.err
        << "usage: rctools-cli render <PIDnnnn> <param>... [--reps 0..255] [--pronto] [--json]\n";
    return 2;
  }
  const int index = protocol::FindProtocol(library, args[0]);
  if (index < 0) {
    io.err << "rctools-cli: no protocol " << args[0] << " in the library\n";
    return 1;
  }
  auto& tree = library[static_cast<std::size_t>(index)].tree;
  const auto layout = waveform::ParameterRanges(tree);
  if (!layout) {
    io.err << "rctools-cli: the parameters of " << args[0] << " cannot be read\n";
    return 1;
  }
  std::vector<std::int64_t> values;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::int64_t v = 0;
    if (!ParseInteger(args[i], v)) {
      io.err << "rctools-cli: not a parameter value: '" << args[i] << "'\n";
      return 2;
    }
    values.push_back(v);
  }
  // Every parameter is given, and within what its digits can send.
  if (values.size() != layout->size()) {
    io.err << "rctools-cli: " << args[0] << " takes " << layout->size() << " parameter(s):";
    for (const auto& p : *layout) io.err << " " << p.name << " (0.." << p.largest << ")";
    if (values.size() < layout->size()) io.err << "; missing " << (*layout)[values.size()].name;
    io.err << "\n";
    return 2;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto& p = (*layout)[i];
    if (values[i] < 0 || values[i] > p.largest) {
      io.err << "rctools-cli: " << p.name << " = " << values[i] << " is out of range 0.."
             << p.largest << " (" << p.digits << " digits)\n";
      return 2;
    }
  }

  waveform::TIRDecoding decoder;
  decoder.SetProtocol(&tree);
  decoder.SetParamValues(values, static_cast<std::int32_t>(values.size()) - 1, false);
  auto synthesise = [&](std::uint8_t n) {
    decoder.SetRepetitionCount(n);
    decoder.BuildWave();
    return std::vector<std::int32_t>(decoder.Durations().begin(), decoder.Durations().end());
  };
  const std::uint32_t carrier = tree.Protocol().carrier;
  if (pronto) {
    // Once part and one repetition, when the repeated frames close the signal.
    protocol::TMyTreeViewList sequence;
    const protocol::FrameSequenceFlags flags = protocol::FrameSequence(tree, 1, sequence);
    std::vector<std::int32_t> once =
        synthesise(static_cast<std::uint8_t>(std::max<std::int64_t>(reps, 1)));
    std::vector<std::int32_t> repeat;
    if (flags.hasRepeated && !flags.repeatedNotLast) {
      const std::vector<std::int32_t> one = synthesise(1);
      const std::vector<std::int32_t> two = synthesise(2);
      if (two.size() > one.size()) {
        const std::size_t groupSize = two.size() - one.size();
        repeat.assign(one.end() - static_cast<std::ptrdiff_t>(groupSize), one.end());
        once.assign(one.begin(), one.end() - static_cast<std::ptrdiff_t>(groupSize));
      }
    }
    const std::string code = waveform::DurationsToPronto(once, repeat, carrier);
    if (asJson) {
      io.out << json{{"protocol", args[0]}, {"pronto", code}}.dump() << "\n";
    } else {
      io.out << code << "\n";
    }
    return 0;
  }
  // Runs of one sign are summed: adjacent symbols may end and start alike.
  std::vector<std::int32_t> wave;
  for (const std::int32_t d : synthesise(static_cast<std::uint8_t>(reps))) {
    if (!wave.empty() && d != 0 && (wave.back() > 0) == (d > 0)) {
      wave.back() += d;
    } else {
      wave.push_back(d);
    }
  }
  if (asJson) {
    io.out << json{{"protocol", args[0]},
                   {"carrier", carrier},
                   {"repetitions", reps},
                   {"durations", UsArray(wave)}}
                  .dump()
           << "\n";
  } else {
    io.out << UsList(wave) << "\n";
  }
  return 0;
}

int RunIdentify(const Args& argsIn, Io& io) {
  Args args = argsIn;
  const bool asJson = HasFlag(args, "--json");
  const bool explain = HasFlag(args, "--explain");
  waveform::IdentifyTolerances tol = waveform::LearnAttemptTolerances(1);
  std::string tolText;
  if (TakeOption(args, "--tolerances", tolText) && !ParseTolerances(tolText, tol)) {
    io.err
        << "rctools-cli: --tolerances takes four numbers f,l,m,g (frequency, length, mark, gap)\n";
    return 2;
  }
  std::uint32_t carrierOption = 0;
  if (!ParseCarrier(args, carrierOption, io)) return 2;
  const bool batch = HasFlag(args, "--batch");
  TMyClientGsList library;
  if (!LoadLibrary(args, library, io)) return 1;
  waveform::SignalIdentifier identifier(library);
  identifier.Decoder().SetMaxRepetitions(waveform::LearnAttemptRepetitions(1));
  if (batch) {
    return RunBatch(io, [&](const BatchSignal& b, json& out) {
      protocol::TMyParamsListArr results;
      IdentifySignal(identifier, b.tenths, b.carrier, tol, explain, results, out);
      return !results.empty();
    });
  }

  const std::vector<std::string> lines = SignalLines(args, io, false);
  if (lines.empty()) {
    io.err << "rctools-cli: no signal (give durations in us, or a Pronto code, as arguments or "
              "lines of input)\n";
    return 2;
  }
  json all = json::array();
  bool everyFound = true;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    Signal s;
    std::string reason;
    json out = {{"signal", n + 1}};
    if (lines.size() > 1 && !asJson) io.out << "signal " << n + 1 << ":\n";
    if (!ParseSignal(lines[n], s, reason)) {
      everyFound = false;
      if (asJson) {
        out["error"] = reason;
        all.push_back(out);
      } else {
        io.out << "  " << reason << "\n";
      }
      continue;
    }
    if (s.predefinedPronto) {
      ReportPredefined(s, identifier, asJson, out, io);
      if (asJson) all.push_back(out);
      continue;
    }
    const std::uint32_t carrier = s.carrierFromPronto ? s.carrier : carrierOption;
    protocol::TMyParamsListArr results;
    IdentifySignal(identifier, s.tenths, carrier, tol, explain, results, out);
    everyFound = everyFound && !results.empty();
    if (!asJson) {
      for (const auto& r : results) {
        io.out << "  " << CandidateText(r) << "\n";
        if (explain && !HalfText(r).empty()) io.out << "    " << HalfText(r) << "\n";
      }
      if (results.empty()) io.out << "  no protocol decodes this signal\n";
      if (out.contains("explain")) {
        PrintExplain(identifier.Explain(s.tenths, carrier, tol, kExplainCount), io);
        if (out.contains("partial"))
          io.out << "  " << out["partial"]["text"].get<std::string>() << "\n";
      }
    }
    if (asJson) all.push_back(out);
  }
  if (asJson) io.out << all.dump(2) << "\n";
  return everyFound ? 0 : 1;
}

int RunLearn(const Args& argsIn, Io& io) {
  Args args = argsIn;
  const bool asJson = HasFlag(args, "--json");
  const bool explain = HasFlag(args, "--explain");
  const bool batch = HasFlag(args, "--batch");
  std::uint32_t carrierOption = 0;
  if (!ParseCarrier(args, carrierOption, io)) return 2;
  TMyClientGsList library;
  if (!LoadLibrary(args, library, io)) return 1;
  if (batch) {
    waveform::SignalIdentifier identifier(library);
    return RunBatch(io, [&](const BatchSignal& b, json& out) {
      waveform::LearnRequest request;
      request.durations = b.tenths;
      request.carrier = b.carrier;
      const waveform::LearnResult r = waveform::RunLearningCascade(identifier, request);
      LearnJson(identifier, request, r, explain, out);
      return r.Chosen() != nullptr;
    });
  }
  const std::vector<std::string> lines = SignalLines(args, io, true);
  Signal s;
  std::string reason;
  if (lines.empty() || !ParseSignal(lines.front(), s, reason) || s.predefinedPronto) {
    io.err << "rctools-cli: learn needs one learned signal: "
           << (lines.empty()        ? "none given"
               : s.predefinedPronto ? "a predefined Pronto code is no signal"
                                    : reason)
           << "\n";
    return 2;
  }
  waveform::SignalIdentifier identifier(library);
  waveform::LearnRequest request;
  request.durations = s.tenths;
  request.carrier = s.carrierFromPronto ? s.carrier : carrierOption;
  const waveform::LearnResult r = waveform::RunLearningCascade(identifier, request);
  const protocol::TMyParamsList* chosen = r.Chosen();

  if (asJson) {
    json out = json::object();
    LearnJson(identifier, request, r, explain, out);
    io.out << out.dump(2) << "\n";
  } else {
    if (chosen != nullptr) {
      io.out << "identified (attempt " << r.attempt << "): " << CandidateText(*chosen) << "\n";
      if (r.attempt == waveform::kTimingAttempt || explain) io.out << TimingText(r) << "\n";
      if (explain && !HalfText(*chosen).empty()) io.out << HalfText(*chosen) << "\n";
      if (explain && r.skippedDurations > 0) io.out << SkippedText(r) << "\n";
      if (r.candidates.size() > 1) {
        io.out << "other candidates:\n";
        for (const auto& c : r.candidates) {
          if (&c != chosen) io.out << "  " << CandidateText(c) << "\n";
        }
      }
    } else {
      io.out << "not identified: the key keeps the learned timings\n";
      if (r.partial) io.out << waveform::DescribePartialMatch(*r.partial) << "\n";
      if (explain) {
        io.out << TimingText(r) << "\n";
        identifier.Decoder().SetMaxRepetitions(waveform::LearnAttemptRepetitions(1));
        PrintExplain(identifier.Explain(s.tenths, request.carrier,
                                        waveform::LearnAttemptTolerances(1), kExplainCount),
                     io);
      }
    }
    io.out << "once (" << r.split.once.size() << "): " << UsList(r.split.once) << "\n"
           << "repeat (" << r.split.repeat.size() << "): " << UsList(r.split.repeat) << "\n"
           << "tail (" << r.split.tail.size() << "): " << UsList(r.split.tail) << "\n";
    if (!r.splitFits) io.out << "(too long for a key's timing lists: only the protocol is kept)\n";
  }
  return chosen != nullptr ? 0 : 1;
}

}  // namespace rct::cli
