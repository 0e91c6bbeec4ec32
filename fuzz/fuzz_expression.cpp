// Breakpoint expressions: any text is either refused with an error or gives
// a breakpoint that selects at least one address and whose data condition
// can be met.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "debugger/U_Z80_Debug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TBP* bp = new TBP(BP_X, "0");
  std::string text(reinterpret_cast<const char*>(data), size);
  bool valid = ValidExpression(text);
  try {
    bp->Edit(BP_R | BP_W, text);
  } catch (const std::invalid_argument&) {
    if (valid || bp->Expression == text) __builtin_trap();
    return 0;
  }
  if (!valid || bp->Expression != text) __builtin_trap();
  bool any = false;
  for (uint8_t a : bp->Addresses) {
    if (a > 1) __builtin_trap();
    any |= a != 0;
  }
  if (!any || (bp->ValueCompare & ~bp->ValueMask)) __builtin_trap();
  return 0;
}
