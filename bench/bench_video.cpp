// The video generator: whole frames in each pixel mode, as multiples of the
// machine's own 57.14 frames per second.
#include <benchmark/benchmark.h>

#include "BenchMachine.h"
#include "core/U_PCW.h"
#include "machine/U_MemIO.h"
#include "machine/U_Video.h"

namespace {

constexpr double MachineFramesPerSecond = 16e6 / 280000;

// A powered-on machine with the screen on, a 16-colour palette, screen memory
// full of varied bytes and every line in the given mode.
void PrepareScreen(int mode) {
  BenchPowerOn();
  for (int i = 0; i < 16; i++) WritePort(static_cast<uint16_t>(0xE0 + i), static_cast<uint8_t>(2 * i + 1));
  WritePort(0xF8, 0x07);
  WritePort(0xF7, 0x40 | 21);
  uint32_t seed = 12345;
  for (uint32_t a = 0; a < 0x40000; a++) {
    seed = seed * 1103515245 + 12345;
    RAM[a] = static_cast<uint8_t>(seed >> 16);
  }
  for (int n = 0; n < 480; n++) {
    const uint16_t entry = static_cast<uint16_t>(mode << 14 | ((n * 5) & 0x3FFF));
    RAM[LineTableStart + 2 * n] = static_cast<uint8_t>(entry);
    RAM[LineTableStart + 2 * n + 1] = static_cast<uint8_t>(entry >> 8);
  }
}

void Report(benchmark::State& state) {
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) / MachineFramesPerSecond, benchmark::Counter::kIsRate);
}

// One whole frame in one catch-up (the frame end of a frame without screen writes).
void BM_VideoFrame(benchmark::State& state) {
  PrepareScreen(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TStates = 0;
    VideoReset();
    TStates = FrameTStates;
    VideoCatchUp();
    benchmark::DoNotOptimize(Video.OutputPos);
  }
  TStates = 0;
  Report(state);
}
BENCHMARK(BM_VideoFrame)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A frame caught up in small pieces, as screen writes every 64 T-states make it.
void BM_VideoFrameInPieces(benchmark::State& state) {
  PrepareScreen(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    VideoReset();
    for (TStates = 64; TStates <= FrameTStates; TStates += 64) VideoCatchUp();
    benchmark::DoNotOptimize(Video.OutputPos);
  }
  TStates = 0;
  Report(state);
}
BENCHMARK(BM_VideoFrameInPieces)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
