// The IDE interface (ports 0x08-0x0F and 0x11): one ATA hard disc, the
// master device, reached through an 8-bit interface. The 16-bit data
// register is the data port (low byte) plus a high-byte latch port; every
// command completes at once and data move on demand; no interrupt is raised.
#pragma once

#include <cstdint>
#include <string>

#include "core/U_Clock.h"
#include "core/U_Utilidades.h"
#include "devices/U_ATA.h"

enum class TIdeMode : uint8_t { None, Read, Write };

// Bits of the status register.
constexpr uint8_t IDE_ST_ERR = 0x01, IDE_ST_DRQ = 0x08, IDE_ST_DSC = 0x10, IDE_ST_DRDY = 0x40;
// Bits of the device/head register.
constexpr uint8_t IDE_DH_DEV1 = 0x10, IDE_DH_LBA = 0x40;

struct TIde {
  // data, features, sector count, sector number, cylinder low, cylinder
  // high, device/head; the command byte (index 7) is not kept
  uint8_t Reg[8];
  uint8_t Error;
  uint8_t Status;
  uint8_t Latch;  // the high byte of the data register
  bool Bits8;     // 8-bit transfers (SET FEATURES 0x01)
  TIdeMode Mode;
  uint8_t Buffer[512];
  int Position;         // in Buffer
  int BytesLeft;        // in the present sector
  uint32_t Sector;      // the present sector number (LBA)
  bool IdentifyLoaded;  // Buffer holds the identify data
};
extern TIde IDE;

// A power-on opens the image of a new configuration before it touches the
// machine. IdePrepare opens the named image when it is not the one
// configured now (raising an error that names the file when it cannot be
// used); IdePowerOn installs it, or else reopens the configured image, and a
// failure there leaves the machine without a hard disc (IdeOpenError).
struct TIdeImage {
  THardDisc Disc;  // not open: IdePowerOn opens the configured image
  TIdeImage() = default;
  TIdeImage(TIdeImage&& other) noexcept;
  TIdeImage& operator=(TIdeImage&&) = delete;
  ~TIdeImage();    // an image never installed is closed
};
TIdeImage IdePrepare(const std::string& file);
void IdePowerOn(TIdeImage image = {});
void IdeReset();
void IdeDone();
void IdeInfo(TInfoList& list);

// The port handlers.
uint8_t IdeReadPort(uint16_t port);
void IdeWritePort(uint16_t port, uint8_t value);
uint8_t IdeReadLatch(uint16_t port);
void IdeWriteLatch(uint16_t port, uint8_t value);

// The disc LED: a transfer runs.
inline bool IdeActive() { return IDE.Mode != TIdeMode::None; }

// Why the configured image could not be opened at the last power-on (empty
// when it was, or when none is configured). The interface then has no disc:
// its registers read 0xFF.
const std::string& IdeOpenError();
