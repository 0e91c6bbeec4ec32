// The gate array: bank registers, keyboard registers, video control, palette,
// interrupt status and routing, timer, beeper, power command and the
// real-time clock, on ports 0xE0-0xFF.
#pragma once

#include <cstdint>

#include "core/U_PCW.h"

class TLista;

struct TGateArray {
  uint8_t Reg[16];      // one per port 0xF0-0xFF; 0-3 are the bank registers
  uint8_t Palette[16];  // hardware colour numbers 0-31 (ports 0xE0-0xEF)
};
extern TGateArray GA;

void GateArrayInit();
void GateArrayPowerOn();
void GateArrayReset();
void GateArrayFrameStart();
void SetInterruptSource(int bit, bool level);
void UpdateInterruptLines();
void BeeperCatchUp();
void LoadColourTable();
void GateArrayInfo(TInfoList& list);
void GateArraySaveState(TLista& list);
void GateArrayLoadState(const TLista& list);
