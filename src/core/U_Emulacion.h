// The emulation thread, the speed settings and the calls that other
// threads make on the main thread. The flags it shares with the machine
// (Running, FastMode, ...) are below the machine, in core/U_RunState.
//
// The emulation thread does nothing but call MachineStep while Running is
// set. Every main-thread change to the machine is made between
// PauseEmulation and ResumeEmulation, when no emulation thread runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct TCfgPCW;

#include "core/U_RunState.h"

// The speed menu: tags 0-10.
struct TSpeed {
  const char* Caption;  // "10%" ... "1000%"
  int32_t Numerator;
  int32_t Denominator;
};
constexpr int SpeedCount = 11;
constexpr int SpeedNormal = 5;  // "100%"
extern const TSpeed SpeedTable[SpeedCount];

// Host milliseconds (monotonic), the tick count used for fast-mode pictures.
uint32_t HostTickCount();

// Called at every frame end: true outside fast mode; in fast mode at most
// once per 64 ms of host time.
bool PictureDue();
// What PictureDue would answer now, without its effect: a frame start asks it
// to know whether the frame will be shown, and so drawn.
bool PictureDueSoon();

// ------------------------------------------------------------ thread control

// Starts the emulation thread unless it runs; returns once it runs (or has
// already ended after an error in its first step).
void StartEmulation();
// Clears Running and waits until the emulation thread has ended. Called on
// the main thread, it serves the emulation thread's synchronous calls while
// it waits. Called on the emulation thread itself, it only clears Running.
void StopEmulation();
// StopEmulation, returning whether the machine was running.
bool PauseEmulation();
// Starts the machine again if it was running; otherwise, with refresh, the
// picture is redrawn from the machine's state and the debugger refreshed.
void ResumeEmulation(bool wasRunning, bool refresh);
// True from StartEmulation until the emulation thread has ended (it may end
// by itself: a breakpoint, the trap, an error).
bool EmulationActive();

// Speed tag 0-10 (pause, new fraction, audio buffers recomputed, resume).
// Raises an error for any other tag.
void SetSpeed(int tag);

// The main window's answer to WM_RESETMACHINE: pause; power-on (powerOn
// true) or reset; resume with refresh. A stopped machine stays stopped.
void ResetMachineMessage(bool powerOn);
// Powers the machine on with a new hardware configuration (the Hardware
// dialog's Accept, a machine file), under the pause protocol. Everything that
// can fail is prepared first: the flash file of the new size read, RAM and
// flash allocated, a new hard-disc image opened, the present flash saved and
// changed discs written back. On failure the error (naming the file) is
// raised and the machine, CfgPCW, Config.ini and every file are as they were,
// and a running machine runs on where it was. On success CfgPCW is config.
void PowerOnWithHardware(const TCfgPCW& config);

// Frames emulated by the emulation thread since the program started.
extern std::atomic<uint64_t> EmulatedFrames;
// With frames > 0 the emulation thread stops by itself right after that many
// more frame ends (counted across stops and starts); 0 removes the limit. A
// running thread takes the new limit at its next start.
void SetFrameLimit(uint64_t frames);
// True once the limit has stopped the machine (until the next SetFrameLimit).
bool FrameLimitReached();

// The headless runner's pause point: with one set, the emulation thread asks
// it on its own thread before its first step and after every frame end (after
// the frame limit), and stops by itself at the first true answer, so that
// the machine stops at a frame start decided by emulated time alone. Set only
// while the emulation is stopped; nullptr removes it.
void SetPausePoint(bool (*reached)());

// The runner's answer to the machine's own reset request (the gate array's
// system command): the emulation thread resets the machine at the end of the
// frame in which it was asked, so that where the reset falls does not depend
// on the host's timing. The window answers WM_RESETMACHINE on its own thread.
void ResetAtFrameEnd();

// The text of the last error that ended the emulation loop (empty if none).
// The machine is powered on afresh without showing it; runners may print it.
std::string LastEmulationError();

// The host's keep-awake request, held while the emulation thread runs. The
// window program fills it in (a screensaver inhibit); empty means nothing.
// Both are called on the emulation thread.
struct TKeepAwake {
  void (*Begin)() = nullptr;
  void (*End)() = nullptr;
};
extern TKeepAwake KeepAwake;

// ------------------------------------------------------------ main-thread calls
//
// The main thread is the one that runs the program's static initialisation
// (SetMainThread names another). Other threads reach it through two queues:
// synchronous calls (the caller waits until it has run) and posted calls (the
// caller goes on). The main thread serves them from its event loop
// (ServeMainThreadCalls, prompted by the waker) or in WaitServing. While it
// waits inside StartEmulation or StopEmulation it serves the synchronous
// calls only, so a synchronous call from the emulation thread never
// deadlocks against a stop.

void SetMainThread();
bool IsMainThread();

// Runs fn on the main thread and waits for it; an error it raises is raised
// again in the caller. On the main thread it simply calls fn.
void RunOnMainThread(const std::function<void()>& fn);
// Queues fn for the main thread and returns at once. An error it raises is
// reported on standard error.
void PostToMainThread(std::function<void()> fn);
// Runs every queued call (main thread only; elsewhere it does nothing).
void ServeMainThreadCalls();
// Main thread: waits until ready() holds, serving both queues meanwhile.
// ready() is evaluated under the queues' lock: it may only read flags. Any
// thread that changes what ready() reads calls WakeMainThread.
void WaitServing(const std::function<bool()>& ready);
void WakeMainThread();
// Called (on any thread) whenever a call is queued, so that an event loop
// can schedule ServeMainThreadCalls. nullptr: nobody to prompt.
void SetMainThreadWaker(void (*waker)());
