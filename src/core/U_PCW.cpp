#include "core/U_PCW.h"

#include <exception>

#include "core/U_Cfg.h"
#include "core/U_GUI.h"
#include "core/U_Host.h"
#include "core/U_Lista.h"
#include "core/U_RunState.h"
#include "core/U_Utilidades.h"
#include "cpu/U_Z80.h"
#include "devices/U_Dktronics.h"
#include "devices/U_FDC.h"
#include "devices/U_Ide.h"
#include "devices/U_Paralelo.h"
#include "devices/U_Raton.h"
#include "devices/U_Serie.h"
#include "devices/U_Teclado.h"
#include "devices/U_Unidad.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "machine/U_Sound.h"
#include "machine/U_Video.h"

namespace {

// Every frame is shown outside fast mode, and drawn while the debugger is
// shown, a recording takes every frame or the runner keeps the last picture;
// in fast mode otherwise only the frame whose picture will be due.
bool FramePictureWanted() {
  return !FastMode.load(std::memory_order_relaxed) || DebuggerVisible.load(std::memory_order_relaxed) ||
         EveryFrameRecorded.load(std::memory_order_relaxed) || EveryFrameDrawn.load(std::memory_order_relaxed) ||
         Host->PictureDueSoon();
}

}  // namespace

// ---------------------------------------------------------------- the step

void MachineStep() {
  while (EventQueue.Entries[0].Due <= TStates) ServiceHeadEvent();
  if (Z80.PC != CurrentPC) {
    PreviousPC = CurrentPC;
    CurrentPC = Z80.PC;
  }
  Z80Step();
}

void MachineRun() {
  const uint32_t frame = FrameCount;
  do {
    MachineStep();
    if (FrameCount != frame) return;
    Z80Run();  // the steps up to the next due event
  } while (Running.load(std::memory_order_relaxed));
}

// ---------------------------------------------------------------- fixed orders

void FrameEnd() {
  // 1. video and beeper up to date
  VideoCatchUp();
  BeeperCatchUp();
  // 2. the sound expansion, when fitted
  if (CfgPCW.Extra & 1) AyFrameEnd();
  // 3.
  FrameCount++;
  // 4. the picture, when one is due, to the presentation and the video
  //    recorder; to the recorder alone when it takes every frame. In fast
  //    mode a frame that was not drawn is not shown (the next one is).
  const bool due = VideoDrawing() ? Host->PictureDue() : !FastMode.load(std::memory_order_relaxed);
  const bool recorded = due || EveryFrameRecorded.load(std::memory_order_relaxed);
  if (recorded) VideoWantPicture();  // a frame begun in fast mode is drawn whole now
  if (due) Host->PresentFrame();
  if (recorded) Host->RecordFrame();
  // 5. the sound to the audio output (this is where real time is kept); the
  //    buffer cleared for the next frame
  Host->FrameSound();
  SoundClear();
  // 6.
  RebaseEvents();
  // 7.
  FrameStart();
}

void FrameStart() {
  // 1. beam to line 0, cell 0; a frame that nobody will see is not drawn
  VideoReset();
  if (!FramePictureWanted()) VideoSkipFrame();
  // 2. vertical sync and timer entries, beeper position
  GateArrayFrameStart();
  // 3. host keyboard, mouse and joystick, once for the frame
  Host->PollInput();
  // 4. the sound expansion, when fitted
  if (CfgPCW.Extra & 1) AyFrameStart();
  // 5. make and break codes
  KeyboardScan();
  // 6. mouse packet
  MouseFrame();
  // 7.
  ScheduleEvent(FrameTStates, FrameEnd);
}

void MachineReset() {
  // 1. input recording or playback ends
  if (std::string error = StopActions(); !error.empty()) GUI->PostError(error);
  FrameCount = 0;      // 2.
  Z80Reset();          // 3. also TStates = 0
  ClearEvents();       // 4.
  GateArrayReset();    // 5. schedules the real-time clock
  VideoReset();        // 6.
  FdcReset();          // 7.
  KeyboardReset();     // 8.
  SerialReset();       // 9.
  ParallelReset();     // 10.
  IdeReset();          // 11.
  FlashReset();        // 12.
  RebuildMemoryMap();  // 13.
  FrameStart();        // 14.
}

void PowerOn(TCfgPCW config, TMemoryContents* memory) {
  // Everything that can fail comes first, while the machine, CfgPCW and the
  // files are as they were: the new memory (the flash file read), the hard
  // disc of a new configuration opened, then the present flash saved and the
  // changed discs written back (both hold what the running machine has).
  TMemoryContents prepared = memory ? std::move(*memory) : PrepareMemory(config);
  TIdeImage ide = IdePrepare(config.File_IDE);
  SaveFlash();
  WriteBackDiscs();
  // From here on nothing fails: the machine takes the new configuration.
  CfgPCW = std::move(config);
  GUI->DisableButton();   // 1. the "Button" command
  MemoryPowerOn(std::move(prepared));  // 2. ports to defaults, RAM and flash replaced
  Z80PowerOn();           // 3.
  GateArrayPowerOn();     // 4. its ports, FrameTStates
  FdcPowerOn();           // 5. its ports, the drives rebuilt
  MouseReset();           // 6. serial mouse
  IdePowerOn(std::move(ide));  // 7. its ports, the hard-disc image
  SerialPowerOn();        // 8.
  ParallelPowerOn();      // 9.
  RamPages = static_cast<int>(RAM.size() / 0x4000);             // 10.
  FlashPages = static_cast<int>(FlashMemory.size() / 0x4000);
  MachineReset();         // 11.
  // What is wrong with a flash file that loaded all the same, and a hard-disc
  // image that could not be opened (the machine runs without one): the
  // window (or the runner) says why.
  if (!prepared.FlashNote.empty()) GUI->PostWarning(prepared.FlashNote);
  if (!IdeOpenError().empty()) GUI->PostError(IdeOpenError());
}

void PowerOn() { PowerOn(CfgPCW); }

void MachineInit() {
  RegisterEvent(FrameEndEvent, FrameEnd, true);
  MemoryInit();
  Z80InitTables();
  GateArrayInit();  // "Ev_GA_VS", "Ev_GA_Tm", "Ev_GA_Rt", the beeper waveform
  FdcInit();        // the drives' "Ev_DRV_Re", then "Ev_FDC_IO", "Ev_FDC_Em", "Ev_FDC_Po"
  KeyboardInit();   // "Ev_Tec_Rep"
  AyInit();
}

void MachineDone() {
  // every step runs; the first error is raised when all are done, so a disc
  // that cannot be written back does not keep the flash or the hard disc open
  std::exception_ptr error;
  for (void (*step)() : {SaveFlash, FdcDone, IdeDone}) {
    try {
      step();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

// ---------------------------------------------------------------- debugger entries

void MachineInfo(TInfoList& list) {
  list.emplace_back("Frame", Format32(FrameCount));
  list.emplace_back("T-St.", Format32(static_cast<uint32_t>(TStates)));
  GateArrayInfo(list);
  FdcInfo(list);
  AyInfo(list);
  IdeInfo(list);
}

void LastInstructionInfo(TInfoList& list) {
  list.emplace_back("\xC2\xBBPC", Format16(Z80.PC != CurrentPC ? CurrentPC : PreviousPC));
}
