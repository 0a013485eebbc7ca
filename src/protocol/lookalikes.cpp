/*
 * Reduces the identification results to one candidate when a member of a family of three similar
 * protocols is among them. ResolveLookalikes first looks for a member, then estimates the half-bit
 * length from the leading durations, and consults the carrier only if that length is nearer the
 * long value. The winner is moved to the front and the rest of the list is dropped, candidates
 * outside the family included.
 */
#include "protocol/lookalikes.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace rct::protocol {
namespace {

// Folds only the ASCII letters A to Z, independent of the locale.
bool SameNameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

constexpr std::string_view kFamily[] = {"PID0043", "PID0044", "PID0045"};

// The two half-bit lengths (tenths of a microsecond) and the carrier that
// tell the family apart.
constexpr std::int64_t kShortHalfBit = 8440;
constexpr std::int64_t kLongHalfBit = 8890;
constexpr std::int64_t kLongDuration = 12000;  // a doubled half-bit
constexpr std::size_t kDurationsExamined = 6;

std::ptrdiff_t FindName(const TMyParamsListArr& candidates, std::string_view name) {
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (SameNameNoCase(candidates[i].protocolName, name)) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

}  // namespace

void ResolveLookalikes(std::span<const std::int32_t> durations, TMyParamsListArr& candidates) {
  std::ptrdiff_t member = -1;
  for (std::size_t i = 0; i < candidates.size() && member < 0; ++i) {
    for (const std::string_view name : kFamily) {
      if (SameNameNoCase(candidates[i].protocolName, name)) {
        member = static_cast<std::ptrdiff_t>(i);
        break;
      }
    }
  }
  if (member < 0) return;

  std::int64_t sum = 0;
  std::int64_t count = 0;
  for (const std::int32_t d : durations.first(std::min(durations.size(), kDurationsExamined))) {
    const std::int64_t magnitude = std::llabs(d);
    sum += magnitude;
    // 8900, -17800, 8900 sum to 35600 over 4 half-bits, so the average is 8900.
    count += magnitude > kLongDuration ? 2 : 1;
  }
  const std::int64_t average = count == 0 ? 0 : sum / count;

  std::string_view choice;
  // The limit lies midway, at 8665, which itself still counts as short.
  if (std::llabs(average - kShortHalfBit) <= std::llabs(average - kLongHalfBit)) {
    choice = "PID0044";
  } else {
    const std::int64_t carrier = candidates.front().learnedCarrier;
    // At 37000 both sides are 1000, so "PID0043" wins. An unknown carrier, 0xFFFFFFFF, passes the
    // test and gives "PID0045".
    choice = std::llabs(carrier - 38000) < carrier - 36000 ? "PID0045" : "PID0043";
  }

  std::ptrdiff_t chosen = FindName(candidates, choice);
  if (chosen < 0) chosen = member;
  if (chosen != 0) candidates.front() = candidates[static_cast<std::size_t>(chosen)];
  // The list holds at least the member found above, so this only shrinks it.
  candidates.resize(1);
}

}  // namespace rct::protocol
