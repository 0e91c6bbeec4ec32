// Breakpoints and the disassembler: the debugger's logic, without a window.
#pragma once

#include <atomic>
#include <cstdint>

// Set while the debugger window is shown; the processor then asks
// CheckBreakpoints before every instruction.
extern std::atomic<bool> DebuggerVisible;

// The breakpoint gate before the instruction at pc: true refuses the step
// (the machine stops before the instruction).
bool CheckBreakpoints(uint16_t pc);
