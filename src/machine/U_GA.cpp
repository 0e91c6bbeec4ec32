// Placeholder gate array: bank registers and the frame length only.
#include "machine/U_GA.h"

#include "machine/U_MemIO.h"

TGateArray GA;

void SetFixedHostTime(const THostTime*) {}
void GateArrayInit() {}
void GateArrayPowerOn() { FrameTStates = 280000; }
void GateArrayReset() {
  SetActionMode(2);
  SetActionMode(0);
  GA.Reg[0] = 0;
}
void GateArrayFrameStart() {}
void SetInterruptSource(int, bool) {}
void UpdateInterruptLines() {}
void BeeperCatchUp() {}
void LoadColourTable() {}
void GateArrayInfo(TInfoList&) {}
void GateArraySaveState(TLista&) {}
void GateArrayLoadState(const TLista&) {}
