// Video recording: what a recorded frame costs the emulation thread, how many
// frames a second each container's encoders take, and a fast-mode recording
// of 300 frames of the machine, as p16-headless --fast --record makes it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "BenchMachine.h"
#include "core/U_Emulacion.h"
#include "core/U_PCW.h"
#include "host/U_Audio.h"
#include "host/U_Media.h"
#include "host/U_Render.h"
#include "core/U_Cfg.h"

namespace {

std::string File(int container) { return ProgramDir + "bench." + VideoContainers[container].Extension; }

// The machine at its prompt, fast: a picture like the ones people record.
void PowerOnToPrompt() {
  BenchPowerOn();
  CfgEMU.Border = 1;
  RenderLayout();
  FastMode = true;
  for (int f = 0; f < 300; f++) {
    const uint32_t n = FrameCount;
    while (FrameCount == n) MachineStep();
  }
  FastMode = false;
}

class TNullEncoder : public TVideoEncoder {
 public:
  void Frame(const uint32_t*, const int16_t*) override {}
  void Finish() override {}
};

// The emulation thread's part of a recorded frame at 100 %: the picture and
// the sound into the queue. Encoders: 0 none (the queue never fills), 1
// H.264 and AAC (.mp4).
void BM_RecordedFrameOnTheEmulationThread(benchmark::State& state) {
  PowerOnToPrompt();
  MediaInit();
  if (state.range(0) == 0)
    SetVideoEncoderMaker([](const TVideoFormat&, int, const std::string&) { return std::make_unique<TNullEncoder>(); });
  VideoStart(File(state.range(0) == 0 ? 3 : 1));
  for (auto _ : state) VideoFrame();
  try {
    VideoStop();  // after the timing
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  state.counters["left_out"] = static_cast<double>(VideoRepeatedFrames());
  MediaInit();
}
// 600 frames: ten seconds of a recording, handed over as fast as they come.
BENCHMARK(BM_RecordedFrameOnTheEmulationThread)
    ->ArgName("encoder")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(600)
    ->Unit(benchmark::kMicrosecond);

// For comparison: the copy the window gets of every frame.
void BM_PresentedFrameOnTheEmulationThread(benchmark::State& state) {
  PowerOnToPrompt();
  for (auto _ : state) DeliverFrame();
}
BENCHMARK(BM_PresentedFrameOnTheEmulationThread)->Unit(benchmark::kMicrosecond);

// Frames a second through each container's encoders (fast mode waits for
// them). The picture changes a little every frame: a cursor blinks, a block
// moves.
void BM_EncoderFramesPerSecond(benchmark::State& state) {
  const int container = static_cast<int>(state.range(0));
  PowerOnToPrompt();
  MediaInit();
  if (!VideoContainers[container].Available) {
    state.SkipWithError("no encoders");
    return;
  }
  FastMode = true;
  VideoStart(File(container));
  int k = 0;
  for (auto _ : state) {
    for (int y = 300; y < 316; y++)
      for (int x = 0; x < 64; x++)
        FrameBuffer[SourceStart + y * FrameBufferWidth + (k * 4 + x) % 640] = (k & 8) ? 0xFFFFFF : 0x0000AA;
    k++;
    VideoFrame();
  }
  VideoStop();  // after the timing: at most a queue's worth of frames is left
  FastMode = false;
  state.SetItemsProcessed(state.iterations());
  // how many times the machine's real rate (400 / 7 frames a second) the
  // encoders keep up with
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * 7 / 400,
                                                    benchmark::Counter::kIsRate);
  state.SetLabel(VideoContainers[container].Extension);
}
// The CPU column counts every thread: the encoders' own work per frame (the
// cost per emulated second is 57.14 times it).
BENCHMARK(BM_EncoderFramesPerSecond)
    ->ArgName("container")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// 300 frames of the machine in fast mode, every one recorded and encoded
// (container -1: nothing recorded): p16-headless --fast --record.
void BM_FastRecord300Frames(benchmark::State& state) {
  const int container = static_cast<int>(state.range(0));
  BenchPowerOn();
  MediaInit();
  if (container >= 0 && !VideoContainers[container].Available) {
    state.SkipWithError("no encoders");
    return;
  }
  SetVideoEveryFrame(true);
  FastMode = true;
  for (auto _ : state) {
    if (container >= 0) VideoStart(File(container));
    for (int f = 0; f < 300; f++) {
      const uint32_t n = FrameCount;
      while (FrameCount == n) MachineStep();
    }
    VideoStop();
  }
  FastMode = false;
  SetVideoEveryFrame(false);
  state.counters["x_realtime"] =
      benchmark::Counter(300.0 * FrameTStates / 16e6 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  if (container >= 0) state.SetLabel(VideoContainers[container].Extension);
}
BENCHMARK(BM_FastRecord300Frames)
    ->ArgName("container")
    ->DenseRange(-1, 3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
