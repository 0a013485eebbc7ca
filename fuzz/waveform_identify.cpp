// Fuzzes identification: arbitrary duration lists and carriers against the
// test protocols, through IdentifyAll, the learning cascade and Explain; the
// same list is then put through the receiver model (waveform/distortion.h,
// seeded from the input) and learned again, which reaches the timing attempt.
//
// Input: u32 carrier (little-endian), one control byte, then durations:
//   control bit 0 = 0: each duration is a 16-bit value x 10 (realistic sizes)
//              bit 0 = 1: each duration is a raw 32-bit value
//   control bits 1-2: which tolerance set (the cascade's three, or huge ones)
//   control bits 3-7: maximum repetitions

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "fuzz_common.h"
#include "waveform/distortion.h"
#include "waveform/learning.h"

using namespace rct;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  std::uint32_t carrier = 0;
  std::memcpy(&carrier, data, 4);
  const std::uint8_t control = data[4];
  data += 5;
  size -= 5;
  std::vector<std::int32_t> durations;
  if ((control & 1) == 0) {
    for (std::size_t i = 0; i + 2 <= size; i += 2) {
      std::int16_t v = 0;
      std::memcpy(&v, data + i, 2);
      durations.push_back(v * 10);
    }
  } else {
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
      std::int32_t v = 0;
      std::memcpy(&v, data + i, 4);
      durations.push_back(v);
    }
  }
  const int set = (control >> 1) & 3;
  waveform::IdentifyTolerances tol = waveform::LearnAttemptTolerances(set + 1);
  if (set == 3) tol = {1e9, 1e9, 1e9, 1e9};

  static waveform::SignalIdentifier identifier(fuzz::TestLibrary());
  identifier.Decoder().SetMaxRepetitions(1 + (control >> 3));
  protocol::TMyParamsListArr results;
  identifier.IdentifyAll(durations, results, carrier, tol);
  identifier.Explain(durations, carrier, tol, 3);
  waveform::LearnRequest request;
  request.durations = durations;
  request.carrier = carrier;
  waveform::RunLearningCascade(identifier, request);

  std::mt19937 model(carrier ^ (static_cast<std::uint32_t>(control) << 24));
  const std::vector<std::int32_t> distorted =
      waveform::Distort(durations, waveform::RandomDistortion(model), model);
  request.durations = distorted;
  waveform::RunLearningCascade(identifier, request);
  return 0;
}
