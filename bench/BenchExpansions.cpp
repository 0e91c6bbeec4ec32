// The expansions' costs: a frame of the sound chip with every generator busy,
// and a sector read through the IDE ports.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BenchMachine.h"
#include "core/U_PCW.h"
#include "devices/U_Dktronics.h"
#include "host/U_Audio.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"

namespace {

void AySet(uint8_t r, uint8_t v) {
  WritePort(0x38, r);
  WritePort(0x3A, 0x05);
  WritePort(0x3A, 0x04);
  WritePort(0x38, v);
  WritePort(0x3A, 0x07);
  WritePort(0x3A, 0x06);
}

}  // namespace

// One frame of sound (771 samples, about 2185 chip steps) with three tones,
// noise and a running envelope; real time allows 17.5 ms a frame.
static void BM_SonaboxFrame(benchmark::State& state) {
  BenchPowerOn();
  CfgPCW.Extra = 1;
  WritePort(0x3A, 0x04);
  const uint8_t regs[14] = {0x1C, 0x01, 0x50, 0x00, 0x33, 0x02, 0x07,
                            0x30, 0x1F, 0x0C, 0x0F, 0x40, 0x00, 0x0E};
  for (uint8_t r = 0; r < 14; r++) AySet(r, regs[r]);
  for (auto _ : state) {
    AyFrameStart();
    TStates = FrameTStates;
    AyFrameEnd();
    benchmark::DoNotOptimize(AudioBuffer[0]);
  }
  TStates = 0;
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * FrameTStates / 16e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SonaboxFrame);

// A 512-byte sector through the data and latch ports (256 words).
static void BM_IdeSectorRead(benchmark::State& state) {
  BenchPowerOn();
  std::string file = ProgramDir + "bench.raw";
  std::vector<uint8_t> data(1 << 20, 0x5A);
  FILE* f = std::fopen(file.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  CfgPCW.File_IDE = file;
  PowerOn();
  uint32_t sector = 0;
  for (auto _ : state) {
    WritePort(0x0B, static_cast<uint8_t>(sector));
    WritePort(0x0C, static_cast<uint8_t>(sector >> 8));
    WritePort(0x0E, 0x40);
    WritePort(0x0A, 1);
    WritePort(0x0F, 0x20);
    uint8_t sum = 0;
    for (int i = 0; i < 256; i++) sum = static_cast<uint8_t>(sum + ReadPort(0x08) + ReadPort(0x11));
    benchmark::DoNotOptimize(sum);
    sector = (sector + 1) & 2047;
  }
  CfgPCW.File_IDE.clear();
  PowerOn();
  ::unlink(file.c_str());
  state.SetBytesProcessed(state.iterations() * 512);
}
BENCHMARK(BM_IdeSectorRead);
