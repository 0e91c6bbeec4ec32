// The emulation thread's loop: MachineRun makes exactly the steps that
// MachineStep after MachineStep would, and ends where the thread looks again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/U_Emulacion.h"
#include "core/U_PCW.h"
#include "cpu/U_Z80.h"
#include "debugger/U_Z80_Debug.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "persist/U_Lista.h"
#include "support/TestMachine.h"

namespace {

const THostTime Clock = {2001, 9, 8, 7, 6, 5, 0};

class MachineRunTest : public MachineTest {
 protected:
  void SetUp() override {
    SetFixedHostTime(&Clock);
    MachineTest::SetUp();
    Running = true;
  }
  void TearDown() override {
    Running = false;
    DebuggerVisible = false;
    OutPorts[0x77] = DefaultOutPort;
    SetFixedHostTime(nullptr);
  }
  // Everything a step can change that the tests can see.
  static std::string State() {
    TLista list;
    SaveMachineCounters(list);
    SaveEvents(list);
    Z80SaveState(list);
    std::string s;
    for (const std::string& line : list.Text()) s += line + " ";
    return s + std::to_string(CurrentPC) + " " + std::to_string(PreviousPC);
  }
  // Program bytes at RAM offset 0, RAM page 0 mapped at 0x0000.
  static void Program(const std::vector<uint8_t>& bytes) {
    GA.Reg[0] = 0x80;
    RebuildMemoryMap();
    for (size_t i = 0; i < bytes.size(); i++) RAM[i] = bytes[i];
    Z80.PC = 0;
  }
};

TEST_F(MachineRunTest, MakesTheStepsOfMachineStepFrameByFrame) {
  // the built-in firmware from power-on: memory test, interrupts, HALT, the
  // clock ticking
  std::vector<std::string> stepped;
  for (int i = 0; i < 120; i++) {
    const uint32_t frame = FrameCount;
    do MachineStep();
    while (FrameCount == frame);
    stepped.push_back(State());
  }
  PowerOn();
  for (int i = 0; i < 120; i++) {
    MachineRun();
    ASSERT_EQ(State(), stepped[i]) << "frame " << i + 1;
  }
}

TEST_F(MachineRunTest, EndsAtTheStepAfterAFrameEnd) {
  MachineRun();
  EXPECT_EQ(FrameCount, 1u);
  EXPECT_LT(TStates, 60);  // the overshoot and one step (as MachineStep)
}

TEST_F(MachineRunTest, AnInstructionThatStopsTheMachineIsTheLastOne) {
  // OUT (0x77),A ends the run as the end of an input playback would
  OutPorts[0x77] = [](uint16_t, uint8_t) { Running = false; };
  Program({0x00, 0x00, 0xD3, 0x77, 0x00, 0x00});
  MachineRun();
  EXPECT_EQ(Z80.PC, 4);
  EXPECT_EQ(CurrentPC, 2);
  EXPECT_EQ(PreviousPC, 1);
  EXPECT_EQ(FrameCount, 0u);
}

TEST_F(MachineRunTest, TheTrapStopsRightAfterItWhileTheDebuggerIsShown) {
  Program({0x00, 0x00, 0xED, 0xFE, 0x00, 0x00});
  DebuggerVisible = true;
  MachineRun();
  EXPECT_FALSE(Running.load());
  EXPECT_EQ(Z80.PC, 4);
  EXPECT_EQ(CurrentPC, 2);
}

}  // namespace
