// The machine clock and the event queue: the registry of named events, the
// queue kept in order of due time, and their snapshot keys.
#include "core/U_Clock.h"

#include <climits>
#include <map>
#include <set>
#include <stdexcept>

#include "core/U_Lista.h"
#include "core/U_Utilidades.h"

int32_t TStates = 0;
int32_t FrameTStates = 280000;
uint32_t FrameCount = 0;
int32_t EventDueTime = 0;
TEventQueue EventQueue = {{{INT32_MAX, nullptr}}, 0};

namespace {

// name -> callback; names are matched exactly
std::map<std::string, TEvento>& Registry() {
  static std::map<std::string, TEvento> registry;
  return registry;
}
std::set<std::string>& Recurring() {
  static std::set<std::string> recurring;
  return recurring;
}

constexpr TEventEntry Sentinel = {INT32_MAX, nullptr};

void RemoveAt(int i) {
  TEventEntry* e = EventQueue.Entries;
  // moves the sentinel down with the entries
  for (int j = i; j < EventQueue.Count; j++) e[j] = e[j + 1];
  EventQueue.Count--;
}

}  // namespace

// ---------------------------------------------------------------- registry

void RegisterEvent(const std::string& name, TEvento callback, bool recurring) {
  Registry()[name] = callback;
  if (recurring) Recurring().insert(name);
}

TEvento FindEvent(const std::string& name) {
  auto it = Registry().find(name);
  if (it == Registry().end()) throw std::runtime_error("Unknown event \"" + Printable(name) + "\"");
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

namespace {
struct TCounters {
  int32_t Time;
  uint32_t Frames;
};
TCounters ReadCounters(const TLista& list) {
  // The clock stands inside the frame; it may have gone past the frame end by
  // the last step's T-states when the machine was stopped there. The frame
  // count is written as the unsigned count it is.
  TCounters c;
  c.Time = ReadIntRange(list, "PCW_TSt", 0, FrameTStates + MaxFrameOvershoot - 1);
  c.Frames = static_cast<uint32_t>(ReadInt64Range(list, "PCW_Frm", 0, UINT32_MAX));
  return c;
}
}  // namespace

void CheckMachineCounters(const TLista& list) { (void)ReadCounters(list); }

void LoadMachineCounters(const TLista& list) {
  const TCounters c = ReadCounters(list);
  TStates = c.Time;
  FrameCount = c.Frames;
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
    if (name == FrameEndEvent) {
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

void CheckRecurringEvents(const TLista& list) {
  TEventEntry entries[EventQueueSize];
  const int n = ReadEventList(list, entries);
  for (const std::string& name : Recurring()) {
    const TEvento callback = FindEvent(name);
    int times = 0;
    for (int i = 0; i < n; i++) times += entries[i].Callback == callback;
    if (times != 1)
      throw std::runtime_error("The event queue holds \"" + name + "\" " + std::to_string(times) +
                               " times, not once: the machine could not run on it");
  }
}

void LoadEvents(const TLista& list) {
  TEventEntry entries[EventQueueSize];
  int n = ReadEventList(list, entries);
  // Everything read: replace the queue, in the stored order.
  for (int i = 0; i < n; i++) EventQueue.Entries[i] = entries[i];
  EventQueue.Count = n;
  EventQueue.Entries[n] = Sentinel;
}

