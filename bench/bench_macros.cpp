// The command language's TYPE text: decoding "#nn" codes takes time in
// proportion to the text (a macro of 1 MB of Enter keys, "#0D" after
// "#0D", is decoded at start-up to check its button).
#include <benchmark/benchmark.h>

#include <string>

#include "automation/U_Macros.h"

namespace {

void BM_DecodeTypeText(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); i++) text += "#0D";
  for (auto _ : state) benchmark::DoNotOptimize(DecodeTypeText(text));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DecodeTypeText)->RangeMultiplier(8)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

}  // namespace
