// The CB instructions and the DD CB / FD CB forms as templates, shared by
// their tables and the processor's tight loop. Private to src/cpu.
#pragma once

#include "cpu/U_Z80_Ops.h"

namespace z80 {

// CB op: the register forms take 10 T-states in all; (HL) reads, waits one
// T-state and (except BIT) writes back.
template <int op>
void CbOp() {
  constexpr int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  if constexpr (z == 6) {
    uint16_t a = Z80.HL.w;
    uint8_t v = Rd(a);
    TStates += 1;
    if constexpr (x == 1)
      Bit<y>(v, static_cast<uint8_t>(Z80.MemPtr >> 8));
    else
      Wr(a, CbModify<x, y>(v));
  } else if constexpr (x == 1) {
    Bit<y>(Reg<z>(), Reg<z>());
  } else {
    Reg<z>() = CbModify<x, y>(Reg<z>());
  }
}

// DD CB d op / FD CB d op at (MemPtr). BIT takes bits 5 and 3 from the
// address's high byte; the others write the result back and also copy it
// into the register of the low three bits (the real H and L), unless those
// name (HL).
template <int op>
void XYCbOp() {
  constexpr int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  uint16_t a = Z80.MemPtr;
  uint8_t v = Rd(a);
  TStates += 1;
  if constexpr (x == 1) {
    Bit<y>(v, static_cast<uint8_t>(a >> 8));
  } else {
    uint8_t r = CbModify<x, y>(v);
    Wr(a, r);
    if constexpr (z != 6) Reg<z>() = r;
  }
}

}  // namespace z80
