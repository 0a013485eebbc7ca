// The default protocol library (data/protocols/*.json) checked against the
// waveform engine:
//
//   - every protocol round-trips: random parameters -> BuildWave -> decoded
//     again with the same parameters, and identification against the whole
//     library puts it first unless a look-alike listed below comes first;
//   - the published signals of the core protocols render within the stated
//     tolerance and decode to the published parameters;
//   - the protocols that other parts of the system name (short Pronto forms,
//     the test code, the remote's special key formats) have the layout those
//     parts assume;
//   - every protocol compiles into the remote's form (except the ones
//     documented as not compilable), and its keys read back from that form.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/conversions.h"
#include "protocol/library.h"
#include "protocol/lookalikes.h"
#include "protocol/tree.h"
#include "waveform/distortion.h"
#include "waveform/identification.h"
#include "waveform/image_builder.h"
#include "waveform/image_reader.h"
#include "waveform/ir_decoding.h"
#include "waveform/learning.h"
#include "waveform/library_source.h"
#include "waveform/pronto.h"
#include "waveform/protocol_compiler.h"

namespace rct {
namespace {

using protocol::TMyClientGs;
using protocol::TMyClientGsList;
using protocol::TMyParamsListArr;
using waveform::IdentifyTolerances;
using waveform::SignalIdentifier;
using waveform::TIRDecoding;

const std::filesystem::path kProtocolFolder =
    std::filesystem::path(RCT_DATA_SOURCE_DIR) / "protocols";

// The library as the build makes it: the definition folder compiled into a
// library payload and loaded back (Kind filter, lead-gap and mark-first flags).
// Shared by all tests; a round trip leaves decoded values in its trees, which
// is what identification does to the program's library too.
TMyClientGsList& Library() {
  static TMyClientGsList* library = [] {
    auto* list = new TMyClientGsList;
    const std::string error =
        waveform::LoadLibraryFromDefinitionFolder(kProtocolFolder, *list).message;
    if (!error.empty()) ADD_FAILURE() << error;
    return list;
  }();
  return *library;
}

int IndexOf(std::string_view name) {
  return protocol::FindProtocol(Library(), name);
}

// One identification instance for all tests, as the program has one: it
// keeps the parsed texts of every protocol. Tests set its maximum
// repetitions before use.
SignalIdentifier& Identifier() {
  static SignalIdentifier* identifier = new SignalIdentifier(Library());
  return *identifier;
}

const TMyClientGs& Entry(std::string_view name) {
  const int index = IndexOf(name);
  if (index < 0) throw std::runtime_error("no protocol " + std::string(name));
  return Library()[static_cast<std::size_t>(index)];
}

std::vector<std::int64_t> Values(const protocol::TTrueParaArray& params) {
  std::vector<std::int64_t> values;
  for (const auto& p : params) values.push_back(p.value);
  return values;
}

std::string Join(std::span<const std::int64_t> values) {
  std::ostringstream out;
  for (std::size_t i = 0; i < values.size(); ++i) out << (i ? "," : "") << values[i];
  return out.str();
}

std::string Describe(const TMyParamsListArr& results) {
  std::ostringstream out;
  for (const auto& r : results)
    out << " " << r.protocolName << "[" << Join(Values(r.parameters)) << "]";
  return results.empty() ? " nothing" : out.str();
}

// Runs of one sign merged, as every comparison of the decoder sees a signal.
std::vector<std::int32_t> Merged(std::span<const std::int32_t> durations) {
  std::vector<std::int32_t> out;
  for (const std::int32_t d : durations) {
    if (d == 0) continue;
    if (!out.empty() && (out.back() > 0) == (d > 0)) {
      out.back() += d;
    } else {
      out.push_back(d);
    }
  }
  return out;
}

// What the remote delivers when it learns the signal: merged runs from the
// first mark to the last mark.
std::vector<std::int32_t> AsLearned(std::span<const std::int32_t> durations) {
  std::vector<std::int32_t> out = Merged(durations);
  while (!out.empty() && out.back() < 0) out.pop_back();
  if (!out.empty() && out.front() < 0) out.erase(out.begin());
  return out;
}

// Synthesises a library protocol on a copy of its tree, so that the library
// tree keeps no values that the decoder could lean on. Parameters in
// GetTrueParams order with toggles; durations in tenths of a microsecond.
class Synthesiser {
 public:
  explicit Synthesiser(const TMyClientGs& entry) {
    EXPECT_TRUE(protocol::CopyTree(entry.tree, copy_));
    synth_.SetProtocol(&copy_);
  }
  std::span<const std::int32_t> Render(std::span<const std::int64_t> values,
                                       std::uint8_t repetitions, std::uint8_t alternative = 0) {
    synth_.SetRepetitionCount(repetitions);
    synth_.SetAlternativeIndex(alternative);
    synth_.SetParamValues(values, static_cast<std::int32_t>(values.size()) - 1, true);
    synth_.BuildWave();
    return synth_.Durations();
  }
  std::int32_t SymbolCount() const { return synth_.SymbolCount(); }

 private:
  protocol::TMyTeeView copy_;
  TIRDecoding synth_;
};

std::vector<std::int32_t> Render(const TMyClientGs& entry, std::span<const std::int64_t> values,
                                 std::uint8_t repetitions, std::uint8_t alternative = 0) {
  Synthesiser synth(entry);
  const auto durations = synth.Render(values, repetitions, alternative);
  return {durations.begin(), durations.end()};
}

std::uint32_t CarrierOf(const TMyClientGs& entry) {
  return entry.tree.Protocol().carrier;
}

// ---------------------------------------------------------------------------
// Round trip of every protocol

// Look-alikes: protocols that also decode another protocol's signals and come
// before it in the library. Identification lists every protocol that decodes,
// in library order, so these are expected ahead of `protocol`.
struct LookAlike {
  const char* protocol;
  const char* before;  // names separated by spaces
  const char* reason;
};
constexpr LookAlike kLookAlikes[] = {
    {"PID0045", "PID0043", "RC5 at 36 kHz; the look-alike rule picks by carrier"},
    {"PID0044", "PID0043 PID0045",
     "RC5 with 889 us half-bits; the look-alike rule picks by half-bit"},
    {"PID0010", "PID0002", "Pioneer is NEC2 on 40 kHz; the carrier filter admits both"},
    {"PID0025", "PID0024", "Proton-40 differs from Proton in the carrier only"},
    {"PID0120", "PID0119", "Grundig16-30 differs from Grundig16 in the carrier only"},
    {"PID0122", "PID0121", "Amino-56 differs from Amino in the carrier only"},
    {"PID0124", "PID0123", "Zaptor-56 differs from Zaptor-36 in the carrier only"},
    {"PID0162", "PID0160", "RCA-38 differs from RCA in the carrier only"},
    {"PID0163", "PID0161", "RCA-38(Old) differs from RCA(Old) in the carrier only"},
    {"PID0170", "PID0169", "ScAtl-6 is Emerson 3 % faster on another carrier"},
    {"PID0103", "PID0101", "one Nokia frame is an RC-MM 24 frame (the frame periods differ)"},
    {"PID0104", "PID0100", "one Nokia12 frame is an RC-MM 12 frame (the frame periods differ)"},
    {"PID0105", "PID0102", "one Nokia32 frame is an RC-MM 32 frame (the frame periods differ)"},
    {"PID0107", "PID0102 PID0105", "RC-MM 32 (bytes) is the RC-MM 32 frame with its bytes apart"},
    {"PID0181", "PID0179", "RC6-6-32 with OEM1 = 128 is MCE"},
    {"PID0014", "PID0001", "a Tivo frame whose U equals the low nibble of ~F is an NEC1 frame"},
    {"PID0019", "PID0001", "F with two equal nibbles makes the rnc byte ~F"},
    {"PID0012", "PID0001", "an Apple pairing ID equal to ~B3 makes an NEC1 frame"},
    {"PID0295", "PID0001 PID0012 PID0014 PID0015 PID0016 PID0017 PID0018 PID0019",
     "NEC with a free fourth byte decodes every NEC1-framed signal"},
    {"PID0004", "PID0002 PID0010", "NEC2 with a free fourth byte decodes every NEC2 signal"},
    {"PID0111", "PID0110",
     "Grundig is the Blaupunkt framing without the closing frame; Blaupunkt decodes held "
     "Grundig signals too"},
    {"PID0030", "PID0013", "NEC42 is the Aiwa frame repeated whole; a lone Aiwa intro is one"},
    {"PID0015", "PID0002",
     "a Roku first frame is an NEC2 frame; with one repetition allowed NEC2 takes it alone"},
    {"PID0078", "PID0070 PID0072 PID0073 PID0074 PID0075 PID0076 PID0077",
     "generic Kaseikyo decodes members whose OEM bytes it is given"},
    {"PID0209", "PID0131", "Thomson7 reads the frames of Thomson with F as seven bits"},
    {"PID0210", "PID0048", "StreamZap reads the frames of RC5-7F with the bits split 6 + 6"},
    {"PID0211", "PID0048 PID0210",
     "StreamZap-57 is StreamZap on 57 kHz; the carrier filter admits both"},
    {"PID0213", "PID0212", "Sejin-1-56 differs from Sejin-1-38 in the carrier only"},
    {"PID0233", "PID0204", "two F12{1} words are one F12 frame (F12 sends every word twice)"},
    {"PID0228", "PID0295 PID0004",
     "a lone Ortek first frame is an NEC frame with a free fourth byte (40 kHz is in NEC's band)"},
};

// Protocols that identification does not return for their own signals.
struct Exception {
  const char* protocol;
  const char* standIn;  // the protocol that identifies its signals; "" = none
  bool decodesAlone;    // decodes its own signals when asked alone (IdentifyOne)
  float tolerance;      // mark and gap tolerance for that; 0 = the learning flow's
  const char* reason;
};
constexpr Exception kExceptions[] = {
    {"PID0051", "PID0001", true, 0, "the test code is NEC1 under another name (Kind 0)"},
    {"PID0007", "PID0006", true, 0, "Samsung32 is NECx2 with 560 us timing (Kind 0)"},
    {"PID0050", "PID0043", true, 0, "RC5 with a toggle part sends the frames of PID0043 (Kind 0)"},
    {"PID0208", "PID0178", true, 0, "Replay is RC6-6-24 under the name code lists use (Kind 0)"},
    {"PID0146", "PID0147", false, 0,
     "XMP's first check digit precedes its inputs, so the decoder cannot verify it; "
     "PID0147 carries the check digits as parameters"},
    {"PID0206", "", true, 0,
     "a Lumagen frame is a Thomson frame 20 % slower on a carrier of the same band (Kind 0)"},
    {"PID0221", "", true, 0,
     "a Telefunken frame is a JVC{2} frame 14 % slower whose first bit is 1; JVC{2} comes "
     "first (Kind 0)"},
    {"PID0227", "", true, 0,
     "a Nubert frame is an F12 frame with its first bit 1 and last bit 0, within 20 % of F12's "
     "timing (Kind 0)"},
    {"PID0173", "", true, 0.05F,
     "Lutron's runs of equal bits merge; at learning tolerances a run of n units is taken "
     "for n + 1, at 5 % it decodes (Kind 0)"},
};

const Exception* FindException(std::string_view name) {
  for (const auto& e : kExceptions) {
    if (name == e.protocol) return &e;
  }
  return nullptr;
}

bool MayComeBefore(std::string_view protocol, std::string_view other) {
  for (const auto& l : kLookAlikes) {
    if (protocol != l.protocol) continue;
    std::istringstream names{std::string(l.before)};
    for (std::string n; names >> n;) {
      if (n == other) return true;
    }
  }
  return false;
}

bool IsRc5LookAlike(std::string_view name) {
  return name == "PID0043" || name == "PID0044" || name == "PID0045";
}

std::vector<std::string> ProtocolFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kProtocolFolder)) {
    if (entry.path().extension() == ".json") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// "0003_PID0045.json" -> "PID0045"
std::string ProtocolOfFile(const std::string& file) {
  return file.substr(file.find('_') + 1, 7);
}

// Seeds per protocol: every seed is decoded alone, the first few also against
// the whole library (the expensive part).
constexpr int kSeeds = 50;
constexpr int kLibrarySeeds = 4;

class ProtocolRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(ProtocolRoundTrip, DecodesItsOwnSignals) {
  const std::string name = ProtocolOfFile(GetParam());
  const int index = IndexOf(name);
  ASSERT_GE(index, 0) << name << " is not in the library";
  TMyClientGs& entry = Library()[static_cast<std::size_t>(index)];
  const Exception* exception = FindException(name);

  Synthesiser synth(entry);
  const auto params = protocol::GetTrueParams(entry.tree, true);
  ASSERT_TRUE(params.has_value());
  std::vector<std::uint64_t> limits;  // each parameter takes 0 .. limit - 1
  for (const auto& p : *params) {
    std::uint64_t limit = 1;
    for (int i = 0; i < p.digits; ++i) limit *= static_cast<std::uint64_t>(synth.SymbolCount());
    limits.push_back(limit);
  }

  SignalIdentifier& identifier = Identifier();
  identifier.Decoder().SetMaxRepetitions(2);  // as the learning flow
  IdentifyTolerances tolerances;
  if (exception != nullptr && exception->tolerance > 0) {
    tolerances.mark = tolerances.gap = exception->tolerance;
  }
  const std::uint32_t carrier = CarrierOf(entry);

  std::mt19937_64 rng(static_cast<std::uint64_t>(index) * 7919U + 17U);
  int reported = 0;
  for (int seed = 0; seed < kSeeds && reported < 3; ++seed) {
    std::vector<std::int64_t> values;
    for (const std::uint64_t limit : limits)
      values.push_back(static_cast<std::int64_t>(rng() % limit));
    const auto alternative = static_cast<std::uint8_t>(seed % 2);
    const auto repetitions = static_cast<std::uint8_t>(1 + seed % 2);
    const auto learned = AsLearned(synth.Render(values, repetitions, alternative));
    ASSERT_FALSE(learned.empty()) << name;
    const std::string what = name + " [" + Join(values) + "] x" + std::to_string(repetitions);

    TMyParamsListArr results;
    ASSERT_TRUE(identifier.IdentifyOne(learned, results, carrier, index, tolerances)) << what;
    const bool decoded = !results.empty() && Values(results.front().parameters) == values;
    if (exception == nullptr || exception->decodesAlone) {
      if (!decoded) {
        ++reported;
        ADD_FAILURE() << what << " decodes as" << Describe(results);
        const auto why = identifier.Explain(learned, carrier, tolerances, 100);
        for (const auto& e : why.closest) {
          if (e.protocolIndex == index) ADD_FAILURE() << waveform::FormatExplanation(e);
        }
        continue;
      }
    }
    if (seed >= kLibrarySeeds) continue;
    if (exception != nullptr && *exception->standIn == '\0') continue;

    // Against the whole library.
    results.clear();
    identifier.IdentifyAll(learned, results, carrier, tolerances);
    const std::string expected = exception != nullptr ? exception->standIn : name;
    const auto own = std::find_if(results.begin(), results.end(),
                                  [&](const auto& r) { return r.protocolName == expected; });
    if (own == results.end()) {
      ++reported;
      ADD_FAILURE() << what << ": " << expected << " not identified;" << Describe(results);
      continue;
    }
    if (exception == nullptr) {
      EXPECT_EQ(Values(own->parameters), values) << what << Describe(results);
    } else if (name == "PID0146") {
      // XMP [SH, SL, D, F] is identified as [SH, C1, SL, D, C2, F] with the
      // check digits as the source defines them (OEM = 0x44, T = 0).
      const std::int64_t sh = values[0], sl = values[1], d = values[2], f = values[3];
      const std::int64_t c1 = (64 - (sh + sl + 15 + 4 + 4 + (d >> 4) + (d & 15))) & 15;
      const std::int64_t c2 =
          (64 - (sh + sl + (f & 15) + ((f >> 4) & 15) + ((f >> 8) & 15) + (f >> 12))) & 15;
      EXPECT_EQ(Values(own->parameters), (std::vector<std::int64_t>{sh, c1, sl, d, c2, f})) << what;
    }
    for (auto it = results.begin(); it != own; ++it) {
      EXPECT_TRUE(MayComeBefore(expected, it->protocolName))
          << what << ": " << it->protocolName << " decodes before " << expected << ";"
          << Describe(results);
    }
    if (IsRc5LookAlike(name)) {
      protocol::ResolveLookalikes(learned, results);
      ASSERT_EQ(results.size(), 1U) << what;
      EXPECT_EQ(results.front().protocolName, name) << what;
      EXPECT_EQ(Values(results.front().parameters), values) << what;
    }
  }
}

// ---------------------------------------------------------------------------
// Signals as real receivers deliver them

// Are a and b one family: the same protocol, a declared look-alike either
// way, the Kind 0 protocol and its stand-in, or two RC5 look-alikes?
bool SameFamily(std::string_view a, std::string_view b) {
  if (a == b || MayComeBefore(a, b) || MayComeBefore(b, a)) return true;
  if (IsRc5LookAlike(a) && IsRc5LookAlike(b)) return true;
  const Exception* ea = FindException(a);
  const Exception* eb = FindException(b);
  return (ea != nullptr && b == ea->standIn) || (eb != nullptr && a == eb->standIn);
}

// What the distortion test found, printed at the end of the run.
struct DistortionTally {
  int signals = 0;
  int same = 0;         // the protocol and its values
  int lookAlike = 0;    // a declared look-alike
  int missed = 0;       // nothing identified
  int wrongValues = 0;  // the protocol with other values (by the nominal attempts)
  int confused = 0;     // another family
  std::vector<std::string> missedBy;
  ~DistortionTally() {
    if (signals == 0) return;
    std::printf(
        "distorted signals: %d, same protocol and values %d, look-alike %d, not identified %d, "
        "other values %d, another family %d\n",
        signals, same, lookAlike, missed, wrongValues, confused);
    for (const auto& m : missedBy) std::printf("  %s\n", m.c_str());
  }
};
DistortionTally& Tally() {
  static DistortionTally tally;
  return tally;
}

constexpr int kDistortedSeeds = 8;

// Every protocol's signals, rendered and put through the receiver model
// (waveform::Distort: sampling step, mark excess, clock, jitter, a cut final
// gap) and learned: each comes back as the same protocol and values, as a
// declared look-alike, or not at all, never as another family (and the
// timing attempt never with other values).
TEST_P(ProtocolRoundTrip, LearnsDistortedSignalsWithoutConfusion) {
  const std::string name = ProtocolOfFile(GetParam());
  const int index = IndexOf(name);
  ASSERT_GE(index, 0) << name;
  TMyClientGs& entry = Library()[static_cast<std::size_t>(index)];
  if (entry.kind == 0) GTEST_SKIP() << name << " is never identified (Kind 0)";
  const Exception* exception = FindException(name);
  if (exception != nullptr && !exception->decodesAlone) GTEST_SKIP() << exception->reason;

  Synthesiser synth(entry);
  const auto params = protocol::GetTrueParams(entry.tree, true);
  ASSERT_TRUE(params.has_value());
  std::vector<std::uint64_t> limits;
  for (const auto& p : *params) {
    std::uint64_t limit = 1;
    for (int i = 0; i < p.digits; ++i) limit *= static_cast<std::uint64_t>(synth.SymbolCount());
    limits.push_back(limit);
  }
  std::mt19937_64 rng(static_cast<std::uint64_t>(index) * 6007U + 5U);
  std::mt19937 model(static_cast<std::uint32_t>(index) * 31U + 1U);
  const std::uint32_t carrier = CarrierOf(entry);
  DistortionTally& tally = Tally();
  for (int seed = 0; seed < kDistortedSeeds; ++seed) {
    std::vector<std::int64_t> values;
    for (const std::uint64_t limit : limits)
      values.push_back(static_cast<std::int64_t>(rng() % limit));
    const auto repetitions = static_cast<std::uint8_t>(1 + seed % 2);
    const auto rendered = synth.Render(values, repetitions);
    const waveform::Distortion d = waveform::RandomDistortion(model);
    std::vector<std::int32_t> learned = waveform::Distort(rendered, d, model);
    if (!learned.empty() && learned.front() < 0) learned.erase(learned.begin());
    char figures[96];
    std::snprintf(figures, sizeof figures, " (step %.1f, excess %.0f, clock %.3f)", d.step,
                  d.markExcess, d.clockRatio);
    const std::string what =
        name + " [" + Join(values) + "] x" + std::to_string(repetitions) + figures;

    waveform::LearnRequest request;
    request.durations = learned;
    request.carrier = carrier;
    const waveform::LearnResult result = waveform::RunLearningCascade(Identifier(), request);
    ++tally.signals;
    const protocol::TMyParamsList* chosen = result.Chosen();
    if (chosen == nullptr) {
      ++tally.missed;
      tally.missedBy.push_back("not identified: " + what);
      continue;
    }
    const std::string got = chosen->protocolName;
    if (got == name) {
      const std::vector<std::int64_t> decoded = Values(chosen->parameters);
      if (decoded == values) {
        ++tally.same;
        continue;
      }
      ++tally.wrongValues;
      const std::string wrong = what + " learned as [" + Join(decoded) + "] (attempt " +
                                std::to_string(result.attempt) + ")";
      tally.missedBy.push_back("other values: " + wrong);
      // The nominal attempts are the established cascade; the timing attempt
      // must rather find nothing than other values.
      EXPECT_NE(result.attempt, waveform::kTimingAttempt) << wrong;
    } else if (SameFamily(name, got) ||
               (exception != nullptr && SameFamily(exception->standIn, got))) {
      ++tally.lookAlike;
    } else {
      ++tally.confused;
      ADD_FAILURE() << what << " learned as " << got << " [" << Join(Values(chosen->parameters))
                    << "] (attempt " << result.attempt << ")";
    }
  }
}

// The candidate index refuses only what the decoder refuses: every protocol's
// signals, clean (one and two repetitions, both trailer alternatives) and put
// through the receiver model (the distortion test's seeds), identified by each
// attempt of the learning cascade with the index and without it give the same
// protocols, values and repetitions.
std::string Answers(const TMyParamsListArr& results) {
  std::ostringstream out;
  for (const auto& r : results) {
    out << " " << r.protocolName << "[" << Join(Values(r.parameters)) << "]x"
        << static_cast<int>(r.repetitionCount);
  }
  return out.str();
}

std::string TimedAnswers(const waveform::TimedIdentification& t) {
  std::ostringstream out;
  for (const auto& c : t.candidates) {
    out << " " << c.result.protocolName << "[" << Join(Values(c.result.parameters)) << "]";
  }
  out << " best " << t.best;
  return out.str();
}

TEST_P(ProtocolRoundTrip, IndexRefusesNothingFullMatchingAccepts) {
  const std::string name = ProtocolOfFile(GetParam());
  const int index = IndexOf(name);
  ASSERT_GE(index, 0) << name;
  TMyClientGs& entry = Library()[static_cast<std::size_t>(index)];
  Synthesiser synth(entry);
  const auto params = protocol::GetTrueParams(entry.tree, true);
  ASSERT_TRUE(params.has_value());
  std::vector<std::uint64_t> limits;
  for (const auto& p : *params) {
    std::uint64_t limit = 1;
    for (int i = 0; i < p.digits; ++i) limit *= static_cast<std::uint64_t>(synth.SymbolCount());
    limits.push_back(limit);
  }
  std::vector<std::vector<std::int32_t>> signals;
  std::mt19937_64 clean(static_cast<std::uint64_t>(index) * 7919U + 3U);
  for (int seed = 0; seed < 4; ++seed) {
    std::vector<std::int64_t> values;
    for (const std::uint64_t limit : limits)
      values.push_back(static_cast<std::int64_t>(clean() % limit));
    signals.push_back(AsLearned(synth.Render(values, static_cast<std::uint8_t>(1 + seed % 2),
                                             static_cast<std::uint8_t>(seed / 2))));
  }
  // The same draws as the distortion test.
  std::mt19937_64 rng(static_cast<std::uint64_t>(index) * 6007U + 5U);
  std::mt19937 model(static_cast<std::uint32_t>(index) * 31U + 1U);
  for (int seed = 0; seed < kDistortedSeeds; ++seed) {
    std::vector<std::int64_t> values;
    for (const std::uint64_t limit : limits)
      values.push_back(static_cast<std::int64_t>(rng() % limit));
    const auto rendered = synth.Render(values, static_cast<std::uint8_t>(1 + seed % 2));
    const waveform::Distortion d = waveform::RandomDistortion(model);
    std::vector<std::int32_t> learned = waveform::Distort(rendered, d, model);
    if (!learned.empty() && learned.front() < 0) learned.erase(learned.begin());
    signals.push_back(std::move(learned));
  }

  SignalIdentifier& identifier = Identifier();
  const std::uint32_t carrier = CarrierOf(entry);
  for (std::size_t s = 0; s < signals.size(); ++s) {
    const std::string what = name + " signal " + std::to_string(s);
    for (const std::uint32_t learnedCarrier : {carrier, waveform::kUnknownCarrier}) {
      for (int attempt = 1; attempt <= 3; ++attempt) {
        const IdentifyTolerances tol = waveform::LearnAttemptTolerances(attempt);
        identifier.Decoder().SetMaxRepetitions(waveform::LearnAttemptRepetitions(attempt));
        TMyParamsListArr with;
        TMyParamsListArr without;
        identifier.SetUseIndex(false);
        identifier.IdentifyAll(signals[s], without, learnedCarrier, tol);
        identifier.SetUseIndex(true);
        identifier.IdentifyAll(signals[s], with, learnedCarrier, tol);
        EXPECT_EQ(Answers(with), Answers(without)) << what << ", attempt " << attempt;
      }
    }
    identifier.Decoder().SetMaxRepetitions(2);
    const IdentifyTolerances tol = waveform::LearnAttemptTolerances(waveform::kTimingAttempt);
    identifier.SetUseIndex(false);
    const auto without = identifier.IdentifyTimed(signals[s], carrier, tol);
    identifier.SetUseIndex(true);
    const auto with = identifier.IdentifyTimed(signals[s], carrier, tol);
    EXPECT_EQ(TimedAnswers(with), TimedAnswers(without)) << what << ", timing attempt";
  }
}

// Protocols whose remote form is not checked by reading it back.
enum class RemoteForm : std::uint8_t {
  kRefused,      // the compiler refuses the protocol
  kNotReadBack,  // compiled, but the rebuilt signal does not identify
  kUnsendable,   // the remote cannot send what the protocol sends
};
struct CompileException {
  const char* protocol;
  RemoteForm form;
  const char* reason;
};
constexpr CompileException kCompileExceptions[] = {
    {"PID0119", RemoteForm::kRefused,
     "four-duration symbols in a four-symbol code; refused by name"},
    {"PID0120", RemoteForm::kRefused, "four-duration symbols in a four-symbol code"},
    {"PID0127", RemoteForm::kUnsendable,
     "Humax 4Phase symbols begin with gaps, but the remote sends every symbol of a four-symbol "
     "code as a mark then a gap (whether the compiler refuses it or not)"},
    {"PID0212", RemoteForm::kRefused,
     "Sejin's four symbols have two and three durations and begin with gaps"},
    {"PID0213", RemoteForm::kRefused,
     "Sejin's four symbols have two and three durations and begin with gaps"},
};

// The remote's form of every protocol: a group of keys compiled into the
// protocol program and key bytes, the keys' signals rebuilt from them as an
// image read back does it, and identified again with the keys' values. One
// parameter is shared by all keys, so that constant values (kept in the
// program) and per-key values (kept in the key bytes) both occur.
TEST_P(ProtocolRoundTrip, CompilesForTheRemoteAndReadsBack) {
  const std::string name = ProtocolOfFile(GetParam());
  const int index = IndexOf(name);
  ASSERT_GE(index, 0) << name;
  const TMyClientGs& entry = Library()[static_cast<std::size_t>(index)];

  waveform::TAnlsysStru group;
  ASSERT_TRUE(waveform::InitGroup(group, Library(), index));
  Synthesiser probe(entry);
  std::vector<std::uint64_t> limits;
  for (std::size_t i = 0; i < group.paramCount; ++i) {
    std::uint64_t limit = 1;
    for (int d = 0; d < group.paramDigits[i]; ++d)
      limit *= static_cast<std::uint64_t>(probe.SymbolCount());
    limits.push_back(limit);
  }
  std::mt19937_64 rng(static_cast<std::uint64_t>(index) * 104729U + 3U);
  constexpr int kKeys = 4;
  std::array<std::int64_t, waveform::kGroupParams> shared{};
  for (std::size_t i = 0; i < limits.size(); ++i)
    shared[i] = static_cast<std::int64_t>(rng() % limits[i]);
  for (int k = 0; k < kKeys; ++k) {
    waveform::TGSKeyValue key;
    key.keyNumber = 9 + k;
    for (std::size_t i = 0; i < limits.size(); ++i) {
      const bool isShared = limits.size() > 1 && i + 1 == limits.size();
      key.values[i] = isShared ? shared[i] : static_cast<std::int64_t>(rng() % limits[i]);
    }
    group.keys.push_back(key);
  }
  group.keyCount = kKeys;
  waveform::MarkConstantParameters(group);

  TIRDecoding compiler;
  const waveform::CompileResult compiled = waveform::CompileGroup(group, Library(), compiler);
  const auto exception = std::find_if(std::begin(kCompileExceptions), std::end(kCompileExceptions),
                                      [&](const auto& e) { return name == e.protocol; });
  if (exception != std::end(kCompileExceptions)) {
    if (exception->form == RemoteForm::kRefused) {
      EXPECT_FALSE(compiled.ok()) << name;
    } else if (exception->form == RemoteForm::kNotReadBack) {
      EXPECT_TRUE(compiled.ok()) << compiled.reason;
    }
    return;
  }
  ASSERT_TRUE(compiled.ok()) << name << ": " << compiled.reason;
  const auto& program = group.program;

  if (name == "PID0338") {
    // Two key bytes: the 14-bit value, low byte first.
    for (const auto& key : group.keys) {
      ASSERT_EQ(key.keyBytes.size(), 2U);
      EXPECT_EQ(key.keyBytes[0] + 256 * (key.keyBytes[1] % 64), key.values[0]);
    }
    return;
  }
  if (name == "PID0292") {
    // Each data code of the program is one parameter: its byte comes from
    // the constant area or the key bytes, in code order.
    const std::size_t n = program.at(waveform::kProgCodeCount);
    std::size_t pairs = 0;
    for (std::size_t c = 0; c < n; ++c) {
      const std::uint8_t code = program.at(waveform::kProgCodes + c);
      if ((code & 0x80) == 0) pairs = std::max<std::size_t>(pairs, (code & 0x3F) + 1U);
    }
    const std::size_t constants = waveform::kProgCodes + n + waveform::kPairBytes * pairs;
    for (const auto& key : group.keys) {
      std::vector<std::int64_t> read;
      std::size_t c0 = constants, k0 = 0;
      for (std::size_t c = 0; c < n; ++c) {
        const std::uint8_t code = program.at(waveform::kProgCodes + c);
        if ((code & 0x80) == 0) continue;
        read.push_back((code & 0x10) != 0 ? program.at(c0++) : key.keyBytes.at(k0++));
      }
      EXPECT_EQ(read, std::vector<std::int64_t>(key.values.begin(), key.values.end()));
    }
    return;
  }

  // XMP with computed checks is read back as the XMP that carries them.
  const bool xmp = name == "PID0146";
  const int readAs = xmp ? IndexOf("PID0147") : index;
  SignalIdentifier& identifier = Identifier();
  identifier.Decoder().SetMaxRepetitions(1);
  for (const auto& key : group.keys) {
    std::vector<std::uint8_t> record{0};
    record.insert(record.end(), key.keyBytes.begin(), key.keyBytes.end());
    double tolerance = waveform::kReadTolerance;
    const auto us = waveform::KeyToDurations(record, program, &entry.tree.Protocol(), tolerance);
    ASSERT_GE(us.size(), 2U) << name;
    // Merged as the image reader merges it: from the first mark to the last.
    protocol::UserStrArray merged;
    protocol::MergeDurations(us, us.size(), merged);
    std::vector<std::int32_t> learned;
    for (const std::int32_t d : merged) learned.push_back(d * 10);
    TMyParamsListArr results;
    const IdentifyTolerances read{waveform::kReadFrequencyTolerance, waveform::kReadLengthTolerance,
                                  tolerance, tolerance};
    identifier.IdentifyOne(learned, results, CarrierOf(entry), readAs, read);
    if (results.size() != 1U) {
      const auto why = identifier.Explain(learned, CarrierOf(entry), read, 200);
      for (const auto& e : why.closest) {
        if (e.protocolIndex == readAs) ADD_FAILURE() << waveform::FormatExplanation(e);
      }
    }
    ASSERT_EQ(results.size(), 1U) << name << " key [" << Join(key.values) << "] is not read back";
    std::vector<std::int64_t> got;
    for (const auto& p : results.front().parameters) {
      if (p.isToggle == 0) got.push_back(p.value);
    }
    std::vector<std::int64_t> want(key.values.begin(), key.values.begin() + group.paramCount);
    if (xmp) {
      ASSERT_EQ(got.size(), 6U);
      got = {got[0], got[2], got[3], got[5]};  // [SH, C1, SL, D, C2, F] without checks
    }
    EXPECT_EQ(got, want) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(AllProtocols, ProtocolRoundTrip, ::testing::ValuesIn(ProtocolFiles()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           return ProtocolOfFile(param.param);
                         });

// ---------------------------------------------------------------------------
// Published signals

// A duration list in microseconds: "+9024,-4512,..." or the raw "m9000s4500..."
// form (marks and spaces).
std::vector<std::int64_t> ParseMicroseconds(std::string_view text) {
  std::vector<std::int64_t> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ',' || c == ' ' || c == '+') {
      ++i;
      continue;
    }
    std::int64_t sign = 1;
    if (c == '-' || c == 's') sign = -1;
    if (c == '-' || c == 's' || c == 'm') ++i;
    std::int64_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') v = v * 10 + (text[i++] - '0');
    out.push_back(sign * v);
  }
  return out;
}

std::vector<std::int64_t> ToMicroseconds(std::span<const std::int32_t> tenths) {
  std::vector<std::int64_t> out;
  for (const std::int32_t t : tenths) out.push_back(std::llround(t / 10.0));
  return out;
}

// `want` against the start of `got`, element by element, within `tolerance`
// (a fraction of the wanted value, at least 2 us); the last element only when
// `finalGap`.
void ExpectClose(std::span<const std::int64_t> want, std::span<const std::int64_t> got,
                 double tolerance, bool finalGap, const std::string& what) {
  ASSERT_LE(want.size(), got.size()) << what << ": the rendered signal is shorter";
  const std::size_t n = finalGap || want.empty() ? want.size() : want.size() - 1;
  for (std::size_t i = 0; i < n; ++i) {
    const double allowed = std::max(2.0, std::abs(static_cast<double>(want[i])) * tolerance);
    EXPECT_LE(std::abs(static_cast<double>(got[i] - want[i])), allowed)
        << what << ": duration " << i << " is " << got[i] << ", published " << want[i];
  }
}

struct PublishedVector {
  const char* what;
  const char* protocol;
  std::vector<std::int64_t> params;  // GetTrueParams order, toggles included
  std::uint8_t repetitions;          // frames of `published`: Pronto sends its repeat part twice
  const char* nominal;               // the source's nominal timing (us); a prefix of the signal
  const char* published;             // Pronto code or raw "m..s.." list as published
  double tolerance;                  // of `published` against our signal
  bool finalGap;                     // whether the published final gap is the protocol's
  const char* decodesAs = nullptr;   // when identified as another protocol (Kind 0)
};

// The signals published for the core protocols (and a few more): rendered
// with the published parameters, the signal matches the nominal timing
// (0.5 %) and the published one within its tolerance (Pronto codes round to
// whole carrier periods, about 2 %; one library uses its own nominal timing,
// up to 10 % off for JVC), and the published signal decodes to the published
// parameters.
const std::vector<PublishedVector>& PublishedVectors() {
  static const std::vector<PublishedVector> vectors = {
      {"NEC1 D=12 S=243 F=56",
       "PID0001",
       {12, 243, 56},
       2,
       "+9024,-4512,+564,-564,+564,-564,+564,-1692,+564,-1692,+564,-564,+564,-564,+564,-564,"
       "+564,-564,+564,-1692,+564,-1692,+564,-564,+564,-564,+564,-1692,+564,-1692,+564,"
       "-1692,+564,-1692,+564,-564,+564,-564,+564,-564,+564,-1692,+564,-1692,+564,-1692,"
       "+564,-564,+564,-564,+564,-1692,+564,-1692,+564,-1692,+564,-564,+564,-564,+564,-564,"
       "+564,-1692,+564,-1692,+564,-39756,+9024,-2256,+564,-96156",
       "0000 006C 0022 0002 015B 00AD 0016 0016 0016 0016 0016 0041 0016 0041 0016 0016 "
       "0016 0016 0016 0016 0016 0016 0016 0041 0016 0041 0016 0016 0016 0016 0016 0041 "
       "0016 0041 0016 0041 0016 0041 0016 0016 0016 0016 0016 0016 0016 0041 0016 0041 "
       "0016 0041 0016 0016 0016 0016 0016 0041 0016 0041 0016 0041 0016 0016 0016 0016 "
       "0016 0016 0016 0041 0016 0041 0016 05F7 015B 0057 0016 0E6C",
       0.02,
       true},
      {"NEC1 D=12 S=34 F=56 (extended)",
       "PID0001",
       {12, 34, 56},
       2,
       "+9024,-4512,+564,-564,+564,-564,+564,-1692,+564,-1692,+564,-564,+564,-564,+564,-564,"
       "+564,-564,+564,-564,+564,-1692,+564,-564,+564,-564,+564,-564,+564,-1692,+564,-564,"
       "+564,-564,+564,-564,+564,-564,+564,-564,+564,-1692,+564,-1692,+564,-1692,+564,-564,"
       "+564,-564,+564,-1692,+564,-1692,+564,-1692,+564,-564,+564,-564,+564,-564,+564,-1692,"
       "+564,-1692,+564,-44268,+9024,-2256,+564,-96156",
       "0000 006C 0022 0002 015B 00AD 0016 0016 0016 0016 0016 0041 0016 0041 0016 0016 "
       "0016 0016 0016 0016 0016 0016 0016 0016 0016 0041 0016 0016 0016 0016 0016 0016 "
       "0016 0041 0016 0016 0016 0016 0016 0016 0016 0016 0016 0016 0016 0041 0016 0041 "
       "0016 0041 0016 0016 0016 0016 0016 0041 0016 0041 0016 0041 0016 0016 0016 0016 "
       "0016 0016 0016 0041 0016 0041 0016 06A4 015B 0057 0016 0E6C",
       0.02,
       true},
      {"RC5 D=12 F=56 T=0",
       "PID0043",
       {2, 12, 56},
       2,
       "+889,-889,+1778,-889,+889,-1778,+889,-889,+1778,-889,+889,-1778,+889,-889,+889,-889,"
       "+1778,-889,+889,-889,+889,-90886",
       "0000 0073 0000 000B 0020 0020 0040 0020 0020 0040 0020 0020 0040 0020 0020 0040 "
       "0020 0020 0020 0020 0040 0020 0020 0020 0020 0CC8",
       0.02,
       true},
      {"RC5 D=12 F=56 T=1",
       "PID0043",
       {3, 12, 56},
       2,
       "+889,-889,+889,-889,+1778,-1778,+889,-889,+1778,-889,+889,-1778,+889,-889,+889,-889,"
       "+1778,-889,+889,-889,+889,-90886",
       "0000 0073 0000 000B 0020 0020 0020 0020 0040 0040 0020 0020 0040 0020 0020 0040 "
       "0020 0020 0020 0020 0040 0020 0020 0020 0020 0CC8",
       0.02,
       true},
      {"RC6 D=12 F=34 T=0",
       "PID0176",
       {1, 0, 12, 34},
       2,
       "+2664,-888,+444,-888,+444,-444,+444,-444,+444,-888,+888,-444,+444,-444,+444,-444,"
       "+444,-444,+888,-444,+444,-888,+444,-444,+444,-444,+444,-444,+888,-888,+444,-444,"
       "+444,-444,+888,-888,+444,-83912",
       "0000 0073 0000 0013 0060 0020 0010 0020 0010 0010 0010 0010 0010 0020 0020 0010 "
       "0010 0010 0010 0010 0010 0010 0020 0010 0010 0020 0010 0010 0010 0010 0010 0010 "
       "0020 0020 0010 0010 0010 0010 0020 0020 0010 0BCD",
       0.02,
       true},
      {"MCE D=12 S=56 F=34 T=1",
       "PID0179",
       {56, 1, 12, 34},
       2,
       "+2664,-888,+444,-444,+444,-444,+444,-888,+444,-888,+1332,-888,+444,-444,+444,-444,"
       "+444,-444,+444,-444,+444,-444,+444,-444,+444,-444,+444,-444,+888,-444,+444,-444,"
       "+444,-888,+444,-444,+444,-444,+888,-888,+444,-444,+444,-444,+888,-444,+444,-888,"
       "+444,-444,+444,-444,+444,-444,+888,-888,+444,-444,+444,-444,+888,-888,+444,-69704",
       "0000 0073 0000 0020 0060 0020 0010 0010 0010 0010 0010 0020 0010 0020 0030 0020 "
       "0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 "
       "0020 0010 0010 0010 0010 0020 0010 0010 0010 0010 0020 0020 0010 0010 0010 0010 "
       "0020 0010 0010 0020 0010 0010 0010 0010 0010 0010 0020 0020 0010 0010 0010 0010 "
       "0020 0020 0010 09CD",
       0.02,
       true},
      {"Sony12 F=21 D=1",
       "PID0060",
       {21, 1},
       1,
       "+2400,-600,+1200,-600,+600,-600,+1200,-600,+600,-600,+1200,-600,+600,-600,+600,-600,"
       "+1200,-600,+600,-600,+600,-600,+600,-600,+600,-25800",
       "m2400s600m1200s600m600s600m1200s600m600s600m1200s600m600s600m600s600m1200s600"
       "m600s600m600s600m600s600m600s25800",
       0.001,
       true},
      {"Sony20 F=64 D=4 S=48",
       "PID0062",
       {64, 4, 48},
       1,
       "+2400,-600,+600,-600,+600,-600,+600,-600,+600,-600,+600,-600,+600,-600,+1200,-600,"
       "+600,-600,+600,-600,+1200,-600,+600,-600,+600,-600,+600,-600,+600,-600,+600,-600,"
       "+600,-600,+1200,-600,+1200,-600,+600,-600,+600,-16200",
       "m2400s600m600s600m600s600m600s600m600s600m600s600m600s600m1200s600m600s600m600s600"
       "m1200s600m600s600m600s600m600s600m600s600m600s600m600s600m1200s600m1200s600m600s600"
       "m600s16200",
       0.001,
       true},
      {"JVC D=67 F=29",
       "PID0080",
       {67, 29},
       1,
       "+8432,-4216,+527,-1581,+527,-1581,+527,-527,+527,-527,+527,-527,+527,-527,+527,"
       "-1581,+527,-527,+527,-1581,+527,-527,+527,-1581,+527,-1581,+527,-1581,+527,-527,"
       "+527,-527,+527,-527,+527,-21663",
       "m8400s4200m525s1725m525s1725m525s525m525s525m525s525m525s525m525s1725m525s525"
       "m525s1725m525s525m525s1725m525s1725m525s1725m525s525m525s525m525s525m525s21675",
       0.1,
       true},
      {"Samsung32 D=7 S=7 F=153 (NECx2)",
       "PID0006",
       {7, 7, 153},
       1,
       "+4512,-4512,+564,-1692,+564,-1692,+564,-1692,+564,-564,+564,-564,+564,-564,+564,"
       "-564,+564,-564,+564,-1692,+564,-1692,+564,-1692,+564,-564,+564,-564,+564,-564,+564,"
       "-564,+564,-564,+564,-1692,+564,-564,+564,-564,+564,-1692,+564,-1692,+564,-564,+564,"
       "-564,+564,-1692,+564,-564,+564,-1692,+564,-1692,+564,-564,+564,-564,+564,-1692,+564,"
       "-1692,+564,-564,+564,-46524",
       "m4480s4480m560s1680m560s1680m560s1680m560s560m560s560m560s560m560s560m560s560"
       "m560s1680m560s1680m560s1680m560s560m560s560m560s560m560s560m560s560m560s1680m560s560"
       "m560s560m560s1680m560s1680m560s560m560s560m560s1680m560s560m560s1680m560s1680"
       "m560s560m560s560m560s1680m560s1680m560s560m560s47040",
       0.012,
       true},
      {"Samsung32 D=7 S=7 F=153 (560 us timing)",
       "PID0007",
       {7, 7, 153},
       1,
       "",
       "m4480s4480m560s1680m560s1680m560s1680m560s560m560s560m560s560m560s560m560s560"
       "m560s1680m560s1680m560s1680m560s560m560s560m560s560m560s560m560s560m560s1680m560s560"
       "m560s560m560s1680m560s1680m560s560m560s560m560s1680m560s560m560s1680m560s1680"
       "m560s560m560s560m560s1680m560s1680m560s560m560s47040",
       0.001,
       true,
       "PID0006"},
      {"Panasonic D=128 S=9 F=183",
       "PID0070",
       {128, 9, 183},
       1,
       "+3456,-1728,+432,-432,+432,-1296,+432,-432,+432,-432,+432,-432,+432,-432,+432,-432,"
       "+432,-432,+432,-432,+432,-432,+432,-432,+432,-432,+432,-432,+432,-1296,+432,-432,"
       "+432,-432,+432,-432,+432,-432,+432,-432,+432,-432,+432,-432,+432,-432,+432,-432,"
       "+432,-1296,+432,-1296,+432,-432,+432,-432,+432,-1296,+432,-432,+432,-432,+432,-432,"
       "+432,-432,+432,-1296,+432,-1296,+432,-1296,+432,-432,+432,-1296,+432,-1296,+432,"
       "-432,+432,-1296,+432,-432,+432,-1296,+432,-1296,+432,-1296,+432,-1296,+432,-1296,"
       "+432,-432,+432,-432,+432,-74736",
       "m3456s1728m432s432m432s1296m432s432m432s432m432s432m432s432m432s432m432s432m432s432"
       "m432s432m432s432m432s432m432s432m432s1296m432s432m432s432m432s432m432s432m432s432"
       "m432s432m432s432m432s432m432s432m432s1296m432s1296m432s432m432s432m432s1296m432s432"
       "m432s432m432s432m432s432m432s1296m432s1296m432s1296m432s432m432s1296m432s1296"
       "m432s432m432s1296m432s432m432s1296m432s1296m432s1296m432s1296m432s1296m432s432"
       "m432s432m432s102384",
       0.001,
       false},
      {"RC5x D=28 S=106 F=15 T=0",
       "PID0047",
       {0, 28, 42, 15},
       2,
       "+1778,-889,+889,-1778,+889,-889,+889,-889,+1778,-889,+889,-5334,+1778,-1778,+1778,"
       "-1778,+1778,-889,+889,-889,+889,-1778,+889,-889,+889,-889,+889,-889,+889,-75773",
       "0000 0073 0000 000F 0040 0020 0020 0040 0020 0020 0020 0020 0040 0020 0020 00C0 "
       "0040 0040 0040 0040 0040 0020 0020 0020 0020 0040 0020 0020 0020 0020 0020 0020 "
       "0020 0AA8",
       0.02,
       true},
      {"Denon-K D=12 S=3 F=56",
       "PID0072",
       {12, 3, 56},
       2,
       "+3456,-1728,+432,-432,+432,-432,+432,-1296,+432,-432,+432,-1296,+432,-432,+432,"
       "-1296,+432,-432,+432,-432,+432,-1296,+432,-432,+432,-432,+432,-1296,+432,-1296,+432,"
       "-432,+432,-432,+432,-432,+432,-432,+432,-432,+432,-432,+432,-432,+432,-432,+432,"
       "-1296,+432,-1296,+432,-1296,+432,-1296,+432,-432,+432,-432,+432,-432,+432,-432,+432,"
       "-432,+432,-1296,+432,-1296,+432,-1296,+432,-432,+432,-432,+432,-432,+432,-432,+432,"
       "-432,+432,-432,+432,-432,+432,-432,+432,-432,+432,-432,+432,-432,+432,-432,+432,"
       "-1296,+432,-432,+432,-74736",
       "0000 0070 0000 0032 0080 0040 0010 0010 0010 0010 0010 0030 0010 0010 0010 0030 "
       "0010 0010 0010 0030 0010 0010 0010 0010 0010 0030 0010 0010 0010 0010 0010 0030 "
       "0010 0030 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 "
       "0010 0010 0010 0030 0010 0030 0010 0030 0010 0030 0010 0010 0010 0010 0010 0010 "
       "0010 0010 0010 0010 0010 0030 0010 0030 0010 0030 0010 0010 0010 0010 0010 0010 "
       "0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 "
       "0010 0010 0010 0030 0010 0010 0010 0ACD",
       0.02,
       true},
      {"Sony15 D=164 F=61",
       "PID0061",
       {61, 164},
       1,
       "+2400,-600,+1200,-600,+600,-600,+1200,-600,+1200,-600,+1200,-600,+1200,-600,+600,"
       "-600,+600,-600,+600,-600,+1200,-600,+600,-600,+600,-600,+1200,-600,+600,-600,+1200,"
       "-19800",
       "0000 0068 0010 0000 0060 0018 0030 0018 0018 0018 0030 0018 0030 0018 0030 0018 "
       "0030 0018 0018 0018 0018 0018 0018 0018 0030 0018 0018 0018 0018 0018 0030 0018 "
       "0018 0018 0030 0300",
       0.02,
       false},
  };
  return vectors;
}

TEST(ProtocolLibrary, PublishedVectorsRenderAndDecode) {
  SignalIdentifier& identifier = Identifier();
  identifier.Decoder().SetMaxRepetitions(2);
  for (const PublishedVector& v : PublishedVectors()) {
    SCOPED_TRACE(v.what);
    const int index = IndexOf(v.protocol);
    ASSERT_GE(index, 0) << v.protocol;
    const TMyClientGs& entry = Library()[static_cast<std::size_t>(index)];
    const auto ours = ToMicroseconds(Merged(Render(entry, v.params, v.repetitions)));
    ExpectClose(ParseMicroseconds(v.nominal), ours, 0.005, true, std::string(v.what) + " nominal");

    const std::string_view published = v.published;
    std::vector<std::int32_t> learned;
    std::vector<std::int64_t> publishedUs;
    std::uint32_t carrier = CarrierOf(entry);
    bool finalGap = true;
    if (published.starts_with("m")) {
      publishedUs = ParseMicroseconds(published);
      finalGap = v.finalGap;
      for (const std::int64_t us : publishedUs)
        learned.push_back(static_cast<std::int32_t>(us * 10));
      learned = AsLearned(learned);
    } else {
      // Once part, repeat part twice, final gap left out.
      const auto pronto = waveform::ProntoRawToDurations(published);
      ASSERT_TRUE(pronto.ok);
      learned.assign(pronto.durations.begin(), pronto.durations.end());
      publishedUs = ToMicroseconds(learned);
      carrier = pronto.carrier;
    }
    ExpectClose(publishedUs, ours, v.tolerance, finalGap, std::string(v.what) + " published");

    TMyParamsListArr results;
    identifier.IdentifyAll(learned, results, carrier, IdentifyTolerances{});
    const std::string expected = v.decodesAs != nullptr ? v.decodesAs : v.protocol;
    const auto hit = std::find_if(results.begin(), results.end(),
                                  [&](const auto& r) { return r.protocolName == expected; });
    ASSERT_NE(hit, results.end()) << expected << " not identified;" << Describe(results);
    EXPECT_EQ(Values(hit->parameters), v.params) << Describe(results);
  }
}

// The short Pronto forms name a library protocol and fill its parameters
// word by word; the protocol must then send the signal of the long form.
struct ShortForm {
  const char* code;
  const char* protocol;
  std::vector<std::int64_t> params;  // as the conversion fills them
  const char* nominal;               // the long form's nominal timing (us)
  const char* longForm;              // the long form as a Pronto code
};

TEST(ProtocolLibrary, ShortProntoFormsSendTheirLongForm) {
  const ShortForm forms[] = {
      {"5000 0073 0000 0001 0001 0001",
       "PID0045",
       {2, 1, 1},
       "+889,-889,+1778,-889,+889,-889,+889,-889,+889,-889,+889,-1778,+1778,-889,+889,-889,"
       "+889,-889,+889,-889,+889,-1778,+889,-89997",
       "0000 0073 0000 000C 0020 0020 0040 0020 0020 0020 0020 0020 0020 0020 0020 0040 "
       "0040 0020 0020 0020 0020 0020 0020 0020 0020 0040 0020 0CA8"},
      {"5001 0073 0000 0002 0001 0002 0003 0000",
       "PID0047",
       {2, 1, 2, 3},
       "+889,-889,+1778,-889,+889,-889,+889,-889,+889,-889,+889,-1778,+889,-3556,+889,-889,"
       "+889,-889,+889,-889,+889,-1778,+1778,-889,+889,-889,+889,-889,+889,-889,+889,-1778,"
       "+889,-889,+889,-75773",
       "0000 0073 0000 0012 0020 0020 0040 0020 0020 0020 0020 0020 0020 0020 0020 0040 "
       "0020 0080 0020 0020 0020 0020 0020 0020 0020 0040 0040 0020 0020 0020 0020 0020 "
       "0020 0020 0020 0040 0020 0020 0020 0AA8"},
      {"6000 0073 0000 0001 0001 0003",
       "PID0176",
       {1, 0, 1, 3},
       "+2664,-888,+444,-888,+444,-444,+444,-444,+444,-888,+888,-444,+444,-444,+444,-444,"
       "+444,-444,+444,-444,+444,-444,+444,-444,+888,-888,+444,-444,+444,-444,+444,-444,"
       "+444,-444,+444,-444,+888,-444,+444,-84356",
       "0000 0073 0000 0014 0060 0020 0010 0020 0010 0010 0010 0010 0010 0020 0020 0010 "
       "0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0020 0020 0010 0010 "
       "0010 0010 0010 0010 0010 0010 0010 0010 0020 0010 0010 0BDD"},
      {"900A 006C 0000 0001 0CF3 38C7",
       "PID0295",
       {12, 243, 56, 199},
       "+9024,-4512,+564,-564,+564,-564,+564,-1692,+564,-1692,+564,-564,+564,-564,+564,-564,"
       "+564,-564,+564,-1692,+564,-1692,+564,-564,+564,-564,+564,-1692,+564,-1692,+564,"
       "-1692,+564,-1692,+564,-564,+564,-564,+564,-564,+564,-1692,+564,-1692,+564,-1692,"
       "+564,-564,+564,-564,+564,-1692,+564,-1692,+564,-1692,+564,-564,+564,-564,+564,-564,"
       "+564,-1692,+564,-1692,+564,-39756,+9024,-2256,+564,-96156",
       "0000 006C 0022 0002 015B 00AD 0016 0016 0016 0016 0016 0041 0016 0041 0016 0016 "
       "0016 0016 0016 0016 0016 0016 0016 0041 0016 0041 0016 0016 0016 0016 0016 0041 "
       "0016 0041 0016 0041 0016 0041 0016 0016 0016 0016 0016 0016 0016 0041 0016 0041 "
       "0016 0041 0016 0016 0016 0016 0016 0041 0016 0041 0016 0041 0016 0016 0016 0016 "
       "0016 0016 0016 0041 0016 0041 0016 05F7 015B 0057 0016 0E6C"},
  };
  SignalIdentifier& identifier = Identifier();
  for (const ShortForm& f : forms) {
    SCOPED_TRACE(f.code);
    const waveform::ProntoKey key = waveform::ProntoToKey(f.code, identifier);
    ASSERT_TRUE(key.ok);
    ASSERT_EQ(key.protocolIndex, IndexOf(f.protocol));
    const TMyClientGs& entry = Library()[static_cast<std::size_t>(key.protocolIndex)];
    const auto params = protocol::GetTrueParams(entry.tree, false);
    ASSERT_TRUE(params.has_value());
    ASSERT_EQ(params->size(), f.params.size()) << "parameter count of " << f.protocol;
    const std::vector<std::int64_t> filled(key.values.begin(),
                                           key.values.begin() + f.params.size());
    EXPECT_EQ(filled, f.params);
    const auto ours = ToMicroseconds(Merged(Render(entry, filled, 2)));
    ExpectClose(ParseMicroseconds(f.nominal), ours, 0.005, true, "nominal");
    const auto pronto = waveform::ProntoRawToDurations(f.longForm);
    ASSERT_TRUE(pronto.ok);
    ExpectClose(ToMicroseconds(pronto.durations), ours, 0.02, true, "long form");
  }
}

// ---------------------------------------------------------------------------
// Protocols that other parts of the system name

// The data parts of a tree that are not plain parameters (constants, links,
// formulas, toggles).
int OtherDataParts(const protocol::TMyTeeView& tree) {
  int n = 0;
  for (const auto& frame : tree.Frames()) {
    for (const auto& part : frame.Children()) {
      const protocol::TCodePartRec& rec = part.CodePart();
      if (rec.isData != 0 && !protocol::IsParameterPart(rec, false)) ++n;
    }
  }
  return n;
}

std::vector<int> DigitCounts(const protocol::TMyTeeView& tree, bool includeToggle) {
  std::vector<int> digits;
  const auto params = protocol::GetTrueParams(tree, includeToggle);
  if (params) {
    for (const auto& p : *params) digits.push_back(p.digits);
  }
  return digits;
}

TEST(ProtocolLibrary, HoldsTheProtocolsTheSystemNames) {
  TMyClientGsList& library = Library();
  ASSERT_GE(library.size(), 40U);
  for (std::size_t i = 0; i < library.size(); ++i) {
    const auto name = library[i].tree.Protocol().name.View();
    EXPECT_EQ(IndexOf(name), static_cast<int>(i)) << name << " is not unique";
  }

  // The test code of the key layout: index 8, three 8-digit parameters,
  // never identified.
  ASSERT_GT(library.size(), 8U);
  EXPECT_EQ(library[8].tree.Protocol().name.View(), "PID0051");
  EXPECT_EQ(library[8].kind, 0);
  EXPECT_EQ(DigitCounts(library[8].tree, true), (std::vector<int>{8, 8, 8}));

  // The RC5 look-alikes: one parameter layout, told apart by carrier and
  // half-bit; parameter 0 = 2 is a normal frame (short Pronto form 5000).
  struct Rc5 {
    const char* name;
    std::uint32_t carrier;
    std::uint16_t halfBit;
  };
  for (const Rc5& r :
       {Rc5{"PID0043", 36000, 889}, Rc5{"PID0044", 38000, 844}, Rc5{"PID0045", 38000, 889}}) {
    const TMyClientGs& e = Entry(r.name);
    EXPECT_EQ(e.tree.Protocol().carrier, r.carrier) << r.name;
    EXPECT_EQ(e.tree.Protocol().timeUnit, r.halfBit) << r.name;
    EXPECT_EQ(DigitCounts(e.tree, true), (std::vector<int>{2, 5, 6})) << r.name;
    EXPECT_NE(e.kind, 0) << r.name;
  }

  // Whole-byte protocol: every data part is one of eight 8-digit parameters,
  // so that each key byte of an image read back is one parameter value.
  const TMyClientGs& bytes = Entry("PID0292");
  EXPECT_EQ(DigitCounts(bytes.tree, true), std::vector<int>(8, 8));
  EXPECT_EQ(OtherDataParts(bytes.tree), 0);

  // Four-symbol protocol with one 14-bit parameter: keys of exactly three
  // bytes (protocol position and the 14-bit value in two bytes).
  const TMyClientGs& four = Entry("PID0338");
  TIRDecoding probe;
  protocol::TMyTeeView copy;
  ASSERT_TRUE(protocol::CopyTree(four.tree, copy));
  probe.SetProtocol(&copy);
  EXPECT_EQ(probe.SymbolCount(), 4);
  for (int j = 0; j < 4; ++j) {
    protocol::UserStrArray d;
    ASSERT_TRUE(protocol::StrToIntList(four.tree.Protocol().symbols[j].View(), ',', d));
    EXPECT_EQ(d.size(), 2U) << "symbol " << j;
  }
  EXPECT_EQ(DigitCounts(four.tree, true), (std::vector<int>{7}));
  EXPECT_EQ(OtherDataParts(four.tree), 0);

  // The protocol the remote cannot take exists (the compiler refuses it by name).
  EXPECT_GE(IndexOf("PID0119"), 0);
}

TEST(ProtocolLibrary, Rc6ReportsItsToggleAsTheTrailerAlternative) {
  const int index = IndexOf("PID0176");
  ASSERT_GE(index, 0);
  const TMyClientGs& entry = Library()[static_cast<std::size_t>(index)];
  SignalIdentifier& identifier = Identifier();
  identifier.Decoder().SetMaxRepetitions(1);
  for (const std::uint8_t toggle : {1, 0, 1}) {
    const std::vector<std::int64_t> values{1, 0, 12, 34};
    const auto learned = AsLearned(Render(entry, values, 1, toggle));
    TMyParamsListArr results;
    ASSERT_TRUE(identifier.IdentifyOne(learned, results, 36000, index, IdentifyTolerances{}));
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(Values(results.front().parameters), values);
    EXPECT_EQ(identifier.Decoder().AlternativeIndex(), toggle);
  }
}

}  // namespace
}  // namespace rct
