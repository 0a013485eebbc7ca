// Formula evaluation as the synthesiser and decoder use it: a checksum formula
// whose part references were already replaced by numbers.
//
// Baseline: BM_SubstituteReferences builds the substituted text, the work the
// caller does anyway before every Evaluate. The evaluator should cost no more
// than a few times that.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "protocol/expression.h"

namespace {

using rct::protocol::TMyParser;

// "(11:+12:+13:+14:) AND 255" after substitution, with varying values.
std::vector<std::string> SubstitutedFormulas(int count) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%d+%d+%d+%d) AND 255", (i * 37) & 255, (i * 11) & 255, i & 15,
                  (i * 7) & 255);
    texts.emplace_back(buf);
  }
  return texts;
}

void BM_SubstituteReferences(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%d+%d+%d+%d) AND 255", (i * 37) & 255, (i * 11) & 255, i & 15,
                  (i * 7) & 255);
    std::string text(buf);
    benchmark::DoNotOptimize(text);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SubstituteReferences);

// Every evaluation sees a text it has not cached (4096 texts, 64 cache slots).
void BM_EvaluateChecksumNewText(benchmark::State& state) {
  const auto texts = SubstitutedFormulas(4096);
  TMyParser parser;
  std::size_t i = 0;
  for (auto _ : state) {
    auto r = parser.EvaluateInt32(texts[i++ & 4095]);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateChecksumNewText);

// The same text again and again: served from the compiled-program cache.
void BM_EvaluateChecksumRepeatedText(benchmark::State& state) {
  const std::string text = "(23+45+1+0) AND 255";
  TMyParser parser;
  for (auto _ : state) {
    auto r = parser.EvaluateInt32(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateChecksumRepeatedText);

// The two public passes one after the other, through postfix text.
void BM_TranslateThenCalculate(benchmark::State& state) {
  const auto texts = SubstitutedFormulas(4096);
  TMyParser parser;
  std::size_t i = 0;
  for (auto _ : state) {
    auto postfix = parser.Translate(texts[i++ & 4095]);
    auto r = parser.Calculate(postfix.postfix);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TranslateThenCalculate);

// A formula with a function call, whose arguments are formulas of their own.
void BM_EvaluateConditional(benchmark::State& state) {
  TMyParser parser;
  int i = 0;
  for (auto _ : state) {
    const std::string text = "IF(" + std::to_string(i & 1) + " = 1, 255 - 17, 17 XOR 255)";
    auto r = parser.EvaluateInt32(text);
    benchmark::DoNotOptimize(r);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateConditional);

}  // namespace
