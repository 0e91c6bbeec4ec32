#include "BenchMachine.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/U_Emulacion.h"
#include "core/U_PCW.h"
#include "host/U_Audio.h"
#include "machine/U_MemIO.h"
#include "persist/U_Config.h"

void BenchPowerOn() {
  static bool initialised = false;
  static std::string dir;
  if (dir.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "p16bench-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    dir = mkdtemp(buf.data());
  }
  FlashMemory.clear();
  SetProgramDir(dir);
  CfgPCW = TCfgPCW{};
  CfgEMU = TCfgEMU{};
  CfgEMU.Mount_Dir = ProgramDir;
  if (!initialised) {
    MachineInit();
    initialised = true;
  }
  PowerOn();
  AudioPrepare();
}

// The whole machine in fast mode: emulated T-states per second of host time.
static void BM_MachineFastFrames(benchmark::State& state) {
  BenchPowerOn();
  FastMode = true;
  int64_t tstates = 0;
  for (auto _ : state) {
    uint32_t f = FrameCount;
    while (FrameCount == f) MachineStep();
    tstates += FrameTStates;
  }
  FastMode = false;
  state.counters["emulated_MHz"] = benchmark::Counter(static_cast<double>(tstates) / 1e6, benchmark::Counter::kIsRate);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(tstates) / 16e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachineFastFrames)->Unit(benchmark::kMillisecond);
