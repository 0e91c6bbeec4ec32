// The cost of the breakpoint gate: the same instruction mix from RAM with the
// debugger hidden, shown without breakpoints, and shown with one breakpoint
// on data the mix never touches (so every instruction is decoded).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchMachine.h"
#include "core/U_Emulacion.h"
#include "core/U_PCW.h"
#include "cpu/U_Z80.h"
#include "debugger/U_Z80_Debug.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"

namespace {

// A copy loop with arithmetic: LD HL,C000; LD DE,D000; LD B,40;
// loop: LD A,(HL); ADD A,B; LD (DE),A; INC HL; INC DE; DJNZ loop; JP 8000
const uint8_t Mix[] = {0x21, 0x00, 0xC0, 0x11, 0x00, 0xD0, 0x06, 0x40, 0x7E,
                       0x80, 0x12, 0x23, 0x13, 0x10, 0xF9, 0xC3, 0x00, 0x80};

void RunMix(benchmark::State& state, bool shown, const char* breakpoint) {
  BenchPowerOn();
  // RAM pages 16-19, above the part the video generator shows
  for (int i = 0; i < 4; i++) GA.Reg[i] = static_cast<uint8_t>(0x80 | (16 + i));
  RebuildMemoryMap();
  for (unsigned i = 0; i < sizeof Mix; i++) PokeMem(TView::Write, static_cast<uint16_t>(0x8000 + i), Mix[i]);
  ListaBPs.Clear();
  if (breakpoint) ListaBPs.Add(BP_R | BP_W, breakpoint);
  StepCount = 0;
  RunTo = RunToNone;
  SkipOnce = true;
  Running = true;
  DebuggerVisible = shown;
  Z80.PC = 0x8000;
  constexpr int Steps = 10000;
  for (auto _ : state) {
    TStates = 0;
    for (int i = 0; i < Steps; i++) Z80Step();
  }
  benchmark::DoNotOptimize(Z80.PC);
  if (!Running) state.SkipWithError("the machine stopped");
  DebuggerVisible = false;
  Running = false;
  ListaBPs.Clear();
  state.SetItemsProcessed(state.iterations() * Steps);
}

void BM_GateDebuggerHidden(benchmark::State& state) { RunMix(state, false, nullptr); }
void BM_GateDebuggerShown(benchmark::State& state) { RunMix(state, true, nullptr); }
void BM_GateDataBreakpoint(benchmark::State& state) { RunMix(state, true, "0000"); }

// The whole machine in fast mode running the mix, with the debugger window
// shown (no breakpoints) against hidden.
void BM_FastModeDebugger(benchmark::State& state) {
  const bool shown = state.range(0) != 0;
  BenchPowerOn();
  for (int i = 0; i < 4; i++) GA.Reg[i] = static_cast<uint8_t>(0x80 | (16 + i));
  RebuildMemoryMap();
  for (unsigned i = 0; i < sizeof Mix; i++) PokeMem(TView::Write, static_cast<uint16_t>(0x8000 + i), Mix[i]);
  Z80.PC = 0x8000;
  Z80.IFF1 = Z80.IFF2 = false;
  ListaBPs.Clear();
  StepCount = 0;
  RunTo = RunToNone;
  SkipOnce = true;
  FastMode = true;
  Running = true;
  DebuggerVisible = shown;
  int64_t tstates = 0;
  for (auto _ : state) {
    const uint32_t f = FrameCount;
    while (FrameCount == f) MachineStep();
    tstates += FrameTStates;
  }
  if (!Running) state.SkipWithError("the machine stopped");
  DebuggerVisible = false;
  Running = false;
  FastMode = false;
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(tstates) / 16e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FastModeDebugger)->ArgName("shown")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK(BM_GateDebuggerHidden);
BENCHMARK(BM_GateDebuggerShown);
BENCHMARK(BM_GateDataBreakpoint);
