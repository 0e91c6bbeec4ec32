// The breakpoint gate: what the processor asks before each instruction
// while the debugger is shown (DebuggerVisible). The debugger's run control
// (a single step, a run to an address, the first instruction after a resume
// running unchecked) and the kinds of access its breakpoints watch are kept
// here, below the processor; the check itself is the debugger's
// (debugger/U_Z80_Debug), which installs it.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/U_RunState.h"

// Run control. The debugger writes these while the emulation is stopped
// (RunTo also when it is shown while running) and then starts the emulation.
constexpr int32_t RunToNone = 0x7FFFFFFF;
extern int32_t StepCount;           // 2 = execute one instruction and stop; 0 = not stepping
extern std::atomic<int32_t> RunTo;  // stop when PC reaches this address; RunToNone = none
extern bool SkipOnce;               // false after a resume, and after a stop by the check itself:
                                    // the first instruction then runs unchecked
// The OR of the access kinds of every breakpoint of the debugger's list
// (0: no breakpoint can stop the machine).
extern uint8_t WatchedKinds;

// The check before the instruction at pc: true refuses the step (the machine
// stops before the instruction). Runs on the emulation thread. nullptr (no
// debugger in the program): nothing stops the machine.
using TBreakpointCheck = bool (*)(uint16_t pc);
void SetBreakpointCheck(TBreakpointCheck check);
extern TBreakpointCheck BreakpointCheck;

// The gate as the processor asks it before every instruction: when no step,
// resume, run-to target or breakpoint can stop the machine here, the answer
// is found inline in a few loads; otherwise the installed check decides.
// Whether nothing can stop the machine at pc: the check would answer false
// at once, with nothing else to do.
inline bool BreakpointQuiet(uint16_t pc) {
  return StepCount == 0 && SkipOnce && WatchedKinds == 0 && RunTo.load(std::memory_order_relaxed) != pc &&
         Running.load(std::memory_order_relaxed);
}
inline bool BreakpointGate(uint16_t pc) {
  if (BreakpointQuiet(pc)) [[likely]]
    return false;
  return BreakpointCheck && BreakpointCheck(pc);
}
