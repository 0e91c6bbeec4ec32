// The Z80: register file, flag tables, reset, interrupt lines, the step and
// the snapshot keys. The instructions are in U_Z80_Main.cpp (unprefixed, DD,
// FD, and the tight loop), U_Z80_CB.h and U_Z80_CB.cpp (CB, DD CB, FD CB) and
// U_Z80_ED.cpp.
#include "cpu/U_Z80.h"

#include <cstring>

#include "core/U_Lista.h"
#include "core/U_RunState.h"
#include "cpu/U_Z80_Gate.h"
#include "cpu/U_Z80_Ops.h"

TZ80 Z80;
uint16_t CurrentPC = 0;
uint16_t PreviousPC = 0;

uint8_t Parity[256];
uint8_t SZ53[256];
uint8_t SZ53P[256];
uint8_t HalfCarryAdd[8];
uint8_t HalfCarrySub[8];
uint8_t OverflowAdd[8];
uint8_t OverflowSub[8];

using namespace z80;

void Z80InitTables() {
  for (int v = 0; v < 256; v++) {
    int bits = 0;
    for (int b = v; b; b >>= 1) bits += b & 1;
    Parity[v] = (bits & 1) ? 0 : FLAG_PV;
    SZ53[v] = static_cast<uint8_t>((v & (FLAG_S | FLAG_5 | FLAG_3)) | (v == 0 ? FLAG_Z : 0));
    SZ53P[v] = SZ53[v] | Parity[v];
  }
  // index: bit of the first operand + 2 x bit of the second + 4 x bit of the result
  constexpr uint8_t hca[8] = {0, FLAG_H, FLAG_H, FLAG_H, 0, 0, 0, FLAG_H};
  constexpr uint8_t hcs[8] = {0, 0, FLAG_H, 0, FLAG_H, 0, FLAG_H, FLAG_H};
  constexpr uint8_t ova[8] = {0, 0, 0, FLAG_PV, FLAG_PV, 0, 0, 0};
  constexpr uint8_t ovs[8] = {0, FLAG_PV, 0, 0, 0, 0, FLAG_PV, 0};
  std::memcpy(HalfCarryAdd, hca, 8);
  std::memcpy(HalfCarrySub, hcs, 8);
  std::memcpy(OverflowAdd, ova, 8);
  std::memcpy(OverflowSub, ovs, 8);
}

void Z80PowerOn() {
  std::memset(&Z80, 0, sizeof Z80);
  Z80.AF.w = 0xFFFF;
  Z80.SP = 0xFFFF;
}

void Z80Reset() {
  TStates = 0;
  Z80.PC = 0;
  Z80.I = 0;
  Z80.SetR(0);
  Z80.IM = 0;
  Z80.IFF1 = Z80.IFF2 = false;
  Z80.Halt = false;
}

void Z80SetNMILine(bool level) {
  if (level == Z80.NMIl) return;
  Z80.NMIl = level;
  if (level) Z80.NMIr = true;
}

void Z80SetINTLine(bool level) { Z80.INTr = level; }

namespace {

// 12 T-states: a fetch from PC that is thrown away, then RST 66h.
void AcceptNMI() {
  Z80.NMIr = false;
  Z80.IFF1 = false;
  Z80.Halt = false;
  Cycle<3, 2>([] { return FetchOpcode(Z80.PC); });  // read and thrown away
  IncR();
  TStates += 1;
  Push(Z80.PC);
  Z80.MemPtr = Z80.PC = 0x0066;
}

// The acknowledge cycle (6), then RST 38h (13 in all) in IM 0 and 1 - the
// data bus is taken to hold 0xFF - or, in IM 2, the vector at I*256+0xFF
// (19 in all).
void AcceptINT() {
  Z80.IFF1 = Z80.IFF2 = false;
  Z80.Halt = false;
  TStates += 6;
  IncR();
  TStates += 1;
  Push(Z80.PC);
  if (Z80.IM == 2) {
    auto v = static_cast<uint16_t>(Z80.I << 8 | 0xFF);
    uint8_t lo = Rd(v);
    uint8_t hi = Rd(static_cast<uint16_t>(v + 1));
    Z80.MemPtr = Z80.PC = static_cast<uint16_t>(lo | hi << 8);
  } else {
    Z80.MemPtr = Z80.PC = 0x0038;
  }
}

}  // namespace

namespace z80 {

void FullStep() {
  // 1. the breakpoint gate (skipped while halted)
  if (DebuggerVisible.load(std::memory_order_relaxed) && !Z80.Halt && BreakpointGate(Z80.PC)) [[unlikely]]
    return;
  // 2, 3. interrupts, between instructions only; NMI first
  if (Z80.INTl && (Z80.NMIr || (Z80.INTr && Z80.IFF1))) [[unlikely]] {
    if (Z80.NMIr)
      AcceptNMI();
    else
      AcceptINT();
    return;
  }
  // 4. the instruction; HALT is fetched again until an interrupt comes
  if (Z80.Halt) [[unlikely]] {
    Z80.PC--;
    // Only an event can end a HALT (no instruction runs to change the
    // interrupt lines), so the fetches up to the next due event are made at
    // once: each is still 5 T-states and one step of R, the event is served
    // at the same T-state, and an idle machine runs many times faster.
    if (EventQueue.Count > 0) {
      int32_t gap = EventQueue.Entries[0].Due - TStates;
      if (gap > 5 + 5) {
        int32_t k = (gap + 4) / 5 - 1;  // the last fetch is made below, as usual
        if (k > 65536) k = 65536;
        TStates += 5 * k;
        Z80.R = static_cast<uint8_t>(Z80.R + k);
      }
    }
  }
  Z80.INTl = true;
  OpsMain[FetchM1()]();
}

}  // namespace z80

void Z80Step() {
  if (!PlainStep()) [[unlikely]] {
    FullStep();
    return;
  }
  Z80.INTl = true;
  OpsMain[FetchM1()]();
}

// ---------------------------------------------------------------- snapshot

namespace {

// The keys in their stored order: registers (hexadecimal), then "Z80_IR"
// (I*256+R), "Z80_Im" and the flags (decimal).
struct TRegKey {
  const char* Key;
  uint16_t& (*Field)(TZ80&);
};
const TRegKey RegKeys[] = {
    {"Z80_AF", [](TZ80& z) -> uint16_t& { return z.AF.w; }},
    {"Z80_BC", [](TZ80& z) -> uint16_t& { return z.BC.w; }},
    {"Z80_DE", [](TZ80& z) -> uint16_t& { return z.DE.w; }},
    {"Z80_HL", [](TZ80& z) -> uint16_t& { return z.HL.w; }},
    {"Z80_IX", [](TZ80& z) -> uint16_t& { return z.IX.w; }},
    {"Z80_IY", [](TZ80& z) -> uint16_t& { return z.IY.w; }},
    {"Z80_PC", [](TZ80& z) -> uint16_t& { return z.PC; }},
    {"Z80_SP", [](TZ80& z) -> uint16_t& { return z.SP; }},
    {"Z80_MemPtr", [](TZ80& z) -> uint16_t& { return z.MemPtr; }},
    {"Z80_AFp", [](TZ80& z) -> uint16_t& { return z.AFp.w; }},
    {"Z80_BCp", [](TZ80& z) -> uint16_t& { return z.BCp.w; }},
    {"Z80_DEp", [](TZ80& z) -> uint16_t& { return z.DEp.w; }},
    {"Z80_HLp", [](TZ80& z) -> uint16_t& { return z.HLp.w; }},
};

struct TFlagKey {
  const char* Key;
  bool TZ80::*Field;
};
const TFlagKey FlagKeys[] = {
    {"Z80_Halt", &TZ80::Halt}, {"Z80_INTr", &TZ80::INTr}, {"Z80_INTl", &TZ80::INTl},
    {"Z80_Iff1", &TZ80::IFF1}, {"Z80_Iff2", &TZ80::IFF2}, {"Z80_NMIr", &TZ80::NMIr},
    {"Z80_NMIl", &TZ80::NMIl},
};

}  // namespace

void Z80SaveState(TLista& list) {
  for (const auto& k : RegKeys) WriteHex4(list, k.Key, k.Field(Z80));
  WriteHex4(list, "Z80_IR", static_cast<uint32_t>(Z80.I << 8 | Z80.GetR()));
  WriteInt(list, "Z80_Im", Z80.IM);
  for (const auto& k : FlagKeys) WriteInt(list, k.Key, Z80.*k.Field ? 1 : 0);
}

namespace {
// Every key read into a copy of the register file, strictly: a register is
// four hexadecimal digits at most (0000-FFFF), the interrupt mode 0-2, a
// flag 0 or 1; a key that is missing, empty or out of range is refused
// like any other snapshot key.
TZ80 ReadState(const TLista& list) {
  TZ80 z = Z80;
  for (const auto& k : RegKeys) k.Field(z) = ReadHex16(list, k.Key);
  const uint16_t ir = ReadHex16(list, "Z80_IR");
  z.I = static_cast<uint8_t>(ir >> 8);
  z.SetR(static_cast<uint8_t>(ir));
  z.IM = static_cast<uint8_t>(ReadIntRange(list, "Z80_Im", 0, 2));
  for (const auto& k : FlagKeys) z.*k.Field = ReadIntRange(list, k.Key, 0, 1) != 0;
  return z;
}
}  // namespace

void Z80CheckState(const TLista& list) { (void)ReadState(list); }

void Z80LoadState(const TLista& list) {
  // everything is read before the register file changes
  Z80 = ReadState(list);
}
