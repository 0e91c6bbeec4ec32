// Instruction and interrupt lengths on the machine's own bus: RAM in every
// slot, whose handlers add one wait state per ReadMem and WriteMem.
#include <gtest/gtest.h>

#include <vector>

#include "core/U_PCW.h"
#include "cpu/U_Z80.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "support/TestMachine.h"

namespace {

// Builds on MachineTest and puts RAM pages 0 to 3 in the four slots, so every address reaches RAM
// through the machine's own handlers. TearDown powers the machine on again for the tests that
// follow.
class Z80MachineBus : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    for (int i = 0; i < 4; i++) GA.Reg[i] = static_cast<uint8_t>(0x80 | i);  // RAM pages 0-3
    RebuildMemoryMap();
  }
  void TearDown() override { PowerOn(); }

  // Runs the code at 0 for one step from a known register file; gives the
  // T-states it took.
  static int32_t Run(const std::vector<uint8_t>& code, uint8_t f, uint16_t bc) {
    // Code is written through the write view, so it lands in the mapped RAM from address 0.
    for (size_t i = 0; i < code.size(); i++) PokeMem(TView::Write, static_cast<uint16_t>(i), code[i]);
    Z80PowerOn();
    Z80Reset();
    // A is 0x55 and F holds the case's flags. HL, DE, IX, IY and SP all point into RAM, so
    // indirect accesses and pushes reach mapped pages.
    Z80.AF.w = static_cast<uint16_t>(0x5500 | f);
    Z80.BC.w = bc;
    Z80.HL.w = 0x8000;
    Z80.DE.w = 0x9000;
    Z80.IX.w = Z80.IY.w = 0xA000;
    Z80.SP = 0xF000;
    Z80.INTl = true;
    // Reset has set TStates to 0, so after one step TStates is that step's length.
    Z80Step();
    return TStates;
  }
};

struct TLength {
  const char* Name;
  std::vector<uint8_t> Code;
  int T;         // the instruction's own length
  int Accesses;  // ReadMem and WriteMem calls, one wait state each
  // F = 0 leaves Z clear, so NZ jumps, calls and returns are taken unless a row sets F to Z.
  uint8_t F = 0;
  // B = 2 and C = 1. DJNZ takes its jump because B becomes 1, and block instructions repeat
  // because BC becomes 0x0200. 0x0101 makes DJNZ fall through.
  uint16_t BC = 0x0201;
};

constexpr uint8_t Z = FLAG_Z;

// Opcode fetches and port accesses add no wait state; only ReadMem and WriteMem calls do. For
// example, LD (nn),HL reads two operand bytes and writes two data bytes: 17 + 4 = 21. IN A,(n)
// counts only its operand read.
const TLength Lengths[] = {
    // unprefixed
    {"NOP", {0x00}, 5, 0},
    {"LD r,r'", {0x41}, 5, 0},
    {"ALU A,r", {0x80}, 5, 0},
    {"LD r,n", {0x06, 0x12}, 8, 1},
    {"ALU A,(HL)", {0x86}, 8, 1},
    {"LD (HL),r", {0x70}, 8, 1},
    {"LD (HL),n", {0x36, 0x12}, 11, 2},
    {"INC (HL)", {0x34}, 12, 2},
    {"LD A,(BC)", {0x0A}, 8, 1},
    {"LD (DE),A", {0x12}, 8, 1},
    {"LD rr,nn", {0x01, 0x34, 0x12}, 11, 2},
    {"LD A,(nn)", {0x3A, 0x00, 0x80}, 14, 3},
    {"LD (nn),A", {0x32, 0x00, 0x80}, 14, 3},
    {"LD HL,(nn)", {0x2A, 0x00, 0x80}, 17, 4},
    {"LD (nn),HL", {0x22, 0x00, 0x80}, 17, 4},
    {"INC rr", {0x03}, 7, 0},
    {"LD SP,HL", {0xF9}, 7, 0},
    {"ADD HL,rr", {0x09}, 12, 0},
    {"JP nn", {0xC3, 0x00, 0x10}, 11, 2},
    {"JP cc not taken", {0xC2, 0x00, 0x10}, 11, 2, Z},
    {"JR e", {0x18, 0x10}, 13, 1},
    {"JR cc taken", {0x20, 0x10}, 13, 1},
    {"JR cc not taken", {0x20, 0x10}, 8, 1, Z},
    {"DJNZ taken", {0x10, 0x10}, 14, 1},
    {"DJNZ not taken", {0x10, 0x10}, 9, 1, 0, 0x0101},
    {"CALL nn", {0xCD, 0x00, 0x10}, 18, 4},
    {"CALL cc taken", {0xC4, 0x00, 0x10}, 18, 4},
    {"CALL cc not taken", {0xC4, 0x00, 0x10}, 11, 2, Z},
    {"RET", {0xC9}, 11, 2},
    {"RET cc taken", {0xC0}, 12, 2},
    {"RET cc not taken", {0xC0}, 6, 0, Z},
    {"RST p", {0xFF}, 12, 2},
    {"PUSH rr", {0xC5}, 12, 2},
    {"POP rr", {0xC1}, 11, 2},
    {"EX (SP),HL", {0xE3}, 20, 4},
    {"IN A,(n)", {0xDB, 0x10}, 12, 1},
    {"OUT (n),A", {0xD3, 0x10}, 12, 1},
    {"HALT", {0x76}, 5, 0},
    {"EI", {0xFB}, 5, 0},
    // CB
    {"rotate r", {0xCB, 0x00}, 10, 0},
    {"BIT n,r", {0xCB, 0x40}, 10, 0},
    {"rotate (HL)", {0xCB, 0x06}, 17, 2},
    {"SET n,(HL)", {0xCB, 0xC6}, 17, 2},
    {"BIT n,(HL)", {0xCB, 0x46}, 14, 1},
    // ED
    {"IN r,(C)", {0xED, 0x40}, 14, 0},
    {"OUT (C),r", {0xED, 0x41}, 14, 0},
    {"SBC HL,rr", {0xED, 0x42}, 17, 0},
    {"ADC HL,rr", {0xED, 0x4A}, 17, 0},
    {"LD (nn),rr", {0xED, 0x43, 0x00, 0x80}, 22, 4},
    {"LD rr,(nn)", {0xED, 0x4B, 0x00, 0x80}, 22, 4},
    {"NEG", {0xED, 0x44}, 10, 0},
    {"RETN", {0xED, 0x45}, 16, 2},
    {"IM 2", {0xED, 0x5E}, 10, 0},
    {"LD I,A", {0xED, 0x47}, 11, 0},
    {"LD A,R", {0xED, 0x5F}, 11, 0},
    {"RRD", {0xED, 0x67}, 20, 2},
    {"LDI", {0xED, 0xA0}, 18, 2},
    {"LDIR repeating", {0xED, 0xB0}, 23, 2},
    {"CPI", {0xED, 0xA1}, 18, 1},
    {"CPIR repeating", {0xED, 0xB1}, 23, 1},
    {"INI", {0xED, 0xA2}, 18, 1},
    {"INIR repeating", {0xED, 0xB2}, 23, 1},
    {"OUTI", {0xED, 0xA3}, 18, 1},
    {"OTIR repeating", {0xED, 0xB3}, 23, 1},
    {"ED no operation", {0xED, 0x00}, 10, 0},
    {"ED trap", {0xED, 0xFE}, 10, 0},
    // DD and FD
    {"DD before a plain opcode", {0xDD, 0x00}, 10, 0},
    {"two prefixes", {0xDD, 0xFD, 0x00}, 15, 0},
    {"LD IX,nn", {0xDD, 0x21, 0x34, 0x12}, 16, 2},
    {"LD (nn),IX", {0xDD, 0x22, 0x00, 0x80}, 22, 4},
    {"LD IY,(nn)", {0xFD, 0x2A, 0x00, 0x80}, 22, 4},
    {"INC IX", {0xDD, 0x23}, 12, 0},
    {"LD SP,IX", {0xDD, 0xF9}, 12, 0},
    {"ADD IX,rr", {0xDD, 0x09}, 17, 0},
    {"PUSH IX", {0xDD, 0xE5}, 17, 2},
    {"POP IY", {0xFD, 0xE1}, 16, 2},
    {"EX (SP),IX", {0xDD, 0xE3}, 25, 4},
    {"JP (IX)", {0xDD, 0xE9}, 10, 0},
    {"LD IXH,n", {0xDD, 0x26, 0x12}, 13, 1},
    {"INC IXL", {0xDD, 0x2C}, 10, 0},
    {"ALU A,IYH", {0xFD, 0x84}, 10, 0},
    {"LD r,(IX+d)", {0xDD, 0x46, 0x05}, 21, 2},
    {"ALU A,(IY+d)", {0xFD, 0x86, 0x05}, 21, 2},
    {"LD (IX+d),r", {0xDD, 0x70, 0x05}, 21, 2},
    {"LD (IX+d),n", {0xDD, 0x36, 0x05, 0x12}, 21, 3},
    {"INC (IX+d)", {0xDD, 0x34, 0x05}, 25, 3},
    {"BIT n,(IX+d)", {0xDD, 0xCB, 0x05, 0x46}, 22, 3},
    {"rotate (IY+d)", {0xFD, 0xCB, 0x05, 0x06}, 25, 4},
    {"RES n,(IX+d),r", {0xDD, 0xCB, 0x05, 0x80}, 25, 4},
};

TEST_F(Z80MachineBus, EveryFamilyTakesItsCyclesPlusOneWaitPerMemoryAccess) {
  for (const TLength& c : Lengths) {
    // Each row must take its own length plus one T-state per counted memory access.
    EXPECT_EQ(Run(c.Code, c.F, c.BC), c.T + c.Accesses) << c.Name;
  }
}

TEST_F(Z80MachineBus, InterruptAcceptanceCosts) {
  struct {
    const char* Name;
    bool Nmi;
    uint8_t Im;
    int T, Accesses;
  } cases[] = {{"NMI", true, 0, 12, 2},
               {"IM 0", false, 0, 13, 2},
               {"IM 1", false, 1, 13, 2},
               {"IM 2", false, 2, 19, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Z80PowerOn();
    Z80Reset();
    Z80.SP = 0xF000;
    Z80.IM = c.Im;
    Z80.IFF1 = Z80.IFF2 = true;
    Z80.INTl = true;
    if (c.Nmi)
      Z80SetNMILine(true);
    else
      Z80SetINTLine(true);
    Z80Step();
    // The same costs as on the flat bus with one wait per push write and vector read: 14 for NMI,
    // 15 for IM 0 and IM 1, and 23 for IM 2.
    EXPECT_EQ(TStates, c.T + c.Accesses);
  }
}

// Opcode fetches read the slot's view directly: no wait state.
TEST_F(Z80MachineBus, FetchesReadTheMappedPageWithoutAWaitState) {
  PokeMem(TView::Write, 0, 0x3E);  // LD A,0x42
  PokeMem(TView::Write, 1, 0x42);
  Z80PowerOn();
  Z80Reset();
  Z80Step();
  EXPECT_EQ(Z80.AF.b.h, 0x42);
  // LD A,n takes 5 T for the fetch and 3 for the operand read. Only the operand read, made through
  // ReadMem, adds the one wait, giving 9.
  EXPECT_EQ(TStates, 5 + 3 + 1);
}

}  // namespace
