#include "devices/U_Ide.h"

#include <cstring>
#include <stdexcept>

#include "core/U_GUI.h"
#include "core/U_Utilidades.h"
#include "devices/U_ATA.h"
#include "devices/U_Unidad.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "core/U_Lista.h"

TIde IDE;

namespace {

std::string OpenError;

enum : int { RegData, RegFeatures, RegCount, RegSector, RegCylLow, RegCylHigh, RegDevHead, RegCommand };
constexpr uint8_t ErrAborted = 0x04;

void Refuse() {
  IDE.Status |= IDE_ST_ERR;
  IDE.Error = ErrAborted;
}

// The sector a transfer starts at: the LBA, or the CHS position through the
// image's geometry (32-bit arithmetic, wrapping as the registers allow).
uint32_t AddressedSector() {
  const uint8_t* r = IDE.Reg;
  if (r[RegDevHead] & IDE_DH_LBA)
    return (r[RegSector] | r[RegCylLow] << 8 | r[RegCylHigh] << 16 |
            static_cast<uint32_t>(r[RegDevHead] & 0x0F) << 24);
  uint32_t cylinder = r[RegCylHigh] * 256u + r[RegCylLow];
  uint32_t track = cylinder * HardDisc.Header.Heads + (r[RegDevHead] & 0x0F);
  return track * HardDisc.Header.Sectors + r[RegSector] - 1;
}

void StartTransfer(TIdeMode mode) {
  IDE.Mode = mode;
  IDE.Status |= IDE_ST_DRQ;
  IDE.Position = 0;
  IDE.IdentifyLoaded = false;
  IDE.Sector = AddressedSector();
  GUI->InvalidateLed(TLed::HardDisc);
}

void EndSector() {
  IDE.IdentifyLoaded = false;
  if (--IDE.Reg[RegCount] == 0) {
    IDE.Status &= static_cast<uint8_t>(~IDE_ST_DRQ);
    IDE.Mode = TIdeMode::None;
    GUI->InvalidateLed(TLed::HardDisc);
  } else {
    IDE.Position = 0;
  }
}

void Command(uint8_t code) {
  if (IDE.Reg[RegDevHead] & IDE_DH_DEV1) return;  // no device 1
  switch (code >> 4) {
    case 0x0:
      if (code != 0x00) Refuse();  // 0x00 NOP
      return;
    case 0x1:  // RECALIBRATE
    case 0x4:  // READ VERIFY
    case 0x5:  // FORMAT TRACK
    case 0x7:  // SEEK
      return;
    case 0x2:  // READ SECTORS
      StartTransfer(TIdeMode::Read);
      return;
    case 0x3:  // WRITE SECTORS
      // an image that is open for reading only refuses, so nothing written is lost unseen
      if (HardDisc.ReadOnly)
        Refuse();
      else
        StartTransfer(TIdeMode::Write);
      return;
    case 0x9:  // EXECUTE DEVICE DIAGNOSTIC (even), INITIALIZE DEVICE PARAMETERS (odd)
      if (!(code & 1)) IDE.Error = 1;
      return;
    default:
      break;
  }
  if (code == 0xEC) {  // IDENTIFY DEVICE
    StartTransfer(TIdeMode::Read);
    IDE.Reg[RegCount] = 1;
    std::memcpy(IDE.Buffer, HardDisc.Header.Identify, sizeof IDE.Buffer);
    IDE.IdentifyLoaded = true;
  } else if (code == 0xEF) {  // SET FEATURES
    if (IDE.Reg[RegFeatures] == 0x01)
      IDE.Bits8 = true;
    else if (IDE.Reg[RegFeatures] == 0x81)
      IDE.Bits8 = false;
  } else {
    Refuse();
  }
}

void WriteSector() {
  if (!HardDiscWrite(IDE.Sector, IDE.Buffer)) Refuse();
  IDE.Sector++;
  EndSector();
}

void DataWrite(uint8_t v) {
  IDE.Reg[RegData] = v;
  if (IDE.Mode != TIdeMode::Write) return;
  if (IDE.Position == 0) {
    std::memset(IDE.Buffer, 0, sizeof IDE.Buffer);
    IDE.BytesLeft = AtaSectorBytes;
  }
  IDE.Buffer[IDE.Position++] = v;
  IDE.BytesLeft--;
  if (!IDE.Bits8 && IDE.BytesLeft > 0) {
    IDE.Buffer[IDE.Position++] = IDE.Latch;
    IDE.BytesLeft--;
  }
  if (IDE.BytesLeft == 0) WriteSector();
}

uint8_t DataRead() {
  if (IDE.Mode != TIdeMode::Read) return IDE.Reg[RegData];
  if (IDE.Position == 0) {
    if (!IDE.IdentifyLoaded) {
      if (!HardDiscRead(IDE.Sector, IDE.Buffer)) Refuse();
      IDE.Sector++;
    }
    IDE.BytesLeft = AtaSectorBytes;
  }
  IDE.Reg[RegData] = IDE.Buffer[IDE.Position++];
  IDE.BytesLeft--;
  if (!IDE.Bits8 && IDE.BytesLeft > 0) {
    IDE.Latch = IDE.Buffer[IDE.Position++];
    IDE.BytesLeft--;
  }
  uint8_t v = IDE.Reg[RegData];
  if (IDE.BytesLeft == 0) EndSector();
  return v;
}

}  // namespace

// ---------------------------------------------------------------- ports

uint8_t IdeReadPort(uint16_t port) {
  if (!HardDiscIsOpen()) return 0xFF;
  int p = port & 7;
  if (p == RegCommand && (IDE.Reg[RegDevHead] & IDE_DH_DEV1)) return 0x20;
  IDE.Latch = 0;
  switch (p) {
    case RegData:
      return DataRead();
    case RegFeatures:
      return IDE.Error;
    case RegCommand:
      return IDE.Status;
    default:
      return IDE.Reg[p];
  }
}

void IdeWritePort(uint16_t port, uint8_t v) {
  if (!HardDiscIsOpen()) return;
  int p = port & 7;
  if (p == RegData)
    DataWrite(v);
  else if (p == RegCommand)
    Command(v);
  else
    IDE.Reg[p] = v;
}

uint8_t IdeReadLatch(uint16_t) { return HardDiscIsOpen() ? IDE.Latch : 0xFF; }

void IdeWriteLatch(uint16_t, uint8_t v) {
  if (HardDiscIsOpen()) IDE.Latch = v;
}

// ---------------------------------------------------------------- hooks

TIdeImage::~TIdeImage() { HardDiscDiscard(Disc); }

TIdeImage::TIdeImage(TIdeImage&& other) noexcept : Disc(other.Disc) { other.Disc.Fd = -1; }

TIdeImage IdePrepare(const std::string& file) {
  TIdeImage image;
  // the image configured now is reopened by IdePowerOn itself
  if (file.empty() || file == CfgPCW.File_IDE || !FileExists(file) || SameHardDiscFile(file)) return image;
  // a floppy of the same file would be written back over what the hard disc wrote
  if (int drive = DriveWithFile(file); drive >= 0)
    throw std::runtime_error("The hard-disc image \"" + file + "\" is the disc image in drive " +
                             std::string(1, static_cast<char>('A' + drive)) +
                             "; take it out there first, or the changes of one would overwrite the other's");
  image.Disc = OpenHardDiscFile(file);
  return image;
}

void IdePowerOn(TIdeImage image) {
  for (int p = 0x08; p <= 0x0F; p++) {
    InPorts[p] = IdeReadPort;
    OutPorts[p] = IdeWritePort;
  }
  InPorts[0x11] = IdeReadLatch;
  OutPorts[0x11] = IdeWriteLatch;
  OpenError.clear();
  if (image.Disc.Fd >= 0) {
    HardDiscInstall(std::move(image.Disc));
  } else {
    HardDiscClose();
    // A configured image that no longer exists leaves the machine without a
    // disc, silently; one that exists but cannot be used is reported.
    if (CfgPCW.File_IDE.empty() || !FileExists(CfgPCW.File_IDE)) return;
    try {
      HardDiscOpen(CfgPCW.File_IDE);
    } catch (const std::exception& e) {
      OpenError = e.what();
      return;
    }
  }
  // another program writes the image: this machine only reads it, and says so
  if (HardDisc.HeldBy != 0)
    GUI->PostWarning("The hard-disc image \"" + HardDisc.FileName + "\" is in use by " +
                     ProcessText(HardDisc.HeldBy) + ": this machine reads it and cannot write to it.");
}

void IdeReset() {
  std::memset(IDE.Reg, 0, sizeof IDE.Reg);
  IDE.Status = IDE_ST_DRDY | IDE_ST_DSC;
  IDE.Error = 0;
  IDE.Mode = TIdeMode::None;
  IDE.Position = 0;
  IDE.BytesLeft = 0;
  IDE.IdentifyLoaded = false;
  IDE.Bits8 = false;
  GUI->InvalidateLed(TLed::HardDisc);
}

void IdeDone() { HardDiscClose(); }

void IdeInfo(TInfoList& list) {
  for (int i = RegData; i <= RegDevHead; i++) list.emplace_back(IndexedKey("IDE_", i), Format8(IDE.Reg[i]));
  list.emplace_back(IndexedKey("IDE_", RegCommand), Format8(IDE.Status));
}

const std::string& IdeOpenError() { return OpenError; }
