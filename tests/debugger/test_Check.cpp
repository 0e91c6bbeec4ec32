// The check in front of every instruction, called directly: the predicted
// accesses, the stop decision and run control.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <tuple>
#include <vector>

#include "core/U_Utilidades.h"
#include "debugger/CheckTest.h"

namespace {

// ------------------------------------------------------------ predicted accesses

using TExpected = std::tuple<char, int, int>;  // kind, address, value (-1: the byte in memory)

// One row of the prediction table: the bytes put at 0x8000, the accesses expected of them, and the
// F and SP the loop loads first. F defaults to 0, so NZ, NC, PO and P hold. SP defaults to 0xF000,
// so pops read F000/F001 and pushes write EFFE/EFFF.
struct TPrediction {
  std::initializer_list<uint8_t> Bytes;
  std::vector<TExpected> Accesses;
  uint8_t F = 0;
  uint16_t SP = 0xF000;
};

// Turns one access kind into the table's letter; any kind other than BP_R, BP_W and BP_I gives
// 'O'.
char KindLetter(uint8_t kind) { return kind == BP_R ? 'R' : kind == BP_W ? 'W' : kind == BP_I ? 'I' : 'O'; }

// The registers are fixed, so each address can be worked by hand. DD 36 80 AA has displacement
// 0x80 = -128, so IX 3000 gives 2F80. IN A,(FE) puts A (99) in the high byte, giving port 99FE.
// OTIR outputs to 1134 because B has already gone from 12 to 11, while IND reads port 1234 with B
// still 12.
TEST_F(CheckTest, PredictedAccessesOfTheInstructionTable) {
  // HL C000, BC 1234, DE 5678, IX 3000, IY 4000, A 99
  const TPrediction cases[] = {
      {{0x02}, {{'W', 0x1234, 0x99}}},
      {{0x12}, {{'W', 0x5678, 0x99}}},
      {{0x0A}, {{'R', 0x1234, -1}}},
      {{0x1A}, {{'R', 0x5678, -1}}},
      {{0x22, 0x34, 0x12}, {{'W', 0x1234, 0x00}, {'W', 0x1235, 0xC0}}},
      {{0x2A, 0xFF, 0xFF}, {{'R', 0xFFFF, -1}, {'R', 0x0000, -1}}},
      {{0x32, 0x34, 0x12}, {{'W', 0x1234, 0x99}}},
      {{0x3A, 0x34, 0x12}, {{'R', 0x1234, -1}}},
      {{0x34}, {{'R', 0xC000, -1}, {'W', 0xC000, 0}}},
      {{0x35}, {{'R', 0xC000, -1}, {'W', 0xC000, 0}}},
      {{0x36, 0x55}, {{'W', 0xC000, 0}}},
      {{0x77}, {{'W', 0xC000, 0}}},
      {{0x46}, {{'R', 0xC000, -1}}},
      {{0xBE}, {{'R', 0xC000, -1}}},
      {{0x76}, {}},
      {{0xC1}, {{'R', 0xF000, -1}, {'R', 0xF001, -1}}},
      {{0xC9}, {{'R', 0xFFFF, -1}, {'R', 0x0000, -1}}, 0, 0xFFFF},
      {{0xC0}, {{'R', 0xF000, -1}, {'R', 0xF001, -1}}},          // RET NZ, taken
      {{0xC0}, {}, FLAG_Z},                                      // not taken
      {{0xF8}, {{'R', 0xF000, -1}, {'R', 0xF001, -1}}, FLAG_S},  // RET M
      {{0xED, 0x45}, {{'R', 0xF000, -1}, {'R', 0xF001, -1}}},
      {{0xED, 0x4D}, {{'R', 0xF000, -1}, {'R', 0xF001, -1}}},
      {{0xC5}, {{'W', 0xEFFE, 0}, {'W', 0xEFFF, 0}}},
      {{0xFF}, {{'W', 0xFFFE, 0}, {'W', 0xFFFF, 0}}, 0, 0x0000},
      {{0xCD, 0x00, 0x90}, {{'W', 0xEFFE, 0}, {'W', 0xEFFF, 0}}},
      {{0xDC, 0x00, 0x90}, {{'W', 0xEFFE, 0}, {'W', 0xEFFF, 0}}, FLAG_C},  // CALL C, taken
      {{0xEC, 0x00, 0x90}, {}},                                            // CALL PE, not taken
      {{0xE3}, {{'R', 0xF000, -1}, {'W', 0xF000, 0}, {'R', 0xF001, -1}, {'W', 0xF001, 0}}},
      {{0xCB, 0x06}, {{'R', 0xC000, -1}, {'W', 0xC000, 0}}},
      {{0xCB, 0x46}, {{'R', 0xC000, -1}}},
      {{0xCB, 0x00}, {}},
      {{0xD3, 0xFE}, {{'O', 0x99FE, 0}}},
      {{0xDB, 0xFE}, {{'I', 0x99FE, 0xFF}}},
      // DI and EI add the next instruction's accesses (one instruction only)
      {{0xF3, 0x77}, {{'W', 0xC000, 0}}},
      {{0xFB, 0x02}, {{'W', 0x1234, 0x99}}},
      {{0xFB, 0xFB, 0x77}, {}},
      // DD and FD
      {{0xDD, 0x77, 0x05}, {{'W', 0x3005, 0}}},
      {{0xFD, 0x7E, 0xFE}, {{'R', 0x3FFE, -1}}},
      {{0xDD, 0x36, 0x80, 0xAA}, {{'W', 0x2F80, 0}}},
      {{0xDD, 0x34, 0x01}, {{'R', 0x3001, -1}, {'W', 0x3001, 0}}},
      {{0xFD, 0x86, 0x00}, {{'R', 0x4000, -1}}},
      {{0xDD, 0x22, 0x34, 0x12}, {{'W', 0x1234, 0x00}, {'W', 0x1235, 0x30}}},
      {{0xFD, 0x2A, 0x34, 0x12}, {{'R', 0x1234, -1}, {'R', 0x1235, -1}}},
      {{0xDD, 0x32, 0x34, 0x12}, {{'W', 0x1234, 0x99}}},
      {{0xDD, 0xE3}, {{'R', 0xF000, -1}, {'W', 0xF000, 0}, {'R', 0xF001, -1}, {'W', 0xF001, 0}}},
      {{0xDD, 0xE5}, {{'W', 0xEFFE, 0}, {'W', 0xEFFF, 0}}},
      {{0xDD, 0x02}, {{'W', 0x1234, 0x99}}},
      {{0xDD, 0xE9}, {}},
      {{0xDD, 0xDD, 0x77, 0x05}, {{'W', 0x3005, 0}}},
      {{0xDD, 0xFD, 0x77, 0x05}, {{'W', 0x4005, 0}}},
      {{0xDD, 0xCB, 0x05, 0x06}, {{'R', 0x3005, -1}, {'W', 0x3005, 0}}},
      {{0xDD, 0xCB, 0x05, 0x46}, {{'R', 0x3005, -1}}},
      {{0xFD, 0xCB, 0xFF, 0x7C}, {{'R', 0x3FFF, -1}}},
      {{0xDD, 0xCB, 0x05, 0x00}, {{'R', 0x3005, -1}, {'W', 0x3005, 0}}},
      {{0xDD, 0xCB, 0x05, 0x04}, {{'R', 0x3005, -1}, {'W', 0x3005, 0}}},  // RLC H,(IX+5) writes too
      {{0xFD, 0xCB, 0x05, 0xAD}, {{'R', 0x4005, -1}, {'W', 0x4005, 0}}},
      {{0xDD, 0xED, 0xB0}, {{'R', 0xC000, -1}, {'W', 0x5678, 0}}},  // ED cancels the index
      // ED
      {{0xED, 0x78}, {{'I', 0x1234, 0xFF}}},
      {{0xED, 0x70}, {{'I', 0x1234, 0xFF}}},
      {{0xED, 0x41}, {{'O', 0x1234, 0}}},
      {{0xED, 0x71}, {{'O', 0x1234, 0}}},
      {{0xED, 0x43, 0x34, 0x12}, {{'W', 0x1234, 0}, {'W', 0x1235, 0}}},
      {{0xED, 0x7B, 0x34, 0x12}, {{'R', 0x1234, -1}, {'R', 0x1235, -1}}},
      {{0xED, 0x67}, {{'R', 0xC000, -1}, {'W', 0xC000, 0}}},
      {{0xED, 0x6F}, {{'R', 0xC000, -1}, {'W', 0xC000, 0}}},
      {{0xED, 0xA0}, {{'R', 0xC000, -1}, {'W', 0x5678, 0}}},
      {{0xED, 0xB8}, {{'R', 0xC000, -1}, {'W', 0x5678, 0}}},
      {{0xED, 0xB1}, {{'R', 0xC000, -1}}},
      {{0xED, 0xAA}, {{'I', 0x1234, 0xFF}, {'W', 0xC000, 0}}},
      {{0xED, 0xB3}, {{'R', 0xC000, -1}, {'O', 0x1134, 0}}},
      {{0xED, 0xA4}, {}},
      {{0xED, 0x80}, {}},
      {{0xED, 0xFE}, {}},
      {{0x00}, {}},
      {{0x10, 0xFE}, {}},
  };
  // Memory at 8000, C000 and 1234 and every register are set again for each case, so a case's
  // prediction does not depend on the case before.
  for (const auto& c : cases) {
    Put(0x8000, c.Bytes);
    Put(0xC000, {0xA5});
    Put(0x1234, {0x11, 0x22});
    Z80.HL.w = 0xC000;
    Z80.BC.w = 0x1234;
    Z80.DE.w = 0x5678;
    Z80.IX.w = 0x3000;
    Z80.IY.w = 0x4000;
    // A is 0x99 in every case and F comes from the case: FLAG_Z makes RET NZ not taken, FLAG_C
    // makes CALL C taken, and F = 0 leaves CALL PE not taken.
    Z80.AF.w = static_cast<uint16_t>(0x9900 | c.F);
    Z80.SP = c.SP;
    std::vector<TExpected> got, want;
    for (const TAccess& a : PredictAccesses(0x8000)) got.emplace_back(KindLetter(a.Kind), a.Address, a.Value);
    // An expected value of -1 becomes the byte at that address seen through the read view (e.g.
    // 0x11 at 1234). Writes expect whatever value the prediction can give: LD (BC),A and LD (nn),A
    // carry A (0x99), while LD (HL),A and pushes are expected as 0.
    for (auto [k, a, v] : c.Accesses) want.emplace_back(k, a, v < 0 ? Peek(static_cast<uint16_t>(a)) : v);
    // Sorting both lists compares them as sets, so the order in which PredictAccesses lists them
    // (e.g. EX (SP),HL's four accesses) does not matter.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    std::string bytes;
    for (uint8_t b : c.Bytes) bytes += Format8(b) + " ";
    EXPECT_EQ(got, want) << "for the bytes " << bytes;
  }
}

// ------------------------------------------------------------ the check, called directly

TEST_F(CheckTest, SingleStepRunsOneInstructionUntested) {
  // The range covers both the fetch at 8000 and the read of 8000 made by LD A,(8000), and counting
  // is on, so any test of this instruction would show in Count.
  TBP& bp = ListaBPs.Add(BP_X | BP_R, "8000-8001");
  bp.Counter = true;
  Put(0x8000, {0x3A, 0x00, 0x80});  // LD A,(8000)
  // With SkipOnce cleared, a StepCount of 2 lets the first check run the instruction untested and
  // makes the second check end the step.
  StepCount = 2;
  SkipOnce = false;
  EXPECT_FALSE(CheckBreakpoints(0x8000));  // the step runs, nothing counted
  EXPECT_TRUE(Running);
  EXPECT_EQ(bp.Count, 0);
  // After this stop StepCount is 0 and Hit stays false, which shows the stop came from the step
  // and not from the breakpoint.
  EXPECT_TRUE(CheckBreakpoints(0x8003));  // and the machine stops before the next
  EXPECT_FALSE(Running);
  EXPECT_EQ(StepCount, 0);
  EXPECT_FALSE(bp.Hit);
}

// Clearing SkipOnce makes the first check pass untested and set SkipOnce again, so the next check
// at the same address finds the breakpoint.
TEST_F(CheckTest, TheFirstInstructionAfterAResumeIsNotTested) {
  ListaBPs.Add(BP_X, "8000");
  SkipOnce = false;
  EXPECT_FALSE(CheckBreakpoints(0x8000));
  EXPECT_TRUE(SkipOnce);
  EXPECT_TRUE(CheckBreakpoints(0x8000));
  EXPECT_FALSE(Running);
}

TEST_F(CheckTest, TheInstructionThatStoppedTheMachineRunsFirstHoweverItResumes) {
  // a breakpoint, a run-to target and the end of a step: the next check at
  // the same address lets the instruction run, with no run control set
  ListaBPs.Add(BP_X, "8000");
  EXPECT_TRUE(CheckBreakpoints(0x8000));
  Running = true;
  EXPECT_FALSE(CheckBreakpoints(0x8000));
  EXPECT_TRUE(CheckBreakpoints(0x8000));  // tested again when it comes round
  ListaBPs.Clear();
  Running = true;
  StepCount = 1;
  EXPECT_TRUE(CheckBreakpoints(0x9000));
  Running = true;
  // Even with RunTo naming the very address where the step stopped, the instruction there runs
  // first, and only the check that follows stops for RunTo.
  RunTo = 0x9000;
  EXPECT_FALSE(CheckBreakpoints(0x9000));
  EXPECT_TRUE(CheckBreakpoints(0x9000));
}

TEST_F(CheckTest, RunToStopsAtItsAddressAndIsThenForgotten) {
  // RunTo stays set while other addresses pass; reaching it stops the machine and resets RunTo to
  // RunToNone.
  RunTo = 0x8002;
  EXPECT_FALSE(CheckBreakpoints(0x8001));
  EXPECT_EQ(RunTo, 0x8002);
  EXPECT_TRUE(CheckBreakpoints(0x8002));
  EXPECT_FALSE(Running);
  EXPECT_EQ(RunTo, RunToNone);
}

TEST_F(CheckTest, AStopFromOutsideIsHonouredAndClearsRunTo) {
  RunTo = 0x9000;
  Running = false;  // the user stopped the emulation meanwhile
  // A check finding Running already cleared returns true and drops the pending RunTo, so 0x9000 is
  // no longer a target.
  EXPECT_TRUE(CheckBreakpoints(0x8000));
  EXPECT_EQ(RunTo, RunToNone);
}

TEST_F(CheckTest, DataConditionOnAFetchTestsTheOpcode) {
  // For an X breakpoint the data condition compares the opcode byte at the address: NOP (00) fails
  // =C9, RET (C9) meets it.
  ListaBPs.Add(BP_X, "8000 =C9");
  Put(0x8000, {0x00});
  EXPECT_FALSE(CheckBreakpoints(0x8000));
  Put(0x8000, {0xC9});
  EXPECT_TRUE(CheckBreakpoints(0x8000));
}

TEST_F(CheckTest, AWriteOfUnknownValueMatchesTheDataConditionZero) {
  // HL and BC both hold C000, so both instructions write the watched address and only the
  // predicted value decides the hit.
  ListaBPs.Add(BP_W, "C000 =00");
  Z80.HL.w = Z80.BC.w = 0xC000;
  Z80.AF.w = 0x5500;
  Put(0x8000, {0x77, 0x02});              // LD (HL),A; LD (BC),A
  EXPECT_TRUE(CheckBreakpoints(0x8000));  // predicted with the value 0
  Running = true;
  EXPECT_FALSE(CheckBreakpoints(0x8001));  // predicted with A = 0x55
}

TEST_F(CheckTest, AllModeStopsOnlyWhenEveryBreakpointHits) {
  Put(0x8000, {0x3A, 0x00, 0x90});  // LD A,(9000)
  ListaBPs.Add(BP_X, "8000");
  TBP& read = ListaBPs.Add(BP_R, "9000");
  AllMode = true;
  // Both breakpoints hit: X on the fetch of 8000 and R on the read of 9000 that LD A,(9000) makes.
  EXPECT_TRUE(CheckBreakpoints(0x8000));

  Running = true;
  ListaBPs.Edit(1, BP_R, "9001");  // only the fetch hits now
  // In AllMode one hit among two breakpoints is not enough, so the check returns false and Running
  // stays set.
  EXPECT_FALSE(CheckBreakpoints(0x8000));
  EXPECT_TRUE(Running);

  ListaBPs.Edit(1, BP_R, "9000");  // an inactive breakpoint never joins the hits
  read.Active = false;
  EXPECT_FALSE(CheckBreakpoints(0x8000));

  AllMode = false;  // without "All" one active hit is enough
  EXPECT_TRUE(CheckBreakpoints(0x8000));
}

TEST_F(CheckTest, AllModeWithAnEmptyListNeverStops) {
  AllMode = true;
  // With no breakpoints at all, AllMode is never met and the check lets the instruction run.
  EXPECT_FALSE(CheckBreakpoints(0x8000));
  EXPECT_TRUE(Running);
}

TEST_F(CheckTest, BeyondThirtyTwoBreakpointsAllModeStillCountsEach) {
  Put(0x8000, {0x3A, 0x00, 0x90});  // LD A,(9000)
  // Odd entries watch the fetch of 8000 and even entries the read of 9000, so all 40 hit for LD
  // A,(9000). That shows AllMode is not limited to 32 breakpoints.
  for (int i = 0; i < 40; i++) ListaBPs.Add(i % 2 ? BP_X : BP_R, i % 2 ? "8000" : "9000");
  AllMode = true;
  EXPECT_TRUE(CheckBreakpoints(0x8000));
  Running = true;
  ListaBPs.Add(BP_W, "9000");  // the 41st does not hit
  EXPECT_FALSE(CheckBreakpoints(0x8000));
  ListaBPs.Delete(40);
  // As with the inactive read earlier, an inactive breakpoint never joins the hits, so one
  // deactivated entry among the 40 keeps AllMode from stopping.
  ListaBPs[39].Active = false;
  EXPECT_FALSE(CheckBreakpoints(0x8000));
}

TEST_F(CheckTest, ABreakpointMatchingTwoAccessesCountsBothAndHitsOnce) {
  Put(0x8000, {0x2A, 0x00, 0x90});  // LD HL,(9000): reads 9000 and 9001
  TBP& bp = ListaBPs.Add(BP_R, "9000-9001");
  bp.Counter = true;
  ListaBPs.Add(BP_X, "8000");
  AllMode = true;
  // The range matches both reads of LD HL,(9000), so Count rises by two. For AllMode the
  // breakpoint is still one hit, alongside the fetch breakpoint.
  EXPECT_TRUE(CheckBreakpoints(0x8000));  // two breakpoints, two distinct hits
  EXPECT_EQ(bp.Count, 2);
}

}  // namespace
