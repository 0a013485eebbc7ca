// Fuzzes identification: arbitrary duration lists and carriers against the
// test protocols, through IdentifyAll, the learning cascade and Explain; the
// same list is then put through the receiver model (waveform/distortion.h,
// seeded from the input) and learned again, which reaches the timing attempt.
// The list is also identified against the data set's library with the
// candidate index and without it: the answers must be the same (the index
// refuses only what the decoder refuses).
//
// Input: u32 carrier (little-endian), one control byte, then durations:
//   control bit 0 = 0: each duration is a 16-bit value x 10 (realistic sizes)
//              bit 0 = 1: each duration is a raw 32-bit value
//   control bits 1-2: which tolerance set (the cascade's three, or huge ones)
//   control bits 3-7: maximum repetitions

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <span>
#include <vector>

#include "fuzz_common.h"
#include "waveform/distortion.h"
#include "waveform/learning.h"
#include "waveform/library_source.h"

using namespace rct;

namespace {

protocol::TMyClientGsList& DataSetLibrary() {
  static protocol::TMyClientGsList library = [] {
    const auto folder =
        std::filesystem::path(RCT_FUZZ_DATA_DIR) / ".." / ".." / "data" / "protocols";
    protocol::TMyClientGsList list;
    if (!waveform::LoadLibraryFromDefinitionFolder(folder, list).ok() || list.empty()) std::abort();
    return list;
  }();
  return library;
}

bool SameAnswers(const protocol::TMyParamsListArr& a, const protocol::TMyParamsListArr& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].protocolIndex != b[i].protocolIndex || a[i].repetitionCount != b[i].repetitionCount ||
        a[i].parameters.size() != b[i].parameters.size()) {
      return false;
    }
    for (std::size_t k = 0; k < a[i].parameters.size(); ++k) {
      if (a[i].parameters[k].value != b[i].parameters[k].value) return false;
    }
  }
  return true;
}

}  // namespace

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

  static waveform::SignalIdentifier dataSet(DataSetLibrary());
  for (const auto& signal :
       {std::span<const std::int32_t>(durations), std::span<const std::int32_t>(distorted)}) {
    dataSet.Decoder().SetMaxRepetitions(1 + (control >> 3));
    protocol::TMyParamsListArr with;
    protocol::TMyParamsListArr without;
    dataSet.SetUseIndex(false);
    dataSet.IdentifyAll(signal, without, carrier, tol);
    dataSet.SetUseIndex(true);
    dataSet.IdentifyAll(signal, with, carrier, tol);
    if (!SameAnswers(with, without)) std::abort();
  }
  const auto timedTol = waveform::LearnAttemptTolerances(waveform::kTimingAttempt);
  dataSet.SetUseIndex(false);
  const auto timedWithout = dataSet.IdentifyTimed(distorted, carrier, timedTol);
  dataSet.SetUseIndex(true);
  const auto timedWith = dataSet.IdentifyTimed(distorted, carrier, timedTol);
  protocol::TMyParamsListArr a;
  protocol::TMyParamsListArr b;
  for (const auto& c : timedWith.candidates) a.push_back(c.result);
  for (const auto& c : timedWithout.candidates) b.push_back(c.result);
  if (timedWith.best != timedWithout.best || !SameAnswers(a, b)) std::abort();
  return 0;
}
