#pragma once
// Shared helpers of the waveform tests: the test protocol library, protocols
// written inline as definitions, and learned signals made from synthesised
// ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/definition.h"
#include "protocol/library.h"
#include "waveform/ir_decoding.h"
#include "waveform/library_source.h"

namespace rct::waveform::test {

inline std::string TestProtocolFolder() {
  return std::string(RCT_TEST_DATA_DIR) + "/protocols";
}

// Every definition of tests/data/protocols, loaded as a library.
inline protocol::TMyClientGsList LoadTestLibrary() {
  protocol::TMyClientGsList list;
  const std::string error = LoadLibraryFromDefinitionFolder(TestProtocolFolder(), list).message;
  EXPECT_EQ(error, "");
  return list;
}

// A library of definitions given as texts, in order.
inline protocol::TMyClientGsList LibraryFromJson(std::initializer_list<std::string_view> texts) {
  std::vector<protocol::TMyClientGs> entries;
  for (const std::string_view text : texts) {
    protocol::DefinitionResult r = protocol::ParseProtocolDefinition(text, "inline.json");
    EXPECT_TRUE(r.ok()) << (r.error ? r.error->ToString() : "");
    entries.push_back(std::move(r.protocol));
  }
  protocol::TMyClientGsList list;
  EXPECT_EQ(LoadLibraryFromEntries(entries, list).message, "");
  return list;
}

inline const protocol::TMyClientGs& Entry(const protocol::TMyClientGsList& list,
                                          std::string_view name) {
  const int index = protocol::FindProtocol(list, name);
  EXPECT_GE(index, 0) << name;
  return list.at(static_cast<std::size_t>(index < 0 ? 0 : index));
}
inline protocol::TMyClientGs& Entry(protocol::TMyClientGsList& list, std::string_view name) {
  const int index = protocol::FindProtocol(list, name);
  EXPECT_GE(index, 0) << name;
  return list.at(static_cast<std::size_t>(index < 0 ? 0 : index));
}

// What a receiver records of a synthesised signal: runs of one sign merged,
// the final gap not captured.
// (Sums saturate at the 32-bit range, as a receiver's counters would.)
inline std::vector<std::int32_t> AsLearned(std::span<const std::int32_t> durations) {
  std::vector<std::int64_t> runs;
  for (const std::int32_t d : durations) {
    if (d == 0) continue;
    if (!runs.empty() && ((runs.back() > 0) == (d > 0))) {
      runs.back() += d;
    } else {
      runs.push_back(d);
    }
  }
  if (!runs.empty() && runs.back() < 0) runs.pop_back();
  std::vector<std::int32_t> out;
  for (const std::int64_t r : runs) {
    out.push_back(static_cast<std::int32_t>(std::clamp<std::int64_t>(r, INT32_MIN, INT32_MAX)));
  }
  return out;
}

// Synthesises `entry` with parameter values (GetTrueParams order, toggles
// excluded) and `repetitions`.
inline std::vector<std::int32_t> Synthesize(TIRDecoding& decoder, protocol::TMyClientGs& entry,
                                            std::span<const std::int64_t> values,
                                            std::uint8_t repetitions) {
  decoder.SetProtocol(&entry.tree);
  decoder.SetRepetitionCount(repetitions);
  decoder.SetParamValues(values, static_cast<std::int32_t>(values.size()) - 1, false);
  decoder.BuildWave();
  const auto d = decoder.Durations();
  return {d.begin(), d.end()};
}

// Every duration scaled by a factor in [1 - jitter, 1 + jitter].
inline std::vector<std::int32_t> Jitter(std::span<const std::int32_t> durations, double jitter,
                                        std::mt19937& rng) {
  std::uniform_real_distribution<double> factor(1.0 - jitter, 1.0 + jitter);
  std::vector<std::int32_t> out;
  out.reserve(durations.size());
  for (const std::int32_t d : durations) out.push_back(static_cast<std::int32_t>(d * factor(rng)));
  return out;
}

inline std::vector<std::int32_t> Tenths(std::initializer_list<std::int32_t> us) {
  std::vector<std::int32_t> out;
  for (const std::int32_t v : us) out.push_back(v * 10);
  return out;
}

}  // namespace rct::waveform::test
