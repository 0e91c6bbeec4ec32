// The sound and joystick expansion on the parallel port ("Sonabox"): an
// AY-3-8912 whose bus is driven by the port's data and control lines, with a
// joystick on its I/O port A. Fitted when bit 0 of CfgPCW.Extra is set;
// otherwise the bus, the generation, the frame hooks and the snapshot keys
// do nothing.
//
// The chip makes 125,000 steps per second of output sound; its samples are
// added to the frame's sound buffer up to the present T-state at every
// register write and at the frame end.
#pragma once

#include <cstdint>

#include "core/U_Clock.h"
#include "core/U_Utilidades.h"

class TLista;

struct TSonabox {
  uint8_t Reg[16];  // R0-R15 as stored (masked)
  uint8_t Index;    // the selected register; 16 and above select none
  // generator state derived from the registers
  uint32_t TonePeriod[3];
  uint32_t NoisePeriod;
  bool ToneOff[3];
  bool NoiseOff[3];
  uint8_t Level[3];
  bool UseEnvelope[3];
  uint32_t EnvPeriod;  // chip steps per envelope step: R11/R12 x 2
  uint8_t EnvShape;
  // running state
  uint32_t ToneCounter[3];
  bool ToneOut[3];
  uint32_t NoiseCounter;
  bool NoiseOut;
  uint32_t NoiseShift;  // 17 bits
  uint32_t EnvCounter;
  uint8_t EnvStep;  // 0-15
  uint8_t EnvLevel;
  bool EnvRunning;
  // output
  uint32_t Phase;       // 125,000 per sample, one chip step per 44,100
  uint32_t Position;    // in AudioBuffer, 16-bit units
  uint8_t Joystick;     // active low: bits 2-7 left, right, down, up, fire 1, fire 2
  uint8_t PrevControl;  // the parallel control byte of the last bus update
  uint16_t LevelTable[16];
};
extern TSonabox Sonabox;
extern uint16_t AyConverterTable[256];

// Level tables for the preference AY: 0 "Normal", 1 "Linear".
extern const uint16_t AyLevelsNormal[16];
extern const uint16_t AyLevelsLinear[16];

void AyInit();
void AyApplyLevels();
void AyFrameStart();
void AyFrameEnd();
void AyBusUpdate();
uint8_t AyReadRegister();
void AyWriteRegister(uint8_t value);
void AyInfo(TInfoList& list);
// "External.ini" keys "AY_Reg" and "AY_Reg00"..."AY_Reg0F".
void AySaveState(TLista& list);
void AyLoadState(const TLista& list);
// Raises the error AyLoadState would raise for these keys (missing or not a
// byte), without touching the machine; nothing when bit 0 of extra is clear.
void AyCheckState(const TLista& list, uint8_t extra);
