// Keyboard (PS/2 set 2 codes, typematic repeat, the command set).
#pragma once

#include <cstdint>

// Registers shared with the gate array's ports 0xF4 and 0xF5 (not saved in
// snapshots).
struct TKbdRegs {
  uint8_t Data;     // byte shown to the Z80, or the last byte it wrote to 0xF4
  uint8_t Status;   // bit 4 byte waiting, bit 6 delivered or written, bit 7 odd parity
  uint8_t Control;  // last byte written to 0xF5; bit 1 = keyboard inhibited
};
extern TKbdRegs KbdRegs;

void KeyboardInit();
void KeyboardReset();
void KeyboardScan();
void KeyboardSend(uint8_t byte);
void KeyboardDeliver();
// After the Z80 has read port 0xF4 (the gate array has already cleared
// interrupt bit 1 and status bit 4): whether status bit 4 was set at the read.
void KeyboardDataRead(bool byteWasWaiting);
// The Z80 wrote 1 to port 0xF5: the data register holds a byte for the keyboard.
void KeyboardCommand();
