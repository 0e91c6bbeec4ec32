#include "devices/U_FDC.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "core/U_GUI.h"
#include "core/U_Utilidades.h"
#include "devices/U_Unidad.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "core/U_Lista.h"

TFdc Fdc;

namespace {

// Command codes (low 5 bits of the first byte).
enum : uint8_t {
  INVALID = 0,
  READ_TRACK = 2,
  SPECIFY = 3,
  SENSE_DRIVE = 4,
  WRITE_DATA = 5,
  READ_DATA = 6,
  RECALIBRATE = 7,
  SENSE_INT = 8,
  WRITE_DELETED = 9,
  READ_ID = 10,
  READ_DELETED = 12,
  FORMAT_TRACK = 13,
  SEEK = 15,
  SCAN_EQUAL = 17,
  SCAN_LOW = 25,
  SCAN_HIGH = 29,
  TRANSFER = 32,  // added to the code while a sector's bytes move
};

// Total command length by code, the first byte included.
constexpr uint8_t CommandLength[32] = {
    1, 1, 9, 3, 2, 9, 9, 2, 1, 9, 2, 1, 9, 6, 1, 3,  //
    1, 9, 1, 1, 1, 1, 1, 1, 1, 9, 1, 1, 1, 9, 1, 1,  //
};

// T-states per byte for data rates 500, 300, 250 and 1000 kbit/s.
constexpr int32_t ByteTimes[4] = {256, 427, 512, 128};
constexpr int32_t RatesKbit[4] = {500, 300, 250, 1000};

// What a formatted track holds. The disc turns at 300 rpm: from index hole
// to index hole, 200 ms, or rate / 8 x 0.2 bytes (6,250 at 250 kbit/s,
// 12,500 at 500 kbit/s in MFM; FM records half as many). FORMAT TRACK
// writes gap 4a, sync, index mark and gap 1 first, then per sector: sync,
// ID address mark, C H R N, CRC, gap 2, sync, data address mark, the data,
// CRC and gap 3 (GPL bytes).
constexpr int32_t TrackStartMFM = 80 + 12 + 4 + 50, SectorExtraMFM = 12 + 4 + 4 + 2 + 22 + 12 + 4 + 2;
constexpr int32_t TrackStartFM = 40 + 6 + 1 + 26, SectorExtraFM = 6 + 1 + 4 + 2 + 11 + 6 + 1 + 2;
// The most sectors a track of a disc image describes (and so a snapshot).
constexpr int MaxFormattedSectors = 29;
constexpr int32_t TickTime = 16000;       // 1 ms
constexpr int32_t PollTime = 0xFA0000;    // about 1.02 s
constexpr std::size_t BufferReserve = 0x10000;

// MSR bits
constexpr uint8_t MSR_BUSY = 0x10, MSR_EXEC = 0x20, MSR_DIO = 0x40, MSR_RQM = 0x80;

void FdcByteEvent();
void FdcTickEvent();
void FdcPollEvent();

// ---------------------------------------------------------------- interrupt

void SendLine() { SetInterruptSource(6, FdcInterruptLine()); }

void SetInt(uint8_t bits) {
  uint8_t old = Fdc.Interrupts;
  Fdc.Interrupts |= bits;
  if (Fdc.Interrupts != old) SendLine();
}

void ClearInt(uint8_t bits) {
  uint8_t old = Fdc.Interrupts;
  Fdc.Interrupts &= static_cast<uint8_t>(~bits);
  if (Fdc.Interrupts != old) SendLine();
}

void ExecLed(bool on) {
  Fdc.ExecLed = on;
  if (CfgEMU.Indicator == 1) GUI->InvalidateLed(TLed::Drive);
}

// ---------------------------------------------------------------- phases

bool Transferring() { return Fdc.Phase == TFdcFase::Execution && Fdc.Code >= TRANSFER; }
uint8_t BaseCode() { return Fdc.Code & 31; }

void EnterResult(int count) {
  Fdc.MSR = static_cast<uint8_t>((Fdc.MSR & ~MSR_EXEC) | MSR_DIO | MSR_RQM);
  Fdc.ResultPos = 0;
  Fdc.ResultCount = count;
  Fdc.Phase = TFdcFase::Result;
}

void EndWithoutResult() {
  Fdc.MSR &= static_cast<uint8_t>(~(MSR_BUSY | MSR_DIO));
  ClearInt(FDC_INT_RESULT | FDC_INT_DATA);
  Fdc.Phase = TFdcFase::Idle;
}

// The command ends with the seven-byte result. A data request still pending
// (an overrun, a terminal count, a disc taken out) ends with it.
void Finish() {
  Fdc.Code = BaseCode();
  CancelEvent(FdcByteEvent);
  ClearInt(FDC_INT_DATA);
  SetInt(FDC_INT_RESULT);
  const uint32_t v[7] = {Fdc.ST0, Fdc.ST1, Fdc.ST2, Fdc.C, Fdc.H, Fdc.R, Fdc.N};
  for (int i = 0; i < 7; i++) Fdc.Result[i] = static_cast<uint8_t>(v[i]);
  EnterResult(7);
}

void Invalid() {
  Fdc.ST0 = static_cast<uint8_t>((Fdc.ST0 & 0x3F) | 0x80);
  Fdc.Result[0] = Fdc.ST0;
  EnterResult(1);
}

// A command refused at its start: ST0 says so, ST1 may add the reason.
bool Refused(bool condition, uint8_t st1 = 0) {
  if (!condition) return false;
  Fdc.ST0 |= 0x80;
  Fdc.ST1 |= st1;
  Finish();
  return true;
}

void ScheduleByte() {
  CancelEvent(FdcByteEvent);
  ScheduleEvent(TStates + Fdc.ByteTime, FdcByteEvent);
}

void CountDown() {
  if (Fdc.Countdown > INT_MIN) Fdc.Countdown--;
}

// ---------------------------------------------------------------- drives and sectors

TUnidad& Current() { return Drives[Fdc.Drive]; }

void Select() {
  Fdc.Drive = Fdc.Cmd[1] & 3;
  Fdc.Head = (Fdc.Cmd[1] >> 2) & 1;
  Fdc.ST0 = Fdc.Cmd[1] & 7;
  if (!Current().Ready || Fdc.Head >= Current().Heads) Fdc.ST0 |= 0x08;
  Fdc.ST1 = Fdc.ST2 = 0;
}

void LoadParameters() {
  Fdc.C = Fdc.Cmd[2];
  Fdc.H = Fdc.Cmd[3];
  Fdc.R = Fdc.Cmd[4];
  Fdc.N = Fdc.Cmd[5];
  Fdc.EOT = Fdc.Cmd[6];
  Fdc.GPL = Fdc.Cmd[7];
  Fdc.DTL = Fdc.Cmd[8];
}

// The track under the current drive's head, or nullptr.
TPista* ReadableTrack() {
  TDisco* disc = Current().Disc.get();
  return disc ? disc->Track(Fdc.Head, Current().Cylinder) : nullptr;
}

bool RateMatches(const TPista& t) {
  unsigned rate = Fdc.DataRate & 3;
  return ((t.DataRate == 1 && rate == 2) || (t.DataRate == 2 && rate == 0)) &&
         t.RecordingMode == (Fdc.MF ? 2 : 1);
}

// The sector (or track being formatted) a transfer works on, found again.
TPista* TargetTrack() {
  TDisco* disc = Current().Disc.get();
  if (!disc || disc != Fdc.TargetDisc) return nullptr;
  return disc->Track(Fdc.TargetSide, Fdc.TargetTrack);
}

void Target(int index) {
  Fdc.TargetDisc = Current().Disc.get();
  Fdc.TargetSide = Fdc.Head;
  Fdc.TargetTrack = Current().Cylinder;
  Fdc.TargetIndex = index;
}

// Copies the sector into the buffer. A sector whose data holds several
// recorded copies gives them in turn; a sector shorter than the transfer
// reads zeros after its data.
void LoadBuffer(const TSector& s) {
  int32_t len = 128 << (Fdc.N & 7);
  Fdc.Buffer.assign(s.Data.begin(), s.Data.end());
  int32_t stored = s.Size();
  if (stored != len && stored / len > 0) {
    int32_t k = static_cast<int32_t>(Fdc.WeakCounter % static_cast<uint32_t>(stored / len));
    std::memmove(Fdc.Buffer.data(), Fdc.Buffer.data() + k * len, static_cast<std::size_t>(len));
    Fdc.WeakCounter++;
  }
  if (Fdc.N == 0) len = static_cast<int32_t>(Fdc.DTL);
  if (Fdc.Buffer.size() < static_cast<std::size_t>(len)) Fdc.Buffer.resize(static_cast<std::size_t>(len), 0);
  Fdc.Len = len;
  Fdc.Pos = 0;
  Fdc.HasBuffer = true;
}

// Looks for C, H, R on the current track; ST1 gets 0x80 when no sector has
// the identity (not when only N differs).
bool SearchSector() {
  Fdc.HasBuffer = false;
  TPista* t = ReadableTrack();
  if (!t) {
    Fdc.ST1 |= 0x80;
    return false;
  }
  if (RateMatches(*t))
    for (std::size_t i = 0; i < t->Sectors.size(); i++) {
      const TSector& s = t->Sectors[i];
      if (s.C != Fdc.C || s.H != Fdc.H || s.R != Fdc.R) continue;
      Current().IdIndex = static_cast<int32_t>(i);
      if (s.N != Fdc.N) return false;
      LoadBuffer(s);
      Target(static_cast<int>(i));
      return true;
    }
  Fdc.ST1 |= 0x80;
  return false;
}

// READ TRACK: the next sector in stored order, whatever its identity.
void ReadTrackSector() {
  Fdc.HasBuffer = false;
  TPista* t = ReadableTrack();
  if (!t || !RateMatches(*t) || t->Sectors.empty()) {
    Fdc.ST0 = static_cast<uint8_t>((Fdc.ST0 & 7) | 0x40);
    Fdc.ST1 |= 0x01;  // no address mark
    Finish();
    return;
  }
  if (static_cast<std::size_t>(Fdc.TrackSector) >= t->Sectors.size()) {
    Fdc.ST0 = static_cast<uint8_t>((Fdc.ST0 & 7) | 0x40);
    Fdc.ST1 |= 0x80;  // the track ended before EOT sectors
    Finish();
    return;
  }
  const TSector& s = t->Sectors[static_cast<std::size_t>(Fdc.TrackSector)];
  if (s.C != Fdc.C || s.H != Fdc.H || s.R != Fdc.R || s.N != Fdc.N) Fdc.ST1 |= 0x04;
  Current().IdIndex = Fdc.TrackSector;
  LoadBuffer(s);
  Target(Fdc.TrackSector);
  Fdc.MSR |= MSR_EXEC;
  Fdc.Code += TRANSFER;
  ScheduleByte();
}

// ---------------------------------------------------------------- formatting

// The bytes FORMAT TRACK writes for one sector (N and GPL of the command).
int32_t FormatSectorBytes() {
  return (Fdc.MF ? SectorExtraMFM : SectorExtraFM) + (128 << (Fdc.Cmd[2] & 7)) + Fdc.Cmd[4];
}

// The format reaches the index hole before the next sector would be
// whole, or the track holds as many sectors as a disc image describes: the
// controller ends the command there (formatted counts the track's sectors).
bool IndexHoleFirst(std::size_t formatted) {
  return FormatSectorBytes() > Fdc.TrackRoom || formatted >= MaxFormattedSectors;
}

// ---------------------------------------------------------------- sector end

void SectorEnd() {
  Fdc.Code = BaseCode();
  Fdc.Countdown = 4;
  if (Fdc.Code == READ_TRACK) {
    Fdc.R++;
    if (++Fdc.TrackSector >= static_cast<int>(Fdc.EOT)) {
      Fdc.R = 1;
      Fdc.C++;
      Finish();
    }
    return;
  }
  if (++Fdc.R > Fdc.EOT) {
    // A multi-track command goes on with side 1, whose sectors carry H = 1;
    // at its end the next sector is side 0 of the next cylinder.
    Fdc.R = 1;
    if (Fdc.MT) Fdc.H ^= 1;
    if (Fdc.MT && Fdc.Head == 0) {
      Fdc.Head = 1;
    } else {
      Fdc.C++;
      Finish();
    }
  }
}

// The last byte of a sector (or of a format identity) has moved.
void TransferComplete() {
  switch (BaseCode()) {
    case WRITE_DATA:
    case WRITE_DELETED: {
      TPista* t = TargetTrack();
      if ((Fdc.ST0 & 0xC0) == 0 && t && static_cast<std::size_t>(Fdc.TargetIndex) < t->Sectors.size()) {
        // The sector now holds what was written: one copy, at least its
        // nominal size (a short transfer with N = 0 is padded with zeros).
        TSector& s = t->Sectors[static_cast<std::size_t>(Fdc.TargetIndex)];
        std::size_t keep = std::max<std::size_t>(static_cast<std::size_t>(Fdc.Len), 128u << (Fdc.N & 7));
        if (Fdc.Buffer.size() < keep) Fdc.Buffer.resize(keep, 0);
        Fdc.Buffer.resize(keep);
        // the disc counts as changed only when the sector did
        if (s.Data != Fdc.Buffer || s.ST1 != Fdc.ST1 || s.ST2 != Fdc.ST2) {
          s.Data.assign(Fdc.Buffer.begin(), Fdc.Buffer.end());
          s.ST1 = Fdc.ST1;
          s.ST2 = Fdc.ST2;
          Current().Disc->Modified = true;
        }
      }
      SectorEnd();
      break;
    }
    case FORMAT_TRACK: {
      std::size_t formatted = 0;
      if (TPista* t = TargetTrack()) {
        TSector s;
        s.C = Fdc.Buffer[0];
        s.H = Fdc.Buffer[1];
        s.R = Fdc.Buffer[2];
        s.N = Fdc.Buffer[3];
        s.Data.assign(std::size_t{128} << (Fdc.N & 7), t->Filler);
        t->Sectors.push_back(std::move(s));
        formatted = t->Sectors.size();
      }
      Fdc.TrackRoom -= FormatSectorBytes();
      Fdc.Code = BaseCode();
      Fdc.Countdown = 4;
      Fdc.Pos = 0;
      // the next identity after the countdown, unless the sectors asked for
      // are done or the index hole comes first
      if (--Fdc.SectorsToGo > 0 && !IndexHoleFirst(formatted)) break;
      Fdc.ST1 |= 0x80;
      Fdc.C = Fdc.Buffer[0];
      Fdc.H = Fdc.Buffer[1];
      Fdc.R = Fdc.Buffer[2];
      Fdc.N = Fdc.Buffer[3];
      Finish();
      break;
    }
    case SCAN_EQUAL:
    case SCAN_LOW:
    case SCAN_HIGH: {
      Fdc.ST2 &= 0xF3;
      if (Fdc.ScanEqual) Fdc.ST2 |= 0x08;
      uint8_t code = BaseCode();
      if ((code == SCAN_EQUAL && !Fdc.ScanEqual) || (code == SCAN_LOW && !Fdc.ScanLow) ||
          (code == SCAN_HIGH && !Fdc.ScanHigh))
        Fdc.ST2 |= 0x04;
      SectorEnd();
      if (Fdc.Phase == TFdcFase::Execution && !(Fdc.ST2 & 0x04)) Finish();
      break;
    }
    default:  // the reads
      SectorEnd();
      break;
  }
}

// After a byte moved: the next one's timer, or the sector's end.
void ByteMoved() {
  if (Fdc.Pos < Fdc.Len) {
    ScheduleByte();
  } else {
    CancelEvent(FdcByteEvent);
    TransferComplete();
  }
}

// A byte from the processor during a transfer.
void TakeByte(uint8_t b) {
  Fdc.MSR &= static_cast<uint8_t>(~MSR_RQM);
  std::size_t pos = static_cast<std::size_t>(Fdc.Pos);
  switch (BaseCode()) {
    case SCAN_EQUAL:
    case SCAN_LOW:
    case SCAN_HIGH:
      if (pos < Fdc.Buffer.size()) {
        uint8_t d = Fdc.Buffer[pos];
        if (d != 0xFF && b != 0xFF) {
          Fdc.ScanEqual = Fdc.ScanEqual && d == b;
          Fdc.ScanLow = Fdc.ScanLow && d <= b;
          Fdc.ScanHigh = Fdc.ScanHigh && d >= b;
        }
      }
      break;
    default:  // the writes and the format identities
      if (pos < Fdc.Buffer.size()) Fdc.Buffer[pos] = b;
      break;
  }
  if (Fdc.Pos < Fdc.Len) Fdc.Pos++;
  ByteMoved();
}

bool IsRead(uint8_t code) { return code == READ_DATA || code == READ_DELETED || code == READ_TRACK; }
bool IsScan(uint8_t code) { return code == SCAN_EQUAL || code == SCAN_LOW || code == SCAN_HIGH; }
bool IsWrite(uint8_t code) { return code == WRITE_DATA || code == WRITE_DELETED; }

// ---------------------------------------------------------------- command start

void StartFormat() {
  TDisco& disc = *Current().Disc;
  Fdc.Countdown = 4;
  Fdc.MSR &= static_cast<uint8_t>(~MSR_RQM);
  while (disc.Sides.size() <= static_cast<std::size_t>(Fdc.Head)) disc.Sides.emplace_back();
  auto& side = disc.Sides[static_cast<std::size_t>(Fdc.Head)];
  while (side.size() <= static_cast<std::size_t>(Current().Cylinder)) side.emplace_back();
  TPista& t = side[static_cast<std::size_t>(Current().Cylinder)];
  Fdc.N = Fdc.Cmd[2];
  Fdc.SectorsToGo = Fdc.Cmd[3];
  t.Sectors.clear();
  unsigned rate = Fdc.DataRate & 3;
  t.DataRate = rate == 2 ? 1 : rate == 3 ? 3 : 2;
  t.RecordingMode = Fdc.MF ? 2 : 1;
  t.Gap3 = Fdc.Cmd[4];
  t.Filler = Fdc.Cmd[5];
  disc.Modified = true;
  Target(0);
  Fdc.Buffer.assign(4, 0);
  Fdc.Pos = 0;
  Fdc.Len = 4;
  // one turn of the disc, less what comes before the first sector
  Fdc.TrackRoom = RatesKbit[rate] * 25 / (Fdc.MF ? 1 : 2) - (Fdc.MF ? TrackStartMFM : TrackStartFM);
}

void CommandStart() {
  TUnidad* d = nullptr;
  switch (Fdc.Code) {
    case SPECIFY:
      Fdc.StepTime = (16 - (Fdc.Cmd[1] >> 4)) * 2;
      EndWithoutResult();
      return;
    case SENSE_DRIVE:
      Fdc.Result[0] = FdcST3(Fdc.Cmd[1]);
      EnterResult(1);
      return;
    case READ_DATA:
    case READ_DELETED:
    case READ_TRACK:
    case WRITE_DATA:
    case WRITE_DELETED:
    case SCAN_EQUAL:
    case SCAN_LOW:
    case SCAN_HIGH:
      Select();
      LoadParameters();
      d = &Current();
      if (Refused(!d->Ready)) return;
      if (IsWrite(Fdc.Code) && Refused(d->Protected, 0x02)) return;
      Fdc.Countdown = 4;
      Fdc.MSR &= static_cast<uint8_t>(~MSR_RQM);
      if (IsRead(Fdc.Code)) Fdc.MSR |= MSR_DIO;
      Fdc.TrackSector = 0;
      return;
    case READ_ID: {
      Select();
      LoadParameters();
      d = &Current();
      if (Refused(!d->Disc || !d->Ready)) return;
      Fdc.Countdown = 4;
      Fdc.MSR = static_cast<uint8_t>((Fdc.MSR & ~MSR_RQM) | MSR_EXEC);
      TPista* t = d->Disc->Track(Fdc.Head, d->Cylinder);
      if (!t || t->Sectors.empty()) {
        Fdc.ST0 |= 0x40;
        Fdc.ST1 |= 0x05;
      } else {
        d->IdIndex = static_cast<int32_t>((static_cast<uint32_t>(d->IdIndex) + 1) % t->Sectors.size());
        const TSector& s = t->Sectors[static_cast<std::size_t>(d->IdIndex)];
        Fdc.C = s.C;
        Fdc.H = s.H;
        Fdc.R = s.R;
        Fdc.N = s.N;
      }
      return;
    }
    case FORMAT_TRACK:
      // sectors of 128 << N bytes exist only up to N = 7
      if (Fdc.Cmd[2] > 7) {
        Invalid();
        return;
      }
      Select();
      d = &Current();
      if (Refused(!d->Disc || !d->Ready)) return;
      if (Refused(d->Protected, 0x02)) return;  // as a write is
      // The head does not reach beyond the drive's last cylinder: the
      // drive reports a fault (equipment check), nothing is formatted.
      if (d->Cylinder >= d->Cylinders) {
        Fdc.ST0 |= 0x50;
        Finish();
        return;
      }
      StartFormat();
      return;
    case RECALIBRATE:
    case SEEK:
      Select();
      d = &Current();
      if (!d->Seeking) Fdc.Seeking++;  // a new seek of a seeking drive replaces its target
      Fdc.Countdown = 4;
      d->Seeking = true;
      d->SeekTarget = Fdc.Code == SEEK ? Fdc.Cmd[2] : 0;
      d->StepsLeft = 255;
      EndWithoutResult();
      Fdc.MSR |= static_cast<uint8_t>(1 << Fdc.Drive);
      return;
    case SENSE_INT:
      if (Fdc.Interrupts & FDC_INT_ATTENTION) {
        ClearInt(FDC_INT_ATTENTION);
        Fdc.Result[0] = Fdc.ST0;
        Fdc.Result[1] = static_cast<uint8_t>(Drives[Fdc.ST0 & 3].Cylinder);
        EnterResult(2);
      } else {
        Invalid();
      }
      return;
    default:
      Invalid();
      return;
  }
}

// ---------------------------------------------------------------- events

// The countdown of the execution phase has run out.
void StartExecution() {
  uint8_t code = Fdc.Code;
  if (code == READ_ID) {
    Finish();
  } else if (code == FORMAT_TRACK) {
    // not even one sector of this size fits on the track: the index hole
    // ends the command before any identity is asked for
    if (IndexHoleFirst(0)) {
      Fdc.ST1 |= 0x80;
      Finish();
      return;
    }
    Fdc.MSR |= MSR_EXEC;
    Fdc.Code += TRANSFER;
    ScheduleByte();
  } else if (code == READ_TRACK) {
    ReadTrackSector();
  } else if (IsRead(code) || IsWrite(code) || IsScan(code)) {
    if (!SearchSector()) {
      Fdc.ST0 = static_cast<uint8_t>((Fdc.ST0 & 7) | 0x40);
      Fdc.ST1 |= 0x04;
      Finish();
      return;
    }
    Fdc.MSR |= MSR_EXEC;
    if (IsWrite(code)) std::fill(Fdc.Buffer.begin(), Fdc.Buffer.end(), 0);
    Fdc.ScanEqual = Fdc.ScanLow = Fdc.ScanHigh = true;
    Fdc.Code += TRANSFER;
    ScheduleByte();
  }
}

void EndSeek(int j, uint8_t st0) {
  TUnidad& d = Drives[j];
  Fdc.ST0 = st0;
  Fdc.Seeking--;
  d.Seeking = false;
  Fdc.DiscChanged = 0x7F;
  Fdc.MSR &= static_cast<uint8_t>(~(1 << j));
  SetInt(FDC_INT_ATTENTION);
}

// One step of every seeking drive; at most one seek ends per tick.
void StepSeeks() {
  for (int j = 0; j < DriveCount; j++) {
    TUnidad& d = Drives[j];
    if (!d.Seeking) continue;
    // the drive's own number, with the head of the last command
    uint8_t driveHead = static_cast<uint8_t>((Fdc.Cmd[1] & 4) | j);
    if (!d.Ready) {
      EndSeek(j, static_cast<uint8_t>(j | 0x78));
      return;
    }
    d.Cylinder += (d.SeekTarget > d.Cylinder) - (d.SeekTarget < d.Cylinder);
    if (d.Cylinder == d.SeekTarget) {
      d.IdIndex = 0;
      EndSeek(j, driveHead | 0x20);
      return;
    }
    if (--d.StepsLeft <= 0) {
      EndSeek(j, driveHead | 0x70);
      return;
    }
    Fdc.Countdown = Fdc.StepTime;
  }
}

void FdcTickEvent() {
  if (Fdc.Phase == TFdcFase::Idle && Fdc.Seeking > 0) {
    CountDown();
    if (Fdc.Countdown <= 0) StepSeeks();
  } else if (Fdc.Phase == TFdcFase::Execution) {
    CountDown();
    if (Fdc.Countdown <= 0) StartExecution();
  }
  ScheduleEvent(TStates + TickTime, FdcTickEvent);
}

void FdcByteEvent() {
  if (!Transferring()) return;
  if (!Current().Ready) {
    Fdc.ST0 = static_cast<uint8_t>((Fdc.ST0 & 7) | 0xC8);
    Finish();
    return;
  }
  if (Fdc.MSR & MSR_RQM) {  // the previous byte did not move in time
    Fdc.ST0 |= 0x40;
    Fdc.ST1 |= 0x10;
    Finish();
    return;
  }
  if (Fdc.Pos >= Fdc.Len) {  // nothing to move (a length of 0)
    TransferComplete();
    return;
  }
  Fdc.MSR |= MSR_RQM;
  SetInt(FDC_INT_DATA);
  // The byte must move within one byte time, else the next tick is an
  // overrun; moving it re-arms the timer for the byte after.
  ScheduleByte();
}

void FdcPollEvent() {
  if (Fdc.Phase == TFdcFase::Idle && Fdc.Seeking == 0)
    for (int j = 0; j < DriveCount; j++) {
      TUnidad& d = Drives[j];
      if (d.Ready == d.WasReady) continue;
      d.WasReady = d.Ready;
      Fdc.ST0 = static_cast<uint8_t>(j | 0xC0 | (d.Ready ? 0 : 0x08));
      SetInt(FDC_INT_ATTENTION);
      break;
    }
  ScheduleEvent(TStates + PollTime, FdcPollEvent);
}

}  // namespace

// ---------------------------------------------------------------- ports

void FdcWriteDOR(uint16_t, uint8_t v) {
  uint8_t changed = Fdc.DOR ^ v;
  if ((changed & 0x04) && (v & 0x04)) FdcReset();
  if (changed & 0x10) SetMotor(v & 0x10);
  Fdc.DOR = v;
}

uint8_t FdcReadMSR(uint16_t) { return Fdc.MSR; }

void FdcWriteDataRate(uint16_t, uint8_t v) {
  Fdc.DataRate = v;
  Fdc.ByteTime = ByteTimes[v & 3];
}

uint8_t FdcReadDIR(uint16_t) {
  if ((Fdc.DOR & 0x13) != 0x10) return 0x7F;
  if (Fdc.Drive < 0 || !Current().Ready) return 0xFF;
  return Fdc.DiscChanged;
}

void FdcWriteData(uint16_t, uint8_t b) {
  if (Fdc.Phase != TFdcFase::Idle || (b & 0x1F) != SENSE_INT) ClearInt(FDC_INT_ATTENTION);
  if (Fdc.Phase == TFdcFase::Idle) {
    Fdc.Phase = TFdcFase::Command;
    Fdc.MT = b & 0x80;
    Fdc.MF = b & 0x40;
    Fdc.SK = b & 0x20;
    Fdc.Code = b & 0x1F;
    Fdc.CmdCount = 0;
    Fdc.CmdExpected = CommandLength[Fdc.Code];
    Fdc.MSR |= MSR_BUSY;
  }
  if (Fdc.Phase == TFdcFase::Command) {
    Fdc.Cmd[Fdc.CmdCount++] = b;
    if (Fdc.CmdCount < Fdc.CmdExpected) return;
    Fdc.Phase = TFdcFase::Execution;
    if (Fdc.Seeking > 0 && Fdc.Code != RECALIBRATE && Fdc.Code != SEEK) Fdc.Code = INVALID;
    CommandStart();
    if (CfgEMU.Indicator == 1 && Fdc.Phase == TFdcFase::Execution) ExecLed(true);
  }
  if (Fdc.Phase == TFdcFase::Execution) {
    ClearInt(FDC_INT_DATA);
    if (Transferring() && !IsRead(BaseCode())) TakeByte(b);
  }
}

uint8_t FdcReadData(uint16_t) {
  ClearInt(FDC_INT_ATTENTION);
  if (Fdc.Phase == TFdcFase::Execution) {
    ClearInt(FDC_INT_DATA);
    if (!Transferring() || !IsRead(BaseCode())) return 0xFF;
    uint8_t v = static_cast<std::size_t>(Fdc.Pos) < Fdc.Buffer.size() ? Fdc.Buffer[static_cast<std::size_t>(Fdc.Pos)] : 0xFF;
    Fdc.Pos++;
    Fdc.MSR &= static_cast<uint8_t>(~MSR_RQM);
    ByteMoved();
    return v;
  }
  if (Fdc.Phase == TFdcFase::Result) {
    uint8_t v = Fdc.Result[Fdc.ResultPos++];
    if (Fdc.ResultPos >= Fdc.ResultCount) {
      if (CfgEMU.Indicator == 1) ExecLed(false);
      EndWithoutResult();
    }
    return v;
  }
  return 0xFF;
}

// ---------------------------------------------------------------- hooks

bool FdcInterruptLine() { return (Fdc.DOR & 0x08) && Fdc.Interrupts != 0; }

uint8_t FdcST3(uint8_t b) {
  const TUnidad& d = Drives[b & 3];
  uint8_t v = b & 7;
  if (!d.Present) return v;
  if (d.Heads == 2) v |= 0x08;
  if (d.Ready && d.Cylinder == 0) v |= 0x10;
  if (d.Ready) v |= 0x20;
  if (d.Protected) v |= 0x40;
  return v;
}

void FdcInit() {
  DrivesInit();
  RegisterEvent("Ev_FDC_IO", FdcByteEvent);
  RegisterEvent("Ev_FDC_Em", FdcTickEvent, true);
  RegisterEvent("Ev_FDC_Po", FdcPollEvent, true);
  Fdc.Buffer.reserve(BufferReserve);
  Fdc.Drive = -1;
  Fdc.MSR = MSR_RQM;
  Fdc.DiscChanged = 0x7F;
  Fdc.StepTime = 30;
  Fdc.ByteTime = ByteTimes[0];
}

void FdcPowerOn() {
  OutPorts[0x1A] = FdcWriteDOR;
  InPorts[0x1C] = FdcReadMSR;
  InPorts[0x1D] = FdcReadData;
  OutPorts[0x1D] = FdcWriteData;
  OutPorts[0x1F] = FdcWriteDataRate;
  InPorts[0x1F] = FdcReadDIR;
  RebuildDrives();
}

void FdcReset() {
  SetMotor(false);
  Fdc.DiscChanged = 0x7F;
  Fdc.ST0 = Fdc.ST1 = Fdc.ST2 = 0;
  Fdc.StepTime = 30;
  Fdc.Seeking = 0;
  Fdc.MSR = MSR_RQM;
  for (TUnidad& d : Drives) {
    d.Seeking = false;
    if (d.Present) d.WasReady = !d.Ready;  // the poll reports every fitted drive once
  }
  CancelEvent(FdcPollEvent);
  ScheduleEvent(TStates, FdcPollEvent);
  Fdc.Phase = TFdcFase::Idle;
  Fdc.Code = BaseCode();
  Fdc.HasBuffer = false;
  CancelEvent(FdcByteEvent);
  Fdc.Interrupts = 0;
  SendLine();
  Fdc.TC = false;
  Fdc.ExecLed = false;
  if (CfgEMU.Indicator == 1) GUI->InvalidateLed(TLed::Drive);
  FdcWriteDataRate(0x1F, 0);
  FdcWriteDOR(0x1A, 0);
  CancelEvent(FdcTickEvent);
  ScheduleEvent(TStates + TickTime, FdcTickEvent);
}

void FdcDone() {
  Fdc.HasBuffer = false;
  std::vector<uint8_t>().swap(Fdc.Buffer);
  DrivesDone();
}

void FdcTerminalCount(bool level) {
  if (level == Fdc.TC) return;
  Fdc.TC = level;
  if (level && Fdc.Phase == TFdcFase::Execution) {
    // a write sector not yet complete is not stored
    Finish();
  }
}

void FdcDiscRemoved(int drive) {
  Fdc.DiscChanged = 0xFF;
  if (Fdc.Phase == TFdcFase::Execution && drive == (Fdc.ST0 & 3)) {
    Fdc.ST0 |= 0xC0;
    if (Fdc.HasBuffer) std::fill(Fdc.Buffer.begin(), Fdc.Buffer.end(), 0xFF);
    Finish();
  }
}

void FdcInfo(TInfoList& list) {
  list.emplace_back("FDC_Main", Format8(Fdc.MSR));
  list.emplace_back("FDC_St0", Format8(Fdc.ST0));
  list.emplace_back("FDC_St1", Format8(Fdc.ST1));
  list.emplace_back("FDC_St2", Format8(Fdc.ST2));
  list.emplace_back("FDC_St3", Format8(FdcST3(Fdc.Cmd[1])));
}

void FdcSaveState(TLista& list) {
  WriteInt(list, "FDC_Motor", DriveMotor ? 1 : 0);
  for (int i = 0; i < 2; i++) WriteIntIdx(list, "FDC_Trk", i, Drives[i].Cylinder);
}

namespace {
struct TFdcKeys {
  bool Motor;
  int32_t Cylinder[2];
};
TFdcKeys ReadKeys(const TLista& list) {
  TFdcKeys k;
  k.Motor = ReadInt(list, "FDC_Motor") != 0;
  // seeks move the heads within 0-255 only
  for (int i = 0; i < 2; i++) k.Cylinder[i] = ReadIntRange(list, IndexedKey("FDC_Trk", i), 0, 255);
  return k;
}
}  // namespace

void FdcCheckState(const TLista& list) { (void)ReadKeys(list); }

void FdcLoadState(const TLista& list) {
  TFdcKeys k = ReadKeys(list);
  DriveMotor = k.Motor;
  // The register's motor bit is the motor line: a program that switches the
  // motor off (or on again) after the load must find it as it was. A motor
  // that ran was switched on by a program that had the controller running.
  if (k.Motor && !(Fdc.DOR & 0x10)) Fdc.DOR |= 0x14;
  if (!k.Motor) Fdc.DOR &= static_cast<uint8_t>(~0x10);
  for (int i = 0; i < 2; i++) Drives[i].Cylinder = k.Cylinder[i];
  Fdc.ExecLed = false;
  GUI->InvalidateLed(TLed::Drive);
}
