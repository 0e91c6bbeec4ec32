#include "BenchMachine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

#include <string>
#include <vector>

#include "core/U_Emulacion.h"
#include "core/U_PCW.h"
#include "cpu/U_Z80.h"
#include "host/U_Audio.h"
#include "host/U_StandardHost.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "persist/U_Config.h"
#include "support/ScratchDir.h"

void BenchPowerOn() {
  static bool initialised = false;
  static const TScratchDir dir("p16bench");
  FlashMemory.clear();
  SetProgramDir(dir.Path());
  CfgPCW = TCfgPCW{};
  CfgEMU = TCfgEMU{};
  CfgEMU.Mount_Dir = ProgramDir;
  if (!initialised) {
    MachineInit();
    UseStandardHost();
    initialised = true;
  }
  PowerOn();
  AudioPrepare();
}

namespace {

// clang-format off
const uint8_t Program[] = {
    0x31, 0x00, 0xFF,        // 0000 LD SP,0xFF00
    0xDD, 0x21, 0x00, 0xC0,  // 0003 LD IX,0xC000
    0x21, 0x00, 0x80,        // 0007 outer: LD HL,0x8000
    0x11, 0x00, 0x90,        // 000A LD DE,0x9000
    0x01, 0x40, 0x00,        // 000D LD BC,0x0040
    0xED, 0xB0,              // 0010 LDIR
    0x06, 0x40,              // 0012 LD B,0x40
    0x7E,                    // 0014 loop: LD A,(HL)
    0x81,                    // 0015 ADD A,C
    0x4F,                    // 0016 LD C,A
    0xDD, 0xAE, 0x01,        // 0017 XOR (IX+1)
    0xDD, 0x77, 0x02,        // 001A LD (IX+2),A
    0x23,                    // 001D INC HL
    0xC5,                    // 001E PUSH BC
    0xCD, 0x40, 0x00,        // 001F CALL sub
    0xC1,                    // 0022 POP BC
    0xE6, 0x0F,              // 0023 AND 0x0F
    0x28, 0x02,              // 0025 JR Z,skip
    0x1C,                    // 0027 INC E
    0x15,                    // 0028 DEC D
    0xCB, 0x41,              // 0029 skip: BIT 0,C
    0xCB, 0x06,              // 002B RLC (HL)
    0x10, 0xE5,              // 002D DJNZ loop
    0xC3, 0x07, 0x00,        // 002F JP outer
};
const uint8_t Subroutine[] = {
    0xEB,                    // 0040 sub: EX DE,HL
    0x19,                    // 0041 ADD HL,DE
    0xEB,                    // 0042 EX DE,HL
    0x1A,                    // 0043 LD A,(DE)
    0xFE, 0x80,              // 0044 CP 0x80
    0xD0,                    // 0046 RET NC
    0xB7,                    // 0047 OR A
    0xED, 0x52,              // 0048 SBC HL,DE
    0x19,                    // 004A ADD HL,DE
    0xC9,                    // 004B RET
};
// clang-format on

}  // namespace

void LoadInstructionMix() {
  // RAM pages 16-19, above the part the video generator shows
  for (int i = 0; i < 4; i++) GA.Reg[i] = static_cast<uint8_t>(0x80 | (16 + i));
  RebuildMemoryMap();
  for (uint16_t i = 0; i < sizeof Program; i++) PokeMem(TView::Write, i, Program[i]);
  for (uint16_t i = 0; i < sizeof Subroutine; i++)
    PokeMem(TView::Write, static_cast<uint16_t>(0x40 + i), Subroutine[i]);
  Z80PowerOn();
  Z80Reset();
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
  state.counters["emulated_MHz"] =
      benchmark::Counter(static_cast<double>(tstates) / 1e6, benchmark::Counter::kIsRate);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(tstates) / 16e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachineFastFrames)->Unit(benchmark::kMillisecond);

// Processor time of the whole process, every thread: what the emulation
// costs, whatever else the shared machine runs meanwhile.
static double ProcessSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The whole machine in fast mode on a processor-bound program, through the
// emulation thread as p16-headless --fast runs it: the instruction mix in RAM
// with the sound expansion, a hard disc and both drives fitted. One emulated
// second (57 frames) an iteration, timed by the process's processor time.
static void BM_MachineProcessorBound(benchmark::State& state) {
  BenchPowerOn();
  const std::string disc = ProgramDir + "bench.hdf.raw";
  std::vector<uint8_t> data(1 << 20, 0);
  FILE* f = std::fopen(disc.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  CfgPCW.File_IDE = disc;
  CfgPCW.Extra = 1;
  CfgPCW.Drv_B = 1;
  PowerOn();
  LoadInstructionMix();
  FastMode = true;
  constexpr int Frames = 57;
  for (auto _ : state) {
    const double before = ProcessSeconds();
    SetFrameLimit(Frames);
    StartEmulation();
    WaitServing([] { return !EmulationActive(); });
    state.SetIterationTime(ProcessSeconds() - before);
  }
  StopEmulation();
  SetFrameLimit(0);
  FastMode = false;
  if (Z80.PC >= 0x50) state.SkipWithError("the program ran away");
  if (!LastEmulationError().empty()) state.SkipWithError(LastEmulationError().c_str());
  CfgPCW = TCfgPCW{};
  PowerOn();
  ::unlink(disc.c_str());
  const double tstates = static_cast<double>(state.iterations()) * Frames * FrameTStates;
  state.counters["x_realtime"] = benchmark::Counter(tstates / 16e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachineProcessorBound)->Unit(benchmark::kMillisecond)->UseManualTime();
