// Keyboard (PS/2 set 2 codes, typematic repeat, the command set).
//
// The host's key state, sampled once per frame, is turned into set-2 make
// and break codes; the last key whose state changed repeats with PS/2
// typematic timing. The bytes wait in a 256-byte ring and are shown to the
// gate array one at a time: a byte stays in the ring while it is shown and
// leaves when the Z80 reads it from port 0xF4.
#pragma once

#include <array>
#include <cstdint>

// Registers shared with the gate array's ports 0xF4 and 0xF5 (not saved in
// snapshots).
struct TKbdRegs {
  uint8_t Data;     // byte shown to the Z80, or the last byte it wrote to 0xF4
  uint8_t Status;   // bit 4 byte waiting, bit 6 delivered or written, bit 7 odd parity
  uint8_t Control;  // last byte written to 0xF5; bit 1 = keyboard inhibited
};
extern TKbdRegs KbdRegs;

// The keyboard's own state.
struct TKeyboard {
  uint8_t PrevKeyState[256];  // host key state at the previous scan
  uint8_t Queue[256];         // bytes for the gate array; empty when the indexes are equal
  uint8_t ReadIndex;          // the byte shown (or next to be shown)
  uint8_t WriteIndex;         // where the next byte goes
  uint8_t RepeatKey;          // host code of the last key whose state changed
  int32_t RepeatDelay;        // T-states from a key change to the first repeat
  int32_t RepeatPeriod;       // T-states between repeats
  uint8_t PendingCommand;     // command being received, 0 = none
  int ParamCount;             // bytes received after the command
};
extern TKeyboard Keyboard;

// Host key code (PC set 1, 0x80 + code for extended keys) to up to four set-2
// bytes, the first in the low byte; 0 = not on the machine's keyboard.
extern const std::array<uint32_t, 256> ScanCodes;

constexpr int32_t DefaultRepeatDelay = 8000000;   // 0.5 s
constexpr int32_t DefaultRepeatPeriod = 1454545;  // 16,000,000 / 11

void KeyboardInit();
void KeyboardReset();
void KeyboardScan();
// The "Ev_Tec_Rep" callback: the repeat of RepeatKey.
void KeyboardRepeat();
void KeyboardSend(uint8_t byte);
void KeyboardDeliver();
// After the Z80 has read port 0xF4 (the gate array has already cleared
// interrupt bit 1 and status bit 4): whether status bit 4 was set at the read.
void KeyboardDataRead(bool byteWasWaiting);
// The Z80 wrote 1 to port 0xF5: the data register holds a byte for the keyboard.
void KeyboardCommand();
// Bytes in the queue, the one shown included.
int KeyboardQueued();
