/*
 * Emulates the gate array's register file on ports 0xE0-0xFF: palette writes, bank registers,
 * keyboard registers, video control, system commands, the timer, the beeper and a real-time clock.
 * Port writes first bring the video generator or beeper up to the current T-state, then store the
 * register and apply its side effect. Interrupt sources set or clear bits of GA.InterruptStatus,
 * and every change goes through UpdateInterruptLines, which drives the Z80's INT and NMI lines
 * according to FdcRouting. Frame events (vertical sync, three timer ticks) are scheduled by
 * GateArrayFrameStart, while the clock event reschedules itself. Snapshots are read into a copy
 * first so that a bad key leaves GA unchanged.
 */
#include "machine/U_GA.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <string>

#include "core/U_RunState.h"
#include "core/U_GUI.h"
#include "core/U_Utilidades.h"
#include "cpu/U_Z80.h"
#include "devices/U_FDC.h"
#include "devices/U_Teclado.h"
#include "machine/U_Sound.h"
#include "machine/U_MemIO.h"
#include "machine/U_Video.h"
#include "core/U_Cfg.h"
#include "core/U_Lista.h"

TGateArray GA;
// Filled once by GateArrayInit and read in a loop by BeeperCatchUp.
int16_t BeeperWave[BeeperWaveLength];

// clang-format off
const uint32_t ColourTable[32] = {
    0x808080, 0x808080, 0x800080, 0x800080, 0x808080, 0x808080, 0x80FF80, 0x80FF80,
    0x000080, 0x000000, 0x8000FF, 0x0000FF, 0x800000, 0xFF0000, 0xFF0080, 0xFF00FF,
    0x00FF80, 0x00FF00, 0x80FFFF, 0x00FFFF, 0x80FF00, 0xFFFF00, 0xFFFF80, 0xFFFFFF,
    0x008080, 0x008000, 0x8080FF, 0x0080FF, 0x808000, 0xFF8000, 0xFF8080, 0xFF80FF};
const uint32_t MonoTable[32] = {
    0x808080, 0x808080, 0x000000, 0x000000, 0x808080, 0x808080, 0xFFFFFF, 0xFFFFFF,
    0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000,
    0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
    0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080};
// clang-format on

namespace {

// Register file indexes.
constexpr int RegKbdData = 4, RegKbdControl = 5, RegVideo = 7, RegCommand = 8, RegClockRun = 9,
              RegSecond = 10, RegMinute = 11, RegHour = 12, RegDay = 13, RegMonth = 14, RegYear = 15;
constexpr uint8_t ClockStopped = 0x80;  // bit 7 of the year register

// Frame times of the gate array's events.
constexpr int32_t VSyncEnd = 15467;    // 29 video lines after the frame start
constexpr int32_t VSyncMiddle = 7733;  // tells the two vertical-sync entries apart
constexpr int32_t TimerTimes[3] = {1067, 94400, 187733};
constexpr int32_t ClockTickTStates = 62500;  // 16,000,000 / 256

// The firmware's start-up shortcut taken by the power command.
constexpr uint16_t FastBootPC = 0x41D6, FastBootTarget = 0x472D;

// Switched between the colour and mono tables by LoadColourTable; every derived colour is looked
// up through it.
const uint32_t* Colours = ColourTable;  // the table in use

bool HostTimeFixed = false;
THostTime FixedHostTime;

THostTime HostTime() {
  // A fixed time set through SetFixedHostTime wins over the host clock.
  if (HostTimeFixed) return FixedHostTime;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t;
  localtime_r(&ts.tv_sec, &t);
  // Converts struct tm's years-since-1900 and zero-based month to calendar values, and nanoseconds
  // to milliseconds.
  return {t.tm_year + 1900,
          t.tm_mon + 1,
          t.tm_mday,
          t.tm_hour,
          t.tm_min,
          t.tm_sec,
          static_cast<int>(ts.tv_nsec / 1000000)};
}

// Days in a month of the clock. A month register outside 1-12 (only a program
// can write one) counts as a month of 31 days.
int MonthLength(int month, int yearReg) {
  static const uint8_t Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  // The year register counts from 1980, so every value divisible by 4 is a leap year. The &3 also
  // ignores the clock's stop bit 7.
  if (month == 2 && (yearReg & 3) == 0) return 29;
  return Days[month - 1];
}

// The border number and the colours derived from it.
void ComputeBorder() {
  int number;
  // With the screen switched off the border is colour number 9. In inverted mode it follows
  // palette register 1, otherwise the low five bits of 0xF7.
  if (GA.ScreenOff)
    number = 9;
  else if (GA.Reg[RegVideo] & 0x80)
    number = GA.Palette[1];
  else
    number = GA.Reg[RegVideo] & 0x1F;
  GA.BorderColour = Colours[number];
}

// The video state from register 0xF7 and ScreenOff, without catching up.
void ApplyVideoControl() {
  const uint8_t f = GA.Reg[RegVideo];
  GA.InvertMask = (f & 0x80) ? 0xFF : 0x00;
  ComputeBorder();
  // The picture is enabled only when bit 6 is set and no system command has switched the screen
  // off.
  GA.ScreenEnable = (f & 0x40) && !GA.ScreenOff;
}

void ComputePaletteColours() {
  for (int i = 0; i < 16; i++) GA.PaletteColour[i] = Colours[GA.Palette[i]];
  ComputeBorder();
}

void LoadClockFromHost() {
  const THostTime t = HostTime();
  // Converts milliseconds to the 256-per-second sub-second counter, e.g. 500 ms gives 128.
  GA.Reg[RegClockRun] = static_cast<uint8_t>(t.Millisecond * 256 / 1000);
  GA.Reg[RegSecond] = static_cast<uint8_t>(t.Second);
  GA.Reg[RegMinute] = static_cast<uint8_t>(t.Minute);
  GA.Reg[RegHour] = static_cast<uint8_t>(t.Hour);
  GA.Reg[RegDay] = static_cast<uint8_t>(t.Day);
  GA.Reg[RegMonth] = static_cast<uint8_t>(t.Month);
  // Only seven bits hold the year, so the count wraps after 128 years.
  GA.Reg[RegYear] = static_cast<uint8_t>((t.Year - 1980) & 0x7F);  // bit 7 clear: the clock runs
}

// ---------------------------------------------------------------- events

void VerticalSyncEvent() { SetInterruptSource(2, TStates < VSyncMiddle); }

void TimerEvent() {
  SetInterruptSource(0, true);
  // Ticks pile up until port 0xF7 is read, which returns and clears them.
  if (GA.TimerTicks < 15) GA.TimerTicks++;
}

// Adds one to a clock register; true when it reached its limit and went back
// to its first value.
bool ClockCarry(int reg, int limit, uint8_t first) {
  const int v = GA.Reg[reg] + 1;
  if (v < limit) {
    GA.Reg[reg] = static_cast<uint8_t>(v);
    return false;
  }
  // The register is set back to its first value (0 for times, 1 for day and month) rather than to
  // zero.
  GA.Reg[reg] = first;
  return true;
}

void ClockEvent() {
  // Rescheduled from the due time, not from now, so late dispatch never makes the clock drift; it
  // is rescheduled even while the clock is stopped.
  ScheduleEvent(EventDueTime + ClockTickTStates, ClockEvent);
  uint8_t* r = GA.Reg;
  if (r[RegYear] & ClockStopped) return;
  if (!ClockCarry(RegClockRun, 256, 0)) return;
  if (!ClockCarry(RegSecond, 60, 0)) return;
  if (!ClockCarry(RegMinute, 60, 0)) return;
  if (!ClockCarry(RegHour, 24, 0)) return;
  // The limit is the month length plus one because days start at 1. For example, in a leap
  // February day 29 becomes 30, reaches the limit, resets to 1 and carries into the month.
  if (!ClockCarry(RegDay, MonthLength(r[RegMonth], r[RegYear]) + 1, 1)) return;
  if (!ClockCarry(RegMonth, 13, 1)) return;
  // Masking keeps bit 7 clear, so the clock keeps running after a year carry.
  r[RegYear] = static_cast<uint8_t>((r[RegYear] + 1) & 0x7F);
}

// ---------------------------------------------------------------- commands

void PowerCommand(uint8_t v) {
  if (Z80.PC == FastBootPC && CfgEMU.Fast_Boot) {
    VideoCatchUp();
    // Clears 0xC000 through 0xC500 inclusive, then stores the number of 16 KB RAM pages at address
    // 7 before jumping ahead.
    std::fill(RAM.begin() + 0xC000, RAM.begin() + 0xC501, uint8_t{0});
    RAM[7] = static_cast<uint8_t>(RAM.size() / 0x4000);
    Z80.PC = FastBootTarget;
  }
  // Only bits 4-5 of the command byte are kept; the GUI is told on every power command.
  GA.PowerState = (v >> 4) & 3;
  GUI->PostPowerState();
}

void SetFdcRouting(uint8_t routing) {
  GA.FdcRouting = routing;
  UpdateInterruptLines();
}

void SystemCommand(uint8_t v) {
  switch (v & 0x0F) {
    case 1:
      GUI->PostResetMachine(0);
      break;
    case 2:
      SetFdcRouting(FdcToNMI);
      break;
    case 3:
      SetFdcRouting(FdcToINT);
      break;
    case 4:
      SetFdcRouting(FdcOff);
      break;
    case 5:
      FdcTerminalCount(true);
      break;
    case 6:
      FdcTerminalCount(false);
      break;
    case 7:
      GA.ScreenOff = false;
      UpdateVideoControl();
      break;
    case 8:
      GA.ScreenOff = true;
      UpdateVideoControl();
      break;
    case 11:
      GA.BeeperOn = true;
      // Each beep starts the tone from its first sample.
      GA.BeeperWavePos = 0;
      break;
    case 12:
      GA.BeeperOn = false;
      break;
    case 15:
      PowerCommand(v);
      break;
    default:
      break;  // 0, 9, 10, 13, 14: nothing
  }
}

// ---------------------------------------------------------------- snapshot keys

// Every key read and checked into a copy of the gate array.
TGateArray ReadState(const TLista& list) {
  // Starts from the live state so fields that have no key (derived colours, BeeperSamplePos) keep
  // their current values. Each range read raises an error for a missing or out-of-range key before
  // GA is touched.
  TGateArray g = GA;
  for (int i = 0; i < 16; i++) {
    g.Palette[i] = static_cast<uint8_t>(ReadIntRange(list, IndexedKey("Pal_", i), 0, 31));
    g.Reg[i] = static_cast<uint8_t>(ReadIntRange(list, IndexedKey("GA_", i), 0, 255));
  }
  g.TimerTicks = static_cast<uint8_t>(ReadIntRange(list, "GA_Rd", 0, 15));
  g.BeeperWavePos = ReadIntRange(list, "GA_CntAud", 0, BeeperWaveLength - 1);
  g.PowerState = static_cast<uint8_t>(ReadIntRange(list, "GA_Power", 0, 3));
  g.InterruptStatus = static_cast<uint8_t>(ReadIntRange(list, "GA_IRQs", 0, 255));
  g.FdcRouting = static_cast<uint8_t>(ReadIntRange(list, "GA_TIntFdd", 0, 2));
  g.BeeperOn = ReadInt(list, "GA_EstAud") != 0;
  g.ScreenOff = ReadInt(list, "GA_FVid") != 0;
  return g;
}
}  // namespace

// ---------------------------------------------------------------- interfaces

void SetFixedHostTime(const THostTime* time) {
  HostTimeFixed = time != nullptr;
  // The record is copied, so the caller's pointer need not outlive the call.
  if (time) FixedHostTime = *time;
}

void GateArrayInit() {
  for (int i = 0; i < BeeperWaveLength; i++) {
    const double a = i * 23561.94490192345 / 44100;
    const double s = std::sin(a) + std::sin(3 * a) / 9 + std::sin(4 * a) / 16;
    // The sum of a fundamental and its third and fourth harmonics, weighted 1/9 and 1/16, scaled
    // by 16383 and lifted by 16383 so it is stored as an unsigned-style sample.
    BeeperWave[i] = static_cast<int16_t>(std::lround(s * 16383) + 16383);
  }
  RegisterEvent("Ev_GA_VS", VerticalSyncEvent);
  RegisterEvent("Ev_GA_Tm", TimerEvent);
  RegisterEvent("Ev_GA_Rt", ClockEvent, true);
  LoadColourTable();
}

void GateArrayPowerOn() {
  // Palette ports are write-only; reads of 0xE0-0xEF keep the default handler.
  for (int p = 0xE0; p <= 0xEF; p++) OutPorts[p] = PaletteOut;
  for (int p = 0xF0; p <= 0xFF; p++) {
    OutPorts[p] = GateArrayOut;
    InPorts[p] = GateArrayIn;
  }
  FrameTStates = 280000;
}

void GateArrayReset() {
  // 1. ReadPort back to direct dispatch
  SetActionMode(2);
  SetActionMode(0);
  // 2. slot 0 shows flash page 0; the other bank registers stay
  GA.Reg[0] = 0;
  // 3.
  GA.TimerTicks = 1;
  GA.ScreenOff = true;
  UpdateVideoControl();
  // 4.
  GA.BeeperOn = false;
  // 5.
  FdcTerminalCount(true);
  // 6.
  GA.FdcRouting = FdcOff;
  GA.InterruptStatus = 0;
  UpdateInterruptLines();
  // 7.
  ScheduleEvent(TStates + ClockTickTStates, ClockEvent);
  // 8.
  LoadClockFromHost();
}

void GateArrayFrameStart() {
  ScheduleEvent(0, VerticalSyncEvent);
  ScheduleEvent(VSyncEnd, VerticalSyncEvent);
  for (int32_t t : TimerTimes) ScheduleEvent(t, TimerEvent);
  // Mixing restarts at the buffer's start each frame.
  GA.BeeperSamplePos = 0;
}

void SetInterruptSource(int bit, bool level) {
  const uint8_t mask = static_cast<uint8_t>(1u << bit);
  if (level)
    GA.InterruptStatus |= mask;
  else
    GA.InterruptStatus &= static_cast<uint8_t>(~mask);
  UpdateInterruptLines();
}

void UpdateInterruptLines() {
  // NMI is raised only while the disc controller is routed to NMI and its bit 6 is set.
  Z80SetNMILine(GA.FdcRouting == FdcToNMI && (GA.InterruptStatus & IRQ_Fdc));
  // Vertical sync is never part of the mask (it is only polled); the disc
  // controller's bit only when it is routed to INT.
  const uint8_t mask = GA.FdcRouting == FdcToINT ? 0xFB : 0xBB;
  Z80SetINTLine((GA.InterruptStatus & mask) != 0);
}

void UpdateVideoControl() {
  VideoCatchUp();
  ApplyVideoControl();
}

void BeeperCatchUp() {
  if (FastShortcuts()) return;
  // Clamps the current T-state to an index of SamplePosTable; negative times use entry 0.
  const int32_t t = TStates < 0 ? 0 : TStates < SamplePosTableSize ? TStates : SamplePosTableSize - 1;
  int32_t target = static_cast<int32_t>(SamplePosTable[t]);
  if (target > AudioBufferBytes / 2) target = AudioBufferBytes / 2;  // a speed change mid-frame
  // While silent the position still advances, so a later beep starts at the right place instead of
  // filling the gap.
  if (!GA.BeeperOn) {
    GA.BeeperSamplePos = target;
    return;
  }
  int32_t pos = GA.BeeperSamplePos, wave = GA.BeeperWavePos;
  uint16_t* buffer = reinterpret_cast<uint16_t*>(AudioBuffer);
  // Each step writes one stereo pair: the same tone sample is added to the left and the right
  // 16-bit units. For example, pos 0 and target 6 mix three samples and advance the wave by 3.
  for (; pos < target; pos += 2) {
    const uint16_t s = static_cast<uint16_t>(BeeperWave[wave]);
    if (++wave == BeeperWaveLength) wave = 0;
    buffer[pos] = static_cast<uint16_t>(buffer[pos] + s);
    buffer[pos + 1] = static_cast<uint16_t>(buffer[pos + 1] + s);
  }
  GA.BeeperSamplePos = pos;
  GA.BeeperWavePos = wave;
}

void LoadColourTable() {
  Colours = CfgEMU.VMono ? MonoTable : ColourTable;
  ComputePaletteColours();
}

// ---------------------------------------------------------------- ports

void PaletteOut(uint16_t port, uint8_t value) {
  // The low nibble selects the register, e.g. port 0xE5 writes palette register 5; only five bits
  // of the value are kept.
  const int i = port & 0x0F;
  GA.Palette[i] = value & 0x1F;
  // The catch-up comes before PaletteColour changes, since the generator reads the derived colour,
  // not Palette.
  VideoCatchUp();
  GA.PaletteColour[i] = Colours[GA.Palette[i]];
  if (i == 1) ComputeBorder();  // the border of the inverted mode
}

void GateArrayOut(uint16_t port, uint8_t v) {
  const int p = port & 0x0F;
  const uint8_t command = v & 0x0F;
  // 1. what the change must not reach back into
  if (p == RegVideo || (p == RegCommand && (command == 7 || command == 8))) VideoCatchUp();
  if (p == RegCommand && (command == 11 || command == 12)) BeeperCatchUp();
  // 2.
  GA.Reg[p] = v;
  // 3.
  switch (p) {
    case 0:
    case 1:
    case 2:
    case 3:
      RebuildMemoryMap();
      break;
    case RegKbdData:
      KbdRegs.Data = v;
      // Keeps the status's low nibble and replaces its upper bits with 0x40.
      KbdRegs.Status = (KbdRegs.Status & 0x0F) | 0x40;
      break;
    case RegKbdControl:
      KbdRegs.Control = v;
      if (v == 1) KeyboardCommand();
      break;
    case RegVideo:
      UpdateVideoControl();
      break;
    case RegCommand:
      SystemCommand(v);
      break;
    case RegClockRun:
      // Bit 0 of a write to 0xF9 starts the clock and a clear bit 0 stops it; the stop flag lives
      // in bit 7 of the year register.
      if (v & 1)
        GA.Reg[RegYear] &= static_cast<uint8_t>(~ClockStopped);
      else
        GA.Reg[RegYear] |= ClockStopped;
      break;
    default:
      break;  // 6 and the clock's 10-15: stored only
  }
}

uint8_t GateArrayIn(uint16_t port) {
  switch (port & 0x0F) {
    case RegKbdData: {
      const uint8_t data = KbdRegs.Data;
      const bool waiting = KbdRegs.Status & 0x10;
      // Reading the data clears the keyboard interrupt and status bit 4, and tells the keyboard
      // whether a byte was waiting.
      SetInterruptSource(1, false);
      KbdRegs.Status &= static_cast<uint8_t>(~0x10);
      KeyboardDataRead(waiting);
      return data;
    }
    case RegKbdControl:
      // Combines the control's low two bits, the keyboard status, and two bits taken from the
      // display offset.
      return static_cast<uint8_t>((KbdRegs.Control & 0x03) | KbdRegs.Status |
                                  ((DisplayOffset() >> 6) & 0x0C));
    case 6:
      return 0x15;
    case 7: {
      const uint8_t ticks = GA.TimerTicks;
      GA.TimerTicks = 0;
      SetInterruptSource(0, false);
      return ticks;
    }
    case RegCommand:
      return GA.InterruptStatus;
    default:
      // Bank registers and clock registers 9-15 read back as stored.
      return GA.Reg[port & 0x0F];
  }
}

// ---------------------------------------------------------------- debugger and snapshot

void GateArrayInfo(TInfoList& list) {
  for (int i = 0; i < 16; i++) list.emplace_back(IndexedKey("GA_", i), Format8(GA.Reg[i]));
  for (int i = 0; i < 16; i++) list.emplace_back(IndexedKey("Pal_", i), Format8(GA.Palette[i]));
}

void GateArraySaveState(TLista& list) {
  // Uses the same key names and prefixes that ReadState checks.
  WriteBytes(list, "Pal_", GA.Palette, 16);
  WriteBytes(list, "GA_", GA.Reg, 16);
  WriteInt(list, "GA_Rd", GA.TimerTicks);
  WriteInt(list, "GA_CntAud", GA.BeeperWavePos);
  WriteInt(list, "GA_Power", GA.PowerState);
  WriteInt(list, "GA_IRQs", GA.InterruptStatus);
  WriteInt(list, "GA_TIntFdd", GA.FdcRouting);
  WriteInt(list, "GA_EstAud", GA.BeeperOn ? 1 : 0);
  WriteInt(list, "GA_FVid", GA.ScreenOff ? 1 : 0);
}

// The copy is discarded; only the checks and any error they raise matter.
void GateArrayCheckState(const TLista& list) { ReadState(list); }

void GateArrayLoadState(const TLista& list) {
  // GA is replaced only after every key has been read and checked, so a failed load leaves it
  // untouched.
  GA = ReadState(list);
  // The generator, reset by the power-on, draws the loaded frame up to the
  // loaded TStates at its next catch-up, so the video state is applied
  // without one.
  ComputePaletteColours();
  ApplyVideoControl();
  UpdateInterruptLines();
  GUI->PostPowerState();
}
