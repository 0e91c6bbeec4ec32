// The processor on any program, register file and interrupt pattern, and the
// "Z80_" snapshot keys from any text: never a crash, an out-of-bounds access
// or a step that does not end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/U_PCW.h"
#include "cpu/U_Z80.h"
#include "machine/U_MemIO.h"
#include "core/U_Lista.h"

namespace {

uint8_t Mem[0x10000];
uint8_t Read(uint16_t a) { return Mem[a]; }
void Write(uint16_t a, uint8_t v) { Mem[a] = v; }

void Setup() {
  MemoryInit();  // default ports
  Z80InitTables();
  for (auto& s : SlotMap) s = {Mem, Mem, Read, Write, false};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  TLista list;
  list.LoadFromText(std::string(reinterpret_cast<const char*>(data), size));
  Z80PowerOn();
  try {
    Z80LoadState(list);
  } catch (const std::runtime_error&) {
    // a malformed key: the register file stays as it was; take it from the bytes
    if (size >= 28) {
      std::memcpy(&Z80, data, 24);  // AF ... SP, all 16-bit
      Z80.SetR(data[24]);
      Z80.I = data[25];
      Z80.IM = data[26];
      Z80.IFF1 = data[27] & 1;
      Z80.IFF2 = data[27] & 2;
      Z80.Halt = data[27] & 4;
      Z80.INTl = data[27] & 8;
    }
  }
  for (size_t i = 0; i < sizeof Mem; i++) Mem[i] = size ? data[i % size] : 0;
  TStates = 0;
  for (int i = 0; i < 4096; i++) {
    if ((i & 63) == 0 && size) {  // the interrupt lines follow the input's bits
      uint8_t b = data[(i >> 6) % size];
      Z80SetINTLine(b & 0x10);
      Z80SetNMILine(b & 0x20);
    }
    int32_t before = TStates;
    Z80Step();
    // the longest step: a run of 256 prefixes, or an instruction after them
    if (TStates - before < 0 || TStates - before > 256 * 5 + 30) __builtin_trap();
  }
  return 0;
}
