// The emulation thread's shared flags and speed.
//
// Running and FastMode are single-byte flags shared between the main thread
// and the emulation thread without locks; a stale read only delays an effect
// by one step or one frame.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<bool> Running;   // the emulation loop runs while set
extern std::atomic<bool> FastMode;  // emulate as fast as the host allows

extern int32_t SpeedNumerator;      // emulated speed as a fraction of real time
extern int32_t SpeedDenominator;

// Host milliseconds (monotonic), the tick count used for fast-mode pictures.
uint32_t HostTickCount();

// Called at every frame end: true outside fast mode; in fast mode at most
// once per 64 ms of host time.
bool PictureDue();
