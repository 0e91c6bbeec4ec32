// The flash chips: one or two 1 MB chips that answer as an Intel 28F008SA
// (manufacturer 0x89, device 0xA2). Programming and erasing complete at once,
// so the status register always reads "ready". The first 64 KB block holds
// the firmware and ignores every write, command bytes included.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/U_GUI.h"
#include "core/U_PCW.h"
#include "core/U_Utilidades.h"
#include "machine/U_MemIO.h"
#include "persist/U_Config.h"
#include "ROM.h"

namespace {

enum : uint8_t { ModeArray = 0, ModeStatus = 1, ModeIdentifier = 2, NoCommand = 0xFF };

struct TFlashChip {
  uint8_t Pending = NoCommand;  // set-up command waiting for its data byte
  uint8_t Mode = ModeArray;     // what a read returns
  uint8_t Active = 0;           // from a program or erase until Read Array
};
TFlashChip Chips[2];

constexpr std::ptrdiff_t LockedBlockEnd = 0x10000;

}  // namespace

uint8_t FlashRead(uint16_t a) {
  TStates += 1;  // the memory wait state
  const TSlot& s = SlotMap[a >> 14];
  if (s.Unmapped) return 0xFF;
  std::ptrdiff_t offset = ViewAt(s.ReadView, a) - FlashMemory.data();
  switch (Chips[offset >> 20].Mode) {
    case ModeStatus:
      return 0x80;  // ready, no error
    case ModeIdentifier:
      return (a & 1) ? 0xA2 : 0x89;
    default:
      return FlashMemory[offset];
  }
}

void FlashWrite(uint16_t a, uint8_t v) {
  TStates += 1;
  std::ptrdiff_t offset = ViewAt(SlotMap[a >> 14].WriteView, a) - FlashMemory.data();
  if (offset < LockedBlockEnd) return;  // the locked block hears nothing
  TFlashChip& chip = Chips[offset >> 20];
  if (chip.Pending != NoCommand) {
    chip.Active = 1;
    GUI->InvalidateLed(TLed::Flash);
    if (chip.Pending == 0x20) {
      if (v == 0xD0) std::memset(&FlashMemory[offset & ~std::ptrdiff_t(0xFFFF)], 0xFF, 0x10000);
    } else {
      FlashMemory[offset] &= v;  // programming only clears bits
    }
    chip.Mode = ModeStatus;
    chip.Pending = NoCommand;
    return;
  }
  switch (v) {
    case 0x10:
    case 0x40:
    case 0x20:
      chip.Pending = v;
      break;
    case 0x70:
      chip.Mode = ModeStatus;
      break;
    case 0x90:
      chip.Mode = ModeIdentifier;
      break;
    case 0xFF:
      chip.Mode = ModeArray;
      chip.Active = 0;
      GUI->InvalidateLed(TLed::Flash);
      break;
    default:
      break;  // clear status, suspend, resume: no effect
  }
}

void FlashReset() {
  for (auto& c : Chips) c = TFlashChip{};
  GUI->InvalidateLed(TLed::Flash);
}

bool FlashActive() { return Chips[0].Active || Chips[1].Active; }

std::string FlashFileName(std::size_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%zu.bin", bytes / 1024);
  return ProgramDir + buf;
}

void SaveFlash() {
  if (FlashMemory.empty()) return;
  WriteFileAtomic(FlashFileName(FlashMemory.size()), FlashMemory.data(), FlashMemory.size());
}

void LoadFlash() {
  std::string file = FlashFileName(FlashMemory.size());
  if (FileExists(file)) {
    // a longer file is read up to the array's length, a shorter one leaves
    // the rest erased
    std::vector<uint8_t> data = ReadFileTo(file, static_cast<long long>(FlashMemory.size()));
    std::copy(data.begin(), data.end(), FlashMemory.begin());
    // A flash file made with an earlier p16 firmware gets this build's: the
    // firmware's block is locked, so it holds nothing of the user's. A real
    // machine's flash image does not carry the mark and is left as it is.
    static const char Mark[] = "p16 firmware";
    if (data.size() >= FirmwareROMSize && std::memcmp(&FlashMemory[0x40], Mark, sizeof Mark) == 0 &&
        std::memcmp(FlashMemory.data(), FirmwareROM, FirmwareROMSize) != 0)
      std::copy(FirmwareROM, FirmwareROM + FirmwareROMSize, FlashMemory.begin());
  } else {
    std::copy(FirmwareROM, FirmwareROM + FirmwareROMSize, FlashMemory.begin());
  }
}
