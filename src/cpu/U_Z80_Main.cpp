// The unprefixed instructions and their DD (IX) and FD (IY) forms.
//
// Each family is a template over its decoding fields and P, the index
// register (0 HL, 1 IX, 2 IY). The tables are built at compile time by
// decoding every opcode; an instruction that does not name H, L, HL or (HL)
// gets the unprefixed handler in the DD and FD tables too, so it runs
// exactly as unprefixed, one opcode fetch later.
//
// The processor's tight loop (Z80Run) is here too, since it inlines these
// handlers.
#include <utility>

#include "cpu/U_Z80_CB.h"
#include "cpu/U_Z80_Ops.h"

namespace z80 {
namespace {

constexpr uint8_t KeepSZP = FLAG_S | FLAG_Z | FLAG_PV;
constexpr uint8_t F53 = FLAG_5 | FLAG_3;

// The address of (HL); under an index prefix that of (IX+d): the
// displacement is read, MemPtr set and the 5 internal T-states spent.
template <int P>
inline uint16_t MemOperand() {
  if constexpr (P == 0) {
    return Z80.HL.w;
  } else {
    auto d = static_cast<int8_t>(Imm8());
    TStates += 5;
    Z80.MemPtr = static_cast<uint16_t>(XY<P>().w + d);
    return Z80.MemPtr;
  }
}

// JR and DJNZ: the displacement is always read; a taken jump adds 5.
inline void RelativeJump(bool taken) {
  auto e = static_cast<int8_t>(Imm8());
  if (taken) {
    TStates += 5;
    Z80.MemPtr = Z80.PC = static_cast<uint16_t>(Z80.PC + e);
  }
}

// ---------------------------------------------------------------- x = 0

void Nop() {}
void ExAF() { std::swap(Z80.AF.w, Z80.AFp.w); }

void Djnz() {
  TStates += 1;
  RelativeJump(--Z80.BC.b.h != 0);
}

void Jr() { RelativeJump(true); }

template <int c>
void JrCc() {
  RelativeJump(Cond<c>());
}

template <int p, int P>
void LdRpNn() {
  Pair<p, P>() = Imm16();
}

template <int p, int P>
void AddHLRp() {
  TStates += 7;
  unsigned a = XY<P>().w, v = Pair<p, P>(), r = a + v;
  Z80.MemPtr = static_cast<uint16_t>(a + 1);
  XY<P>().w = static_cast<uint16_t>(r);
  F() =
      static_cast<uint8_t>((F() & KeepSZP) | ((r >> 16) & FLAG_C) | ((r >> 8) & F53) | HalfCarry16(a, v, r));
}

// LD (BC),A and LD (DE),A
template <int p>
void LdIndA() {
  uint16_t a = Pair<p, 0>();
  Wr(a, A());
  Z80.MemPtr = static_cast<uint16_t>(((a + 1) & 0xFF) | A() << 8);
}

// LD A,(BC) and LD A,(DE)
template <int p>
void LdAInd() {
  uint16_t a = Pair<p, 0>();
  A() = Rd(a);
  Z80.MemPtr = static_cast<uint16_t>(a + 1);
}

template <int P>
void LdNnHL() {
  StoreWordAtImm(XY<P>().w);
}

template <int P>
void LdHLNn() {
  XY<P>().w = LoadWordAtImm();
}

void LdNnA() {
  uint16_t nn = Imm16();
  Wr(nn, A());
  Z80.MemPtr = static_cast<uint16_t>(((nn + 1) & 0xFF) | A() << 8);
}

void LdANn() {
  uint16_t nn = Imm16();
  A() = Rd(nn);
  Z80.MemPtr = static_cast<uint16_t>(nn + 1);
}

template <int p, int P, int delta>
void IncDecRp() {
  TStates += 2;
  Pair<p, P>() = static_cast<uint16_t>(Pair<p, P>() + delta);
}

// INC r and DEC r; (HL) reads, waits one T-state and writes back.
template <int y, int P, bool dec>
void IncDec8() {
  if constexpr (y == 6) {
    uint16_t a = MemOperand<P>();
    uint8_t v = Rd(a);
    TStates += 1;
    Wr(a, dec ? Dec8(v) : Inc8(v));
  } else {
    Reg<y, P>() = dec ? Dec8(Reg<y, P>()) : Inc8(Reg<y, P>());
  }
}

template <int y, int P>
void LdRN() {
  if constexpr (y == 6 && P != 0) {  // LD (IX+d),n: d, n, then 2 internal T-states
    auto d = static_cast<int8_t>(Imm8());
    uint8_t n = Imm8();
    TStates += 2;
    Z80.MemPtr = static_cast<uint16_t>(XY<P>().w + d);
    Wr(Z80.MemPtr, n);
  } else if constexpr (y == 6) {
    uint8_t n = Imm8();
    Wr(Z80.HL.w, n);
  } else {
    Reg<y, P>() = Imm8();
  }
}

void Rlca() {
  uint8_t a = A();
  A() = static_cast<uint8_t>(a << 1 | a >> 7);
  F() = static_cast<uint8_t>((F() & KeepSZP) | (A() & F53) | (a >> 7));
}

void Rrca() {
  uint8_t a = A();
  A() = static_cast<uint8_t>(a >> 1 | a << 7);
  F() = static_cast<uint8_t>((F() & KeepSZP) | (A() & F53) | (a & 1));
}

void Rla() {
  uint8_t a = A();
  A() = static_cast<uint8_t>(a << 1 | (F() & FLAG_C));
  F() = static_cast<uint8_t>((F() & KeepSZP) | (A() & F53) | (a >> 7));
}

void Rra() {
  uint8_t a = A();
  A() = static_cast<uint8_t>(a >> 1 | (F() & FLAG_C) << 7);
  F() = static_cast<uint8_t>((F() & KeepSZP) | (A() & F53) | (a & 1));
}

// The correction (6 for the low digit, 0x60 for the high) is added or, after
// a subtraction, subtracted with the full ADD or SUB flag rule; then C
// becomes old C or A > 0x99, and PV the parity of the new A.
void Daa() {
  uint8_t a = A(), f = F();
  bool high = (f & FLAG_C) || a > 0x99;
  uint8_t corr = static_cast<uint8_t>(((f & FLAG_H) || (a & 0x0F) > 9 ? 0x06 : 0) | (high ? 0x60 : 0));
  if (f & FLAG_N)
    Sub8(corr, 0);
  else
    Add8(corr, 0);
  F() = static_cast<uint8_t>((F() & ~(FLAG_C | FLAG_PV)) | (high ? FLAG_C : 0) | Parity[A()]);
}

void Cpl() {
  A() = static_cast<uint8_t>(~A());
  F() = static_cast<uint8_t>((F() & (KeepSZP | FLAG_C)) | FLAG_H | FLAG_N | (A() & F53));
}

// SCF and CCF keep bits 5 and 3 of F when they are set and OR in A's.
void Scf() { F() = static_cast<uint8_t>((F() & (KeepSZP | F53)) | (A() & F53) | FLAG_C); }

void Ccf() {
  uint8_t c = F() & FLAG_C;
  F() = static_cast<uint8_t>((F() & (KeepSZP | F53)) | (A() & F53) | (c ? FLAG_H : 0) | (c ^ FLAG_C));
}

// ---------------------------------------------------------------- x = 1, 2

void Halt() { Z80.Halt = true; }

// LD r,r'. Beside (IX+d) the register is the real H or L.
template <int d, int s, int P>
void LdRR() {
  if constexpr (d == 6) {
    uint16_t a = MemOperand<P>();
    Wr(a, Reg<s>());
  } else if constexpr (s == 6) {
    Reg<d>() = Rd(MemOperand<P>());
  } else {
    Reg<d, P>() = Reg<s, P>();
  }
}

// ALU A,r; s = 6 is (HL) or (IX+d), s = 8 the immediate operand.
template <int op, int s, int P>
void AluOp() {
  if constexpr (s == 6)
    Alu<op>(Rd(MemOperand<P>()));
  else if constexpr (s == 8)
    Alu<op>(Imm8());
  else
    Alu<op>(Reg<s, P>());
}

// ---------------------------------------------------------------- x = 3

template <int c>
void RetCc() {
  TStates += 1;
  if (Cond<c>()) Return();
}

void Ret() { Return(); }

template <int p, int P>
void PopRp() {
  Pair<p, P, true>() = Pop();
}

template <int p, int P>
void PushRp() {
  TStates += 1;
  Push(Pair<p, P, true>());
}

void Exx() {
  std::swap(Z80.BC.w, Z80.BCp.w);
  std::swap(Z80.DE.w, Z80.DEp.w);
  std::swap(Z80.HL.w, Z80.HLp.w);
}

template <int P>
void JpHL() {
  Z80.PC = XY<P>().w;
}

template <int P>
void LdSpHL() {
  TStates += 2;
  Z80.SP = XY<P>().w;
}

template <int c>
void JpCc() {
  uint16_t nn = Imm16();
  Z80.MemPtr = nn;
  if (Cond<c>()) Z80.PC = nn;
}

void Jp() { Z80.MemPtr = Z80.PC = Imm16(); }

void OutNA() {
  uint8_t n = Imm8();
  Out(static_cast<uint16_t>(A() << 8 | n), A());
  Z80.MemPtr = static_cast<uint16_t>(((n + 1) & 0xFF) | A() << 8);
}

void InAN() {
  auto port = static_cast<uint16_t>(A() << 8 | Imm8());
  Z80.MemPtr = static_cast<uint16_t>(port + 1);
  A() = In(port);
}

template <int P>
void ExSpHL() {
  uint16_t sp = Z80.SP, sp1 = static_cast<uint16_t>(sp + 1);
  uint8_t lo = Rd(sp);
  uint8_t hi = Rd(sp1);
  TStates += 1;
  Wr(sp1, XY<P>().b.h);
  Wr(sp, XY<P>().b.l);
  TStates += 2;
  Z80.MemPtr = XY<P>().w = static_cast<uint16_t>(lo | hi << 8);
}

void ExDEHL() { std::swap(Z80.DE.w, Z80.HL.w); }

void Di() {
  Z80.IFF1 = Z80.IFF2 = false;
  Z80.INTl = false;
}

void Ei() {
  Z80.IFF1 = Z80.IFF2 = true;
  Z80.INTl = false;
}

inline void Call(uint16_t nn) {
  TStates += 1;
  Push(Z80.PC);
  Z80.PC = nn;
}

template <int c>
void CallCc() {
  uint16_t nn = Imm16();
  Z80.MemPtr = nn;
  if (Cond<c>()) Call(nn);
}

void CallNn() {
  uint16_t nn = Imm16();
  Z80.MemPtr = nn;
  Call(nn);
}

template <int p>
void Rst() {
  Call(p);
  Z80.MemPtr = p;
}

// DD CB d op and FD CB d op: d and the fourth byte are plain memory reads
// (no R step); MemPtr holds the operand address for the shared table.
template <int P>
void IndexCB() {
  auto d = static_cast<int8_t>(Imm8());
  Z80.MemPtr = static_cast<uint16_t>(XY<P>().w + d);
  uint8_t op = Imm8();
  TStates += 2;
  OpsXYCB[op]();
}

// ---------------------------------------------------------------- decoding

// Whether the three-bit register code is H, L or (HL).
constexpr bool NamesHL(int r) { return r >= 4 && r <= 6; }

template <int op, int P>
constexpr TOp MainOp() {
  constexpr int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
  constexpr int Pp = p == 2 ? P : 0;      // for pair instructions
  constexpr int Py = NamesHL(y) ? P : 0;  // for register y
  if constexpr (x == 0) {
    if constexpr (z == 0) {
      if constexpr (y == 0)
        return Nop;
      else if constexpr (y == 1)
        return ExAF;
      else if constexpr (y == 2)
        return Djnz;
      else if constexpr (y == 3)
        return Jr;
      else
        return JrCc<y - 4>;
    } else if constexpr (z == 1) {
      if constexpr (q == 0)
        return LdRpNn<p, Pp>;
      else
        return AddHLRp<p, P>;
    } else if constexpr (z == 2) {
      if constexpr (p < 2)
        return q == 0 ? LdIndA<p> : LdAInd<p>;
      else if constexpr (p == 2)
        return q == 0 ? LdNnHL<P> : LdHLNn<P>;
      else
        return q == 0 ? LdNnA : LdANn;
    } else if constexpr (z == 3) {
      return IncDecRp<p, Pp, (q == 0 ? 1 : -1)>;
    } else if constexpr (z == 4 || z == 5) {
      return IncDec8<y, Py, z == 5>;
    } else if constexpr (z == 6) {
      return LdRN<y, Py>;
    } else {
      constexpr TOp acc[8] = {Rlca, Rrca, Rla, Rra, Daa, Cpl, Scf, Ccf};
      return acc[y];
    }
  } else if constexpr (x == 1) {
    if constexpr (y == 6 && z == 6) return Halt;
    // LD H,H and LD L,L run as unprefixed
    else if constexpr ((NamesHL(y) || NamesHL(z)) && op != 0x64 && op != 0x6D)
      return LdRR<y, z, P>;
    else
      return LdRR<y, z, 0>;
  } else if constexpr (x == 2) {
    return AluOp<y, z, (NamesHL(z) ? P : 0)>;
  } else {
    if constexpr (z == 0) {
      return RetCc<y>;
    } else if constexpr (z == 1) {
      if constexpr (q == 0)
        return PopRp<p, Pp>;
      else if constexpr (p == 0)
        return Ret;
      else if constexpr (p == 1)
        return Exx;
      else if constexpr (p == 2)
        return JpHL<P>;
      else
        return LdSpHL<P>;
    } else if constexpr (z == 2) {
      return JpCc<y>;
    } else if constexpr (z == 3) {
      if constexpr (y == 0)
        return Jp;
      else if constexpr (y == 1)
        return P == 0 ? PrefixCB : IndexCB<P>;
      else if constexpr (y == 2)
        return OutNA;
      else if constexpr (y == 3)
        return InAN;
      else if constexpr (y == 4)
        return ExSpHL<P>;
      else if constexpr (y == 5)
        return ExDEHL;
      else if constexpr (y == 6)
        return Di;
      else
        return Ei;
    } else if constexpr (z == 4) {
      return CallCc<y>;
    } else if constexpr (z == 5) {
      if constexpr (q == 0)
        return PushRp<p, Pp>;
      else if constexpr (p == 0)
        return CallNn;
      else if constexpr (p == 1)
        return PrefixDD;
      else if constexpr (p == 2)
        return PrefixED;
      else
        return PrefixFD;
    } else if constexpr (z == 6) {
      return AluOp<y, 8, 0>;
    } else {
      return Rst<y * 8>;
    }
  }
}

template <int P, std::size_t... I>
constexpr TOpTable MakeMainTable(std::index_sequence<I...>) {
  return {{MainOp<static_cast<int>(I), P>()...}};
}

// The run of DD/FD prefixes starting with `prefix`, then the instruction.
void IndexPrefix(uint8_t prefix) {
  uint8_t op = FetchM1();
  for (int run = 2; op == 0xDD || op == 0xFD; run++) {
    prefix = op;
    if (run >= MaxPrefixRun) [[unlikely]] {
      uint8_t next = FetchOpcode(Z80.PC);  // a look only: no time, no R step
      if (next == 0xDD || next == 0xFD) {
        Z80.INTl = false;
        return;
      }
    }
    op = FetchM1();
  }
  (prefix == 0xDD ? OpsDD : OpsFD)[op]();
}

}  // namespace

void PrefixDD() { IndexPrefix(0xDD); }
void PrefixFD() { IndexPrefix(0xFD); }

constinit const TOpTable OpsMain = MakeMainTable<0>(std::make_index_sequence<256>{});
constinit const TOpTable OpsDD = MakeMainTable<1>(std::make_index_sequence<256>{});
constinit const TOpTable OpsFD = MakeMainTable<2>(std::make_index_sequence<256>{});

}  // namespace z80

using namespace z80;

namespace {

// PC, R and the clock as the tight loop carries them in host registers.
struct TRunRegs {
  uint16_t PC;
  uint8_t R;
  int32_t TStates;
};

inline TRunRegs MachineRegs() { return {Z80.PC, Z80.R, TStates}; }

// An opcode fetch made in the registers and stored where the handler that
// follows reads it.
inline uint8_t FetchInRegs(TRunRegs& x) {
  const uint8_t op = FetchOpcode(x.PC);
  x.R++;
  Z80.PC = ++x.PC;
  Z80.R = x.R;
  TStates = x.TStates += 5;
  return op;
}

// The 256 cases of a switch over an opcode, M(n) each.
#define P16_CASES4(M, n) M(n) M(n + 1) M(n + 2) M(n + 3)
#define P16_CASES16(M, n) P16_CASES4(M, n) P16_CASES4(M, n + 4) P16_CASES4(M, n + 8) P16_CASES4(M, n + 12)
#define P16_CASES64(M, n) P16_CASES16(M, n) P16_CASES16(M, n + 16) P16_CASES16(M, n + 32) P16_CASES16(M, n + 48)
#define P16_CASES256(M) P16_CASES64(M, 0) P16_CASES64(M, 64) P16_CASES64(M, 128) P16_CASES64(M, 192)

// A DD (P 1) or FD (P 2) instruction, the prefix fetched, with the handlers
// inlined in a switch of their own and the registers passed in and out as
// values. A run of prefixes goes the long way.
template <int P>
[[gnu::noinline, gnu::flatten]] TRunRegs ExecIndexed(TRunRegs x) {
  if (const uint8_t next = FetchOpcode(x.PC); next == 0xDD || next == 0xFD) [[unlikely]] {
    IndexPrefix(P == 1 ? 0xDD : 0xFD);
    return MachineRegs();
  }
  switch (FetchInRegs(x)) {
#define P16_XY(n)                           \
  case n: {                                 \
    constexpr TOp handler = MainOp<n, P>(); \
    handler();                              \
    break;                                  \
  }
    P16_CASES256(P16_XY)
#undef P16_XY
  }
  return MachineRegs();
}

// A CB instruction, the prefix fetched, likewise.
[[gnu::noinline, gnu::flatten]] TRunRegs ExecCB(TRunRegs x) {
  switch (FetchInRegs(x)) {
#define P16_CB(n) \
  case n:         \
    CbOp<n>();    \
    break;
    P16_CASES256(P16_CB)
#undef P16_CB
  }
  return MachineRegs();
}

// An unprefixed instruction, its opcode fetched, with its handler inlined;
// the registers taken back after it.
template <int op>
[[gnu::always_inline]] inline void ExecMain(TRunRegs& x) {
  if constexpr (op == 0xCB) {
    x = ExecCB(x);
  } else if constexpr (op == 0xDD) {
    x = ExecIndexed<1>(x);
  } else if constexpr (op == 0xFD) {
    x = ExecIndexed<2>(x);
  } else {
    constexpr TOp handler = MainOp<op, 0>();
    handler();
    x = MachineRegs();
  }
}

}  // namespace

// The processor's tight loop, with every unprefixed handler inlined in one
// switch. PC, R and the clock go from one instruction to the next in host
// registers: each instruction's handler finds them stored where it reads
// them, and they are taken back after it. Within one case the compiler sees
// both, so they stay out of memory unless the handler writes through a
// pointer or calls out; otherwise every instruction would wait for its
// predecessor's store of them to reach its load.
[[gnu::flatten]] void Z80Run() {
  TRunRegs x = MachineRegs();
  // The addresses of the last two instructions started stay in registers
  // too, and are stored before a full step and when the loop ends: nothing
  // else reads them meanwhile.
  uint16_t current = CurrentPC, previous = PreviousPC;
  // At the top of the loop the registers and the machine agree.
  for (;;) {
    if (x.TStates >= EventQueue.Entries[0].Due || !Running.load(std::memory_order_relaxed)) [[unlikely]]
      break;
    if (x.PC != current) {
      previous = current;
      current = x.PC;
    }
    if (!PlainStep()) [[unlikely]] {
      // the debugger's gate may stop the machine here
      CurrentPC = current;
      PreviousPC = previous;
      FullStep();
      x = MachineRegs();
      continue;
    }
    Z80.INTl = true;
    switch (FetchInRegs(x)) {
#define P16_OP(n)   \
  case n:           \
    ExecMain<n>(x); \
    break;
      P16_CASES256(P16_OP)
#undef P16_OP
    }
  }
  CurrentPC = current;
  PreviousPC = previous;
}

#undef P16_CASES256
#undef P16_CASES64
#undef P16_CASES16
#undef P16_CASES4
