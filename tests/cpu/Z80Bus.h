// A flat 64 KB bus for processor tests: every slot shows one array, memory
// and port accesses are recorded with the T-state their handler saw, port
// reads answer the high byte of the address. The machine's map and port
// tables come back when the bus goes out of scope.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/U_PCW.h"
#include "cpu/U_Z80.h"
#include "machine/U_MemIO.h"

struct TBusEvent {
  char Type;  // 'R' memory read, 'W' memory write, 'I' port in, 'O' port out
  uint16_t Address;
  uint8_t Data;
  int32_t Time;  // TStates seen by the handler
  bool operator==(const TBusEvent&) const = default;
};

class TFlatBus {
 public:
  static inline uint8_t Mem[0x10000];
  static inline std::vector<TBusEvent> Events;
  static inline int WaitStates = 0;  // added by every ReadMem and WriteMem

  TFlatBus() {
    std::memcpy(SavedSlots, SlotMap, sizeof SlotMap);
    std::memcpy(SavedIn, InPorts, sizeof InPorts);
    std::memcpy(SavedOut, OutPorts, sizeof OutPorts);
    SavedReadPort = ReadPortHandler;
    for (auto& s : SlotMap) s = {Mem, Mem, Read, Write, false};
    for (int i = 0; i < 256; i++) {
      InPorts[i] = PortIn;
      OutPorts[i] = PortOut;
    }
    ReadPortHandler = DirectReadPort;
    std::memset(Mem, 0, sizeof Mem);
    Events.clear();
    WaitStates = 0;
  }
  ~TFlatBus() {
    std::memcpy(SlotMap, SavedSlots, sizeof SlotMap);
    std::memcpy(InPorts, SavedIn, sizeof InPorts);
    std::memcpy(OutPorts, SavedOut, sizeof OutPorts);
    ReadPortHandler = SavedReadPort;
  }
  TFlatBus(const TFlatBus&) = delete;
  TFlatBus& operator=(const TFlatBus&) = delete;

  // Places bytes at an address.
  static void Poke(uint16_t a, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) Mem[a++] = b;
  }

 private:
  static uint8_t Read(uint16_t a) {
    Events.push_back({'R', a, Mem[a], TStates});
    TStates += WaitStates;
    return Mem[a];
  }
  static void Write(uint16_t a, uint8_t v) {
    Events.push_back({'W', a, v, TStates});
    TStates += WaitStates;
    Mem[a] = v;
  }
  static uint8_t PortIn(uint16_t p) {
    auto v = static_cast<uint8_t>(p >> 8);
    Events.push_back({'I', p, v, TStates});
    return v;
  }
  static void PortOut(uint16_t p, uint8_t v) { Events.push_back({'O', p, v, TStates}); }

  TSlot SavedSlots[4];
  TInPort SavedIn[256];
  TOutPort SavedOut[256];
  TInPort SavedReadPort;
};
