// Golden decode corpus: every tests/data/decode/<case>.durations runs through
// the learning cascade against the test protocols, and the report must equal
// <case>.expected. Set RCT_REBASELINE=1 to write the reports instead (then
// review the diff).
//
// <case>.durations: "#" comment lines, an optional "carrier <Hz>" line (no
// line: carrier unknown), then the durations in microseconds, marks positive,
// separated by blanks, commas or line breaks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "waveform/learning.h"
#include "waveform_fixtures.h"

namespace rct::waveform::test {
namespace {

namespace fs = std::filesystem;

// Reads a recorded signal from a text file, runs it through the learning cascade and renders the
// outcome as plain text, which is compared as a whole with a stored report. Candidates, their
// order, parameters, the reason for the choice and the split sizes are all part of that text, so a
// change in any of them shows up. When nothing is identified, the report explains the closest
// protocols instead. The case files are collected before the tests run, and each becomes a test of
// its own with a freshly loaded library.
struct CorpusSignal {
  std::uint32_t carrier = kUnknownCarrier;
  std::vector<std::int32_t> tenths;
};

// Converts microseconds to the tenths the decoder works in, so 560 becomes 5600. A comment sign
// counts only in the first column.
CorpusSignal ReadSignal(const fs::path& file) {
  CorpusSignal s;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("carrier", 0) == 0) {
      // Everything after the seven letters of the keyword goes to stoul, which skips leading
      // blanks and throws if no number follows.
      s.carrier = static_cast<std::uint32_t>(std::stoul(line.substr(7)));
      continue;
    }
    for (char& c : line) {
      if (c == ',') c = ' ';
    }
    // Commas are blanks by now, so one extraction loop serves both separators. It ends at the
    // first word that is not a number.
    std::istringstream words(line);
    long long us = 0;
    while (words >> us) s.tenths.push_back(static_cast<std::int32_t>(us * 10));
  }
  return s;
}

std::string Parameters(const protocol::TTrueParaArray& params) {
  std::string out;
  for (const auto& p : params) {
    out += " " + p.name.Str() + "=" + std::to_string(p.value);
    if (p.isToggle != 0) out += "(toggle)";
  }
  return out;
}

// These words appear in the stored reports, so rewording one changes the expected text of the
// cases that print it. With no default label, compilers that check enum switches can point out a
// newly added choice.
const char* ChoiceName(LearnChoice c) {
  switch (c) {
    case LearnChoice::kOnlyResult:
      return "only result";
    case LearnChoice::kVerified:
      return "verified";
    case LearnChoice::kKeyProtocol:
      return "key protocol";
    case LearnChoice::kPreferred:
      return "preferred";
    case LearnChoice::kLastChosen:
      return "last chosen";
    case LearnChoice::kFirstResult:
      return "first result";
    case LearnChoice::kTimingFit:
      return "timing fit";
    case LearnChoice::kNone:
      break;
  }
  return "none";
}

std::string Report(protocol::TMyClientGsList& lib, const CorpusSignal& s) {
  SignalIdentifier identifier(lib);
  LearnRequest request;
  request.durations = s.tenths;
  request.carrier = s.carrier;
  const LearnResult r = RunLearningCascade(identifier, request);
  std::ostringstream out;
  if (r.status == LearnStatus::kIdentified) {
    out << "attempt " << r.attempt << ": " << r.candidates.size() << " candidate(s)\n";
    for (const auto& c : r.candidates) {
      // The braces make the count print as a number even if its type is a character type, and they
      // reject a type that would narrow to int.
      out << c.protocolName << " " << c.protocolTitle << " reps=" << int{c.repetitionCount}
          << Parameters(c.parameters) << "\n";
    }
    // Chosen() is dereferenced only in this branch, where the status says that a protocol was
    // identified.
    out << "chosen " << r.Chosen()->protocolName << " (" << ChoiceName(r.choice) << ")\n";
  } else {
    out << "no protocol decodes\n";
  }
  out << "split once=" << r.split.once.size() << " repeat=" << r.split.repeat.size()
      << " tail=" << r.split.tail.size() << "\n";
  if (r.status != LearnStatus::kIdentified) {
    // Explain takes tolerances but no repetition limit; that is state of the identifier's decoder.
    // Setting it to the value of attempt 1 makes the limit and the tolerances below belong to the
    // same attempt.
    identifier.Decoder().SetMaxRepetitions(LearnAttemptRepetitions(1));
    const ExplainResult why = identifier.Explain(s.tenths, s.carrier, LearnAttemptTolerances(1), 3);
    out << "tried " << why.tried << ", carrier rejected " << why.carrierRejected << "\n";
    for (const auto& e : why.closest) out << "  " << FormatExplanation(e) << "\n";
  }
  return out.str();
}

std::vector<fs::path> Cases() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(fs::path(RCT_TEST_DATA_DIR) / "decode")) {
    if (e.path().extension() == ".durations") out.push_back(e.path());
  }
  // Directory iteration has no defined order, so sorting keeps the sequence of tests the same on
  // every machine.
  std::sort(out.begin(), out.end());
  return out;
}

class GoldenDecode : public ::testing::TestWithParam<fs::path> {};

TEST_P(GoldenDecode, MatchesExpectedReport) {
  protocol::TMyClientGsList lib = LoadTestLibrary();
  const fs::path durations = GetParam();
  const std::string report = Report(lib, ReadSignal(durations));
  fs::path expected = durations;
  expected.replace_extension(".expected");
  const char* rebaseline = std::getenv("RCT_REBASELINE");
  if (rebaseline != nullptr && std::string(rebaseline) == "1") {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the skip leaves the test. Binary mode here and in the read below keeps line ends
    // untranslated, so they count in the comparison.
    std::ofstream(expected, std::ios::binary) << report;
    GTEST_SKIP() << "rebaselined " << expected.filename();
  }
  std::ifstream in(expected, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << expected << " (run with RCT_REBASELINE=1)";
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(report, want.str()) << durations.filename();
}

INSTANTIATE_TEST_SUITE_P(Corpus, GoldenDecode, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<fs::path>& param) {
                           // The file stem becomes the test name. GoogleTest accepts only letters,
                           // digits and underscores there and requires unique names, so a case
                           // called long_gap works and long-gap does not.
                           return param.param.stem().string();
                         });

}  // namespace
}  // namespace rct::waveform::test
