// The CB instructions (rotates, shifts, BIT, RES, SET) and the table shared
// by DD CB and FD CB, whose handlers find their operand address in MemPtr.
#include <utility>

#include "cpu/U_Z80_CB.h"

namespace z80 {
namespace {

template <std::size_t... I>
constexpr TOpTable MakeCbTable(std::index_sequence<I...>) {
  return {{CbOp<static_cast<int>(I)>...}};
}

// BIT n,(IX+d) has one handler per bit number, whatever the low three bits.
template <std::size_t... I>
constexpr TOpTable MakeXYCbTable(std::index_sequence<I...>) {
  return {{XYCbOp < (I >> 6) == 1 ? static_cast<int>(I | 6) : static_cast<int>(I) > ...}};
}

}  // namespace

void PrefixCB() { OpsCB[FetchM1()](); }

constinit const TOpTable OpsCB = MakeCbTable(std::make_index_sequence<256>{});
constinit const TOpTable OpsXYCB = MakeXYCbTable(std::make_index_sequence<256>{});

}  // namespace z80
