// The processor on a flat bus: interrupts, HALT, prefixes, flag rules that
// programs rely on, the emulator traps and the snapshot keys.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <tuple>

#include "Z80Bus.h"
#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_PCW.h"
#include "cpu/U_Z80_Ops.h"
#include "debugger/U_Z80_Debug.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "core/U_Lista.h"
#include "support/TestMachine.h"

namespace {

// Each test starts from PrepareMachine, a flat bus over zeroed memory, power-on and reset. Code
// that is not poked is therefore NOPs (0x00), and TStates starts at 0. SP 0x8000 puts pushed
// return addresses at 0x7FFE-0x7FFF.
class Z80Test : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareMachine();
    Bus = std::make_unique<TFlatBus>();
    Z80PowerOn();
    Z80Reset();
    Z80.SP = 0x8000;
  }
  void TearDown() override {
    // Dropping the bus first puts the machine's slot map and port tables back before the globals
    // the tests touch are cleared.
    Bus.reset();
    DebuggerVisible = false;
    Running = false;
    SetGUI(nullptr);
  }
  // Runs n steps and gives the T-states they took.
  static int32_t Step(int n = 1) {
    // Measured on the global TStates, so the result includes wait states and any interrupt
    // acceptance the steps performed.
    int32_t t = TStates;
    for (int i = 0; i < n; i++) Z80Step();
    return TStates - t;
  }
  static uint16_t StackWord() {
    // The little-endian word at SP; after a push it is the address that will be returned to.
    return static_cast<uint16_t>(TFlatBus::Mem[Z80.SP] | TFlatBus::Mem[Z80.SP + 1] << 8);
  }

  std::unique_ptr<TFlatBus> Bus;
};

// ---------------------------------------------------------------- interrupts

TEST_F(Z80Test, EiLetsTheNextInstructionRunBeforeAPendingInterrupt) {
  // IM 1 with the line already high. Step 1 runs EI, and step 2 runs the NOP at 1 although an
  // interrupt is pending. Step 3 accepts it in 13 T-states, pushing 2 and jumping to 0x38.
  TFlatBus::Poke(0, {0xFB, 0x00, 0x00});  // EI; NOP; NOP
  Z80.IM = 1;
  Z80SetINTLine(true);
  Step();
  EXPECT_EQ(Z80.PC, 1);
  Step();
  EXPECT_EQ(Z80.PC, 2) << "the instruction after EI runs first";
  EXPECT_EQ(Step(), 13);
  EXPECT_EQ(Z80.PC, 0x38);
  EXPECT_EQ(StackWord(), 2);
  EXPECT_FALSE(Z80.IFF1);
  EXPECT_FALSE(Z80.IFF2);
  EXPECT_TRUE(Z80.INTr) << "accepting does not lower the line";
}

TEST_F(Z80Test, LineLeftHighReentersTheHandlerRightAfterTheInstructionAfterEi) {
  TFlatBus::Poke(0x38, {0xFB, 0x00, 0x00});  // EI; NOP
  Z80.IM = 1;
  Z80.IFF1 = Z80.IFF2 = true;
  // With INTl set, the first step accepts at once. NmiWinsOverAMaskableInterrupt shows that INTl
  // is clear after power-on, so there a NOP has to run first.
  Z80.INTl = true;
  Z80SetINTLine(true);
  Step();  // accepted
  ASSERT_EQ(Z80.PC, 0x38);
  // After EI and the NOP, PC is 0x3A. The line is still high and IFF1 is set, so the next step
  // takes the same interrupt again and pushes 0x3A.
  Step(2);  // EI, NOP
  Step();   // accepted again
  EXPECT_EQ(Z80.PC, 0x38);
  EXPECT_EQ(StackWord(), 0x3A);
}

TEST_F(Z80Test, NmiEdgeJustAfterDiOrEiIsAcceptedOneInstructionLater) {
  // IFF2 is set before each run. DI clears it and EI sets it, and the NMI then leaves whatever the
  // instruction made.
  for (uint8_t op : {0xF3, 0xFB}) {  // DI, EI
    SCOPED_TRACE(op);
    Z80Reset();
    Z80.SP = 0x8000;
    Z80SetNMILine(false);
    TFlatBus::Poke(0, {op, 0x00, 0x00});
    Z80.IFF2 = true;
    Step();
    // The edge arrives right after DI or EI. The NOP at 1 still runs before the NMI, which costs
    // 12 T-states and leaves MemPtr at 0x66.
    Z80SetNMILine(true);
    Step();
    EXPECT_EQ(Z80.PC, 2);
    EXPECT_EQ(Step(), 12);
    EXPECT_EQ(Z80.PC, 0x66);
    EXPECT_EQ(Z80.MemPtr, 0x66);
    EXPECT_EQ(StackWord(), 2);
    EXPECT_FALSE(Z80.IFF1);
    EXPECT_EQ(Z80.IFF2, op == 0xFB) << "an NMI keeps IFF2";
  }
}

TEST_F(Z80Test, NmiIsLatchedOnARisingEdgeOnly) {
  // With INTl set, the NMI is taken on the first step.
  Z80.INTl = true;
  Z80SetNMILine(true);
  Step();
  EXPECT_EQ(Z80.PC, 0x66);
  Step(3);  // NOPs with the line still high
  EXPECT_EQ(Z80.PC, 0x69);
  // Calling Z80SetNMILine(true) again while the line is high is no new edge, so the NOP at 0x69
  // runs.
  Z80SetNMILine(true);
  Step();
  EXPECT_EQ(Z80.PC, 0x6A) << "holding the line gives no second NMI";
  Z80SetNMILine(false);
  // A low-then-high pair is a fresh rising edge, taken from 0x6A.
  Z80SetNMILine(true);
  Step();
  EXPECT_EQ(Z80.PC, 0x66);
  EXPECT_EQ(StackWord(), 0x6A);
}

TEST_F(Z80Test, NmiWinsOverAMaskableInterrupt) {
  Z80.IFF1 = Z80.IFF2 = true;
  Z80SetINTLine(true);
  Z80SetNMILine(true);
  Step(2);  // a NOP first: INTl starts clear after power-on
  // Both requests are pending at the same boundary, and the NMI vector is the one taken.
  EXPECT_EQ(Z80.PC, 0x66);
}

TEST_F(Z80Test, HaltWithoutInterruptsRepeatsFiveTStatesAndOneRStepAtATime) {
  // HALT at 0x100 costs 5 T and leaves PC at 0x101. Every later step repeats 5 T without moving
  // PC.
  TFlatBus::Poke(0x100, {0x76});
  Z80.PC = 0x100;
  EXPECT_EQ(Step(), 5);
  EXPECT_TRUE(Z80.Halt);
  EXPECT_EQ(Z80.PC, 0x101) << "PC points past the HALT";
  DebuggerVisible = true;  // the breakpoint gate is skipped while halted
  for (int i = 0; i < 300; i++) ASSERT_EQ(Step(), 5);
  EXPECT_TRUE(Z80.Halt);
  EXPECT_EQ(Z80.PC, 0x101);
  // One HALT plus 300 repeats is 301 R steps, and 301 & 0x7F = 45.
  EXPECT_EQ(Z80.GetR(), 301 & 0x7F);
}

TEST_F(Z80Test, InterruptDuringHaltReturnsToTheAddressAfterIt) {
  for (bool nmi : {true, false}) {
    SCOPED_TRACE(nmi ? "NMI" : "INT");
    Z80Reset();
    Z80SetNMILine(false);
    Z80.SP = 0x8000;
    TFlatBus::Poke(0x100, {0x76});
    Z80.PC = 0x100;
    Z80.IM = 1;
    Z80.IFF1 = Z80.IFF2 = true;
    // HALT and two idle repeats, so the processor is halted when the line changes.
    Step(3);
    ASSERT_TRUE(Z80.Halt);
    if (nmi)
      Z80SetNMILine(true);
    else
      Z80SetINTLine(true);
    Step();
    EXPECT_FALSE(Z80.Halt);
    EXPECT_EQ(Z80.PC, nmi ? 0x66 : 0x38);
    // Both kinds push 0x101, the address after HALT, not the HALT itself.
    EXPECT_EQ(StackWord(), 0x101);
    // The INT line is lowered for the next round; the NMI line is lowered at the top of the loop.
    Z80SetINTLine(false);
  }
}

// Costs and bus accesses of acceptance, without and with a wait state per
// memory access.
TEST_F(Z80Test, AcceptanceCostsAndCycleOrder) {
  // NMI costs 12 T, IM 0 and IM 1 cost 13 and IM 2 costs 19. IM 2 also reads a vector word from
  // I*256 + 0xFF. Here that word sits at 0x12FF, straddles the slot boundary at 0x3FFF/0x4000, or
  // wraps from 0xFFFF to 0x0000.
  struct {
    const char* Name;
    bool Nmi;
    uint8_t Im, I;
    int32_t T;
    uint16_t Vector;  // 0: no vector read
    uint16_t Target;
  } cases[] = {
      {"NMI", true, 1, 0, 12, 0, 0x66},
      {"IM 0 behaves as IM 1", false, 0, 0, 13, 0, 0x38},
      {"IM 1", false, 1, 0, 13, 0, 0x38},
      {"IM 2", false, 2, 0x12, 19, 0x12FF, 0x5678},
      {"IM 2 vector across a slot", false, 2, 0x3F, 19, 0x3FFF, 0x5678},
      {"IM 2 vector wraps", false, 2, 0xFF, 19, 0xFFFF, 0x5678},
  };
  for (const auto& c : cases) {
    for (int wait : {0, 1}) {
      SCOPED_TRACE(std::string(c.Name) + (wait ? " with wait states" : ""));
      Z80Reset();
      Z80SetNMILine(false);
      Z80SetINTLine(false);
      TFlatBus::WaitStates = wait;
      TFlatBus::Events.clear();
      Z80.PC = 0x1234;
      Z80.SP = 0x8000;
      Z80.IM = c.Im;
      Z80.I = c.I;
      Z80.IFF1 = Z80.IFF2 = true;
      Z80.INTl = true;
      // R steps from 0x7F to 0x00, which shows the 7-bit wrap and that bit 7, clear here, stays
      // clear.
      Z80.SetR(0x7F);
      TFlatBus::Mem[c.Vector] = 0x78;
      // The uint16_t cast makes the high byte of the 0xFFFF vector land at 0x0000.
      TFlatBus::Mem[static_cast<uint16_t>(c.Vector + 1)] = 0x56;
      if (c.Nmi)
        Z80SetNMILine(true);
      else
        Z80SetINTLine(true);
      // Each push write and each vector read costs one wait state, so IM 2 with wait 1 takes 19 +
      // 4 = 23.
      int accesses = c.Vector ? 4 : 2;
      EXPECT_EQ(Step(), c.T + wait * accesses);
      EXPECT_EQ(Z80.PC, c.Target);
      EXPECT_EQ(Z80.MemPtr, c.Target);
      EXPECT_EQ(Z80.GetR(), 0x00) << "one R step, bit 7 kept";
      // PC 0x1234 is pushed high byte first at 0x7FFF, at T 8 for NMI or 9 otherwise. The low byte
      // follows 3 T later, plus the first write's wait. For IM 2 with wait 1 the four events fall
      // at 9, 13, 17 and 21.
      std::vector<TBusEvent> want = {{'W', 0x7FFF, 0x12, (c.Nmi ? 8 : 9)},
                                     {'W', 0x7FFE, 0x34, (c.Nmi ? 11 : 12) + wait}};
      if (c.Vector) {
        want.push_back({'R', c.Vector, 0x78, 15 + 2 * wait});
        want.push_back({'R', static_cast<uint16_t>(c.Vector + 1), 0x56, 18 + 3 * wait});
      }
      EXPECT_EQ(TFlatBus::Events, want);
    }
  }
}

TEST_F(Z80Test, RStepsSevenBitsAndKeepsBitSeven) {
  struct {
    int From, Steps, To;
  } cases[] = {{0xFF, 1, 0x80}, {0x7F, 1, 0x00}, {0x80, 1, 0x81}, {0xF0, 300, 0x80 | ((0x70 + 300) & 0x7F)},
               {0x01, 383, 0x00}};
  for (auto c : cases) {
    // PC goes back to 0 for each case; memory is all NOPs, one R step each.
    Z80.PC = 0;  // NOPs
    Z80.SetR(static_cast<uint8_t>(c.From));
    for (int i = 0; i < c.Steps; i++) Step();
    EXPECT_EQ(Z80.GetR(), c.To) << "from " << c.From << ", " << c.Steps << " steps";
  }
}

TEST_F(Z80Test, TenInstructionsThenLdARLoadsTwelve) {
  // Ten NOPs run, then ED 5F at 10. When A is loaded, R has counted the ten NOPs plus both fetches
  // of LD A,R, so A is 12.
  TFlatBus::Poke(10, {0xED, 0x5F});
  Step(11);
  EXPECT_EQ(Z80.AF.b.h, 12);
}

// ---------------------------------------------------------------- prefixes

TEST_F(Z80Test, PrefixRunIsOneStepAndTheLastPrefixDecides) {
  // EI; DD FD DD 21 34 12 (LD IX,0x1234) with the interrupt line high
  TFlatBus::Poke(0, {0xFB, 0xDD, 0xFD, 0xDD, 0x21, 0x34, 0x12});
  Z80.IM = 1;
  Z80SetINTLine(true);
  Step();
  // After EI, one step runs the whole prefix run. Four opcode fetches at 5 T and two operand reads
  // at 3 T make 26 T-states, and with EI that is five R steps. No interrupt comes between the
  // prefixes, although IFF1 is set.
  EXPECT_EQ(Step(), 4 * 5 + 2 * 3);
  // The last prefix, DD, picks IX, so IY stays 0.
  EXPECT_EQ(Z80.IX.w, 0x1234);
  EXPECT_EQ(Z80.IY.w, 0);
  EXPECT_EQ(Z80.GetR(), 5);
  EXPECT_EQ(Z80.PC, 7);
  Step();
  EXPECT_EQ(Z80.PC, 0x38) << "accepted after the instruction";
  EXPECT_EQ(StackWord(), 7);
}

TEST_F(Z80Test, IndexPrefixForms) {
  struct {
    const char* Name;
    std::vector<uint8_t> Code;
    int32_t T;
    std::function<void()> Check;
  } cases[] = {
      {"DD 00 is a NOP", {0xDD, 0x00}, 10, [] { EXPECT_EQ(Z80.PC, 2); }},
      {"DD EB exchanges DE and HL",
       {0xDD, 0xEB},
       10,
       [] {
         // DD does not turn EB into an exchange with IX: DE and HL swap, and IX keeps 0x3333.
         EXPECT_EQ(Z80.DE.w, 0x4444);
         EXPECT_EQ(Z80.HL.w, 0x2222);
         EXPECT_EQ(Z80.IX.w, 0x3333);
       }},
      {"ED after DD is plain ED",
       {0xDD, 0xED, 0x42},
       22,  // SBC HL,BC
       [] {
         // 22 T is 5 for DD and 17 for SBC HL,BC. HL, not IX, becomes 0x4444 - 0x1111, with carry
         // clear because AF is 0.
         EXPECT_EQ(Z80.HL.w, 0x4444 - 0x1111);
         EXPECT_EQ(Z80.IX.w, 0x3333);
       }},
      {"LD H,(IX+d) keeps H",
       {0xDD, 0x66, 0x05},
       21,
       [] {
         // The byte at IX + 5 = 0x3338 goes to H, not IXH, and MemPtr takes that address.
         EXPECT_EQ(Z80.HL.b.h, 0x81);
         EXPECT_EQ(Z80.MemPtr, 0x3338);
       }},
      {"DD CB 05 04 rotates (IX+5) into H",
       {0xDD, 0xCB, 0x05, 0x04},
       25,
       [] {
         // RLC of 0x81 gives 0x03, which is written back and also copied into H.
         EXPECT_EQ(TFlatBus::Mem[0x3338], 0x03);
         EXPECT_EQ(Z80.HL.b.h, 0x03);
         EXPECT_EQ(Z80.GetR(), 2) << "d and the fourth byte are no opcode fetches";
       }},
      {"FD CB 05 46 is BIT 0,(IY+5)",
       {0xFD, 0xCB, 0x05, 0x46},
       22,
       [] {
         EXPECT_EQ(Z80.AF.b.l, FLAG_H | FLAG_5 | FLAG_3);  // bit set; bits 5 and 3 from 0x28
         // MemPtr is IY + 5 = 0x2825 + 5.
         EXPECT_EQ(Z80.MemPtr, 0x282A);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Z80PowerOn();
    Z80Reset();
    Z80.AF.w = 0;
    Z80.BC.w = 0x1111;
    Z80.DE.w = 0x2222;
    Z80.IX.w = 0x3333;
    Z80.HL.w = 0x4444;
    Z80.IY.w = 0x2825;
    // The data bytes are reseeded for each case because the DD CB case rewrites 0x3338.
    TFlatBus::Mem[0x3338] = 0x81;
    TFlatBus::Mem[0x282A] = 0x01;
    // Clears the previous case's code before copying this one, so a shorter code is not followed
    // by leftover bytes.
    std::memset(TFlatBus::Mem, 0, 8);
    for (size_t i = 0; i < c.Code.size(); i++) TFlatBus::Mem[i] = c.Code[i];
    EXPECT_EQ(Step(), c.T);
    c.Check();
  }
}

TEST_F(Z80Test, LongPrefixRunsEndTheStepWithoutLettingInterruptsIn) {
  std::memset(TFlatBus::Mem, 0xDD, 0x300);
  TFlatBus::Poke(0x300, {0x21, 0x34, 0x12});  // LD IX,0x1234
  Z80.IM = 1;
  Z80.IFF1 = Z80.IFF2 = true;
  Z80SetINTLine(true);
  Z80.INTl = false;
  // The run is cut into several steps that together take (0x300 + 1) * 5 + 6 = 3851 T-states. That
  // is 769 fetches at 5 T plus two operand reads at 3 T. The line stays high with IFF1 set, yet no
  // interrupt comes between those steps.
  int32_t t = Step(3);
  EXPECT_EQ(Z80.PC, 0x303);
  EXPECT_EQ(Z80.IX.w, 0x1234);
  EXPECT_EQ(t, (0x300 + 1) * 5 + 6) << "the same time as one long step";
  // The interrupt is accepted only after LD IX has completed.
  Step();
  EXPECT_EQ(Z80.PC, 0x38);

  // memory full of prefixes: every step still returns
  std::memset(TFlatBus::Mem, 0xFD, sizeof TFlatBus::Mem);
  Z80.PC = 0;
  // Each step stops after z80::MaxPrefixRun prefixes at 5 T each, so no step runs forever. PC
  // advances by that many per step, wrapped to 16 bits.
  for (int i = 0; i < 300; i++) ASSERT_EQ(Step(), z80::MaxPrefixRun * 5);
  EXPECT_EQ(Z80.PC, static_cast<uint16_t>(300 * z80::MaxPrefixRun));
  // A step that ends inside a prefix run leaves INTl clear.
  EXPECT_FALSE(Z80.INTl);
}

// ---------------------------------------------------------------- flags

TEST_F(Z80Test, FlagRules) {
  // Example: CP 0x28 with A = 0 gives 0 - 0x28 = 0xD8. That sets S 0x80, H 0x10 from the nibble
  // borrow, N 0x02 and C 0x01, plus 0x28 from the operand: 0xBB in all.
  struct {
    const char* Name;
    std::vector<uint8_t> Code;
    uint8_t A, F, WantA, WantF;
  } cases[] = {
      {"CP takes bits 5 and 3 from the operand", {0xFE, 0x28}, 0x00, 0x00, 0x00, 0xBB},
      {"SCF keeps bits 5 and 3 already set", {0x37}, 0x00, 0x28, 0x00, 0x29},
      {"SCF ORs in A's bits 5 and 3", {0x37}, 0x28, 0x00, 0x28, 0x29},
      {"CCF: H is the old carry", {0x3F}, 0x00, 0x29, 0x00, 0x38},
      {"DAA after ADD A,0x99", {0xC6, 0x99, 0x27}, 0x99, 0x00, 0x98, 0x89},
      {"NEG of 0x80", {0xED, 0x44}, 0x80, 0x00, 0x80, 0x87},
      {"NEG of 0", {0xED, 0x44}, 0x00, 0x01, 0x00, 0x42},
      {"BIT n,(HL) takes bits 5 and 3 from MemPtr", {0x3A, 0x00, 0x08, 0xCB, 0x5E}, 0x00, 0x00, 0x00, 0x5C},
      {"BIT 7,r sets S", {0xCB, 0x7F}, 0x80, 0x01, 0x80, 0x91},
      {"OUT (C),0 changes no flag", {0xED, 0x71}, 0x00, 0xD7, 0x00, 0xD7},
  };
  // Example: ADD A,0x99 to 0x99 gives 0x32 with H and C set. DAA then adds 0x66 for 0x98 and keeps
  // C. S and bit 3 come from 0x98, whose three set bits make parity odd, so PV is clear: 0x89.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::memset(TFlatBus::Mem, 0, sizeof TFlatBus::Mem);
    for (size_t i = 0; i < c.Code.size(); i++) TFlatBus::Mem[i] = c.Code[i];
    // Example: LD A,(0x0800) leaves MemPtr at 0x0801. BIT 3,(HL) of a zero byte then sets Z, PV
    // and H, plus bit 3 from MemPtr's high byte 0x08: 0x5C. The loop runs until PC passes the
    // code, so multi-instruction cases run in full.
    Z80.PC = 0;
    Z80.HL.w = 0x2000;
    Z80.AF.b.h = c.A;
    Z80.AF.b.l = c.F;
    while (Z80.PC < c.Code.size()) Step();
    EXPECT_EQ(Z80.AF.b.h, c.WantA);
    EXPECT_EQ(Z80.AF.b.l, c.WantF);
  }
}

TEST_F(Z80Test, UndefinedEdCodesTakeTenTStatesAndChangeOnlyPcAndR) {
  // 0xFE and 0xFF are the trap codes; with the debugger hidden they behave like the rest.
  for (uint8_t op : {0x77, 0x80, 0xC0, 0x00, 0xFE, 0xFF}) {
    SCOPED_TRACE(op);
    TFlatBus::Poke(0, {0xED, op});
    Z80.PC = 0;
    // A finished instruction leaves INTl set. Setting it first keeps the byte comparison down to
    // PC and R.
    Z80.INTl = true;
    TZ80 before = Z80;
    EXPECT_EQ(Step(), 10);
    before.PC = 2;
    // The two opcode fetches, ED and the code, are two R steps.
    before.R = static_cast<uint8_t>(before.R + 2);
    EXPECT_EQ(std::memcmp(&before, &Z80, sizeof Z80), 0);
  }
  // Opcode fetches are not recorded, so an empty list shows no memory or port access.
  EXPECT_TRUE(TFlatBus::Events.empty());
}

TEST_F(Z80Test, OutCZeroWritesFF) {
  TFlatBus::Poke(0, {0xED, 0x71});
  Z80.BC.w = 0x1234;
  // ED 71 sends 0xFF, not 0, to the full 16-bit port address BC, at T-state 13 of the step.
  Step();
  EXPECT_EQ(TFlatBus::Events, (std::vector<TBusEvent>{{'O', 0x1234, 0xFF, 13}}));
}

// ---------------------------------------------------------------- block instructions

TEST_F(Z80Test, LdirRepeatsOneIterationPerStep) {
  TFlatBus::Poke(0, {0xED, 0xB0});
  TFlatBus::Poke(0x4000, {1, 2, 3});
  Z80.HL.w = 0x4000;
  Z80.DE.w = 0x5000;
  Z80.BC.w = 1;
  // With BC = 1 the single transfer takes 18 T. It clears PV because BC reached 0, and PC moves
  // on.
  EXPECT_EQ(Step(), 18);
  EXPECT_EQ(TFlatBus::Mem[0x5000], 1);
  EXPECT_EQ(TFlatBus::Mem[0x5001], 0);
  EXPECT_FALSE(Z80.AF.b.l & FLAG_PV);
  EXPECT_EQ(Z80.PC, 2);

  // BC = 0 copies 65,536 bytes (here every byte onto itself)
  Z80.PC = 0;
  Z80.HL.w = Z80.DE.w = 0x4000;
  // BC = 0 counts as 65536. The loop counts steps while PC stays on the instruction, capped at
  // 70000 in case it never ends.
  Z80.BC.w = 0;
  int steps = 0;
  int32_t t = 0;
  do {
    t += Step();
    steps++;
  } while (Z80.PC == 0 && steps < 70000);
  EXPECT_EQ(steps, 65536);
  // 65535 repeating steps of 23 T plus a last one of 18 T make 1,507,323 T-states. HL wraps once
  // around back to 0x4000.
  EXPECT_EQ(t, 65535 * 23 + 18);
  EXPECT_EQ(Z80.HL.w, 0x4000);
  EXPECT_EQ(Z80.BC.w, 0);
}

TEST_F(Z80Test, CpirStopsOnAMatchAndPvTellsWhetherBcRanOut) {
  // The search is for 9 in 7, 8, 9, 10. With BC = 10 the match on the third byte stops it with BC
  // = 7 left, so PV stays set. With BC = 3 the match and the count end together, so PV is clear.
  // With BC = 2 the count ends first, so Z is clear.
  for (auto [bc, wantSteps, pv] : {std::tuple{10, 3, true}, {3, 3, false}, {2, 2, false}}) {
    SCOPED_TRACE(bc);
    TFlatBus::Poke(0, {0xED, 0xB1});
    TFlatBus::Poke(0x4000, {7, 8, 9, 10});
    Z80.PC = 0;
    Z80.HL.w = 0x4000;
    Z80.BC.w = static_cast<uint16_t>(bc);
    Z80.AF.b.h = 9;
    int steps = 0;
    do steps++, Step();
    while (Z80.PC == 0);
    EXPECT_EQ(steps, wantSteps);
    EXPECT_EQ((Z80.AF.b.l & FLAG_Z) != 0, wantSteps == 3);
    EXPECT_EQ((Z80.AF.b.l & FLAG_PV) != 0, pv);
  }
}

TEST_F(Z80Test, BlockInputAndOutputUseBAsTheirRulesSay) {
  // INIR with B = 1 runs once, reading port BC before the decrement
  TFlatBus::Poke(0, {0xED, 0xB2});
  // B = 1 and C = 0x40, so the port is read at address 0x0140. The flat bus answers with its high
  // byte, 0x01, at T 14, and MemPtr is the old BC plus one.
  Z80.BC.w = 0x0140;
  Z80.HL.w = 0x4000;
  Step();
  EXPECT_EQ(Z80.PC, 2);
  EXPECT_EQ(TFlatBus::Events[0], (TBusEvent{'I', 0x0140, 0x01, 14}));
  EXPECT_EQ(Z80.MemPtr, 0x0141);

  // OTIR writes to the port with B already decremented
  TFlatBus::Events.clear();
  TFlatBus::Poke(0, {0xED, 0xB3});
  TFlatBus::Poke(0x4000, {0xAA, 0xBB});
  Z80.PC = 0;
  Z80.BC.w = 0x0240;
  Z80.HL.w = 0x4000;
  // With B = 2, the two outputs go to 0x0140 and 0x0040, the value of B after each decrement.
  // Memory reads are recorded too, so only the 'O' events are kept.
  Step(2);
  std::vector<TBusEvent> outs;
  for (const auto& e : TFlatBus::Events)
    if (e.Type == 'O') outs.push_back(e);
  ASSERT_EQ(outs.size(), 2u);
  EXPECT_EQ(outs[0].Address, 0x0140);
  EXPECT_EQ(outs[1].Address, 0x0040);
  EXPECT_EQ(Z80.PC, 2);
}

TEST_F(Z80Test, RetiRestoresIff1FromIff2LikeRetn) {
  // RETN is 0x45 and RETI is 0x4D. Both pop 0x1234 from 0x8000 in 16 T and copy IFF2 into IFF1.
  for (uint8_t op : {0x4D, 0x45}) {
    TFlatBus::Poke(0, {0xED, op});
    TFlatBus::Poke(0x8000, {0x34, 0x12});
    Z80.PC = 0;
    Z80.SP = 0x8000;
    Z80.IFF1 = false;
    Z80.IFF2 = true;
    EXPECT_EQ(Step(), 16);
    EXPECT_TRUE(Z80.IFF1);
    EXPECT_EQ(Z80.PC, 0x1234);
  }
}

// ---------------------------------------------------------------- traps

class TTrapGUI : public TGUI {
 public:
  // Records the wasRunning argument of each trap posted to the GUI.
  std::vector<int> Posted;
  void PostDebuggerTrap(int wasRunning) override { Posted.push_back(wasRunning); }
};

TEST_F(Z80Test, TrapsStopTheMachineOnlyWithTheDebuggerShown) {
  TTrapGUI gui;
  SetGUI(&gui);
  for (uint8_t op : {0xFE, 0xFF}) {
    SCOPED_TRACE(op);
    gui.Posted.clear();
    TFlatBus::Poke(0, {0xED, op});
    Z80.PC = 0;
    Running = true;
    DebuggerVisible = false;
    // With the debugger hidden, the trap is a 10-T no-op: the machine keeps running and nothing is
    // posted.
    EXPECT_EQ(Step(), 10);
    EXPECT_TRUE(Running);
    EXPECT_TRUE(gui.Posted.empty());

    Z80.PC = 0;
    DebuggerVisible = true;
    EXPECT_EQ(Step(), 10);
    // With the debugger shown, the trap stops the machine after itself and posts 1, since the
    // machine was running.
    EXPECT_FALSE(Running);
    EXPECT_EQ(Z80.PC, 2) << "stopped after the trap";
    Z80.PC = 0;
    SkipOnce = false;  // as after a resume: the breakpoint check lets the first instruction run
    Step();            // stepped while stopped
    // The step made while stopped posts again, this time with 0.
    EXPECT_EQ(gui.Posted, (std::vector<int>{1, 0}));
  }
}

// ---------------------------------------------------------------- snapshot

TEST_F(Z80Test, SnapshotKeysRoundTrip) {
  TPar* pairs[] = {&Z80.AF,  &Z80.AFp, &Z80.BC,  &Z80.BCp, &Z80.DE,
                   &Z80.DEp, &Z80.HL,  &Z80.HLp, &Z80.IX,  &Z80.IY};
  uint16_t v = 0x1001;
  // Each pair gets its own value, 0x2112, 0x3223 and so on up to 0xBAAB for IY, so a key mixed up
  // with another shows.
  for (TPar* p : pairs) p->w = v += 0x1111;
  Z80.PC = 0xFEDC;
  Z80.SP = 0x0123;
  Z80.SetR(0x85);
  Z80.I = 0x3F;
  Z80.MemPtr = 0xBEEF;
  Z80.IM = 2;
  Z80.IFF1 = Z80.Halt = Z80.INTl = Z80.NMIl = true;
  TZ80 saved = Z80;
  TLista list;
  Z80SaveState(list);
  const char* order[] = {"Z80_AF",   "Z80_BC",   "Z80_DE",     "Z80_HL",   "Z80_IX",   "Z80_IY",
                         "Z80_PC",   "Z80_SP",   "Z80_MemPtr", "Z80_AFp",  "Z80_BCp",  "Z80_DEp",
                         "Z80_HLp",  "Z80_IR",   "Z80_Im",     "Z80_Halt", "Z80_INTr", "Z80_INTl",
                         "Z80_Iff1", "Z80_Iff2", "Z80_NMIr",   "Z80_NMIl"};
  ASSERT_EQ(list.Text().size(), std::size(order));
  for (size_t i = 0; i < std::size(order); i++)
    EXPECT_EQ(list.Text()[i].substr(0, list.Text()[i].find('=')), order[i]);
  EXPECT_EQ(list.Value("Z80_IR"), "3F85");
  EXPECT_EQ(list.Value("Z80_SP"), "0123");
  EXPECT_EQ(list.Value("Z80_Im"), "2");
  EXPECT_EQ(list.Value("Z80_Halt"), "1");
  EXPECT_EQ(list.Value("Z80_Iff2"), "0");
  Z80PowerOn();
  // Loaded over a powered-on state, the result must match the saved one byte for byte.
  Z80LoadState(list);
  EXPECT_EQ(std::memcmp(&saved, &Z80, sizeof Z80), 0);
}

// The processor's snapshot keys are read strictly, like every other key: a
// register is 0000-FFFF, IR too, the interrupt mode 0-2, a flag 0 or 1; a
// key that is missing, empty or out of range is refused, and nothing of the
// register file changes.
TEST_F(Z80Test, SnapshotKeysAreReadStrictlyAndABadOneChangesNothing) {
  Z80.PC = 0x1234;
  Z80.IM = 2;
  Z80.IFF1 = true;
  TLista good;
  Z80SaveState(good);
  // Clearing the register file and then loading the unchanged list shows that the list alone
  // restores it.
  Z80 = TZ80{};
  Z80LoadState(good);
  EXPECT_EQ(Z80.PC, 0x1234);
  EXPECT_EQ(Z80.IM, 2);
  EXPECT_TRUE(Z80.IFF1);
  const TZ80 before = Z80;
  const struct {
    const char* Key;
    const char* Value;  // nullptr: the key is missing
  } cases[] = {
      {"Z80_PC", "10000"}, {"Z80_PC", "12345"}, {"Z80_PC", ""},   {"Z80_SP", nullptr}, {"Z80_IR", ""},
      {"Z80_IR", nullptr}, {"Z80_AF", "-1"},    {"Z80_HL", "x1"}, {"Z80_Im", "255"},   {"Z80_Im", "3"},
      {"Z80_Iff1", "7"},   {"Z80_NMIl", "x"},   {"Z80_Halt", nullptr},
  };
  for (const auto& c : cases) {
    // Each case starts from the good list and spoils or removes exactly one key.
    TLista list = good;
    if (c.Value)
      list.SetValue(c.Key, c.Value);
    else
      list.Remove(c.Key);
    try {
      Z80LoadState(list);
      ADD_FAILURE() << c.Key << "=" << (c.Value ? c.Value : "(missing)");
    } catch (const std::runtime_error& e) {
      // The error names the spoiled key.
      EXPECT_NE(std::string(e.what()).find(c.Key), std::string::npos) << e.what();
    }
    EXPECT_EQ(std::memcmp(&before, &Z80, sizeof Z80), 0) << c.Key << ": nothing changes when a key is bad";
  }
}

TEST_F(Z80Test, PowerOnAndReset) {
  // Reset sets PC, IM, IFF1, Halt and TStates, and leaves BC and the pending INTr and NMIr states
  // as they were. Power-on sets AF and SP to 0xFFFF and the other pairs to 0, and clears INTr.
  Z80.BC.w = 0x1234;
  Z80.INTr = Z80.NMIr = true;
  Z80.PC = 0x100;
  Z80.IM = 2;
  Z80.IFF1 = Z80.Halt = true;
  TStates = 99;
  Z80Reset();
  EXPECT_EQ(TStates, 0);
  EXPECT_EQ(Z80.PC, 0);
  EXPECT_EQ(Z80.IM, 0);
  EXPECT_FALSE(Z80.IFF1);
  EXPECT_FALSE(Z80.Halt);
  EXPECT_EQ(Z80.BC.w, 0x1234) << "reset keeps the other registers";
  EXPECT_TRUE(Z80.INTr);
  EXPECT_TRUE(Z80.NMIr);
  Z80PowerOn();
  EXPECT_EQ(Z80.AF.w, 0xFFFF);
  EXPECT_EQ(Z80.SP, 0xFFFF);
  EXPECT_EQ(Z80.BC.w, 0);
  EXPECT_FALSE(Z80.INTr);
}

}  // namespace

namespace {

// The T-state and R at which the scheduled event ran; -1 means it has not run yet.
int32_t SeenT;
uint8_t SeenR;
void SeeHalt() {
  SeenT = TStates;
  SeenR = Z80.GetR();
}

// A halted processor runs its HALT fetches up to the next event in one go:
// the event is served at the same T-state and R as with one fetch per step.
TEST(Z80Halt, IdleFetchesUpToTheNextEventKeepTimeAndR) {
  PrepareMachine();
  PowerOn();
  RegisterEvent("Test_SeeHalt", SeeHalt);
  for (uint8_t r0 : {0x00, 0x80, 0x7F}) {
    ClearEvents();
    // 0x80 in register 0 puts RAM page 0 in slot 0, so RAM[0x10] is address 0x10.
    GA.Reg[0] = 0x80;
    RebuildMemoryMap();
    RAM[0x10] = 0x76;  // HALT
    Z80.PC = 0x10;
    Z80.IFF1 = false;
    Z80.Halt = false;
    TStates = 0;
    Z80.SetR(r0);
    ScheduleEvent(1003, SeeHalt);
    ScheduleEvent(50000, SeeHalt);  // keeps the queue from running dry
    SeenT = -1;
    while (SeenT < 0) MachineStep();
    // HALT itself (5 T) and the re-fetches: the first boundary at or after 1003
    EXPECT_EQ(SeenT, 1005);
    // HALT fetches fall at 5, 10 and so on, so 1005 is fetch number 201. R's low seven bits grow
    // by 201 while bit 7 stays: from 0x7F that gives 0x48, and from 0x80 it gives 0xC9.
    EXPECT_EQ(SeenR, static_cast<uint8_t>((r0 & 0x80) | ((r0 + 201) & 0x7F))) << int(r0);
    EXPECT_EQ(Z80.PC, 0x11);
    EXPECT_TRUE(Z80.Halt);
  }
}

}  // namespace
