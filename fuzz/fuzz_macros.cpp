// The command language in check mode: any text is accepted or refused with a
// message; never a crash, a hang or a change to the machine.
#include <cstddef>
#include <cstdint>
#include <string>

#include "automation/U_Macros.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TMacros macros;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!macros.Check(text) && macros.LastError().empty()) __builtin_trap();
  return 0;
}
