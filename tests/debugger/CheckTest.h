// A machine prepared for the breakpoint check.
#pragma once

#include <initializer_list>

#include "core/U_Emulacion.h"
#include "core/U_PCW.h"
#include "cpu/U_Z80.h"
#include "debugger/U_Z80_Debug.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "support/TestMachine.h"

// A machine with RAM in all four slots, the debugger shown, no breakpoints,
// and the emulation "running" (the tests call the machine step themselves).
class CheckTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    for (int i = 0; i < 4; i++) GA.Reg[i] = static_cast<uint8_t>(0x80 | (8 + i));
    RebuildMemoryMap();
    ListaBPs.Clear();
    AllMode = false;
    StepCount = 0;
    RunTo = RunToNone;
    SkipOnce = true;  // the tests below that resume say so
    Running = true;
    DebuggerVisible = true;
  }
  void TearDown() override {
    DebuggerVisible = false;
    Running = false;
    ListaBPs.Clear();
    AllMode = false;
    StepCount = 0;
    RunTo = RunToNone;
  }

  static void Put(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) PokeMem(TView::Write, at++, b);
  }
  static uint8_t Peek(uint16_t a) { return PeekMem(TView::Read, a); }

  // Resumes as the debugger's run commands do and runs the machine until it
  // stops, at most limit steps. Returns the number of machine steps taken.
  static int Resume(int limit = 1000) {
    SkipOnce = false;
    Running = true;
    return Continue(limit);
  }
  // Goes on running (as the emulation thread does) while Running is set.
  static int Continue(int limit = 1000) {
    int steps = 0;
    while (Running && steps < limit) {
      MachineStep();
      steps++;
    }
    return steps;
  }
};
