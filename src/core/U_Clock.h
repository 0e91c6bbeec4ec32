// The machine clock and the queue of timed events: the bottom of the
// machine, which every device may use.
//
// Time is counted in Z80 T-states at 16,000,000 per emulated second, relative
// to the start of the current frame. A frame is 280,000 T-states (525 video
// lines). Devices that must act at a moment of their own ask for a callback at
// an absolute frame-relative T-state; every callback is registered under a
// name so that a snapshot can store the queue.
#pragma once

#include <cstdint>
#include <string>

class TLista;

// An event callback: no arguments, no result.
using TEvento = void (*)();

extern int32_t TStates;       // T-states since the start of this frame
extern int32_t FrameTStates;  // length of a frame, 280000 (set by the gate array)
extern uint32_t FrameCount;   // frame ends since the last machine reset
extern int32_t EventDueTime;  // due time of the event whose callback is running

constexpr int EventQueueSize = 256;
// What a snapshot's queue and clock may hold: at most half the queue, due
// times no further ahead than this (the devices schedule at most about a
// second ahead), and a clock at most this far past the frame end.
constexpr int MaxStoredEvents = EventQueueSize / 2;
constexpr int32_t MaxEventAhead = 64000000;
constexpr int32_t MaxFrameOvershoot = 1000;

struct TEventEntry {
  int32_t Due;
  TEvento Callback;
};

// Entries stand in ascending order of due time. One place more than the
// capacity holds a sentinel that is never due, so the head test in
// MachineStep needs no count check even when the queue is empty.
struct TEventQueue {
  TEventEntry Entries[EventQueueSize + 1];
  int Count;
};
extern TEventQueue EventQueue;

// The frame end's name: the board registers the frame end under it, and a
// stored queue must hold it exactly once.
inline constexpr const char* FrameEndEvent = "Ev_PCW_Ni";

// Registry of named events. A recurring event re-arms itself and is in the
// queue exactly once while the machine runs (the frame end, the real-time
// clock's tick, the disc controller's tick and ready poll): a stored queue
// must hold each of them once (CheckRecurringEvents).
void RegisterEvent(const std::string& name, TEvento callback, bool recurring = false);
TEvento FindEvent(const std::string& name);      // raises an error for an unknown name
const std::string* EventName(TEvento callback);  // nullptr when not registered

// Queue operations. ScheduleEvent raises an error when the queue is full.
void ScheduleEvent(int32_t due, TEvento callback);
void CancelEvent(TEvento callback);
void ClearEvents();
void RebaseEvents();

// Services the head entry (takes it out, sets EventDueTime, calls it).
void ServiceHeadEvent();

// Snapshot keys "PCW_TSt", "PCW_Frm", "PCW_NEv", "PCW_PEv_nn", "PCW_TEv_nn".
void SaveMachineCounters(TLista& list);
void LoadMachineCounters(const TLista& list);
void CheckMachineCounters(const TLista& list);  // the checks of LoadMachineCounters alone
void SaveEvents(TLista& list);
void LoadEvents(const TLista& list);   // checks everything before it replaces the queue
void CheckEvents(const TLista& list);  // the checks of LoadEvents alone
// Raises an error naming the first recurring event that a stored queue does
// not hold exactly once (a machine loaded without it would stop: its clock
// never ticks, its disc controller never answers).
void CheckRecurringEvents(const TLista& list);
