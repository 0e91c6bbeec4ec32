// The processor alone: a mix of the instructions firmware runs most (loads,
// ALU, indexed access, stack, calls, relative jumps, bit operations, a block
// copy), from RAM through the machine's memory map with its wait states.
// Reports emulated T-states per second of host time.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchMachine.h"
#include "core/U_PCW.h"
#include "cpu/U_Z80.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"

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

void LoadProgram() {
  BenchPowerOn();
  // RAM pages 16-19, above the part the video generator shows
  for (int i = 0; i < 4; i++) GA.Reg[i] = static_cast<uint8_t>(0x80 | (16 + i));
  RebuildMemoryMap();
  for (uint16_t i = 0; i < sizeof Program; i++) PokeMem(TView::Write, i, Program[i]);
  for (uint16_t i = 0; i < sizeof Subroutine; i++)
    PokeMem(TView::Write, static_cast<uint16_t>(0x40 + i), Subroutine[i]);
  Z80PowerOn();
  Z80Reset();
}

void BM_Z80InstructionMix(benchmark::State& state) {
  LoadProgram();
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

}  // namespace
