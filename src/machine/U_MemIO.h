// Memory map, I/O port dispatch, the flash chips and input recording.
//
// The Z80 sees 64 KB as four 16 KB slots; the gate array's four bank
// registers choose, slot by slot, a 16 KB page of RAM or of flash. Each slot
// has a read view and a write view, held so that the byte for Z80 address a
// is at view + a (the view is the page's start minus the slot's own start),
// and a read and a write handler that add the memory wait state.
//
// The biased views of slots 1-3 point before their page, so they are formed
// and offset as addresses (ViewAt), never by pointer arithmetic outside the
// page. A slot that shows RAM is read and written inline by ReadMem and
// WriteMem, with exactly the RAM handlers' effect; the handlers are called
// for flash, unmapped pages and RAM writes that bring the picture up to date.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/U_Clock.h"
#include "core/U_RunState.h"

using TReadHandler = uint8_t (*)(uint16_t address);
using TWriteHandler = void (*)(uint16_t address, uint8_t value);
using TInPort = uint8_t (*)(uint16_t port);
using TOutPort = void (*)(uint16_t port, uint8_t value);

struct TSlot {
  uint8_t* ReadView;   // byte of address a at ViewAt(ReadView, a)
  uint8_t* WriteView;  // byte of address a at ViewAt(WriteView, a)
  TReadHandler Read;
  TWriteHandler Write;
  bool Unmapped;  // the bank register names a page beyond its array
};

extern TSlot SlotMap[4];
extern std::vector<uint8_t> RAM;
extern std::vector<uint8_t> FlashMemory;
extern int RamPages;  // array sizes in 16 KB pages
extern int FlashPages;
extern TInPort InPorts[256];
extern TOutPort OutPorts[256];
// The installed ReadPort: direct dispatch, or the recording or playback wrapper.
extern TInPort ReadPortHandler;

// The byte of Z80 address a in a view.
inline uint8_t* ViewAt(uint8_t* view, uint16_t a) {
  return reinterpret_cast<uint8_t*>(reinterpret_cast<std::uintptr_t>(view) + a);
}
// The view of a page for a slot: the page's start minus the slot's start.
inline uint8_t* BiasedView(uint8_t* page, int slot) {
  return reinterpret_cast<uint8_t*>(reinterpret_cast<std::uintptr_t>(page) -
                                    static_cast<std::uintptr_t>(slot) * 0x4000);
}

// The RAM handlers (one wait state; writes in the first 256 KB bring the
// video generator up to date outside fast mode). RamWriteHidden is the write
// handler of RAM pages beyond the first 256 KB, which the picture never shows.
uint8_t RamRead(uint16_t address);
void RamWrite(uint16_t address, uint8_t value);
void RamWriteHidden(uint16_t address, uint8_t value);

// ---------------------------------------------------------------- the bus

// The slot an address falls in.
inline TSlot& SlotOf(uint16_t a) {
  uint32_t i = a;
  // The shift is made on 32 bits: GCC 12 makes it on 16 and masks the
  // result, an instruction more on every access.
  asm("" : "+r"(i));
  i >>= 14;
  if (i > 3) __builtin_unreachable();
  return SlotMap[i];
}

// Every opcode byte: the read view, no handler, no wait state.
inline uint8_t FetchOpcode(uint16_t a) { return *ViewAt(SlotOf(a).ReadView, a); }

// Whether a slot's reads (writes) are the plain RAM handler's: the wait
// state and the byte, nothing else to do.
inline bool ReadsInline(const TSlot& s) { return s.Read == RamRead; }
inline bool WritesInline(const TSlot& s) {
  return s.Write == RamWriteHidden || (s.Write == RamWrite && FastShortcuts());
}

inline uint8_t ReadMem(uint16_t a) {
  const TSlot& s = SlotOf(a);
  if (ReadsInline(s)) [[likely]] {
    TStates += 1;  // the memory wait state
    return *ViewAt(s.ReadView, a);
  }
  return s.Read(a);
}

inline void WriteMem(uint16_t a, uint8_t v) {
  const TSlot& s = SlotOf(a);
  if (WritesInline(s)) [[likely]] {
    TStates += 1;
    *ViewAt(s.WriteView, a) = v;
    return;
  }
  s.Write(a, v);
}
inline uint8_t DirectReadPort(uint16_t port) { return InPorts[port & 0xFF](port); }
inline uint8_t ReadPort(uint16_t port) { return ReadPortHandler(port); }
inline void WritePort(uint16_t port, uint8_t v) { OutPorts[port & 0xFF](port, v); }

// The default port handlers: input gives the high byte of the address,
// output does nothing.
uint8_t DefaultInPort(uint16_t port);
void DefaultOutPort(uint16_t port, uint8_t value);

// ---------------------------------------------------------------- the map

void MemoryInit();

// The memory a power-on builds the machine from, prepared before the machine
// is touched: RAM cleared, the flash read from its file (or the built-in
// firmware). Nothing of the running machine changes.
struct TMemoryContents {
  std::vector<uint8_t> Ram;
  std::vector<uint8_t> Flash;
  std::string FlashNote;  // what is wrong with the flash file, when it loads all the same
};
struct TCfgPCW;
// Raises an error naming the flash file when it cannot be used.
TMemoryContents PrepareMemory(const TCfgPCW& config);
// Ports to their defaults, the arrays replaced by the prepared ones (which
// get the old arrays back), page counts and the memory map renewed. Cannot
// fail.
void MemoryPowerOn(TMemoryContents&& contents);
void RebuildMemoryMap();

enum class TView : uint8_t { Read, Write };
// Side-effect-free access for the debugger: no handler, no wait state.
uint8_t PeekMem(TView view, uint16_t address);
void PokeMem(TView view, uint16_t address, uint8_t value);

// The page a slot's view shows, and the debugger's remapping of a view: RAM
// page n, flash page n, or the unmapped page (reads 0xFF, writes lost).
enum class TPageKind : uint8_t { Ram, Flash, None };
struct TPageRef {
  TPageKind Kind;
  int Number;  // 0 for None
};
TPageRef SlotViewPage(int slot, TView view);
// Points the slot's read or write view at the page (its number taken modulo
// the array's page count), with the access handler that suits that page, so
// that the machine's own accesses stay inside the page. The bank registers
// are not changed: the next RebuildMemoryMap undoes it.
void MapSlotView(int slot, TView view, TPageRef page);

// RAM offset / flash offset of a Z80 address through a slot's view.
inline std::ptrdiff_t RamOffset(uint8_t* view, uint16_t a) { return ViewAt(view, a) - RAM.data(); }

// ---------------------------------------------------------------- flash

// The flash handlers: the command state machine of the two chips.
uint8_t FlashRead(uint16_t address);
void FlashWrite(uint16_t address, uint8_t value);
void FlashReset();
// True while either chip's activity flag is set (the flash indicator).
bool FlashActive();
// The flash file: the settings folder (the program directory, SettingsDir) +
// size in KB + ".bin".
std::string FlashFileName(std::size_t bytes);
void SaveFlash();   // raises an error naming the file when it cannot be written
// The flash of a power-on: the present flash when it is of that size (it has
// just been saved to that file), else the file's contents, else the built-in
// firmware with the rest erased. Raises an error naming the file when it
// cannot be used; note tells what is wrong with a file that loads all the same.
std::vector<uint8_t> PrepareFlash(std::size_t bytes, std::string& note);

// ---------------------------------------------------------------- input recording

// 0 off, 1 recording, 2 playing back. Selects ReadPortHandler.
void SetActionMode(int mode);
int ActionMode();
// What ends a recording: given every byte recorded, it keeps them (the
// action file, persist/U_Actions) and returns the text of an error (empty
// when all went well).
using TRecordingEnd = std::function<std::string(std::vector<uint8_t>&& recorded)>;
// Records every port read from now on; finish is called when it ends.
void RecordPortReads(TRecordingEnd finish);
// Feeds these bytes back as the port reads from now on.
void PlayPortReads(std::vector<uint8_t> bytes);
// Ends a recording or a playback (nothing when off). Ending a recording
// hands the bytes to its finish; the text of its error is returned (empty
// when all went well), the mode is off either way.
std::string StopActions();
