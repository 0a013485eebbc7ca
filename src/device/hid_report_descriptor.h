#pragma once
// Input and output report lengths from a HID report descriptor, as the
// platform's capabilities would state them: the longest report of each kind in
// bytes, plus one byte for the report ID (which is counted even when the
// device does not number its reports, when it is 0).
//
// Descriptor items (HID 1.11, 6.2.2):
//
//   short item   prefix bTag(4) bType(2) bSize(2), then 0/1/2/4 data bytes
//   long item    FE, data size, long tag, data
//
// Only what the lengths need is interpreted: Report Size (global 7), Report ID
// (global 8), Report Count (global 9), Push/Pop (global 10/11), and the main
// items Input (8), Output (9) and Feature (11).

#include <cstdint>
#include <optional>
#include <span>

namespace rct::device {

struct ReportLengths {
  int inputReportLength = 0;     // bytes, report ID included; 0 = no input report
  int outputReportLength = 0;    // bytes, report ID included; 0 = no output report
  bool numberedReports = false;  // the descriptor assigns report IDs
};

// Nothing when an item runs past the end of the bytes.
std::optional<ReportLengths> ParseReportDescriptor(std::span<const std::uint8_t> descriptor);

}  // namespace rct::device
