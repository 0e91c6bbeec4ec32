// Config.ini reader and machine files: any bytes give records within their
// fields, or a machine file refused with an error; never a crash.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/U_Utilidades.h"
#include "persist/U_Config.h"
#include "core/U_Lista.h"
#include "support/ScratchDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TLista list;
  list.LoadFromText(std::string(reinterpret_cast<const char*>(data), size));
  CfgPCW = TCfgPCW{};
  CfgEMU = TCfgEMU{};
  CfgPCW.ReadFrom(list);
  CfgEMU.ReadFrom(list);
  if (CfgPCW.Memory != 1048576 && CfgPCW.Memory != 2097152) __builtin_trap();
  if (CfgPCW.Drv_A > 1 || CfgPCW.Drv_B > 1 || CfgEMU.Volume > 15 || CfgEMU.Mouse > 4 || CfgEMU.Dark > 2)
    __builtin_trap();
  // the same bytes as a machine file for RESET
  static const TScratchDir dir("p16fuzz");
  static const std::string file = dir.Path() + "/machine.ini";
  WriteFileAtomic(file, data, size);
  try {
    TCfgPCW machine = ReadMachineFile(file);
    if (machine.Memory != 1048576 && machine.Memory != 2097152) __builtin_trap();
  } catch (const std::runtime_error&) {
  }
  TLista out;
  CfgPCW.WriteTo(out);
  CfgEMU.WriteTo(out);
  (void)out.SaveToText();
  return 0;
}
