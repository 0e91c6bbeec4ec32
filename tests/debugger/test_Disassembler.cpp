// The disassembler: texts in both syntaxes and both number bases, lengths,
// and the bytes it reads.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>

#include "core/U_Utilidades.h"
#include "debugger/U_Z80_Debug.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "support/TestMachine.h"

namespace {

// 64 KB of memory of our own; every read is noted.
std::array<uint8_t, 65536> Memory;
// Set by ReadMemory and cleared only by the check in
// ReadsExactlyTheInstructionsBytesForEveryEncoding, so the marks mean something only after that
// reset.
std::array<bool, 65536> WasRead;

// Reader passed to Disassemble: it marks each address it is given, so a test can compare the bytes
// actually read with the length returned.
uint8_t ReadMemory(uint16_t a) {
  WasRead[a] = true;
  return Memory[a];
}

// SetUp and TearDown both put back zeroed memory, hexadecimal numbers and normal syntax, because
// SetNumberBase and ExtSyntax are globals that would otherwise carry over into the next test.
class DisassemblerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With zeros beyond the bytes a test puts, any byte read past them reads as NOP or a zero
    // operand.
    Memory.fill(0);
    SetNumberBase(true);
    ExtSyntax = false;
  }
  void TearDown() override {
    SetNumberBase(true);
    ExtSyntax = false;
  }

  // The address is a uint16_t, so a run of bytes put at 0xFFFF goes on at 0x0000.
  static void Put(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) Memory[at++] = b;
  }
  // The text and length of the bytes at address.
  static std::string Text(std::initializer_list<uint8_t> bytes, int* length = nullptr,
                          uint16_t address = 0x8000) {
    // Earlier bytes are not cleared between calls within a test, so a shorter instruction sits
    // before leftovers; only the returned length says where it ends.
    Put(address, bytes);
    std::string text;
    int n = Disassemble(address, text, ReadMemory);
    if (length) *length = n;
    return text;
  }
};

// One expected result per byte run: the text in normal syntax, the text in extended syntax, and
// the length, which is the same in both.
struct TCase {
  std::initializer_list<uint8_t> Bytes;
  const char* Normal;
  const char* Extended;
  int Length;
};

// Relative jumps are counted from the byte after the instruction: 18 7F at 8000 gives 8002 + 7F =
// 8081, 38 80 gives 8002 - 80 = 7F82, and DD 10 FE adds one prefix byte, so 8003 - 2 = 8001.
TEST_F(DisassemblerTest, TextsInBothSyntaxes) {
  const TCase cases[] = {
      // the documented examples
      {{0xDD, 0x7E, 0x05}, "LD   A, (IX+05)", "LD   A, [IX+05]", 3},
      {{0xDD, 0x26, 0x12}, "LD   IXH, 12", "LD   XH, 12", 3},
      {{0xFD, 0xCB, 0xFE, 0x46}, "BIT  0, (IY-02)", "BIT  0, [IY-02]", 4},
      {{0xDD, 0xCB, 0x05, 0x00}, "RLC  B, (IX+05)", "RLC  B, [IX+05]", 4},
      {{0x01, 0x34, 0x12}, "LD   BC, 1234", "LD   BC, 1234", 3},
      {{0xED, 0x78}, "IN   A, (C)", "IN   A, [C]", 2},
      {{0xC7}, "RST  00", "RST  00", 1},
      {{0x09}, "ADD  HL, BC", "ADD  BC", 1},
      {{0x80}, "ADD  A, B", "ADD  B", 1},
      // unprefixed
      {{0x00}, "NOP", "NOP", 1},
      {{0x08}, "EX   AF, AF'", "EX   AF, AF'", 1},
      {{0x10, 0xFE}, "DJNZ 8000", "DJNZ 8000", 2},
      {{0x18, 0x7F}, "JR   8081", "JR   8081", 2},
      {{0x38, 0x80}, "JR   C, 7F82", "JR   C, 7F82", 2},
      {{0x22, 0x34, 0x12}, "LD   (1234), HL", "LD   [1234], HL", 3},
      {{0x3A, 0x34, 0x12}, "LD   A, (1234)", "LD   A, [1234]", 3},
      {{0x0A}, "LD   A, (BC)", "LD   A, [BC]", 1},
      {{0x3B}, "DEC  SP", "DEC  SP", 1},
      {{0x34}, "INC  (HL)", "INC  [HL]", 1},
      {{0x36, 0xAB}, "LD   (HL), AB", "LD   [HL], AB", 2},
      {{0x27}, "DAA", "DAA", 1},
      {{0x76}, "HALT", "HALT", 1},
      {{0x6E}, "LD   L, (HL)", "LD   L, [HL]", 1},
      {{0x9E}, "SBC  A, (HL)", "SBC  [HL]", 1},
      {{0x96}, "SUB  (HL)", "SUB  [HL]", 1},
      {{0xDE, 0x10}, "SBC  A, 10", "SBC  A, 10", 2},  // immediate forms keep A in both
      {{0xFE, 0x10}, "CP   10", "CP   10", 2},
      {{0xE8}, "RET  PE", "RET  PE", 1},
      {{0xF1}, "POP  AF", "POP  AF", 1},
      {{0xE9}, "JP   (HL)", "JP   HL", 1},
      {{0xFA, 0x34, 0x12}, "JP   M, 1234", "JP   M, 1234", 3},
      {{0xD3, 0xFE}, "OUT  (FE), A", "OUT  [FE], A", 2},
      {{0xDB, 0xFE}, "IN   A, (FE)", "IN   A, [FE]", 2},
      {{0xE3}, "EX   (SP), HL", "EX   [SP], HL", 1},
      {{0xCD, 0x34, 0x12}, "CALL 1234", "CALL 1234", 3},
      {{0xFF}, "RST  38", "RST  38", 1},
      // CB
      {{0xCB, 0x36}, "SL1  (HL)", "SL1  [HL]", 2},
      {{0xCB, 0x7E}, "BIT  7, (HL)", "BIT  7, [HL]", 2},
      {{0xCB, 0xC7}, "SET  0, A", "SET  0, A", 2},
      // ED
      {{0xED, 0x70}, "IN   (C)", "IN   [C]", 2},
      {{0xED, 0x71}, "OUT  (C)", "OUT  [C]", 2},
      {{0xED, 0x79}, "OUT  (C), A", "OUT  [C], A", 2},
      {{0xED, 0x42}, "SBC  HL, BC", "SBC  BC", 2},
      {{0xED, 0x7A}, "ADC  HL, SP", "ADC  SP", 2},
      {{0xED, 0x73, 0x34, 0x12}, "LD   (1234), SP", "LD   [1234], SP", 4},
      {{0xED, 0x6B, 0x34, 0x12}, "LD   HL, (1234)", "LD   HL, [1234]", 4},
      {{0xED, 0x4D}, "RETI", "RETI", 2},
      {{0xED, 0x75}, "RETN", "RETN", 2},
      {{0xED, 0x6E}, "IM   0", "IM   0", 2},
      {{0xED, 0x76}, "IM   1", "IM   1", 2},
      {{0xED, 0x5E}, "IM   2", "IM   2", 2},
      {{0xED, 0x5F}, "LD   A, R", "LD   A, R", 2},
      {{0xED, 0x67}, "RRD", "RRD", 2},
      {{0xED, 0x7F}, "NOP", "NOP", 2},
      {{0xED, 0xBB}, "OTDR", "OTDR", 2},
      {{0xED, 0xA4}, "NOP", "NOP", 2},
      {{0xED, 0x80}, "NOP", "NOP", 2},
      {{0xED, 0xFE}, "BREAK", "BREAK", 2},
      {{0xED, 0xFF}, "DEBUG", "DEBUG", 2},
      // DD and FD
      {{0xDD, 0xDD, 0x21, 0x34, 0x12}, "LD   IX, 1234", "LD   IX, 1234", 5},
      {{0xDD, 0xFD, 0x21, 0x34, 0x12}, "LD   IY, 1234", "LD   IY, 1234", 5},
      {{0xDD, 0x00}, "NOP", "NOP", 2},
      {{0xDD, 0xEB}, "EX   DE, HL", "EX   DE, HL", 2},
      {{0xDD, 0xED, 0x44}, "NEG", "NEG", 3},
      {{0xDD, 0xED, 0x42}, "SBC  HL, BC", "SBC  BC", 3},
      {{0xDD, 0x36, 0x80, 0x12}, "LD   (IX-80), 12", "LD   [IX-80], 12", 4},
      {{0xDD, 0x66, 0x7F}, "LD   H, (IX+7F)", "LD   H, [IX+7F]", 3},
      {{0xFD, 0x6C}, "LD   IYL, IYH", "LD   YL, YH", 2},
      {{0xDD, 0xAD}, "XOR  IXL", "XOR  XL", 2},
      {{0xDD, 0x29}, "ADD  IX, IX", "ADD  IX", 2},
      {{0xDD, 0x09}, "ADD  IX, BC", "ADD  BC", 2},
      {{0xDD, 0xE9}, "JP   (IX)", "JP   IX", 2},
      {{0xFD, 0xE3}, "EX   (SP), IY", "EX   [SP], IY", 2},
      {{0xDD, 0x22, 0x34, 0x12}, "LD   (1234), IX", "LD   [1234], IX", 4},
      {{0xDD, 0x10, 0xFE}, "DJNZ 8001", "DJNZ 8001", 3},
      {{0xDD, 0xCB, 0x05, 0x46}, "BIT  0, (IX+05)", "BIT  0, [IX+05]", 4},
      {{0xDD, 0xCB, 0x05, 0x7C}, "BIT  7, H, (IX+05)", "BIT  7, H, [IX+05]", 4},
      {{0xDD, 0xCB, 0xFB, 0x36}, "SL1  (IX-05)", "SL1  [IX-05]", 4},
      {{0xFD, 0xCB, 0x00, 0xFF}, "SET  7, A, (IY+00)", "SET  7, A, [IY+00]", 4},
  };
  // Each case is checked once in each syntax; ExtSyntax is a global that TearDown resets.
  for (bool ext : {false, true}) {
    ExtSyntax = ext;
    for (const auto& c : cases) {
      int length = 0;
      std::string text = Text(c.Bytes, &length);
      // Failures are labelled with the syntax and the expected text, because the case array itself
      // carries no names.
      SCOPED_TRACE(std::string(ext ? "extended " : "normal ") + (ext ? c.Extended : c.Normal));
      EXPECT_EQ(text, ext ? c.Extended : c.Normal);
      EXPECT_EQ(length, c.Length);
    }
  }
}

// In decimal, 8-bit values take three digits and 16-bit values take five: 0x1234 is 04660, RST 08
// is 008, and displacement FE is -002.
TEST_F(DisassemblerTest, DecimalNumbers) {
  SetNumberBase(false);
  EXPECT_EQ(Text({0x3E, 0xFF}), "LD   A, 255");
  EXPECT_EQ(Text({0xCD, 0x34, 0x12}), "CALL 04660");
  EXPECT_EQ(Text({0xFD, 0x7E, 0xFE}), "LD   A, (IY-002)");
  EXPECT_EQ(Text({0xCF}), "RST  008");
  // JR FE at 8000 targets itself: 8002 - 2 = 8000, which is 32768 in decimal.
  EXPECT_EQ(Text({0x18, 0xFE}), "JR   32768");
  ExtSyntax = true;
  // Displacement 80 is the most negative one, -128. Final byte C6 is the plain SET form, so no
  // register name appears before the memory operand.
  EXPECT_EQ(Text({0xDD, 0xCB, 0x80, 0xC6}), "SET  0, [IX-128]");
}

// An instruction at FFFF takes its operands from 0000 onwards. For JR, the byte after it is 0001,
// so offset 34 lands at 0035. DD at FFFF followed by CB 05 06 gives four bytes.
TEST_F(DisassemblerTest, AnInstructionAcrossTheTopOfMemoryWraps) {
  Put(0x0000, {0x34, 0x12});
  int length = 0;
  EXPECT_EQ(Text({0xC3}, &length, 0xFFFF), "JP   1234");
  EXPECT_EQ(length, 3);
  EXPECT_EQ(Text({0x18}, &length, 0xFFFF), "JR   0035");  // target after the wrap: 0x0001 + 0x34
  Put(0x0000, {0xCB, 0x05, 0x06});
  EXPECT_EQ(Text({0xDD}, &length, 0xFFFF), "RLC  (IX+05)");
  EXPECT_EQ(length, 4);
}

// For each start, every byte inside the returned length must have been read and none after it,
// within a 16-byte window. The length must also lie between one and four bytes past the prefixes.
TEST_F(DisassemblerTest, ReadsExactlyTheInstructionsBytesForEveryEncoding) {
  // Every two-byte start, and every byte after each prefix and prefix pair,
  // with operand bytes that would be prefixes themselves if read as opcodes.
  auto check = [](std::initializer_list<uint8_t> lead, unsigned b0, unsigned b1, unsigned b2) {
    // Memory outside the instruction is 0xDD, so a read past the instruction's end would be taken
    // as a further prefix and change both the text and the length.
    const uint16_t at = 0xFFFE;  // across the top of memory
    Memory.fill(0xDD);
    uint16_t p = at;
    for (uint8_t b : lead) Memory[p++] = b;
    Memory[p] = static_cast<uint8_t>(b0);
    // These casts wrap the indices at the top of memory, where the start at 0xFFFE places the
    // later bytes.
    Memory[static_cast<uint16_t>(p + 1)] = static_cast<uint8_t>(b1);
    Memory[static_cast<uint16_t>(p + 2)] = static_cast<uint8_t>(b2);
    WasRead.fill(false);
    std::string text;
    int n = Disassemble(at, text, ReadMemory);
    int prefixes = static_cast<int>(lead.size());
    bool ok = n >= prefixes + 1 && n <= prefixes + 4 && !text.empty();
    for (int i = 0; i < 16 && ok; i++) ok = WasRead[static_cast<uint16_t>(at + i)] == (i < n);
    // Returns false on the first mismatch so that the loops below stop and do not flood the output
    // with failures.
    if (!ok) ADD_FAILURE() << "bytes " << b0 << " " << b1 << " after " << prefixes << " prefixes: " << n;
    return ok;
  };
  // Every first byte is paired with every second byte, and the third byte is a prefix. The prefix
  // starts themselves are left to the loop below.
  for (unsigned b0 = 0; b0 < 256; b0++) {
    if (b0 == 0xDD || b0 == 0xFD) continue;  // a prefix run is its own case below
    for (unsigned b1 = 0; b1 < 256; b1++)
      if (!check({}, b0, b1, 0xDD)) return;
  }
  for (uint8_t prefix : {0xDD, 0xFD}) {
    for (unsigned b = 0; b < 256; b++) {
      if (b == 0xDD || b == 0xFD) continue;
      // Each byte is tried after one prefix and after a prefix pair. It is also tried as the final
      // byte of an indexed CB instruction with displacement 80, and as the byte after an indexed
      // ED.
      if (!check({prefix}, b, 0xED, 0xDD)) return;
      if (!check({prefix, 0xDD}, b, 0xED, 0xDD)) return;
      if (!check({prefix, 0xCB}, 0x80, b, 0xDD)) return;  // DD CB d op: every final byte
      if (!check({prefix, 0xED}, b, 0x34, 0x12)) return;
    }
  }
}

// In memory made wholly of FD, the disassembler stops after MaxPrefixRun prefixes and reports one
// NOP covering them plus one byte, rather than walking all 64 KB.
TEST_F(DisassemblerTest, MemoryFullOfPrefixesEnds) {
  Memory.fill(0xFD);
  std::string text;
  int n = Disassemble(0x1234, text, ReadMemory);
  EXPECT_EQ(text, "NOP");
  EXPECT_EQ(n, MaxPrefixRun + 1);
  EXPECT_LT(n, 65536);
}

class DisassemblerOnMachine : public MachineTest {};

// Without a reader, Disassemble reads through the machine's read view. The four bytes start two
// below 0x4000, so they come from two different RAM pages.
TEST_F(DisassemblerOnMachine, ReadsTheMemoryMapsReadView) {
  GA.Reg[0] = 0x84;  // RAM pages 4 and 5 in the first two slots
  GA.Reg[1] = 0x85;
  RebuildMemoryMap();
  const uint8_t bytes[] = {0xFD, 0x21, 0xCD, 0xAB};  // across the slot boundary
  for (int i = 0; i < 4; i++) PokeMem(TView::Read, static_cast<uint16_t>(0x3FFE + i), bytes[i]);
  std::string text;
  EXPECT_EQ(Disassemble(0x3FFE, text), 4);
  EXPECT_EQ(text, "LD   IY, ABCD");
  // The second byte ends up at the last offset of page 4. This shows that the first slot maps to
  // that page.
  EXPECT_EQ(RAM[4 * 0x4000 + 0x3FFF], 0x21);
}

}  // namespace
