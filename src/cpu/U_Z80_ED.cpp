// The ED instructions: port access through C, 16-bit ADC/SBC, NEG, RETN,
// IM, the I and R transfers, RRD/RLD, the block instructions and the
// emulator traps ED FE and ED FF. Every other code is a no-operation of
// 10 T-states.
#include <utility>

#include "core/U_GUI.h"
#include "core/U_RunState.h"
#include "cpu/U_Z80_Gate.h"
#include "cpu/U_Z80_Ops.h"

namespace z80 {
namespace {

constexpr uint8_t F53 = FLAG_5 | FLAG_3;

void EdNop() {}

// IN r,(C); r = 6 only sets the flags.
template <int y>
void InC() {
  uint8_t v = In(Z80.BC.w);
  Z80.MemPtr = static_cast<uint16_t>(Z80.BC.w + 1);
  F() = static_cast<uint8_t>((F() & FLAG_C) | SZ53P[v]);
  if constexpr (y != 6) Reg<y>() = v;
}

// OUT (C),r; r = 6 writes 0xFF.
template <int y>
void OutC() {
  uint8_t v;
  if constexpr (y == 6)
    v = 0xFF;
  else
    v = Reg<y>();
  Out(Z80.BC.w, v);
  Z80.MemPtr = static_cast<uint16_t>(Z80.BC.w + 1);
}

template <int p, bool adc>
void AdcSbcHL() {
  TStates += 7;
  unsigned a = Z80.HL.w, v = Pair<p, 0>(), c = F() & FLAG_C;
  unsigned r = adc ? a + v + c : a - v - c;
  Z80.MemPtr = static_cast<uint16_t>(a + 1);
  Z80.HL.w = static_cast<uint16_t>(r);
  unsigned f =
      ((r >> 16) & FLAG_C) | ((r >> 8) & (FLAG_S | F53)) | ((r & 0xFFFF) ? 0 : FLAG_Z) | HalfCarry16(a, v, r);
  if constexpr (adc)
    f |= OverflowAdd16(a, v, r);
  else
    f |= FLAG_N | OverflowSub16(a, v, r);
  F() = static_cast<uint8_t>(f);
}

template <int p>
void LdNnRp() {
  StoreWordAtImm(Pair<p, 0>());
}

template <int p>
void LdRpNn() {
  Pair<p, 0>() = LoadWordAtImm();
}

void Neg() {
  uint8_t v = A();
  A() = 0;
  Sub8(v, 0);
}

// RETN and RETI alike.
void Retn() {
  Return();
  Z80.IFF1 = Z80.IFF2;
}

template <int mode>
void Im() {
  Z80.IM = mode;
}

void LdIA() {
  TStates += 1;
  Z80.I = A();
}

void LdRA() {
  TStates += 1;
  Z80.SetR(A());
}

inline void LdAIR(uint8_t v) {
  TStates += 1;
  A() = v;
  F() = static_cast<uint8_t>((F() & FLAG_C) | SZ53[v] | (Z80.IFF2 ? FLAG_PV : 0));
}

void LdAI() { LdAIR(Z80.I); }
void LdAR() { LdAIR(Z80.GetR()); }

// RRD and RLD: the digits of A's low nibble and (HL) rotate by one nibble.
template <bool left>
void RotDigit() {
  uint16_t a = Z80.HL.w;
  uint8_t m = Rd(a);
  TStates += 4;
  uint8_t acc = A();
  if constexpr (left) {
    Wr(a, static_cast<uint8_t>(m << 4 | (acc & 0x0F)));
    A() = static_cast<uint8_t>((acc & 0xF0) | m >> 4);
  } else {
    Wr(a, static_cast<uint8_t>(acc << 4 | m >> 4));
    A() = static_cast<uint8_t>((acc & 0xF0) | (m & 0x0F));
  }
  F() = static_cast<uint8_t>((F() & FLAG_C) | SZ53P[A()]);
  Z80.MemPtr = static_cast<uint16_t>(a + 1);
}

// Block instructions: y = 4 increment, 5 decrement, 6 increment and
// repeat, 7 decrement and repeat. A repetition moves PC back to the ED byte,
// so every iteration is a step of its own.
template <int y>
constexpr int Step = (y & 1) ? -1 : 1;
template <int y>
constexpr bool Repeats = y >= 6;

inline void Repeat() {
  TStates += 5;
  Z80.PC = static_cast<uint16_t>(Z80.PC - 2);
}

template <int y>
void BlockLd() {
  uint8_t v = Rd(Z80.HL.w);
  Wr(Z80.DE.w, v);
  TStates += 2;
  uint16_t bc = --Z80.BC.w;
  unsigned n = A() + v;
  F() = static_cast<uint8_t>((F() & (FLAG_S | FLAG_Z | FLAG_C)) | (bc ? FLAG_PV : 0) | (n & FLAG_3) |
                             ((n << 4) & FLAG_5));
  Z80.DE.w = static_cast<uint16_t>(Z80.DE.w + Step<y>);
  Z80.HL.w = static_cast<uint16_t>(Z80.HL.w + Step<y>);
  if (Repeats<y> && bc) {
    Z80.MemPtr = static_cast<uint16_t>(Z80.PC - 1);
    Repeat();
  }
}

template <int y>
void BlockCp() {
  uint8_t v = Rd(Z80.HL.w);
  TStates += 5;
  Z80.MemPtr = static_cast<uint16_t>(Z80.MemPtr + Step<y>);
  uint16_t bc = --Z80.BC.w;
  unsigned a = A(), d = (a - v) & 0xFF;
  auto h = static_cast<uint8_t>(HalfCarry8(a, v, d));
  unsigned n = d - (h ? 1 : 0);
  F() = static_cast<uint8_t>((F() & FLAG_C) | FLAG_N | (bc ? FLAG_PV : 0) | h | (d ? 0 : FLAG_Z) |
                             (d & FLAG_S) | (n & FLAG_3) | ((n << 4) & FLAG_5));
  Z80.HL.w = static_cast<uint16_t>(Z80.HL.w + Step<y>);
  if (Repeats<y> && bc && d) {
    Z80.MemPtr = static_cast<uint16_t>(Z80.PC - 1);
    Repeat();
  }
}

// The flags of INI/IND/OUTI/OUTD from the byte moved, k (the byte plus C±1
// or L) and the decremented B.
inline uint8_t BlockIOFlags(uint8_t v, unsigned k, uint8_t b) {
  return static_cast<uint8_t>(((v >> 6) & FLAG_N) | (k > 0xFF ? FLAG_H | FLAG_C : 0) | Parity[(k & 7) ^ b] |
                              SZ53[b]);
}

template <int y>
void BlockIn() {
  TStates += 1;
  uint8_t v = In(Z80.BC.w);
  Z80.MemPtr = static_cast<uint16_t>(Z80.BC.w + Step<y>);
  Wr(Z80.HL.w, v);
  uint8_t b = --Z80.BC.b.h;
  unsigned k = v + ((Z80.BC.b.l + Step<y>)&0xFF);
  F() = BlockIOFlags(v, k, b);
  Z80.HL.w = static_cast<uint16_t>(Z80.HL.w + Step<y>);
  if (Repeats<y> && b) Repeat();
}

template <int y>
void BlockOut() {
  TStates += 1;
  uint8_t v = Rd(Z80.HL.w);
  Z80.HL.w = static_cast<uint16_t>(Z80.HL.w + Step<y>);
  uint8_t b = --Z80.BC.b.h;
  Out(Z80.BC.w, v);
  Z80.MemPtr = static_cast<uint16_t>(Z80.BC.w + Step<y>);
  F() = BlockIOFlags(v, v + Z80.HL.b.l, b);
  if (Repeats<y> && b) Repeat();
}

// ED FE and ED FF: with the debugger shown they stop the machine, PC after
// the trap, and tell the debugger window whether it was running.
void Trap() {
  if (!DebuggerVisible.load(std::memory_order_relaxed)) return;
  GUI->PostDebuggerTrap(Running.load(std::memory_order_relaxed) ? 1 : 0);
  Running.store(false, std::memory_order_relaxed);
}

template <int op>
constexpr TOp EdOp() {
  constexpr int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
  if constexpr (x == 1) {
    if constexpr (z == 0)
      return InC<y>;
    else if constexpr (z == 1)
      return OutC<y>;
    else if constexpr (z == 2)
      return AdcSbcHL<p, q == 1>;
    else if constexpr (z == 3)
      return q == 0 ? LdNnRp<p> : LdRpNn<p>;
    else if constexpr (z == 4)
      return Neg;
    else if constexpr (z == 5)
      return Retn;
    else if constexpr (z == 6)
      return Im<((y & 3) < 2 ? 0 : (y & 3) - 1)>;
    else {
      constexpr TOp ops[8] = {LdIA, LdRA, LdAI, LdAR, RotDigit<false>, RotDigit<true>, EdNop, EdNop};
      return ops[y];
    }
  } else if constexpr (x == 2 && y >= 4 && z <= 3) {
    constexpr TOp ops[4] = {BlockLd<y>, BlockCp<y>, BlockIn<y>, BlockOut<y>};
    return ops[z];
  } else if constexpr (op == 0xFE || op == 0xFF) {
    return Trap;
  } else {
    return EdNop;
  }
}

template <std::size_t... I>
constexpr TOpTable MakeEdTable(std::index_sequence<I...>) {
  return {{EdOp<static_cast<int>(I)>()...}};
}

}  // namespace

void PrefixED() { OpsED[FetchM1()](); }

constinit const TOpTable OpsED = MakeEdTable(std::make_index_sequence<256>{});

}  // namespace z80
