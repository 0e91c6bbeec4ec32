// The flash chips: one or two 1 MB chips that answer as an Intel 28F008SA
// (manufacturer 0x89, device 0xA2). Programming and erasing complete at once,
// so the status register always reads "ready". The first 64 KB block holds
// the firmware and ignores every write, command bytes included.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "core/U_GUI.h"
#include "core/U_Clock.h"
#include "core/U_Utilidades.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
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
  const TSlot& s = SlotOf(a);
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
  std::ptrdiff_t offset = ViewAt(SlotOf(a).WriteView, a) - FlashMemory.data();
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
  return SettingsDir() + buf;
}

void SaveFlash() {
  if (FlashMemory.empty()) return;
  WriteFileAtomic(FlashFileName(FlashMemory.size()), FlashMemory.data(), FlashMemory.size());
}

namespace {

// A flash file made with an earlier p16 firmware gets this build's: the
// firmware's block is locked, so it holds nothing of the user's. A real
// machine's flash image does not carry the mark and is left as it is.
void RefreshFirmware(std::vector<uint8_t>& flash) {
  static const char Mark[] = "p16 firmware";
  if (flash.size() >= FirmwareROMSize && std::memcmp(&flash[0x40], Mark, sizeof Mark) == 0 &&
      std::memcmp(flash.data(), FirmwareROM, FirmwareROMSize) != 0)
    std::copy(FirmwareROM, FirmwareROM + FirmwareROMSize, flash.begin());
}

}  // namespace

std::vector<uint8_t> PrepareFlash(std::size_t bytes, std::string& note) {
  note.clear();
  std::vector<uint8_t> flash;
  if (FlashMemory.size() == bytes) {
    // the power-on has saved the present flash to this very file
    flash = FlashMemory;
    RefreshFirmware(flash);
    return flash;
  }
  flash.assign(bytes, 0xFF);
  std::string file = FlashFileName(bytes);
  const std::string remedy = " To start with the built-in firmware, remove or rename the file.";
  // Nothing of that name: the built-in firmware. Something that is not a
  // file (a folder, a FIFO) could never take the flash when it is saved.
  std::error_code ec;
  const auto kind = std::filesystem::status(file, ec).type();
  if (kind == std::filesystem::file_type::not_found) {
    std::copy(FirmwareROM, FirmwareROM + FirmwareROMSize, flash.begin());
    return flash;
  }
  if (!ec && kind != std::filesystem::file_type::regular)
    throw std::runtime_error("The flash file \"" + file + "\" is not a regular file: the flash could not be kept in it." +
                             remedy);
  // A longer file is not the flash of this machine: it is neither loaded nor
  // written over (the next save would cut it short).
  std::vector<uint8_t> data = ReadFileTo(file, static_cast<long long>(bytes) + 1);
  if (data.size() > bytes) {
    // the size the file claims, when it is the truth (a file of /proc says 0)
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(file, ec);
    throw std::runtime_error("The flash file \"" + file + "\" is " +
                             (ec || size <= bytes ? "more than " + std::to_string(bytes) : std::to_string(size)) +
                             " bytes long, longer than the " + std::to_string(bytes) +
                             "-byte flash: it is neither loaded nor written over." + remedy);
  }
  std::copy(data.begin(), data.end(), flash.begin());
  if (data.size() >= FirmwareROMSize) RefreshFirmware(flash);
  // A shorter file fills the start of the flash and leaves the rest erased;
  // without firmware in the first block the machine shows nothing at all.
  if (data.size() < bytes)
    note = "The flash file \"" + file + "\" is " + std::to_string(data.size()) + " bytes long, shorter than the " +
           std::to_string(bytes) + "-byte flash: the rest of the flash is erased.";
  if (std::all_of(flash.begin(), flash.begin() + FirmwareROMSize, [](uint8_t b) { return b == 0xFF; }))
    note += std::string(note.empty() ? "" : " ") + "The flash file \"" + file +
            "\" holds no firmware (its first 64 KB are erased), so the machine cannot start.";
  if (!note.empty()) note += remedy;
  return flash;
}
