// The disc controller driven by a program: the input is a stream of port
// operations and waits (commands, parameters and data through port 0x1D,
// the digital output and data-rate registers, terminal count, time passing)
// on an empty disc in drive A. Whatever the program does, nothing crashes,
// the disc it formats stays within what a drive's tracks hold, and it can
// always be saved (the image a snapshot keeps).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/U_Cfg.h"
#include "core/U_Clock.h"
#include "core/U_PCW.h"
#include "core/U_RunState.h"
#include "devices/U_FDC.h"
#include "devices/U_Unidad.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "persist/U_Config.h"
#include "support/ScratchDir.h"

namespace {

// Lets time pass: every event that falls due on the way is served.
void Advance(int64_t n) {
  for (;;) {
    const int64_t gap = static_cast<int64_t>(EventQueue.Entries[0].Due) - TStates;
    if (gap > n) {
      TStates += static_cast<int32_t>(n);
      return;
    }
    if (gap > 0) {
      TStates += static_cast<int32_t>(gap);
      n -= gap;
    }
    ServiceHeadEvent();
  }
}

// 83 cylinders x 2 sides of the longest track (25,000 bytes at 1 Mbit/s),
// with room for the sectors' own records.
constexpr std::size_t MaxDiscBytes = 83 * 2 * 26000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const TScratchDir dir("p16fuzz");
  SetProgramDir(dir.Path());
  CfgEMU.Mount_Dir = ProgramDir;
  CfgEMU.Fast_Floppy = false;
  CfgPCW.Drv_B = 1;
  MachineInit();
  PowerOn();
  FastMode = true;  // frames nobody sees are not drawn
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MachineReset();
  FdcWriteDOR(0x1A, 0x1C);  // motor on, interrupts on
  // a disc placed in a turning drive is ready at once
  std::vector<uint8_t> empty = NewDiscImage();
  PlaceDisc(0, LoadDisc(empty.data(), empty.size()));
  // half an emulated second at most: time for seeks and a format, not for
  // idling through frames
  int64_t elapsed = 0;
  for (size_t i = 0; i < size && elapsed < 8000000; i++) {
    const uint8_t op = data[i];
    const uint8_t arg = i + 1 < size ? data[i + 1] : 0;
    switch (op >> 5) {
      case 0:
      case 1:  // 0x00-0x3F: the byte itself to the data register
        WritePort(0x1D, op);
        break;
      case 2:  // 0x40-0x5F: the next byte to the data register
        WritePort(0x1D, arg);
        i++;
        break;
      case 3:
        ReadPort(0x1D);
        ReadPort(0x1C);
        break;
      case 4: {  // time: up to about 8 ms
        const int64_t t = 1 + (op & 31) * 4000;
        Advance(t);
        elapsed += t;
        break;
      }
      case 5:  // the data rate
        WritePort(0x1F, arg);
        i++;
        break;
      case 6:  // the digital output register, motor kept on
        WritePort(0x1A, static_cast<uint8_t>(arg | 0x10));
        i++;
        break;
      default:
        FdcTerminalCount(op & 1);
        break;
    }
  }
  // whatever was formatted fits the drives' tracks and a disc image
  std::size_t bytes = 0;
  for (int d = 0; d < 2; d++) {
    if (!Drives[d].Disc) continue;
    for (const auto& side : Drives[d].Disc->Sides)
      for (const TPista& t : side)
        for (const TSector& s : t.Sectors) bytes += s.Data.size();
    if (Drives[d].Disc->Sides.size() > 2) __builtin_trap();
    try {
      (void)DiscImage(*Drives[d].Disc);
    } catch (const std::runtime_error&) {
      __builtin_trap();  // a formatted disc that a snapshot could not keep
    }
  }
  if (bytes > MaxDiscBytes) __builtin_trap();
  EjectDisc(0);
  return 0;
}
