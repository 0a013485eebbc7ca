/*
 * Pins how a list of candidate protocols that look alike is cut down to one. The average half-bit
 * length of the learned durations and the carrier decide between PID0043, PID0044 and PID0045; a
 * list with none of the three stays as it is. Candidate derives the contents of an entry from its
 * index, so a test can tell which one survived.
 */
#include "protocol/lookalikes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rct::protocol {
namespace {

// Index 1 gives the parameter value 10 and the durations {1}, so lists taken from another
// candidate would show.
TMyParamsList Candidate(std::string name, std::uint32_t carrier, std::int32_t index) {
  TMyParamsList c;
  c.protocolName = std::move(name);
  c.learnedCarrier = carrier;
  c.protocolIndex = index;
  TTruePara para;
  para.value = index * 10;
  c.parameters.push_back(para);
  c.durations = {index};
  return c;
}

std::string Names(const TMyParamsListArr& list) {
  std::string s;
  for (const auto& c : list) s += (s.empty() ? "" : " ") + c.protocolName;
  return s;
}

TEST(ResolveLookalikes, ChoosesByHalfBitAndCarrier) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> durations;
    std::vector<std::string> names;
    std::uint32_t carrier;
    std::string expected;
  };
  // PID0001 is not one of the look-alikes, yet it leaves the list too once one of them is chosen.
  const std::vector<std::string> family = {"PID0001", "PID0043", "PID0044", "PID0045"};
  const Case cases[] = {
      // 8665 lies exactly between 8440 and 8890: the tie goes to PID0044.
      {"average 8665", {8665, -8665, 8665, -8665, 8665, -8665}, family, 38000, "PID0044"},
      {"average 8666", {8666, -8666, 8666, -8666, 8666, -8666}, family, 38000, "PID0045"},
      {"37000 Hz is not above 37000", {8890, -8890}, family, 37000, "PID0043"},
      {"37001 Hz", {8890, -8890}, family, 37001, "PID0045"},
      {"36000 Hz", {8890, -8890}, family, 36000, "PID0043"},
      // Long durations count twice: (17780 + 8890 + 17780) / 5 = 8890.
      {"doubled half-bits", {17780, -8890, 17780}, family, 36000, "PID0043"},
      // The seventh duration is not looked at.
      {"six durations only",
       {8440, -8440, 8440, -8440, 8440, -8440, 99999999},
       family,
       36000,
       "PID0044"},
      {"lower-case names", {8440, -8440}, {"pid0045", "pid0044"}, 38000, "pid0044"},
      {"chosen one absent: first family member",
       {8440},
       {"PID0001", "PID0045", "PID0043"},
       38000,
       "PID0045"},
      {"no durations", {}, {"PID0043", "PID0044"}, 38000, "PID0044"},
      {"no family member: unchanged", {8440}, {"PID0001", "PID0002"}, 38000, "PID0001 PID0002"},
  };
  for (const Case& c : cases) {
    TMyParamsListArr list;
    // Every candidate of a case gets the same carrier, so the result does not hang on which one it
    // is read from.
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      list.push_back(Candidate(c.names[i], c.carrier, static_cast<std::int32_t>(i)));
    }
    ResolveLookalikes(c.durations, list);
    EXPECT_EQ(Names(list), c.expected) << c.what;
  }
}

TEST(ResolveLookalikes, ChosenCandidateReplacesTheFirstWithItsLists) {
  TMyParamsListArr list = {Candidate("PID0007", 38000, 0), Candidate("PID0044", 38000, 1),
                           Candidate("PID0043", 38000, 2)};
  // The average of 8440 picks PID0044, the second candidate. Its index, parameters and durations
  // must come to the front together with its name.
  ResolveLookalikes(std::vector<std::int32_t>{8440, -8440}, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].protocolIndex, 1);
  ASSERT_EQ(list[0].parameters.size(), 1u);
  EXPECT_EQ(list[0].parameters[0].value, 10);
  EXPECT_EQ(list[0].durations, UserStrArray{1});
}

}  // namespace
}  // namespace rct::protocol
