/*
 * Maps ports 0x38-0x3A onto the parallel latches; every write, even one to the status port, then
 * calls AyBusUpdate so the expansion sees the new line levels.
 */
#include "devices/U_Paralelo.h"

#include "devices/U_Dktronics.h"
#include "machine/U_MemIO.h"

TParallel Parallel;

uint8_t ParallelReadPort(uint16_t port) {
  switch (port & 3) {
    case 0:
      // With control bit 5 set the lines read as driven from outside (Input); otherwise the
      // machine's own latch reads back.
      return (Parallel.Control & 0x20) ? Parallel.Input : Parallel.Data;
    case 1:
      return Parallel.Status;
    default:
      // Bits 6 and 7 always read set: a control of 0x20 reads 0xE0.
      return Parallel.Control | 0xC0;
  }
}

void ParallelWritePort(uint16_t port, uint8_t v) {
  switch (port & 3) {
    case 0:
      Parallel.Data = v;
      break;
    case 2:
      Parallel.Control = v;
      break;
    default:  // the status port stores nothing
      break;
  }
  AyBusUpdate();
}

void ParallelPowerOn() {
  for (int p = 0x38; p <= 0x3A; p++) {
    InPorts[p] = ParallelReadPort;
    OutPorts[p] = ParallelWritePort;
  }
}

void ParallelReset() {
  Parallel.Status = 0xFF;
  Parallel.Control = 0;
}
