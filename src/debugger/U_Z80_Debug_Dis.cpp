// The disassembler: one instruction at an address into one line of text.
//
// The text is first built in a plain form ("LD A,(HL)", "BIT 0,B,(HL)") and
// then finished: spaces after commas, the index register in place of HL,
// the syntax's brackets and register names, and the operands moved to
// column 6.
#include <cstdio>

#include "core/U_Utilidades.h"
#include "debugger/U_Z80_Debug.h"
#include "machine/U_MemIO.h"

bool ExtSyntax = false;

namespace {

const char* const Conditions[8] = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
const char* const Reg8[8] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
const char* const Pairs[4] = {"BC", "DE", "HL", "SP"};
const char* const StackPairs[4] = {"BC", "DE", "HL", "AF"};
const char* const AluOps[8] = {"ADD A,", "ADC A,", "SUB ", "SBC A,", "AND ", "XOR ", "OR ", "CP "};
const char* const Shifts[8] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SL1", "SRL"};
const char* const BitOps[3] = {"BIT", "RES", "SET"};
const char* const BlockOps[16] = {"LDI",  "CPI",  "INI",  "OUTI", "LDD",  "CPD",  "IND",  "OUTD",
                                  "LDIR", "CPIR", "INIR", "OTIR", "LDDR", "CPDR", "INDR", "OTDR"};
const char* const Accumulator[8] = {"RLCA", "RRCA", "RLA", "RRA", "DAA", "CPL", "SCF", "CCF"};

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size()))
    s.replace(i, from.size(), to);
}

// The instruction's bytes, read in order from its address.
struct TBytes {
  TByteReader Read;
  uint16_t Start;
  int Length = 0;

  uint8_t Byte() { return Read(static_cast<uint16_t>(Start + Length++)); }
  std::string N8() { return Format8(Byte()); }
  std::string N16() {
    uint8_t lo = Byte();
    return Format16(static_cast<uint32_t>(lo | Byte() << 8));
  }
  // A relative jump's target: the address after the displacement plus it.
  std::string Relative() {
    auto e = static_cast<int8_t>(Byte());
    return Format16(static_cast<uint32_t>(Start + Length + e));
  }
};

// "HL," before the operand of the 16-bit ADD, ADC and SBC, in normal syntax only.
std::string ImpliedHL() { return ExtSyntax ? "" : "HL,"; }

// The unprefixed instruction op (or the one after DD/FD) whose operands follow.
std::string MainText(uint8_t op, TBytes& b) {
  int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1;
  bool q = y & 1;
  std::string r = Reg8[y];
  if (x == 1) return op == 0x76 ? "HALT" : "LD " + r + "," + Reg8[z];
  if (x == 2) {
    std::string alu = AluOps[y];
    if (ExtSyntax) ReplaceAll(alu, "A,", "");
    return alu + Reg8[z];
  }
  if (x == 0) {
    switch (z) {
      case 0:
        if (y == 0) return "NOP";
        if (y == 1) return "EX AF,AF'";
        if (y == 2) return "DJNZ " + b.Relative();
        if (y == 3) return "JR " + b.Relative();
        return std::string("JR ") + Conditions[y - 4] + "," + b.Relative();
      case 1:
        if (q) return "ADD " + ImpliedHL() + Pairs[p];
        return std::string("LD ") + Pairs[p] + "," + b.N16();
      case 2:
        switch (y) {
          case 0:
            return "LD (BC),A";
          case 1:
            return "LD A,(BC)";
          case 2:
            return "LD (DE),A";
          case 3:
            return "LD A,(DE)";
          case 4:
            return "LD (" + b.N16() + "),HL";
          case 5:
            return "LD HL,(" + b.N16() + ")";
          case 6:
            return "LD (" + b.N16() + "),A";
          default:
            return "LD A,(" + b.N16() + ")";
        }
      case 3:
        return std::string(q ? "DEC " : "INC ") + Pairs[p];
      case 4:
        return "INC " + r;
      case 5:
        return "DEC " + r;
      case 6:
        return "LD " + r + "," + b.N8();
      default:
        return Accumulator[y];
    }
  }
  switch (z) {
    case 0:
      return std::string("RET ") + Conditions[y];
    case 1:
      if (!q) return std::string("POP ") + StackPairs[p];
      if (p == 0) return "RET";
      if (p == 1) return "EXX";
      if (p == 2) return ExtSyntax ? "JP HL" : "JP (HL)";
      return "LD SP,HL";
    case 2:
      return std::string("JP ") + Conditions[y] + "," + b.N16();
    case 3:
      switch (y) {
        case 0:
          return "JP " + b.N16();
        case 2:
          return "OUT (" + b.N8() + "),A";
        case 3:
          return "IN A,(" + b.N8() + ")";
        case 4:
          return "EX (SP),HL";
        case 5:
          return "EX DE,HL";
        case 6:
          return "DI";
        default:
          return "EI";  // y = 1 (CB) never comes here
      }
    case 4:
      return std::string("CALL ") + Conditions[y] + "," + b.N16();
    case 5:
      if (!q) return std::string("PUSH ") + StackPairs[p];
      return "CALL " + b.N16();  // p = 0; the prefixes never come here
    case 6:
      return AluOps[y] + b.N8();
    default:
      return "RST " + Format8(op + 0x39u);
  }
}

std::string CBText(uint8_t c) {
  int x = c >> 6, y = (c >> 3) & 7, z = c & 7;
  if (x == 0) return std::string(Shifts[y]) + " " + Reg8[z];
  char s[32];
  std::snprintf(s, sizeof s, "%s %d,%s", BitOps[x - 1], y, Reg8[z]);
  return s;
}

std::string EDText(uint8_t c, TBytes& b) {
  if (c >= 0xA0 && c <= 0xBB && !(c & 4)) return BlockOps[((c >> 3) & 3) * 4 + (c & 3)];
  if (c == 0xFE) return "BREAK";
  if (c == 0xFF) return "DEBUG";
  if (c < 0x40 || c > 0x7F) return "NOP";
  int y = (c >> 3) & 7, p = y >> 1;
  switch (c & 0x0F) {
    case 0x0:
    case 0x8:
      return c == 0x70 ? "IN (C)" : "IN " + std::string(Reg8[y]) + ",(C)";
    case 0x1:
    case 0x9:
      return c == 0x71 ? "OUT (C)" : "OUT (C)," + std::string(Reg8[y]);
    case 0x2:
      return "SBC " + ImpliedHL() + Pairs[p];
    case 0xA:
      return "ADC " + ImpliedHL() + Pairs[p];
    case 0x3:
      return "LD (" + b.N16() + ")," + Pairs[p];
    case 0xB:
      return std::string("LD ") + Pairs[p] + ",(" + b.N16() + ")";
    case 0x4:
    case 0xC:
      return "NEG";
    case 0x5:
    case 0xD:
      return c == 0x4D ? "RETI" : "RETN";
    case 0x6:
    case 0xE: {
      static const char mode[8] = {'0', '0', '1', '2', '0', '0', '1', '2'};
      return std::string("IM ") + mode[y];
    }
    default: {
      static const char* const misc[8] = {"LD I,A", "LD R,A", "LD A,I", "LD A,R", "RRD", "RLD", "NOP", "NOP"};
      return misc[y];
    }
  }
}

// Instructions that name (HL): under DD/FD a displacement follows the opcode.
bool NamesIndirectHL(uint8_t op) {
  if (op == 0x34 || op == 0x35 || op == 0x36) return true;
  if (op >= 0x40 && op < 0x80) return op != 0x76 && ((op & 7) == 6 || (op & 0x38) == 0x30);
  if (op >= 0x80 && op < 0xC0) return (op & 7) == 6;
  return false;
}

// Operands from column 6: the first space widened to fill five characters.
void Align(std::string& s) {
  std::size_t space = s.find(' ');
  if (space != std::string::npos && space < 4) s.insert(space, 4 - space, ' ');
}

}  // namespace

int Disassemble(uint16_t address, std::string& text) { return Disassemble(address, text, FetchOpcode); }

int Disassemble(uint16_t address, std::string& text, TByteReader read) {
  TBytes b{read, address};
  uint8_t index = 0;
  uint16_t p = address;
  uint8_t op = SkipIndexPrefixes(p, index, read);
  b.Length = static_cast<uint16_t>(p - address) + 1;

  bool indexStep = index != 0;
  bool displaced = false;  // a displacement was read (for "(HL)" under DD/FD)
  int8_t d = 0;
  if (op == 0xDD || op == 0xFD) {  // the run of prefixes reached its limit
    text = "NOP";
    indexStep = false;
  } else if (op == 0xED) {
    text = EDText(b.Byte(), b);
    indexStep = false;
  } else if (op == 0xCB) {
    if (index) {
      d = static_cast<int8_t>(b.Byte());  // DD CB d op: the displacement comes first
      displaced = true;
    }
    uint8_t c = b.Byte();
    text = CBText(c);
    if (index && (c & 7) != 6) text += ",(HL)";
  } else {
    if (index && NamesIndirectHL(op)) {
      d = static_cast<int8_t>(b.Byte());  // before any immediate byte
      displaced = true;
    }
    text = MainText(op, b);
    if (op == 0xEB) indexStep = false;  // EX DE,HL stays as it is
  }

  // 1.
  ReplaceAll(text, ",", ", ");
  // 2.
  if (indexStep) {
    const char* name = index == 0xDD ? "IX" : "IY";
    if (text.find("(HL)") != std::string::npos) {
      std::string operand = std::string("(") + name;
      if (displaced) {
        operand += d < 0 ? '-' : '+';
        operand += Format8(static_cast<uint32_t>(d < 0 ? -d : d));
      }
      ReplaceAll(text, "(HL)", operand + ")");
    } else {
      const char x = name[1];
      ReplaceAll(text, " HL", std::string(" ") + name);
      ReplaceAll(text, " H", std::string(" ") + x + "H");
      ReplaceAll(text, " L", std::string(" ") + x + "L");
    }
  }
  // 3.
  if (ExtSyntax) {
    ReplaceAll(text, "(", "[");
    ReplaceAll(text, ")", "]");
  } else {
    ReplaceAll(text, " X", " IX");
    ReplaceAll(text, " Y", " IY");
  }
  // 4.
  Align(text);
  return b.Length;
}
