// Disc images and the disc controller: reading and writing whole images, and
// a track read through the controller's ports with the byte timer and the
// 1 ms tick served from the event queue (no processor).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "BenchMachine.h"
#include "core/U_PCW.h"
#include "devices/U_FDC.h"
#include "devices/U_Unidad.h"
#include "machine/U_MemIO.h"

namespace {

std::vector<uint8_t> RawImage() {
  std::vector<uint8_t> img(1474560);
  for (std::size_t i = 0; i < img.size(); i++) img[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  return img;
}

void BM_LoadRawImage(benchmark::State& state) {
  auto img = RawImage();
  for (auto _ : state) benchmark::DoNotOptimize(LoadDisc(img.data(), img.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(img.size()));
}
BENCHMARK(BM_LoadRawImage)->Unit(benchmark::kMillisecond);

void BM_ExtendedImageRoundTrip(benchmark::State& state) {
  auto img = RawImage();
  auto disc = LoadDisc(img.data(), img.size());
  disc->ImageKind = 1;
  for (auto _ : state) {
    auto out = DiscImage(*disc);
    benchmark::DoNotOptimize(LoadDisc(out.data(), out.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(img.size()));
}
BENCHMARK(BM_ExtendedImageRoundTrip)->Unit(benchmark::kMillisecond);

// Serves the next event, moving the clock to its due time.
void NextEvent() {
  if (EventQueue.Entries[0].Due > TStates) TStates = EventQueue.Entries[0].Due;
  ServiceHeadEvent();
}

// READ DATA of a whole 18-sector track, each byte taken as soon as it is
// offered: emulated time against host time.
void BM_ReadTrackThroughController(benchmark::State& state) {
  BenchPowerOn();
  auto img = RawImage();
  PlaceDisc(0, LoadDisc(img.data(), img.size()));
  WritePort(0x1A, 0x1C);
  while (!Drives[0].Ready) NextEvent();
  int64_t tstates = 0, bytes = 0;
  for (auto _ : state) {
    for (uint8_t b : {0x46, 0x00, 0, 0, 1, 2, 18, 0x1B, 0xFF}) WritePort(0x1D, b);
    int64_t elapsed = 0;
    while (Fdc.Phase == TFdcFase::Execution) {
      if (ReadPort(0x1C) & 0x80) {
        benchmark::DoNotOptimize(ReadPort(0x1D));
        bytes++;
        continue;
      }
      int32_t before = TStates;
      int32_t frame = FrameTStates;
      uint32_t frames = FrameCount;
      NextEvent();
      elapsed += TStates - before + static_cast<int64_t>(FrameCount - frames) * frame;
    }
    while (Fdc.Phase == TFdcFase::Result) ReadPort(0x1D);
    tstates += elapsed;
  }
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(tstates) / 16e6, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadTrackThroughController)->Unit(benchmark::kMillisecond);

}  // namespace
