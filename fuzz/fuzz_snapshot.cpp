// Snapshot and action-file loading: any bytes are refused with an error or
// loaded; never a crash, a hang or an access out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/U_PCW.h"
#include "core/U_Utilidades.h"
#include "machine/U_MemIO.h"
#include "persist/U_Actions.h"
#include "persist/U_Config.h"
#include "persist/U_Snap.h"
#include "persist/U_Zip.h"
#include "support/ScratchDir.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const TScratchDir dir("p16fuzz");
  SetProgramDir(dir.Path());
  CfgEMU.Mount_Dir = ProgramDir;
  MachineInit();
  PowerOn();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool asActions = data[0] & 1;
  std::vector<uint8_t> bytes(data + 1, data + size);
  try {
    if (asActions) {
      std::string file = ProgramDir + "fuzz.a16";
      WriteFileAtomic(file, bytes.data(), bytes.size());
      StartPlayback(file);
      for (int i = 0; i < 100; i++) ReadPort(0x00F4);
      StopActions();
    } else {
      TZipReader zip(std::move(bytes), "fuzz.p16");
      LoadSnapshotFrom(zip, "fuzz.p16");
    }
  } catch (const std::exception&) {
  }
  return 0;
}
