// The run state shared between threads: whether the machine runs, fast
// mode and its two owners, the emulated speed, whether the debugger is shown
// and whether a recording takes every frame.
//
// The flags are single-byte atomics shared without locks; a stale read only
// delays an effect by one step or one frame. The emulation thread and the
// window set them; the machine reads them.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<bool> Running;   // the emulation loop runs while set
extern std::atomic<bool> FastMode;  // emulate as fast as the host allows

// Set while the debugger window is shown; the processor then asks the
// breakpoint check before every instruction, and every frame is drawn.
extern std::atomic<bool> DebuggerVisible;

// Set while a video recording takes every frame (host/U_Media): each of
// them is seen and heard, in fast mode too.
extern std::atomic<bool> EveryFrameRecorded;
// Set by the headless runner for its whole run: fast mode takes none of its
// shortcuts, so a fast run computes everything the same run computes at real
// speed (the sound, the picture, the state a snapshot keeps), only unpaced.
extern std::atomic<bool> ExactRun;
// Set by the headless runner when it keeps the last picture (--screenshot):
// every frame is drawn whole, in fast mode too.
extern std::atomic<bool> EveryFrameDrawn;
// Fast mode's shortcuts in the machine (RAM writes do not bring the picture
// up to date, the beeper and the sound expansion stay silent): taken in fast
// mode unless every frame is recorded or the run is exact.
inline bool FastShortcuts() {
  return FastMode.load(std::memory_order_relaxed) && !EveryFrameRecorded.load(std::memory_order_relaxed) &&
         !ExactRun.load(std::memory_order_relaxed);
}

// Emulated speed as a fraction of real time (the thread's SetSpeed sets it,
// with the emulation stopped).
extern int32_t SpeedNumerator;
extern int32_t SpeedDenominator;

// Fast mode has two owners. The user's (--fast, SPEED, SYNC, the window's
// "Fast mode" command, the debugger) stays until the user ends it. The disc
// drive's "Fast load" switches fast mode on while its motor runs, and the
// motor's stop ends only the fast mode the drive switched on itself.
//
// The "Fast mode" command: fast mode on or off as the user's; off ends the
// drive's too. Any thread.
void UserFastMode(bool on);
// "Fast load": on when the motor starts, off when it stops (or the option
// is off). On does nothing when fast mode is on already; off ends fast mode
// only when the drive switched it on. The window's check mark follows
// (TGUI::FastModeChanged). Any thread.
void DriveFastLoad(bool on);
