// Once warmed up, decoding allocates nothing: no parsing, no copies of the
// learned list, no growth of the working lists. Counted with a replacement
// of the global operator new (it applies to this test program only).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "waveform/identification.h"
#include "waveform/learning.h"
#include "waveform_fixtures.h"

// GCC cannot see that the replacement new and delete below belong together.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// The address sanitizer brings its own operator new; counting is done in the
// builds without it (debug, release).
namespace {
std::atomic<long> gAllocations{0};
}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
#define RCT_COUNT_ALLOCATIONS 1

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
// Every delete that can meet memory from the replacements above goes back to
// free(), so the sanitizers see matching pairs.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
#endif

namespace rct::waveform::test {
namespace {

long AllocationsDuring(const std::function<void()>& work) {
  const long before = gAllocations.load();
  work();
  return gAllocations.load() - before;
}

TEST(Allocations, WarmDecoderAllocatesNothing) {
#if !defined(RCT_COUNT_ALLOCATIONS)
  GTEST_SKIP() << "allocations are counted in builds without the address sanitizer";
#endif
  protocol::TMyClientGsList lib = LoadTestLibrary();
  protocol::TMyClientGsList own = LoadTestLibrary();
  TIRDecoding synth;
  const std::vector<std::int64_t> values = {0x04, 0xFB, 0x08};
  const auto nec = AsLearned(Synthesize(synth, Entry(own, "PID0001"), values, 2));
  std::vector<std::int32_t> noise;
  for (int i = 0; i < 60; ++i) noise.push_back(i % 2 == 0 ? 7000 : -3000);

  SignalIdentifier identifier(lib);
  protocol::TMyParamsListArr results;
  auto identifyNoise = [&] {
    identifier.IdentifyAll(noise, results, kUnknownCarrier, LearnAttemptTolerances(2));
  };
  identifyNoise();  // warm-up: parses, sizes the working lists
  EXPECT_EQ(AllocationsDuring(identifyNoise), 0);

  TIRDecoding& decoder = identifier.Decoder();
  identifier.Attach(static_cast<std::size_t>(protocol::FindProtocol(lib, "PID0001")));
  DecodeInput in;
  in.learned = nec;
  protocol::TTrueParaArray params;
  ASSERT_TRUE(decoder.Decode(in, params));
  EXPECT_EQ(AllocationsDuring([&] { EXPECT_TRUE(decoder.Decode(in, params)); }), 0);

  // Parsing on every use is what the kept parse saves.
  identifier.SetParseEveryUse(true);
  identifyNoise();
  EXPECT_GT(AllocationsDuring(identifyNoise), 0);
}

}  // namespace
}  // namespace rct::waveform::test
