// A powered-on machine for benchmarks, in a private program directory.
#pragma once

// Default configuration (1 MB RAM and flash, built-in firmware), stopped.
void BenchPowerOn();

// A mix of the instructions firmware runs most (loads, ALU, indexed access,
// stack, calls, relative jumps, bit operations, a block copy) as an endless
// loop in RAM pages 16-19 (above the part the video generator shows), mapped
// into all four slots; PC 0, interrupts off. Its PC stays below 0x50.
void LoadInstructionMix();
