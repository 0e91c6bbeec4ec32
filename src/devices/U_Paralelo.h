// The parallel port (ports 0x38-0x3A). No printer is attached: the port
// latches what the machine writes and carries the sound and joystick
// expansion, which its data and control lines drive.
#pragma once

#include <cstdint>

struct TParallel {
  uint8_t Data;     // the data latch (port 0x38)
  uint8_t Control;  // port 0x3A; bit 5 turns the data lines to input
  uint8_t Status;   // port 0x39: 0xFF from the first reset on
  uint8_t Input;    // what the data lines read in the input direction (set by the expansion)
};
extern TParallel Parallel;

void ParallelPowerOn();
void ParallelReset();

uint8_t ParallelReadPort(uint16_t port);
void ParallelWritePort(uint16_t port, uint8_t value);
