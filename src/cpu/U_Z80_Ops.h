// The processor's building blocks, shared by the files of the instruction
// set: the machine cycles, register access by decoding index, the flag rules
// and the six dispatch tables. Private to src/cpu.
//
// Machine cycles advance TStates around their bus call so that the handler
// sees the moment of its own access:
//   opcode fetch  +3 FetchOpcode +2   (5 T, one more than a bare Z80)
//   memory read   +2 ReadMem     +1   (3 T, plus the handler's wait states)
//   memory write  +2 WriteMem    +1
//   port in/out   +3 Read/WritePort +1 (4 T)
// Internal cycles are plain additions where each instruction has them.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "core/U_Clock.h"
#include "cpu/U_Z80.h"
#include "cpu/U_Z80_Gate.h"
#include "machine/U_MemIO.h"

namespace z80 {

using TOp = void (*)();
using TOpTable = std::array<TOp, 256>;

// Unprefixed, CB, ED, DD (IX), FD (IY), and the one shared by DD CB and FD CB
// (whose handlers take their operand address from MemPtr).
extern const TOpTable OpsMain, OpsCB, OpsED, OpsDD, OpsFD, OpsXYCB;

// ---------------------------------------------------------------- registers

inline uint8_t& A() { return Z80.AF.b.h; }
inline uint8_t& F() { return Z80.AF.b.l; }

// Index register selector: 0 HL, 1 IX, 2 IY.
template <int P>
inline TPar& XY() {
  if constexpr (P == 0)
    return Z80.HL;
  else if constexpr (P == 1)
    return Z80.IX;
  else
    return Z80.IY;
}

// 8-bit register by its three-bit code: B C D E H L - A. Under an index
// prefix H and L are the halves of the index register.
template <int r, int P = 0>
inline uint8_t& Reg() {
  static_assert(r != 6, "(HL) is not a register");
  if constexpr (r == 0)
    return Z80.BC.b.h;
  else if constexpr (r == 1)
    return Z80.BC.b.l;
  else if constexpr (r == 2)
    return Z80.DE.b.h;
  else if constexpr (r == 3)
    return Z80.DE.b.l;
  else if constexpr (r == 4)
    return XY<P>().b.h;
  else if constexpr (r == 5)
    return XY<P>().b.l;
  else
    return Z80.AF.b.h;
}

// Register pair by its two-bit code: BC DE HL SP, or BC DE HL AF when
// withAF (PUSH and POP).
template <int p, int P, bool withAF = false>
inline uint16_t& Pair() {
  if constexpr (p == 0)
    return Z80.BC.w;
  else if constexpr (p == 1)
    return Z80.DE.w;
  else if constexpr (p == 2)
    return XY<P>().w;
  else if constexpr (withAF)
    return Z80.AF.w;
  else
    return Z80.SP;
}

// Condition by its three-bit code: NZ Z NC C PO PE P M.
template <int c>
inline bool Cond() {
  constexpr uint8_t flag[4] = {FLAG_Z, FLAG_C, FLAG_PV, FLAG_S};
  return ((F() & flag[c >> 1]) != 0) == ((c & 1) != 0);
}

// ---------------------------------------------------------------- cycles

inline void IncR() { Z80.R++; }  // bits 0-6 of R count, bit 7 is kept apart

// A machine cycle: `before` T-states, the bus access, `after` T-states.
template <int before, int after, typename TAccess>
inline auto Cycle(TAccess access) {
  TStates += before;
  if constexpr (std::is_void_v<decltype(access())>) {
    access();
    TStates += after;
  } else {
    auto v = access();
    TStates += after;
    return v;
  }
}

// No handler sees the clock during an opcode fetch, so its five T-states are
// added in one go.
inline uint8_t FetchM1() {
  uint8_t op = FetchOpcode(Z80.PC++);
  TStates += 5;
  IncR();
  return op;
}

// A read or write of RAM takes its 4 T-states (3 and the wait state) in one
// go, since nothing sees the clock in between; other memory is reached
// through its handler at the cycle's moment.
inline uint8_t Rd(uint16_t a) {
  const TSlot& s = SlotOf(a);
  if (ReadsInline(s)) [[likely]] {
    uint8_t v = *ViewAt(s.ReadView, a);
    TStates += 4;
    return v;
  }
  return Cycle<2, 1>([&s, a] { return s.Read(a); });
}
inline void Wr(uint16_t a, uint8_t v) {
  const TSlot& s = SlotOf(a);
  if (WritesInline(s)) [[likely]] {
    TStates += 4;
    *ViewAt(s.WriteView, a) = v;
    return;
  }
  Cycle<2, 1>([&s, a, v] { s.Write(a, v); });
}
inline uint8_t In(uint16_t port) {
  return Cycle<3, 1>([port] { return ReadPort(port); });
}
inline void Out(uint16_t port, uint8_t v) {
  Cycle<3, 1>([port, v] { WritePort(port, v); });
}

inline uint8_t Imm8() { return Rd(Z80.PC++); }

inline uint16_t Imm16() {
  uint8_t lo = Imm8();
  uint8_t hi = Imm8();
  return static_cast<uint16_t>(lo | hi << 8);
}

// High byte first, to SP-1; then the low byte to SP-2.
inline void Push(uint16_t v) {
  Wr(--Z80.SP, static_cast<uint8_t>(v >> 8));
  Wr(--Z80.SP, static_cast<uint8_t>(v));
}

inline uint16_t Pop() {
  uint8_t lo = Rd(Z80.SP++);
  uint8_t hi = Rd(Z80.SP++);
  return static_cast<uint16_t>(lo | hi << 8);
}

// LD (nn),rr and LD rr,(nn): low byte at nn, high byte at nn+1.
inline void StoreWordAtImm(uint16_t v) {
  uint16_t nn = Imm16();
  Wr(nn, static_cast<uint8_t>(v));
  Wr(static_cast<uint16_t>(nn + 1), static_cast<uint8_t>(v >> 8));
  Z80.MemPtr = static_cast<uint16_t>(nn + 1);
}

inline uint16_t LoadWordAtImm() {
  uint16_t nn = Imm16();
  uint8_t lo = Rd(nn);
  uint8_t hi = Rd(static_cast<uint16_t>(nn + 1));
  Z80.MemPtr = static_cast<uint16_t>(nn + 1);
  return static_cast<uint16_t>(lo | hi << 8);
}

// RET, RETN, RETI and a taken RET cc.
inline void Return() { Z80.MemPtr = Z80.PC = Pop(); }

// ---------------------------------------------------------------- flags

// The carry into bit 4 (bit 12) of an addition or subtraction is that bit of
// a ^ v ^ r; it overflows when the operands' signs agree (addition) or
// differ (subtraction) and the result's differs from the first operand's.
// This is what the small flag tables hold, computed without the index.
inline unsigned HalfCarry8(unsigned a, unsigned v, unsigned r) { return (a ^ v ^ r) & FLAG_H; }
inline unsigned HalfCarry16(unsigned a, unsigned v, unsigned r) { return ((a ^ v ^ r) >> 8) & FLAG_H; }
inline unsigned OverflowAdd16(unsigned a, unsigned v, unsigned r) {
  return ((a ^ r) & (v ^ r) & 0x8000) >> 13;
}
inline unsigned OverflowSub16(unsigned a, unsigned v, unsigned r) {
  return ((a ^ v) & (a ^ r) & 0x8000) >> 13;
}

inline void Add8(uint8_t v, unsigned carry) {
  unsigned a = A(), r = a + v + carry;
  A() = static_cast<uint8_t>(r);
  F() = static_cast<uint8_t>(((r >> 8) & FLAG_C) | HalfCarry8(a, v, r) | (((a ^ r) & (v ^ r) & 0x80) >> 5) |
                             SZ53[r & 0xFF]);
}

// r = a - v - carry; bit 8 of the wrapped result is the borrow.
inline uint8_t SubFlags(unsigned a, unsigned v, unsigned r) {
  return static_cast<uint8_t>(((r >> 8) & FLAG_C) | FLAG_N | HalfCarry8(a, v, r) |
                              (((a ^ v) & (a ^ r) & 0x80) >> 5));
}

inline void Sub8(uint8_t v, unsigned carry) {
  unsigned a = A(), r = a - v - carry;
  A() = static_cast<uint8_t>(r);
  F() = SubFlags(a, v, r) | SZ53[r & 0xFF];
}

// As SUB but A is kept; bits 5 and 3 come from the operand.
inline void Cp8(uint8_t v) {
  unsigned a = A(), r = a - v;
  F() = SubFlags(a, v, r) | (SZ53[r & 0xFF] & ~(FLAG_5 | FLAG_3)) | (v & (FLAG_5 | FLAG_3));
}

// ALU operation by its three-bit code: ADD ADC SUB SBC AND XOR OR CP.
template <int op>
inline void Alu(uint8_t v) {
  if constexpr (op == 0)
    Add8(v, 0);
  else if constexpr (op == 1)
    Add8(v, F() & FLAG_C);
  else if constexpr (op == 2)
    Sub8(v, 0);
  else if constexpr (op == 3)
    Sub8(v, F() & FLAG_C);
  else if constexpr (op == 4)
    F() = SZ53P[A() &= v] | FLAG_H;
  else if constexpr (op == 5)
    F() = SZ53P[A() ^= v];
  else if constexpr (op == 6)
    F() = SZ53P[A() |= v];
  else
    Cp8(v);
}

inline uint8_t Inc8(uint8_t v) {
  uint8_t r = static_cast<uint8_t>(v + 1);
  F() = static_cast<uint8_t>((F() & FLAG_C) | (r == 0x80 ? FLAG_PV : 0) | ((r & 0x0F) == 0 ? FLAG_H : 0) |
                             SZ53[r]);
  return r;
}

inline uint8_t Dec8(uint8_t v) {
  uint8_t r = static_cast<uint8_t>(v - 1);
  F() = static_cast<uint8_t>((F() & FLAG_C) | FLAG_N | (v == 0x80 ? FLAG_PV : 0) |
                             ((v & 0x0F) == 0 ? FLAG_H : 0) | SZ53[r]);
  return r;
}

// Rotate or shift by its three-bit code: RLC RRC RL RR SLA SRA SLL SRL.
// F = SZ53P of the result plus the bit shifted out.
template <int op>
inline uint8_t Rot(uint8_t v) {
  unsigned c, r;
  if constexpr (op == 0)
    c = v >> 7, r = v << 1 | c;
  else if constexpr (op == 1)
    c = v & 1, r = v >> 1 | c << 7;
  else if constexpr (op == 2)
    c = v >> 7, r = v << 1 | (F() & FLAG_C);
  else if constexpr (op == 3)
    c = v & 1, r = v >> 1 | (F() & FLAG_C) << 7;
  else if constexpr (op == 4)
    c = v >> 7, r = v << 1;
  else if constexpr (op == 5)
    c = v & 1, r = v >> 1 | (v & 0x80);
  else if constexpr (op == 6)
    c = v >> 7, r = v << 1 | 1;
  else
    c = v & 1, r = v >> 1;
  uint8_t res = static_cast<uint8_t>(r);
  F() = static_cast<uint8_t>(SZ53P[res] | c);
  return res;
}

// BIT n: bits 5 and 3 from `f53` (the register, or MemPtr's high byte for
// the memory forms).
template <int n>
inline void Bit(uint8_t v, uint8_t f53) {
  unsigned b = v & (1u << n);
  F() = static_cast<uint8_t>((F() & FLAG_C) | FLAG_H | (b ? 0 : FLAG_Z | FLAG_PV) | (b & FLAG_S) |
                             (f53 & (FLAG_5 | FLAG_3)));
}

// The CB group operation x (1 BIT excluded: 0 rotate/shift, 2 RES, 3 SET)
// with y (the rotation or the bit number) on a byte.
template <int x, int y>
inline uint8_t CbModify(uint8_t v) {
  if constexpr (x == 0)
    return Rot<y>(v);
  else if constexpr (x == 2)
    return static_cast<uint8_t>(v & ~(1u << y));
  else
    return static_cast<uint8_t>(v | 1u << y);
}

// The prefix handlers: each fetches the next opcode (one more M1 cycle and
// R step) and runs it from its own table. A run of DD and FD prefixes is
// consumed in a loop; the last one decides the index register.
void PrefixCB();
void PrefixED();
void PrefixDD();
// A run of DD/FD prefixes longer than this ends the step before the next
// prefix, with interrupts held off (INTl clear) and PC on that prefix; the
// run goes on in the next step. Memory full of prefixes thus cannot keep a
// step from returning, and no interrupt is ever accepted inside a run.
constexpr int MaxPrefixRun = 256;
void PrefixFD();

// Nothing for the gate, the interrupt logic or HALT to do (an INT held while
// interrupts are off is nothing to do; a shown debugger with nothing armed
// that could stop the machine here is nothing to do): the step is the
// instruction alone.
inline bool PlainStep() {
  if (Z80.Halt | Z80.NMIr | (Z80.INTr & Z80.IFF1)) return false;
  return !DebuggerVisible.load(std::memory_order_relaxed) || BreakpointQuiet(Z80.PC);
}
// The step with everything it may have to do.
[[gnu::noinline]] void FullStep();

}  // namespace z80
