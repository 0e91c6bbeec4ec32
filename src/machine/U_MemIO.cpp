#include "machine/U_MemIO.h"

#include <cstring>

#include "core/U_Emulacion.h"
#include "core/U_PCW.h"
#include "machine/U_GA.h"
#include "machine/U_Video.h"
#include "persist/U_Config.h"

TSlot SlotMap[4];
std::vector<uint8_t> RAM;
std::vector<uint8_t> FlashMemory;
int RamPages = 0;
int FlashPages = 0;
TInPort InPorts[256];
TOutPort OutPorts[256];
TInPort ReadPortHandler = DirectReadPort;

namespace {
// Read view of any slot whose bank register names a page beyond its array,
// and the page its writes fall into (never read).
alignas(64) uint8_t UnmappedPage[0x4000];
alignas(64) uint8_t ScratchPage[0x4000];

void LostWrite(uint16_t, uint8_t) {}
}  // namespace

uint8_t DefaultInPort(uint16_t port) { return static_cast<uint8_t>(port >> 8); }
void DefaultOutPort(uint16_t, uint8_t) {}

// ---------------------------------------------------------------- RAM handlers

uint8_t RamRead(uint16_t a) {
  TStates += 1;  // the memory wait state
  return SlotMap[a >> 14].ReadView[a];
}

void RamWrite(uint16_t a, uint8_t v) {
  TStates += 1;
  uint8_t* p = SlotMap[a >> 14].WriteView + a;
  // The video generator shows the first 256 KB: bring it up to now so the
  // beam shows the old byte where it has passed and the new one after.
  if (p - RAM.data() < 0x40000 && !FastShortcuts()) VideoCatchUp();
  *p = v;
}

// ---------------------------------------------------------------- the map

void MemoryInit() {
  std::memset(UnmappedPage, 0xFF, sizeof UnmappedPage);
  for (int i = 0; i < 256; i++) {
    InPorts[i] = DefaultInPort;
    OutPorts[i] = DefaultOutPort;
  }
  ReadPortHandler = DirectReadPort;
  // Until the first power-on every slot shows the unmapped page.
  for (int i = 0; i < 4; i++)
    SlotMap[i] = {UnmappedPage - i * 0x4000, ScratchPage - i * 0x4000, FlashRead, LostWrite, true};
}

void MemoryPowerOn() {
  SaveFlash();
  for (int i = 0; i < 256; i++) {
    InPorts[i] = DefaultInPort;
    OutPorts[i] = DefaultOutPort;
  }
  RAM.assign(static_cast<std::size_t>(CfgPCW.Memory), 0);
  FlashMemory.assign(static_cast<std::size_t>(CfgPCW.Flash), 0xFF);
  LoadFlash();
}

void RebuildMemoryMap() {
  for (int i = 0; i < 4; i++) {
    uint8_t r = GA.Reg[i];
    int p = r & 0x7F;
    TSlot& s = SlotMap[i];
    if ((r & 0x80) && p < RamPages) {
      s.ReadView = s.WriteView = RAM.data() + (p - i) * 0x4000;
      s.Read = RamRead;
      s.Write = RamWrite;
      s.Unmapped = false;
    } else if (!(r & 0x80) && p < FlashPages) {
      s.ReadView = s.WriteView = FlashMemory.data() + (p - i) * 0x4000;
      s.Read = FlashRead;
      s.Write = FlashWrite;
      s.Unmapped = false;
    } else {
      s.ReadView = UnmappedPage - i * 0x4000;
      s.WriteView = ScratchPage - i * 0x4000;
      s.Read = FlashRead;  // 0xFF, with the wait state
      s.Write = LostWrite;
      s.Unmapped = true;
    }
  }
}

uint8_t PeekMem(TView view, uint16_t a) {
  const TSlot& s = SlotMap[a >> 14];
  return view == TView::Read ? s.ReadView[a] : s.WriteView[a];
}

void PokeMem(TView view, uint16_t a, uint8_t v) {
  TSlot& s = SlotMap[a >> 14];
  if (view == TView::Read) {
    // the unmapped page is shared by every slot and must stay 0xFF
    if (!s.Unmapped) s.ReadView[a] = v;
  } else {
    s.WriteView[a] = v;
  }
}
