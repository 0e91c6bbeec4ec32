// The check through the processor's gate, on a machine that runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/U_Utilidades.h"
#include "debugger/CheckTest.h"

namespace {

TEST_F(CheckTest, AWriteBreakpointStopsBeforeTheInstruction) {
  ListaBPs.Add(BP_W, "C000");
  Put(0x8000, {0x21, 0x00, 0xC0, 0x3E, 0x55, 0x77, 0x00, 0x18, 0xFE});  // LD HL,C000; LD A,55; LD (HL),A
  Put(0xC000, {0x00});
  Z80.PC = 0x8000;
  Resume();
  EXPECT_FALSE(Running);
  EXPECT_EQ(Z80.PC, 0x8005);
  EXPECT_EQ(Peek(0xC000), 0x00);  // the write has not happened
  EXPECT_EQ(ListaBPs[0].Hit, true);
  // resuming executes it and runs on (to the endless JR)
  RunTo = 0x8007;
  Resume();
  EXPECT_EQ(Z80.PC, 0x8007);
  EXPECT_EQ(Peek(0xC000), 0x55);
}

TEST_F(CheckTest, AFetchBreakpointAtTheResumeAddressDoesNotStopAgain) {
  ListaBPs.Add(BP_X, "8002");
  Put(0x8000, {0x00, 0x00, 0x00, 0x18, 0xFB});  // NOP x3; JR 8000
  Z80.PC = 0x8000;
  Resume();
  EXPECT_EQ(Z80.PC, 0x8002);
  uint8_t r = Z80.GetR();
  Resume();  // once round the loop: NOP, JR, NOP, NOP
  EXPECT_EQ(Z80.PC, 0x8002);
  EXPECT_EQ(static_cast<uint8_t>(Z80.GetR() - r) & 0x7F, 4);
}

TEST_F(CheckTest, ACounterOnlyBreakpointCountsAndNeverStops) {
  TBP& bp = ListaBPs.Add(BP_R, "9000");
  bp.Active = false;
  bp.Counter = true;
  Put(0x8000, {0x3A, 0x00, 0x90, 0x3A, 0x00, 0x90, 0x3A, 0x00, 0x90, 0x18, 0xFE});  // LD A,(9000) x3
  Z80.PC = 0x8000;
  RunTo = 0x8009;
  Continue();  // counting from the first instruction on
  EXPECT_EQ(Z80.PC, 0x8009);
  EXPECT_EQ(bp.Count, 3);
  EXPECT_TRUE(bp.Hit);
}

TEST_F(CheckTest, ASingleStepExecutesOneInstructionAndDoesNotCountItsAccess) {
  TBP& bp = ListaBPs.Add(BP_R, "9000");
  bp.Counter = true;
  Put(0x8000, {0x3A, 0x00, 0x90, 0x00});  // LD A,(9000)
  Put(0x9000, {0x42});
  Z80.PC = 0x8000;
  StepCount = 2;
  EXPECT_EQ(Resume(), 2);
  EXPECT_EQ(Z80.PC, 0x8003);
  EXPECT_EQ(Z80.AF.b.h, 0x42);
  EXPECT_EQ(bp.Count, 0);
}

TEST_F(CheckTest, ASingleStepOntoAPendingInterruptStopsInItsRoutine) {
  Put(0x8000, {0x00, 0x00});
  Put(0x0066, {0x00});
  Z80.PC = 0x8000;
  Z80.INTl = true;  // stopped after an ordinary instruction
  Z80SetNMILine(false);
  Z80SetNMILine(true);
  StepCount = 2;
  EXPECT_EQ(Resume(), 2);
  EXPECT_EQ(Z80.PC, 0x0066);
  EXPECT_EQ(PeekMem(TView::Read, static_cast<uint16_t>(Z80.SP + 1)), 0x80);  // returns to 0x8000
}

TEST_F(CheckTest, StepAndRunToWaitWhileTheProcessorIsHalted) {
  Put(0x8000, {0x76});  // HALT
  Put(0x0066, {0x00});  // the NMI routine
  for (bool step : {true, false}) {
    SCOPED_TRACE(step ? "step" : "run to");
    Z80.PC = 0x8000;
    Z80.Halt = false;
    Z80SetNMILine(false);
    if (step)
      StepCount = 2;
    else
      RunTo = 0x0066;
    EXPECT_EQ(Resume(100), 100);  // halted: no check, still running
    EXPECT_TRUE(Z80.Halt);
    Z80SetNMILine(true);
    Continue();
    EXPECT_FALSE(Running);
    EXPECT_EQ(Z80.PC, 0x0066);  // stopped before the first instruction of the routine
    EXPECT_EQ(RunTo, RunToNone);
  }
}

TEST_F(CheckTest, NothingIsCheckedWhileTheDebuggerIsHidden) {
  ListaBPs.Add(BP_X, "8000-8FFF");
  DebuggerVisible = false;
  Put(0x8000, {0x00, 0x00, 0x00, 0x18, 0xFB});
  Z80.PC = 0x8000;
  EXPECT_EQ(Resume(50), 50);
  EXPECT_TRUE(Running);
}

// Stepping over an instruction needs its length: every encoding the
// processor executes in one step must end where the disassembler says,
// unless it jumps.
TEST_F(CheckTest, TheDisassemblersLengthIsWhereTheProcessorGoesOn) {
  DebuggerVisible = false;
  for (int i = 0; i < 256; i++) {  // no device answers: nothing may change the memory map
    InPorts[i] = DefaultInPort;
    OutPorts[i] = DefaultOutPort;
  }
  std::vector<std::vector<uint8_t>> encodings;
  for (int b = 0; b < 256; b++) {
    encodings.push_back({static_cast<uint8_t>(b)});
    encodings.push_back({0xCB, static_cast<uint8_t>(b)});
    encodings.push_back({0xED, static_cast<uint8_t>(b)});
    for (uint8_t prefix : {0xDD, 0xFD}) {
      encodings.push_back({prefix, static_cast<uint8_t>(b)});
      encodings.push_back({prefix, 0xCB, 0x05, static_cast<uint8_t>(b)});
    }
  }
  const std::string jumps[] = {"JP ", "JR ", "DJNZ", "CALL", "RET", "RST"};
  int wrong = 0;
  for (const auto& e : encodings) {
    for (int i = 0; i < 8; i++) Put(static_cast<uint16_t>(0x8000 + i), {0x00});
    for (unsigned i = 0; i < e.size(); i++) Put(static_cast<uint16_t>(0x8000 + i), {e[i]});
    std::string text;
    int length = Disassemble(0x8000, text);
    bool jump = false;
    for (const auto& j : jumps) jump |= text.compare(0, j.size(), j) == 0;
    Z80.PC = 0x8000;
    Z80.SP = 0xF000;
    Z80.HL.w = 0xC000;
    Z80.DE.w = 0xD000;
    Z80.BC.w = 0x0101;  // block instructions may repeat: PC comes back to 0x8000
    Z80.IX.w = Z80.IY.w = 0xC100;
    Z80.Halt = false;
    Z80.IFF1 = false;
    Z80Step();
    bool ok = Z80.PC == 0x8000 + length || jump || (Z80.PC == 0x8000 && text.size() == 4 && text[3] == 'R');
    if (!ok && ++wrong <= 10) {
      std::string bytes;
      for (uint8_t b : e) bytes += Format8(b) + " ";
      ADD_FAILURE() << bytes << "\"" << text << "\" length " << length << ", PC after " << Z80.PC;
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
