// The emulation thread's loop: MachineRun makes exactly the steps that
// MachineStep after MachineStep would, and ends where the thread looks again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/U_Emulacion.h"
#include "core/U_PCW.h"
#include "cpu/U_Z80.h"
#include "debugger/U_Z80_Debug.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "core/U_Lista.h"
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
  // The state at the end of each of `frames` frames, MachineStep after
  // MachineStep.
  static std::vector<std::string> SteppedFrames(int frames) {
    std::vector<std::string> states;
    for (int i = 0; i < frames; i++) {
      const uint32_t frame = FrameCount;
      do MachineStep();
      while (FrameCount == frame);
      states.push_back(State());
    }
    return states;
  }
  // MachineRun, frame by frame from the same start, gives the same states.
  static void RunMatches(const std::vector<std::string>& stepped) {
    for (size_t i = 0; i < stepped.size(); i++) {
      MachineRun();
      ASSERT_EQ(State(), stepped[i]) << "frame " << i + 1;
    }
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
  const std::vector<std::string> stepped = SteppedFrames(120);
  PowerOn();
  RunMatches(stepped);
}

TEST_F(MachineRunTest, PrefixedFormsRunAsInMachineStep) {
  // The tight loop takes its own path for the prefixes: DD and FD (with a
  // run of them), CB, DD CB, ED (LD R,A changes R under it), in a loop over
  // RAM with every slot showing RAM.
  const std::vector<uint8_t> program = {
      0x31, 0x00, 0x80,                    // 0000 LD SP,0x8000
      0xDD, 0x21, 0x00, 0x40,              // 0003 loop: LD IX,0x4000
      0xFD, 0x21, 0x10, 0x40,              // LD IY,0x4010
      0x21, 0x00, 0x41,                    // LD HL,0x4100
      0x11, 0x00, 0x42,                    // LD DE,0x4200
      0x01, 0x20, 0x00,                    // LD BC,0x0020
      0xED, 0xB0,                          // LDIR
      0x3E, 0x55, 0xED, 0x4F, 0xED, 0x5F,  // LD A,0x55; LD R,A; LD A,R
      0xDD, 0x77, 0x05,                    // LD (IX+5),A
      0xFD, 0x36, 0x03, 0x9A,              // LD (IY+3),0x9A
      0xDD, 0x7E, 0x05, 0xFD, 0x86, 0x03,  // LD A,(IX+5); ADD A,(IY+3)
      0xDD, 0x24, 0xDD, 0x2D,              // INC IXH; DEC IXL
      0xDD, 0xDD, 0xFD, 0x21, 0x34, 0x12,  // a run of prefixes, then LD IY,0x1234
      0xFD, 0x21, 0x10, 0x40,              // LD IY,0x4010
      0xDD, 0xCB, 0x01, 0x06,              // RLC (IX+1)
      0xFD, 0xCB, 0x02, 0x5E,              // BIT 3,(IY+2)
      0xDD, 0xCB, 0x03, 0xC7,              // SET 0,(IX+3) into A as well
      0xCB, 0xFE, 0xCB, 0x11,              // SET 7,(HL); RL C
      0xED, 0x52, 0xED, 0x44,              // SBC HL,DE; NEG
      0x08, 0xD9, 0xD9, 0x08,              // EX AF,AF'; EXX; EXX; EX AF,AF'
      0xC5, 0xCD, 0x60, 0x00, 0xC1,        // PUSH BC; CALL sub; POP BC
      0xC3, 0x03, 0x00,                    // JP loop
  };
  const std::vector<uint8_t> sub = {
      0xDD, 0xE5, 0xDD, 0xE1,  // 0060 sub: PUSH IX; POP IX
      0xDD, 0xE3, 0xDD, 0xE3,  // EX (SP),IX twice
      0xC9,                    // RET
  };
  auto load = [&] {
    for (int i = 0; i < 4; i++) GA.Reg[i] = static_cast<uint8_t>(0x80 | i);
    RebuildMemoryMap();
    std::copy(program.begin(), program.end(), RAM.begin());
    std::copy(sub.begin(), sub.end(), RAM.begin() + 0x60);
    Z80.PC = 0;
  };
  auto ram = [] { return std::vector<uint8_t>(RAM.begin(), RAM.begin() + 0x10000); };
  load();
  const std::vector<std::string> stepped = SteppedFrames(3);
  const std::vector<uint8_t> steppedRam = ram();
  ASSERT_LT(Z80.PC, 0x70) << "the program ran away";
  PowerOn();
  load();
  RunMatches(stepped);
  EXPECT_EQ(ram(), steppedRam);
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
