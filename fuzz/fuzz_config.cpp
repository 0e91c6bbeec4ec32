// Config.ini reader: any bytes give records within their types, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "persist/U_Config.h"
#include "persist/U_Lista.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TLista list;
  list.LoadFromText(std::string(reinterpret_cast<const char*>(data), size));
  CfgPCW = TCfgPCW{};
  CfgEMU = TCfgEMU{};
  CfgPCW.ReadFrom(list);
  CfgEMU.ReadFrom(list);
  if (CfgPCW.Memory != 1048576 && CfgPCW.Memory != 2097152) __builtin_trap();
  TLista out;
  CfgPCW.WriteTo(out);
  CfgEMU.WriteTo(out);
  (void)out.SaveToText();
  return 0;
}
