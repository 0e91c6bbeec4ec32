// The processor alone on the instruction mix (BenchMachine.h), from RAM
// through the machine's memory map with its wait states. Reports emulated
// T-states per second of host time.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchMachine.h"
#include "core/U_PCW.h"
#include "cpu/U_Z80.h"

namespace {

void BM_Z80InstructionMix(benchmark::State& state) {
  BenchPowerOn();
  LoadInstructionMix();
  int64_t tstates = 0, instructions = 0;
  for (auto _ : state) {
    TStates = 0;
    for (int i = 0; i < 10000; i++) Z80Step();
    tstates += TStates;
    instructions += 10000;
  }
  TStates = 0;
  if (Z80.PC >= 0x50) state.SkipWithError("the program ran away");
  state.counters["emulated_MHz"] =
      benchmark::Counter(static_cast<double>(tstates) / 1e6, benchmark::Counter::kIsRate);
  state.counters["x_16MHz"] =
      benchmark::Counter(static_cast<double>(tstates) / 16e6, benchmark::Counter::kIsRate);
  state.counters["T_per_instr"] = static_cast<double>(tstates) / static_cast<double>(instructions);
}
BENCHMARK(BM_Z80InstructionMix)->Unit(benchmark::kMicrosecond);

}  // namespace
