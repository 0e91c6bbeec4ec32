#include "core/U_PCW.h"

#include <climits>
#include <cstdio>
#include <exception>
#include <map>
#include <stdexcept>

#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_Utilidades.h"
#include "cpu/U_Z80.h"
#include "debugger/U_Z80_Debug.h"
#include "devices/U_Dktronics.h"
#include "devices/U_FDC.h"
#include "devices/U_Ide.h"
#include "devices/U_Paralelo.h"
#include "devices/U_Raton.h"
#include "devices/U_Serie.h"
#include "devices/U_Teclado.h"
#include "devices/U_Unidad.h"
#include "host/U_Audio.h"
#include "host/U_Entradas.h"
#include "host/U_Media.h"
#include "host/U_Render.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "machine/U_Video.h"
#include "persist/U_Config.h"
#include "persist/U_Lista.h"

int32_t TStates = 0;
int32_t FrameTStates = 280000;
uint32_t FrameCount = 0;
int32_t EventDueTime = 0;
uint16_t CurrentPC = 0;
uint16_t PreviousPC = 0;
TEventQueue EventQueue = {{{INT32_MAX, nullptr}}, 0};

namespace {

// name -> callback; names are matched exactly
std::map<std::string, TEvento>& Registry() {
  static std::map<std::string, TEvento> registry;
  return registry;
}

constexpr TEventEntry Sentinel = {INT32_MAX, nullptr};

// Every frame is shown outside fast mode, and drawn while the debugger is
// shown or a recording takes every frame; in fast mode otherwise only the
// frame whose picture will be due.
bool FramePictureWanted() {
  return !FastMode.load(std::memory_order_relaxed) || DebuggerVisible.load(std::memory_order_relaxed) ||
         VideoWantsEveryFrame() || PictureDueSoon();
}

void RemoveAt(int i) {
  TEventEntry* e = EventQueue.Entries;
  // moves the sentinel down with the entries
  for (int j = i; j < EventQueue.Count; j++) e[j] = e[j + 1];
  EventQueue.Count--;
}

}  // namespace

// ---------------------------------------------------------------- registry

void RegisterEvent(const std::string& name, TEvento callback) { Registry()[name] = callback; }

TEvento FindEvent(const std::string& name) {
  auto it = Registry().find(name);
  if (it == Registry().end()) throw std::runtime_error("Unknown event \"" + name + "\"");
  return it->second;
}

const std::string* EventName(TEvento callback) {
  for (const auto& [name, cb] : Registry())
    if (cb == callback) return &name;
  return nullptr;
}

// ---------------------------------------------------------------- queue

void ScheduleEvent(int32_t due, TEvento callback) {
  TEventEntry* e = EventQueue.Entries;
  int n = EventQueue.Count;
  if (n >= EventQueueSize) throw std::runtime_error("Event queue full");
  // First entry due at or after the new one: equal due times are served
  // last scheduled, first served.
  int i = 0;
  while (i < n && e[i].Due < due) i++;
  for (int j = n + 1; j > i; j--) e[j] = e[j - 1];  // sentinel included
  e[i] = {due, callback};
  EventQueue.Count = n + 1;
}

void CancelEvent(TEvento callback) {
  for (int i = EventQueue.Count - 1; i >= 0; i--)
    if (EventQueue.Entries[i].Callback == callback) RemoveAt(i);
}

void ClearEvents() {
  EventQueue.Count = 0;
  EventQueue.Entries[0] = Sentinel;
}

void RebaseEvents() {
  TStates -= FrameTStates;
  for (int i = 0; i < EventQueue.Count; i++) EventQueue.Entries[i].Due -= FrameTStates;
}

void ServiceHeadEvent() {
  TEventEntry head = EventQueue.Entries[0];
  RemoveAt(0);
  EventDueTime = head.Due;
  head.Callback();
}

// ---------------------------------------------------------------- snapshot keys

void SaveMachineCounters(TLista& list) {
  WriteInt(list, "PCW_TSt", TStates);
  WriteInt(list, "PCW_Frm", static_cast<int64_t>(FrameCount));
}

void LoadMachineCounters(const TLista& list) {
  // The clock stands inside the frame; it may have gone past the frame end by
  // the last step's T-states when the machine was stopped there.
  int32_t t = ReadIntRange(list, "PCW_TSt", 0, FrameTStates + MaxFrameOvershoot - 1);
  int32_t f = ReadInt(list, "PCW_Frm");
  TStates = t;
  FrameCount = static_cast<uint32_t>(f);
}

void SaveEvents(TLista& list) {
  WriteInt(list, "PCW_NEv", EventQueue.Count);
  for (int i = 0; i < EventQueue.Count; i++) {
    const std::string* name = EventName(EventQueue.Entries[i].Callback);
    if (!name) throw std::runtime_error("An event in the queue has no registered name");
    WriteStringIdx(list, "PCW_PEv_", i, *name);
    WriteIntIdx(list, "PCW_TEv_", i, EventQueue.Entries[i].Due);
  }
}

namespace {
// Reads and checks a stored queue without touching the live one. Beyond the
// names, the queue must be one the machine can run on: at most half the
// queue (the devices need room for their own entries), due times from a
// frame past to a few seconds ahead (no device schedules further), and the
// frame end exactly once, at the end of the frame.
int ReadEventList(const TLista& list, TEventEntry* entries) {
  int32_t n = ReadInt(list, "PCW_NEv");
  if (n < 0 || n > MaxStoredEvents)
    throw std::runtime_error("Event queue of " + std::to_string(n) + " entries (at most " +
                             std::to_string(MaxStoredEvents) + ")");
  int frameEnds = 0;
  for (int i = 0; i < n; i++) {
    std::string name = ReadStringIdx(list, "PCW_PEv_", i);
    entries[i].Callback = FindEvent(name);
    entries[i].Due = ReadIntIdx(list, "PCW_TEv_", i);
    if (entries[i].Due < -FrameTStates || entries[i].Due > MaxEventAhead)
      throw std::runtime_error("Event \"" + name + "\" due at " + std::to_string(entries[i].Due) + " (" +
                               std::to_string(-FrameTStates) + " to " + std::to_string(MaxEventAhead) + ")");
    if (i > 0 && entries[i].Due < entries[i - 1].Due)
      throw std::runtime_error("The event queue is out of order at \"" + name + "\"");
    if (entries[i].Callback == FrameEnd) {
      frameEnds++;
      if (entries[i].Due != FrameTStates)
        throw std::runtime_error("The frame end is due at " + std::to_string(entries[i].Due) + ", not " +
                                 std::to_string(FrameTStates));
    }
  }
  if (frameEnds != 1)
    throw std::runtime_error("The event queue holds the frame end (\"Ev_PCW_Ni\") " + std::to_string(frameEnds) +
                             " times, not once");
  return n;
}
}  // namespace

void CheckEvents(const TLista& list) {
  TEventEntry entries[EventQueueSize];
  ReadEventList(list, entries);
}

void LoadEvents(const TLista& list) {
  TEventEntry entries[EventQueueSize];
  int n = ReadEventList(list, entries);
  // Everything read: replace the queue, in the stored order.
  for (int i = 0; i < n; i++) EventQueue.Entries[i] = entries[i];
  EventQueue.Count = n;
  EventQueue.Entries[n] = Sentinel;
}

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
  const bool due = VideoDrawing() ? PictureDue() : !FastMode.load(std::memory_order_relaxed);
  if (due || VideoWantsEveryFrame()) VideoWantPicture();  // a frame begun in fast mode is drawn whole now
  if (due) DeliverFrame();
  if (due || VideoWantsEveryFrame()) VideoFrame();
  // 5. the sound to the audio output (this is where real time is kept)
  AudioFrameEnd();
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
  InputPoll();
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
  RegisterEvent("Ev_PCW_Ni", FrameEnd);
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
