// The floppy disc controller (uPD765 style) on ports 0x1A-0x1F.
//
// Commands, parameters, data and results pass through the data register;
// there is no DMA: every data byte is offered (or asked for) one byte time
// after the previous one moved, with a data-request interrupt, and a byte
// not moved in time ends the command with an overrun. A free-running 1 ms
// tick counts down to the start of each sector and steps the seeks; a ready
// poll about once a second reports drives whose ready state changed.
#pragma once

#include <cstdint>
#include <vector>

#include "core/U_Clock.h"
#include "core/U_Utilidades.h"

class TLista;

enum class TFdcFase : uint8_t { Idle, Command, Execution, Result };

// Interrupt sources of the controller.
constexpr uint8_t FDC_INT_RESULT = 1, FDC_INT_ATTENTION = 2, FDC_INT_DATA = 8;

struct TFdc {
  TFdcFase Phase;
  uint8_t Code;           // low 5 bits of the first byte; + 32 while a sector's bytes move
  bool MT, MF, SK;
  uint8_t Cmd[10];        // command bytes, Cmd[0] the first
  int CmdCount, CmdExpected;
  uint8_t Result[7];
  int ResultCount, ResultPos;
  uint32_t C, H, R, N, EOT, GPL, DTL;
  int Head;               // 0 or 1
  int Drive;              // current drive, -1 before the first command that selects one
  uint8_t ST0, ST1, ST2;
  uint8_t MSR;            // main status register
  uint8_t DOR;            // digital output register
  uint8_t DataRate;       // last byte written to port 0x1F
  int32_t ByteTime;       // T-states per data byte
  int32_t StepTime;       // milliseconds per step
  int32_t Countdown;      // ticks of "Ev_FDC_Em"
  int Seeking;            // drives seeking
  uint8_t DiscChanged;    // 0x7F or 0xFF
  bool TC;                // terminal-count level
  uint8_t Interrupts;     // FDC_INT_* bits
  // The sector being moved: a private copy of its data.
  bool HasBuffer;
  std::vector<uint8_t> Buffer;
  int32_t Pos, Len;       // transfer position and length
  // Where the sector (or the track being formatted) is on the disc.
  const void* TargetDisc;
  int TargetSide, TargetTrack, TargetIndex;
  int SectorsToGo;        // FORMAT TRACK
  int32_t TrackRoom;      // FORMAT TRACK: bytes of the track still before the index hole
  int TrackSector;        // READ TRACK: sectors read so far
  uint32_t WeakCounter;   // reads of sectors holding several copies; never reset
  bool ScanEqual, ScanLow, ScanHigh;
  bool ExecLed;           // the drive LED with Indicator = 1 ("Execution")
};
extern TFdc Fdc;

void FdcInit();
void FdcPowerOn();
void FdcReset();
void FdcDone();
void FdcTerminalCount(bool level);
void FdcInfo(TInfoList& list);
void FdcSaveState(TLista& list);
void FdcLoadState(const TLista& list);  // checks every key before it changes anything
// Raises the error FdcLoadState would raise, changing nothing.
void FdcCheckState(const TLista& list);
// A drive is about to lose its disc.
void FdcDiscRemoved(int drive);

// The port handlers (claimed at power-on).
void FdcWriteDOR(uint16_t port, uint8_t value);       // 0x1A
uint8_t FdcReadMSR(uint16_t port);                    // 0x1C
uint8_t FdcReadData(uint16_t port);                   // 0x1D
void FdcWriteData(uint16_t port, uint8_t value);      // 0x1D
void FdcWriteDataRate(uint16_t port, uint8_t value);  // 0x1F
uint8_t FdcReadDIR(uint16_t port);                    // 0x1F

// The level of the interrupt line given to the gate array.
bool FdcInterruptLine();
// ST3 of the drive and head in a drive/head byte.
uint8_t FdcST3(uint8_t driveHead);
