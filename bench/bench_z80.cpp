// The processor alone on the instruction mix (BenchMachine.h), from RAM
// through the machine's memory map with its wait states: step by step (as
// the debugger and the full machine step run it) and in its tight loop up to
// the next due event (as the emulation thread runs it). Reports emulated
// T-states per second of host time.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchMachine.h"
#include "core/U_Emulacion.h"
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

void NoEvent() {}

void BM_Z80RunInstructionMix(benchmark::State& state) {
  BenchPowerOn();
  LoadInstructionMix();
  ClearEvents();
  constexpr int32_t Stretch = 120000;  // about 10,000 instructions of the mix
  ScheduleEvent(Stretch, NoEvent);
  Running.store(true);
  int64_t tstates = 0;
  for (auto _ : state) {
    TStates = 0;
    Z80Run();
    tstates += TStates;
  }
  Running.store(false);
  ClearEvents();
  TStates = 0;
  if (Z80.PC >= 0x50) state.SkipWithError("the program ran away");
  state.counters["x_16MHz"] =
      benchmark::Counter(static_cast<double>(tstates) / 16e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Z80RunInstructionMix)->Unit(benchmark::kMicrosecond);

}  // namespace
