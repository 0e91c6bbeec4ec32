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

// The host's local date and time, which the real-time clock is loaded from at
// every reset. Tests and the headless runner fix it; nullptr returns to the
// host's clock.
struct THostTime {
  int Year, Month, Day, Hour, Minute, Second, Millisecond;
};
void SetFixedHostTime(const THostTime* time);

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
