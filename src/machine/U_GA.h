// The gate array: bank registers, keyboard registers, video control, palette,
// interrupt status and routing, timer, beeper, power command and the
// real-time clock, on ports 0xE0-0xFF.
//
// It collects the interrupt requests of the timer, keyboard, vertical sync,
// serial ports and disc controller in InterruptStatus and drives the Z80's
// INT (level) and NMI (edge) inputs from it.
#pragma once

#include <cstdint>

#include "core/U_Clock.h"
#include "core/U_Utilidades.h"

class TLista;

// Bits of InterruptStatus, one per source.
constexpr uint8_t IRQ_Timer = 0x01, IRQ_Keyboard = 0x02, IRQ_VSync = 0x04, IRQ_Serial1 = 0x08,
                  IRQ_Serial0 = 0x10, IRQ_Fdc = 0x40;

// Where the disc controller's interrupt goes (FdcRouting).
constexpr uint8_t FdcToNMI = 0, FdcToINT = 1, FdcOff = 2;

struct TGateArray {
  uint8_t Reg[16];      // one per port 0xF0-0xFF; 0-3 are the bank registers, 9-15 the clock
  uint8_t Palette[16];  // hardware colour numbers 0-31 (ports 0xE0-0xEF)

  // Derived colours, 0x00RRGGBB, read by the video generator: the colour
  // table entry of each palette register and of the border number.
  uint32_t PaletteColour[16];
  uint32_t BorderColour;
  bool ScreenEnable;   // bit 6 of 0xF7 and not ScreenOff
  uint8_t InvertMask;  // 0xFF when bit 7 of 0xF7 is set (1-bit pixels inverted)
  bool ScreenOff;      // system commands 8 (on) and 7 (off)

  uint8_t InterruptStatus;  // IRQ_* bits; each stays set until its source clears it
  uint8_t FdcRouting;       // FdcToNMI, FdcToINT or FdcOff
  uint8_t TimerTicks;       // unread timer ticks, saturating at 15
  uint8_t PowerState;       // bits 4-5 of the last power command

  bool BeeperOn;
  int32_t BeeperWavePos;    // 0-293 in BeeperWave
  int32_t BeeperSamplePos;  // 16-bit units of AudioBuffer mixed so far this frame
};
extern TGateArray GA;

// The beeper's tone: 294 samples, exactly 25 periods of 3750 Hz at 44,100 Hz.
constexpr int BeeperWaveLength = 294;
extern int16_t BeeperWave[BeeperWaveLength];

// The two fixed colour tables, indexed by hardware colour number.
extern const uint32_t ColourTable[32];
extern const uint32_t MonoTable[32];

// The host's local date and time, which the real-time clock is loaded from at
// every reset. Tests and the headless runner fix it; nullptr returns to the
// host's clock. The record is copied.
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
void UpdateVideoControl();
void BeeperCatchUp();
void LoadColourTable();
void GateArrayInfo(TInfoList& list);
void GateArraySaveState(TLista& list);
// Reads and checks every key before it changes anything: a missing or
// out-of-range value raises an error naming the key and leaves the gate
// array as it was.
void GateArrayLoadState(const TLista& list);
// The same reading and checking without any change (a snapshot is checked
// whole before the machine is touched).
void GateArrayCheckState(const TLista& list);

// The port handlers (claimed at power-on).
void PaletteOut(uint16_t port, uint8_t value);
void GateArrayOut(uint16_t port, uint8_t value);
uint8_t GateArrayIn(uint16_t port);
