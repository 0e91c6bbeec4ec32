// Placeholder processor: registers, reset and interrupt lines; every opcode
// executes as a NOP. Replaced by the full instruction set.
#include "cpu/U_Z80.h"

#include <cstring>

#include "core/U_PCW.h"
#include "debugger/U_Z80_Debug.h"
#include "machine/U_MemIO.h"
#include "persist/U_Lista.h"

TZ80 Z80;

void Z80InitTables() {}

void Z80PowerOn() {
  std::memset(&Z80, 0, sizeof Z80);
  Z80.AF.w = 0xFFFF;
  Z80.SP = 0xFFFF;
}

void Z80Reset() {
  TStates = 0;
  Z80.PC = 0;
  Z80.I = 0;
  Z80.R = 0;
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

void Z80Step() {
  if (DebuggerVisible.load(std::memory_order_relaxed) && !Z80.Halt && CheckBreakpoints(Z80.PC)) return;
  Z80.INTl = true;
  TStates += 3;
  FetchOpcode(Z80.PC);
  Z80.PC++;
  TStates += 2;
  Z80.R = (Z80.R & 0x80) | ((Z80.R + 1) & 0x7F);
}

void Z80SaveState(TLista&) {}
void Z80LoadState(const TLista&) {}
