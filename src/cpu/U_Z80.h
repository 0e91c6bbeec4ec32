// The Z80 processor: register file, step, interrupts.
//
// All traffic with the machine goes through the five bus operations of the
// memory map (FetchOpcode, ReadMem, WriteMem, ReadPort, WritePort). Time is
// TStates, advanced around every bus call so that each handler sees the
// moment of its own access.
#pragma once

#include <cstdint>

class TLista;

// A register pair with its two bytes (little-endian host).
union TPar {
  uint16_t w;
  struct {
    uint8_t l, h;
  } b;
};
static_assert(sizeof(TPar) == 2);

// The register file, in its declared order.
struct TZ80 {
  TPar AF, AFp;
  TPar BC, BCp;
  TPar DE, DEp;
  TPar HL, HLp;
  TPar IX;
  TPar IY;
  uint16_t PC;
  uint16_t SP;
  // The refresh register counts in its low seven bits and keeps bit 7 as
  // LD R,A last set it. R counts through all eight bits, so that a step is
  // one increment; bit 7 of R means nothing and R7 holds the real one. Read
  // and write the register with GetR and SetR.
  uint8_t R;
  uint8_t I;
  uint16_t MemPtr;  // the hidden internal address register (WZ)
  uint8_t IM;
  bool IFF1;
  bool IFF2;
  bool Halt;  // executing HALT
  bool INTr;  // level of the maskable interrupt input
  bool INTl;  // an interrupt may be accepted before the next instruction
  bool NMIr;  // latched, not yet served NMI request
  bool NMIl;  // last level seen on the NMI input
  uint8_t R7;  // bit 7 of the refresh register (only that bit)

  uint8_t GetR() const { return static_cast<uint8_t>((R & 0x7F) | R7); }
  void SetR(uint8_t v) {
    R = v;
    R7 = v & 0x80;
  }
};

extern TZ80 Z80;

// The address of the instruction most recently started, and the one before
// it (the debugger's "last instruction"). The board's step and the
// processor's tight loop keep them.
extern uint16_t CurrentPC;
extern uint16_t PreviousPC;

// Flag bits of F.
constexpr uint8_t FLAG_S = 0x80, FLAG_Z = 0x40, FLAG_5 = 0x20, FLAG_H = 0x10, FLAG_3 = 0x08, FLAG_PV = 0x04,
                  FLAG_N = 0x02, FLAG_C = 0x01;

// Flag lookup tables, built once by Z80InitTables. The four small tables are
// indexed with (bit of the first operand) + 2 x (bit of the second operand)
// + 4 x (bit of the truncated result): bit 3 (half carry) or bit 7 (overflow)
// of 8-bit operations, bits 11 and 15 of 16-bit ones.
extern uint8_t Parity[256];  // FLAG_PV when the value has an even number of 1 bits
extern uint8_t SZ53[256];    // S, bits 5 and 3 of the value, Z when it is 0
extern uint8_t SZ53P[256];   // SZ53 and Parity together
extern uint8_t HalfCarryAdd[8], HalfCarrySub[8], OverflowAdd[8], OverflowSub[8];

void Z80InitTables();
void Z80PowerOn();
void Z80Reset();
void Z80SetNMILine(bool level);  // edge-latched
void Z80SetINTLine(bool level);  // level-sensitive
void Z80Step();
// Steps, exactly as MachineStep does when no event is due, while the head of
// the event queue is not due and Running is set: the processor's tight loop.
// Keeps CurrentPC and PreviousPC.
void Z80Run();

// Snapshot keys "Z80_AF" ... "Z80_NMIl".
void Z80SaveState(TLista& list);
void Z80LoadState(const TLista& list);
// Raises the error Z80LoadState would raise, changing nothing.
void Z80CheckState(const TLista& list);
