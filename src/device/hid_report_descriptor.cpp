/*
 * Walks the descriptor item by item, keeping the current global values and adding up the bits of
 * each report ID, separately for input and output. Main items use the globals in force at that
 * point, so the order of items matters. At the end the longest report of each kind is turned into
 * bytes.
 */
#include "device/hid_report_descriptor.h"

#include <algorithm>
#include <array>
#include <map>

#include "app/byte_layout.h"

namespace rct::device {
namespace {

constexpr std::uint8_t kLongItemPrefix = 0xFE;
constexpr int kTypeMain = 0;
constexpr int kTypeGlobal = 1;
constexpr int kTagInput = 8;
constexpr int kTagOutput = 9;
constexpr int kTagReportSize = 7;
constexpr int kTagReportId = 8;
constexpr int kTagReportCount = 9;
constexpr int kTagPush = 10;
constexpr int kTagPop = 11;
constexpr std::size_t kMaxPushDepth = 16;
// A report longer than this is not a report anyone sends; keeps sums bounded.
constexpr std::uint64_t kMaxReportBits = 8ull * 65536;

struct Globals {
  std::uint32_t reportSize = 0;
  std::uint32_t reportCount = 0;
  std::uint32_t reportId = 0;
};

// Rounds up to whole bytes and adds the ID: 64 bits give 9, 1 bit gives 2. No bits means no
// report, so the ID is not counted either.
int BytesWithId(std::uint64_t bits) {
  if (bits == 0) return 0;
  return static_cast<int>((bits + 7) / 8 + 1);
}

}  // namespace

std::optional<ReportLengths> ParseReportDescriptor(std::span<const std::uint8_t> descriptor) {
  Globals globals;
  std::array<Globals, kMaxPushDepth> stack{};
  std::size_t depth = 0;
  std::map<std::uint32_t, std::uint64_t> inputBits;
  std::map<std::uint32_t, std::uint64_t> outputBits;
  bool numbered = false;

  std::size_t at = 0;
  while (at < descriptor.size()) {
    const std::uint8_t prefix = descriptor[at];
    if (prefix == kLongItemPrefix) {
      // All three header bytes must be present; this also keeps the subtraction below from
      // wrapping.
      if (at + 2 >= descriptor.size()) return std::nullopt;
      const std::size_t size = descriptor[at + 1];
      if (descriptor.size() - (at + 3) < size) return std::nullopt;
      at += 3 + size;
      continue;
    }
    const std::size_t sizeCode = prefix & 0x03;
    // Size code 3 stands for four data bytes. For example, 0x95 splits into tag 9, type 1 and size
    // 1: a Report Count with one data byte.
    const std::size_t size = sizeCode == 3 ? 4 : sizeCode;
    const int type = (prefix >> 2) & 0x03;
    const int tag = prefix >> 4;
    if (descriptor.size() - (at + 1) < size) return std::nullopt;
    const std::uint8_t* data = descriptor.data() + at + 1;
    const std::uint32_t value = size == 4   ? app::LoadLe32(data)
                                : size == 2 ? app::LoadLe16(data)
                                : size == 1 ? data[0]
                                            : 0;
    at += 1 + size;

    if (type == kTypeGlobal) {
      switch (tag) {
        case kTagReportSize:
          globals.reportSize = value;
          break;
        case kTagReportCount:
          globals.reportCount = value;
          break;
        case kTagReportId:
          globals.reportId = value;
          numbered = true;
          break;
        case kTagPush:
          // The depth checks keep the index inside the stack; a pop with nothing pushed changes
          // nothing.
          if (depth < kMaxPushDepth) stack[depth++] = globals;
          break;
        case kTagPop:
          if (depth > 0) globals = stack[--depth];
          break;
        default:
          break;
      }
    } else if (type == kTypeMain && (tag == kTagInput || tag == kTagOutput)) {
      auto& bits = tag == kTagInput ? inputBits : outputBits;
      std::uint64_t& sum = bits[globals.reportId];
      // Multiplied in 64 bits because both factors may fill 32. Size 8 and count 8 add 64 bits;
      // fields under the same ID accumulate.
      const std::uint64_t added = std::min(
          kMaxReportBits, static_cast<std::uint64_t>(globals.reportSize) * globals.reportCount);
      sum = std::min(kMaxReportBits, sum + added);
    }
  }

  ReportLengths lengths;
  lengths.numberedReports = numbered;
  for (const auto& [id, bits] : inputBits)
    lengths.inputReportLength = std::max(lengths.inputReportLength, BytesWithId(bits));
  for (const auto& [id, bits] : outputBits)
    lengths.outputReportLength = std::max(lengths.outputReportLength, BytesWithId(bits));
  return lengths;
}

}  // namespace rct::device
