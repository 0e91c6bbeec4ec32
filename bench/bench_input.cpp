// The host input poll at every frame start: 256 keys, the captured mouse
// under its lock, no game controller. Real time allows 17.5 ms a frame.
#include <benchmark/benchmark.h>

#include "host/U_Entradas.h"

static void BM_InputPoll(benchmark::State& state) {
  SetMouseCapture(true);
  for (auto _ : state) {
    HostKey(0x1E, true);  // a tap and a move each frame
    HostKey(0x1E, false);
    HostMouseMotion(1, -1);
    InputPoll();
    benchmark::DoNotOptimize(KeyState);
    benchmark::DoNotOptimize(MouseState);
  }
  SetMouseCapture(false);
  ReleaseKeyboard();
}
BENCHMARK(BM_InputPoll);
