#pragma once
// Identification results: one TMyParamsList per library protocol that
// decoded a learned signal. Defined here, beside the protocol tree, so that
// both the protocol engine (look-alike resolution) and the waveform engine
// (identification) reach it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/conversions.h"
#include "protocol/tree.h"

namespace rct::protocol {

// A labelled stretch of a decoded signal: `count` durations from `start`,
// sent by the frame named `frameName`.
struct TWaveSpit {
  std::string frameName;
  std::int32_t start = 0;
  std::int32_t count = 0;
};
using TWaveSpitList = std::vector<TWaveSpit>;

struct TMyParamsList {
  std::int32_t protocolIndex = -1;   // position in the library list
  std::string protocolName;          // the tree's Name, at most 7 characters
  std::string protocolTitle;         // the first 18 characters of the Title
  std::uint32_t learnedCarrier = 0;  // Hz as measured; 0xFFFFFFFF = unknown
  std::uint8_t repetitionCount = 0;  // repetitions the decoder found
  double timeStamp = 0.0;            // days since 1899-12-30, fraction = time of day
  std::array<std::uint8_t, 2> flags{};
  TTrueParaArray parameters;  // decoded parameters
  TWaveSpitList segments;     // not filled by identification
  UserStrArray durations;     // not filled by identification
};
using TMyParamsListArr = std::vector<TMyParamsList>;

}  // namespace rct::protocol
