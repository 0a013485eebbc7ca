// Captures that hold part of a protocol's signal, learned against the default
// library: one half of a two-frame protocol is identified as that half with
// its values, and a capture cut off inside a frame is a partial match that
// names the protocol and the fields it does not hold, never another family;
// so does a capture of only the value-free repeat frames of a held key.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/library.h"
#include "protocol/tree.h"
#include "waveform/identification.h"
#include "waveform/learning.h"
#include "waveform/library_source.h"
#include "waveform/recorded_signal.h"

namespace rct {
namespace {
// The file's own helpers, apart from those of the suite's other files that a
// unity build compiles with it.
namespace partial_capture {

using protocol::TMyClientGsList;
using waveform::LearnRequest;
using waveform::LearnResult;
using waveform::SignalIdentifier;

TMyClientGsList& Library() {
  static TMyClientGsList* library = [] {
    auto* list = new TMyClientGsList;
    const std::string error = waveform::LoadLibraryFromDefinitionFolder(
                                  std::filesystem::path(RCT_DATA_SOURCE_DIR) / "protocols", *list)
                                  .message;
    if (!error.empty()) ADD_FAILURE() << error;
    return list;
  }();
  return *library;
}

// The protocol's signal for `values`, `repetitions` times, as a receiver
// records it (tenths of a microsecond), and its frames: each ends with a gap
// of 10 ms or more (the last one with its final mark).
struct Rendered {
  std::vector<std::int32_t> durations;
  std::uint32_t carrier = 0;
  std::vector<std::vector<std::int32_t>> frames;
};
Rendered Render(std::string_view name, std::vector<std::int64_t> values, std::uint8_t repetitions) {
  Rendered out;
  const int index = protocol::FindProtocol(Library(), name);
  if (index < 0) {
    ADD_FAILURE() << "no protocol " << name;
    return out;
  }
  protocol::TMyTeeView& tree = Library()[static_cast<std::size_t>(index)].tree;
  out.carrier = tree.Protocol().carrier;
  out.durations = waveform::RecordedSignal(tree, values, repetitions);
  out.frames.emplace_back();
  for (const std::int32_t d : out.durations) {
    out.frames.back().push_back(d);
    if (d <= -100000) out.frames.emplace_back();
  }
  return out;
}

std::vector<std::int32_t> Join(const Rendered& r, std::initializer_list<std::size_t> frames) {
  std::vector<std::int32_t> out;
  for (const std::size_t f : frames) out.insert(out.end(), r.frames[f].begin(), r.frames[f].end());
  while (!out.empty() && out.back() < 0) out.pop_back();  // a receiver ends on the last mark
  return out;
}

LearnResult Learn(std::span<const std::int32_t> durations, std::uint32_t carrier) {
  static SignalIdentifier* identifier = new SignalIdentifier(Library());
  LearnRequest request;
  request.durations = durations;
  request.carrier = carrier;
  return waveform::RunLearningCascade(*identifier, request);
}

std::string Values(const protocol::TTrueParaArray& params) {
  std::string out;
  for (const auto& p : params) out += p.name.Str() + "=" + std::to_string(p.value) + " ";
  return out;
}

// A half that determines the values is identified as the half, with the
// values it carries, and says which part of which protocol it is.
TEST(PartialCapture, AHalfThatCarriesTheValuesIsIdentifiedAsThatHalf) {
  const Rendered sharp = Render("PID0085", {5, 33}, 1);
  const Rendered denon = Render("PID0086", {5, 33}, 1);
  const Rendered cable = Render("PID0148", {5, 3}, 3);
  const Rendered blaupunkt = Render("PID0110", {5, 3}, 2);
  const Rendered jvc = Render("PID0080", {5, 33}, 3);
  struct Case {
    const char* what;
    std::vector<std::int32_t> durations;
    std::uint32_t carrier;
    const char* title;
    const char* values;
    const char* part;
    const char* of;
  };
  const Case cases[] = {
      {"Sharp, first frame", Join(sharp, {0}), sharp.carrier, "Sharp{1}", "D=5 F=33 ", "1",
       "Sharp"},
      {"Sharp, second frame", Join(sharp, {1}), sharp.carrier, "Sharp{2}", "D=5 ~F=222 ", "2",
       "Sharp"},
      {"Denon, first frame", Join(denon, {0}), denon.carrier, "Denon{1}", "D=5 F=33 ", "1",
       "Denon"},
      {"Denon, second frame", Join(denon, {1}), denon.carrier, "Denon{2}", "D=5 ~F=222 ", "2",
       "Denon"},
      {"G.I.Cable without its dittos", Join(cable, {0}), cable.carrier, "G.I.Cable{1}", "F=5 D=3 ",
       "1", "G.I.Cable"},
      {"Blaupunkt without its start frame", Join(blaupunkt, {1, 2}), blaupunkt.carrier,
       "Blaupunkt{body}", "F=5 D=3 ", "body", "Blaupunkt"},
      {"Blaupunkt, one command frame and the end frame", Join(blaupunkt, {2, 3}), blaupunkt.carrier,
       "Blaupunkt{body}", "F=5 D=3 ", "body", "Blaupunkt"},
      {"JVC repeats without the leader", Join(jvc, {1, 2}), jvc.carrier, "JVC{2}", "D=5 F=33 ", "2",
       "JVC"},
      // The whole signals stay what they are.
      {"whole Sharp pair", Join(sharp, {0, 1}), sharp.carrier, "Sharp", "D=5 F=33 ", "", ""},
      {"whole Blaupunkt", Join(blaupunkt, {0, 1, 2, 3}), blaupunkt.carrier, "Blaupunkt", "F=5 D=3 ",
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LearnResult r = Learn(c.durations, c.carrier);
    ASSERT_NE(r.Chosen(), nullptr);
    EXPECT_EQ(r.Chosen()->protocolTitle, c.title);
    EXPECT_EQ(Values(r.Chosen()->parameters), c.values);
    const std::optional<waveform::CapturedPart> part =
        waveform::PartOfTitle(r.Chosen()->protocolTitle);
    EXPECT_EQ(part ? part->part : "", c.part);
    EXPECT_EQ(part ? part->of : "", c.of);
    EXPECT_FALSE(r.partial);
  }
  EXPECT_EQ(waveform::DescribeCapturedPart({"2", "Sharp"}), "frame 2 of Sharp on its own");
  EXPECT_EQ(waveform::DescribeCapturedPart({"body", "Blaupunkt"}),
            "the body of Blaupunkt without its start frame");
}

// A capture cut off inside a frame: nothing is identified, and the partial
// match names the protocol, the values it holds whole and the fields it does
// not (a digit whose gap the cut took is not held). Dittos alone name the
// protocol whose dittos they are. Too short a capture, or one that fails
// inside the signal, is no partial match.
TEST(PartialCapture, ACaptureCutOffIsAPartialMatchOfItsProtocol) {
  const Rendered nec = Render("PID0001", {5, 6, 33}, 3);
  const Rendered cable = Render("PID0148", {5, 3}, 3);
  const Rendered rc6 = Render("PID0176", {1, 0, 4, 21}, 1);
  // NEC1: leader, then mark and gap per bit; a cut after n bits keeps n marks.
  auto necCut = [&](std::size_t bits) {
    return std::vector<std::int32_t>(
        nec.durations.begin(), nec.durations.begin() + static_cast<std::ptrdiff_t>(2 + 2 * bits));
  };
  std::vector<std::int32_t> broken = necCut(20);
  broken[10] = -30000;  // a gap no symbol has, inside D
  struct Case {
    const char* what;
    std::vector<std::int32_t> durations;
    std::uint32_t carrier;
    const char* protocol;  // "" = no partial match
    const char* held;
    std::vector<std::string> missing;
    bool repeatOnly = false;
  };
  const Case cases[] = {
      {"NEC1 cut after 20 bits", necCut(20), nec.carrier, "PID0001", "D=5 S=6 ", {"F"}},
      {"NEC1 cut after 9 bits", necCut(9), nec.carrier, "PID0001", "D=5 ", {"S", "F"}},
      {"NEC1 cut after 8 bits: D's last gap is cut",
       necCut(8),
       nec.carrier,
       "PID0001",
       "",
       {"D", "S", "F"}},
      {"NEC1 cut after 31 bits", necCut(31), nec.carrier, "PID0001", "D=5 S=6 F=33 ", {}},
      {"RC6 cut inside F",
       std::vector<std::int32_t>(rc6.durations.begin(), rc6.durations.end() - 4),
       rc6.carrier,
       "PID0176",
       "SB=1 M=0 D=4 ",
       {"F"}},
      // Only the dittos of a held key: the closest protocol whose repeat
      // frames carry no values, every field missing.
      {"NEC1 dittos alone", Join(nec, {1, 2}), nec.carrier, "PID0001", "", {"D", "S", "F"}, true},
      {"G.I.Cable dittos alone",
       Join(cable, {1, 2}),
       cable.carrier,
       "PID0148",
       "",
       {"F", "D"},
       true},
      {"too short", necCut(6), nec.carrier, "", "", {}},
      {"a wrong gap inside", broken, nec.carrier, "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LearnResult r = Learn(c.durations, c.carrier);
    EXPECT_EQ(r.Chosen(), nullptr);
    if (std::string(c.protocol).empty()) {
      EXPECT_FALSE(r.partial) << (r.partial ? waveform::DescribePartialMatch(*r.partial) : "");
      continue;
    }
    ASSERT_TRUE(r.partial);
    EXPECT_EQ(r.partial->protocolName, c.protocol);
    EXPECT_EQ(Values(r.partial->determined), c.held);
    EXPECT_EQ(r.partial->undetermined, c.missing);
    EXPECT_EQ(r.partial->repeatOnly, c.repeatOnly);
  }
}

}  // namespace partial_capture
}  // namespace
}  // namespace rct
