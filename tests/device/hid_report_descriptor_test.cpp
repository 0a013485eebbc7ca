#include "device/hid_report_descriptor.h"

#include <gtest/gtest.h>

#include <vector>

namespace rct::device {
namespace {

// Vendor page, one 8-byte input and one 8-byte output report, no report IDs:
// the remote's layout.
const std::vector<std::uint8_t> kRemoteDescriptor = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor)
    0x09, 0x01,        // Usage
    0xA1, 0x01,        // Collection (application)
    0x15, 0x00,        //   Logical Minimum 0
    0x26, 0xFF, 0x00,  //   Logical Maximum 255
    0x75, 0x08,        //   Report Size 8
    0x95, 0x08,        //   Report Count 8
    0x09, 0x01,        //   Usage
    0x81, 0x02,        //   Input
    0x95, 0x08,        //   Report Count 8
    0x09, 0x01,        //   Usage
    0x91, 0x02,        //   Output
    0xC0,              // End Collection
};

TEST(ReportDescriptor, RemoteLayoutGivesNineBytesEachWay) {
  const auto lengths = ParseReportDescriptor(kRemoteDescriptor);
  ASSERT_TRUE(lengths);
  EXPECT_EQ(lengths->inputReportLength, 9);
  EXPECT_EQ(lengths->outputReportLength, 9);
  EXPECT_FALSE(lengths->numberedReports);
}

TEST(ReportDescriptor, NumberedReportsTakeTheLongestAndPushPopRestores) {
  const std::vector<std::uint8_t> descriptor = {
      0x85, 0x01,                    // Report ID 1
      0x75, 0x08,                    // Report Size 8
      0x95, 0x03,                    // Report Count 3
      0x81, 0x02,                    // Input: 3 bytes
      0xA4,                          // Push
      0x85, 0x02,                    // Report ID 2
      0x95, 0x10,                    // Report Count 16
      0x81, 0x02,                    // Input: 16 bytes
      0xB4,                          // Pop: back to ID 1, count 3
      0x81, 0x02,                    // Input: 3 more bytes for ID 1
      0xFE, 0x02, 0x10, 0xAA, 0xBB,  // a long item, skipped
      0x75, 0x01, 0x95, 0x05,        // 5 bits
      0x91, 0x02,                    // Output: 5 bits -> 1 byte
  };
  const auto lengths = ParseReportDescriptor(descriptor);
  ASSERT_TRUE(lengths);
  EXPECT_EQ(lengths->inputReportLength, 17);
  EXPECT_EQ(lengths->outputReportLength, 2);
  EXPECT_TRUE(lengths->numberedReports);
}

TEST(ReportDescriptor, TruncatedItemsAreRefused) {
  for (const std::vector<std::uint8_t>& bytes :
       {std::vector<std::uint8_t>{0x26, 0xFF}, std::vector<std::uint8_t>{0xFE, 0x05, 0x00, 0x01},
        std::vector<std::uint8_t>{0x27, 0x01, 0x02, 0x03}}) {
    EXPECT_FALSE(ParseReportDescriptor(bytes));
  }
  const auto empty = ParseReportDescriptor({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->outputReportLength, 0);
}

}  // namespace
}  // namespace rct::device
