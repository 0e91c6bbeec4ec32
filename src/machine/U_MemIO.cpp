#include "machine/U_MemIO.h"

#include <cstring>

#include "core/U_RunState.h"
#include "core/U_Clock.h"
#include "machine/U_GA.h"
#include "machine/U_Video.h"
#include "core/U_Cfg.h"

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
  return *ViewAt(SlotOf(a).ReadView, a);
}

void RamWrite(uint16_t a, uint8_t v) {
  TStates += 1;
  uint8_t* p = ViewAt(SlotOf(a).WriteView, a);
  // The video generator shows the first 256 KB: bring it up to now so the
  // beam shows the old byte where it has passed and the new one after.
  if (p - RAM.data() < 0x40000 && !FastShortcuts()) VideoCatchUp();
  *p = v;
}

void RamWriteHidden(uint16_t a, uint8_t v) {
  TStates += 1;
  *ViewAt(SlotOf(a).WriteView, a) = v;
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
    SlotMap[i] = {BiasedView(UnmappedPage, i), BiasedView(ScratchPage, i), FlashRead, LostWrite, true};
}

TMemoryContents PrepareMemory(const TCfgPCW& config) {
  TMemoryContents m;
  m.Ram.assign(static_cast<std::size_t>(config.Memory), 0);
  m.Flash = PrepareFlash(static_cast<std::size_t>(config.Flash), m.FlashNote);
  return m;
}

void MemoryPowerOn(TMemoryContents&& contents) {
  for (int i = 0; i < 256; i++) {
    InPorts[i] = DefaultInPort;
    OutPorts[i] = DefaultOutPort;
  }
  RAM.swap(contents.Ram);
  FlashMemory.swap(contents.Flash);
  // the old arrays are gone: no slot may show them until the map is rebuilt
  RamPages = static_cast<int>(RAM.size() / 0x4000);
  FlashPages = static_cast<int>(FlashMemory.size() / 0x4000);
  RebuildMemoryMap();
}

void RebuildMemoryMap() {
  for (int i = 0; i < 4; i++) {
    uint8_t r = GA.Reg[i];
    int p = r & 0x7F;
    TSlot& s = SlotMap[i];
    if ((r & 0x80) && p < RamPages) {
      s.ReadView = s.WriteView = BiasedView(RAM.data() + p * 0x4000, i);
      s.Read = RamRead;
      s.Write = p * 0x4000 < 0x40000 ? RamWrite : RamWriteHidden;
      s.Unmapped = false;
    } else if (!(r & 0x80) && p < FlashPages) {
      s.ReadView = s.WriteView = BiasedView(FlashMemory.data() + p * 0x4000, i);
      s.Read = FlashRead;
      s.Write = FlashWrite;
      s.Unmapped = false;
    } else {
      s.ReadView = BiasedView(UnmappedPage, i);
      s.WriteView = BiasedView(ScratchPage, i);
      s.Read = FlashRead;  // 0xFF, with the wait state
      s.Write = LostWrite;
      s.Unmapped = true;
    }
  }
}

TPageRef SlotViewPage(int slot, TView view) {
  const TSlot& s = SlotMap[slot & 3];
  const uint8_t* start =
      ViewAt(view == TView::Read ? s.ReadView : s.WriteView, static_cast<uint16_t>((slot & 3) * 0x4000));
  auto within = [start](const std::vector<uint8_t>& array) {
    return !array.empty() && start >= array.data() && start < array.data() + array.size();
  };
  if (within(RAM)) return {TPageKind::Ram, static_cast<int>((start - RAM.data()) / 0x4000)};
  if (within(FlashMemory)) return {TPageKind::Flash, static_cast<int>((start - FlashMemory.data()) / 0x4000)};
  return {TPageKind::None, 0};
}

void MapSlotView(int slot, TView view, TPageRef page) {
  slot &= 3;
  TSlot& s = SlotMap[slot];
  uint8_t* start;
  int ramOffset = 0;
  if (page.Kind == TPageKind::Ram && RamPages > 0) {
    ramOffset = (page.Number & (RamPages - 1)) * 0x4000;
    start = RAM.data() + ramOffset;
  } else if (page.Kind == TPageKind::Flash && FlashPages > 0) {
    start = FlashMemory.data() + (page.Number & (FlashPages - 1)) * 0x4000;
  } else {
    page.Kind = TPageKind::None;
    start = view == TView::Read ? UnmappedPage : ScratchPage;
  }
  if (view == TView::Read) {
    s.ReadView = BiasedView(start, slot);
    s.Read = page.Kind == TPageKind::Ram ? RamRead : FlashRead;
    s.Unmapped = page.Kind == TPageKind::None;  // FlashRead answers 0xFF
  } else {
    s.WriteView = BiasedView(start, slot);
    // the picture shows only the first 256 KB of RAM
    s.Write = page.Kind == TPageKind::Ram     ? (ramOffset < 0x40000 ? RamWrite : RamWriteHidden)
              : page.Kind == TPageKind::Flash ? FlashWrite
                                              : LostWrite;
  }
}

uint8_t PeekMem(TView view, uint16_t a) {
  const TSlot& s = SlotOf(a);
  return *ViewAt(view == TView::Read ? s.ReadView : s.WriteView, a);
}

void PokeMem(TView view, uint16_t a, uint8_t v) {
  TSlot& s = SlotOf(a);
  if (view == TView::Read) {
    // the unmapped page is shared by every slot and must stay 0xFF
    if (!s.Unmapped) *ViewAt(s.ReadView, a) = v;
  } else {
    *ViewAt(s.WriteView, a) = v;
  }
}
