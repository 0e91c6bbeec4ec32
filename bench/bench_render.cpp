// Presentation: the copy out of the frame buffer (plain and through the CRT
// filter) and the composition for each persistence level, against a byte
// loop that the compiler is told not to vectorise.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <mutex>

#include "BenchMachine.h"
#include "host/U_Render.h"
#include "core/U_Cfg.h"

namespace {

void Prepare(bool scans, int persistence) {
  BenchPowerOn();
  CfgEMU.Border = 1;
  CfgEMU.Scans = scans;
  CfgEMU.Persistence = persistence;
  RenderLayout();
  for (int i = 0; i < FrameBufferPixels; i++) FrameBuffer[i] = (static_cast<uint32_t>(i) * 2654435761u) >> 8;
}

void Finish(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PictureBytes());
  CfgEMU = TCfgEMU{};
  RenderLayout();
}

void BM_CopyFrame(benchmark::State& state) {
  Prepare(state.range(0) != 0, 0);
  for (auto _ : state) DeliverFrame();
  Finish(state);
}
BENCHMARK(BM_CopyFrame)->ArgName("crt")->Arg(0)->Arg(1);

void BM_Compose(benchmark::State& state) {
  Prepare(false, static_cast<int>(state.range(0)));
  SeedHistory();
  for (auto _ : state) {
    NewFrames = 1;
    std::lock_guard<std::mutex> g(PresentLock);
    ComposePicture();
  }
  Finish(state);
}
BENCHMARK(BM_Compose)->ArgName("persistence")->DenseRange(0, 3);

// The CRT filter and persistence 2 a byte at a time, for comparison.
__attribute__((optimize("no-tree-vectorize"))) void ByteLoops(const uint8_t* src, uint8_t* dst,
                                                              const uint8_t* h1, const uint8_t* h2,
                                                              int bytes) {
  for (int i = 4; i < bytes - 4; i++) dst[i] = CrtByte(src[i - 4], src[i], src[i + 4]);
  for (int i = 0; i < bytes; i++) dst[i] = Blend3(dst[i], h1[i], h2[i]);
}

void BM_ByteLoopsCrtAndPersistence2(benchmark::State& state) {
  Prepare(false, 0);
  static uint8_t out[MaxPicturePixels * 4], h1[MaxPicturePixels * 4], h2[MaxPicturePixels * 4];
  for (auto _ : state) {
    ByteLoops(reinterpret_cast<const uint8_t*>(FrameBuffer), out, h1, h2, PictureBytes());
    benchmark::DoNotOptimize(out);
  }
  Finish(state);
}
BENCHMARK(BM_ByteLoopsCrtAndPersistence2);

void BM_VectorLoopsCrtAndPersistence2(benchmark::State& state) {
  Prepare(true, 2);
  for (auto _ : state) {
    DeliverFrame();
    std::lock_guard<std::mutex> g(PresentLock);
    ComposePicture();
  }
  Finish(state);
}
BENCHMARK(BM_VectorLoopsCrtAndPersistence2);

}  // namespace
