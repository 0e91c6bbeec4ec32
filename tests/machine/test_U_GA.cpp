// The gate array: ports, interrupts, timer, clock, beeper, snapshot keys.
#include "test_U_GA.h"

#include <cstring>
#include <string>

#include "core/U_Emulacion.h"
#include "core/U_Utilidades.h"
#include "cpu/U_Z80.h"
#include "devices/U_Teclado.h"
#include "host/U_Audio.h"
#include "core/U_Cfg.h"
#include "core/U_Lista.h"

namespace {

using GA_Reset = GateArrayTest;

// Bank registers, disc routing to INT and a raised interrupt source are set first so that the
// reset has something to undo. Of the bank registers only slot 0's register goes back to 0;
// register 1 keeps 0x81. The three due times are in T-states after the frame start.
TEST_F(GA_Reset, LeavesTheDocumentedState) {
  GA.Reg[1] = 0x81;
  GA.Reg[0] = 0x85;
  Out(0xF8, 0x03);  // disc interrupt to INT
  SetInterruptSource(0, true);
  MachineReset();
  EXPECT_EQ(GA.Reg[0], 0);     // slot 0 back to flash page 0
  EXPECT_EQ(GA.Reg[1], 0x81);  // the other bank registers stay
  EXPECT_EQ(GA.TimerTicks, 1);
  EXPECT_TRUE(GA.ScreenOff);
  EXPECT_FALSE(GA.ScreenEnable);
  EXPECT_EQ(GA.BorderColour, 0x000000u);  // colour 9
  EXPECT_FALSE(GA.BeeperOn);
  EXPECT_EQ(GA.FdcRouting, FdcOff);
  EXPECT_FALSE(Z80.INTr);
  // At 16,000 T-states a millisecond, one 1/256-second clock tick is 16,000,000 / 256 = 62,500
  // T-states.
  EXPECT_EQ(DueOf("Ev_GA_Rt"), 62500);
  // the frame start's entries
  EXPECT_EQ(DueOf("Ev_GA_VS"), 0);
  // The timer's next tick falls at 94,400 (see the timer test), so ticks are 93,333 T-states
  // apart, a third of the 280,000-T-state frame.
  EXPECT_EQ(DueOf("Ev_GA_Tm"), 1067);
}

TEST_F(GA_Reset, LoadsTheClockFromTheHostTime) {
  // Ports 0xF9 to 0xFF read clock registers 9 to 15 in this order: 1/256 seconds, seconds,
  // minutes, hours, day, month, and year since 1980.
  const uint8_t expected[7] = {128, 30, 45, 13, 5, 3, 44};  // 500 ms = 128/256 s; 2024 - 1980
  for (int i = 0; i < 7; i++) EXPECT_EQ(In(static_cast<uint8_t>(0xF9 + i)), expected[i]) << i;
  const THostTime before1980 = {1979, 12, 31, 23, 59, 59, 999};
  SetFixedHostTime(&before1980);
  MachineReset();
  // 1979 is year -1, which becomes 127 modulo 128; 999 ms is 999 x 256 / 1000 = 255.7, kept as
  // 255.
  EXPECT_EQ(GA.Reg[15], 127);  // modulo 128, and bit 7 clear: the clock runs
  EXPECT_EQ(GA.Reg[9], 255);
}

// ---------------------------------------------------------------- interrupts

using GA_Interrupts = GateArrayTest;

// The low nibble written to 0xF8 routes the disc interrupt (source 6): 2 to NMI, 3 to INT, 4 to
// neither.
TEST_F(GA_Interrupts, DiscInterruptFollowsItsRouting) {
  // NMI: one edge, the INT line stays low; holding the bit asks no second NMI.
  Out(0xF8, 0x02);
  SetInterruptSource(6, true);
  EXPECT_TRUE(Z80.NMIr);
  EXPECT_FALSE(Z80.INTr);
  Z80.NMIr = false;  // the processor takes it
  // The bit is still up and a different source falls, yet no new NMI edge is raised.
  SetInterruptSource(6, true);
  SetInterruptSource(3, false);
  EXPECT_FALSE(Z80.NMIr);
  // INT: held high until the controller clears the bit; the NMI line drops.
  Out(0xF8, 0x03);
  EXPECT_TRUE(Z80.INTr);
  EXPECT_FALSE(Z80.NMIl);
  SetInterruptSource(6, false);
  EXPECT_FALSE(Z80.INTr);
  // Off: neither line.
  Out(0xF8, 0x04);
  SetInterruptSource(6, true);
  EXPECT_FALSE(Z80.INTr);
  EXPECT_FALSE(Z80.NMIl);
  // Routed back to NMI with the bit still up: a new edge.
  Out(0xF8, 0x02);
  EXPECT_TRUE(Z80.NMIr);
  EXPECT_EQ(In(0xF8), IRQ_Fdc);
}

// The disc interrupt is routed nowhere, so bit 6 raises no line; bit 2 is only polled.
TEST_F(GA_Interrupts, EachSourceDrivesIntExceptVerticalSync) {
  Out(0xF8, 0x04);  // disc interrupt off
  const struct {
    int Bit;
    bool Int;
  } cases[] = {{0, true}, {1, true}, {2, false}, {3, true}, {4, true}, {5, true}, {6, false}, {7, true}};
  // Reading 0xF8 returns exactly the raised source bits, one at a time here.
  for (const auto& c : cases) {
    SetInterruptSource(c.Bit, true);
    EXPECT_EQ(Z80.INTr, c.Int) << c.Bit;
    EXPECT_EQ(In(0xF8), 1 << c.Bit);
    SetInterruptSource(c.Bit, false);
    EXPECT_FALSE(Z80.INTr) << c.Bit;
  }
}

// RunTo counts T-states from the current frame start. The clearing entry is due at 15,467
// T-states, about 29 lines of 533.3 T-states.
TEST_F(GA_Interrupts, VerticalSyncIsSetForTheFirst29LinesAndOnlyPolled) {
  RunTo(100);
  EXPECT_TRUE(In(0xF8) & IRQ_VSync);
  EXPECT_FALSE(Z80.INTr);
  RunTo(15466);
  EXPECT_TRUE(In(0xF8) & IRQ_VSync);
  RunTo(15467 + 20);  // serviced a little late: still the clearing entry
  EXPECT_FALSE(In(0xF8) & IRQ_VSync);
  RunFrames(1);
  // One frame on, the flag is set again from the new frame's start.
  RunTo(10);
  EXPECT_TRUE(In(0xF8) & IRQ_VSync);
}

// ---------------------------------------------------------------- timer

using GA_Timer = GateArrayTest;

// Reading 0xF7 returns the unread tick count and clears it. The first read takes the reset value
// 1, so the two ticks before 100,000 leave 2. That read also drops the timer interrupt.
TEST_F(GA_Timer, CountsUnreadTicksAndSaturatesAt15) {
  EXPECT_EQ(In(0xF7), 1);  // the reset value
  RunTo(100000);           // ticks at 1067 and 94400
  EXPECT_TRUE(Z80.INTr);
  EXPECT_EQ(In(0xF7), 2);
  EXPECT_FALSE(Z80.INTr);
  EXPECT_FALSE(In(0xF8) & IRQ_Timer);
  EXPECT_EQ(In(0xF7), 0);
  // 58 frames hold about 174 ticks, but the count stops at 15.
  RunFrames(58);  // a second and more, unread
  EXPECT_EQ(In(0xF7), 15);
}

// ---------------------------------------------------------------- real-time clock

using GA_Clock = GateArrayTest;

// Sets the clock to the last 1/256 second of a day.
void SetEndOfDay(int day, int month, int year) {
  // The array is copied in port order straight into registers 9 to 15.
  const uint8_t regs[7] = {
      255, 59, 59, 23, static_cast<uint8_t>(day), static_cast<uint8_t>(month), static_cast<uint8_t>(year)};
  std::memcpy(&GA.Reg[9], regs, 7);
}

// Each case runs to the next clock tick. The fraction then wraps from 255 and the carry passes
// through seconds, minutes and hours into the date. Month 0 is treated as a 31-day month followed
// by month 1. Any month above 12 ends the year, and a day register beyond the month's length ends
// the month.
TEST_F(GA_Clock, DayRolloverFollowsMonthsAndLeapYears) {
  const struct {
    int Day, Month, Year;  // year register, years since 1980
    int NextDay, NextMonth, NextYear;
  } cases[] = {
      {28, 2, 16, 29, 2, 16},                         // 28 February 1996, a leap year
      {29, 2, 16, 1, 3, 16},  {28, 2, 17, 1, 3, 17},  // 1997
      {30, 4, 20, 1, 5, 20},  {30, 1, 20, 31, 1, 20}, {31, 12, 20, 1, 1, 21},  // new year
      {31, 12, 127, 1, 1, 0},                                                  // the year wraps at 128
      {31, 0, 20, 1, 1, 20},  // month registers a program wrote outside 1-12
      {30, 0, 20, 31, 0, 20}, {31, 13, 20, 1, 1, 21}, {31, 255, 20, 1, 1, 21},
      {255, 5, 20, 1, 6, 20},  // a day register beyond the month
  };
  for (const auto& c : cases) {
    SetEndOfDay(c.Day, c.Month, c.Year);
    // The next Ev_GA_Rt tick is the one that carries 23:59:59 and 255/256 into the next day.
    RunTo(DueOf("Ev_GA_Rt"));
    const uint8_t expected[7] = {0,
                                 0,
                                 0,
                                 0,
                                 static_cast<uint8_t>(c.NextDay),
                                 static_cast<uint8_t>(c.NextMonth),
                                 static_cast<uint8_t>(c.NextYear)};
    EXPECT_EQ(0, std::memcmp(&GA.Reg[9], expected, 7)) << c.Day << "/" << c.Month << "/" << c.Year;
  }
}

TEST_F(GA_Clock, TicksAt256PerSecondReArmingFromTheDueTime) {
  EXPECT_EQ(DueOf("Ev_GA_Rt"), 62500);
  // The tick is taken 100 T-states late, yet the next one is due at 125,000, not 125,100, so
  // lateness never accumulates.
  RunTo(62600);  // serviced 100 T-states late
  EXPECT_EQ(GA.Reg[9], 129);
  EXPECT_EQ(DueOf("Ev_GA_Rt"), 125000);
  // One second after the tick at 62500 is 57 frames and 102500 T-states on.
  GA.Reg[9] = 0;
  GA.Reg[10] = 0;
  RunFrames(57);
  RunTo(102499);
  EXPECT_EQ(GA.Reg[9], 255);
  EXPECT_EQ(GA.Reg[10], 0);
  RunTo(102500);
  EXPECT_EQ(GA.Reg[9], 0);
  EXPECT_EQ(GA.Reg[10], 1);
}

TEST_F(GA_Clock, Port0xF9StopsAndStartsTheClock) {
  // Writing 0 to 0xF9 zeroes the fraction and stops the clock, shown by bit 7 of the year register
  // (0x80 | 44).
  Out(0xF9, 0x00);
  EXPECT_EQ(In(0xF9), 0);
  EXPECT_EQ(In(0xFF), 0x80 | 44);
  // Ticks fall due at 62,500, 125,000 and 187,500, and all three leave the stopped fraction at 0.
  RunTo(200000);  // three ticks
  EXPECT_EQ(In(0xF9), 0);
  // Writing 1 restarts the clock with the fraction reading 1; the tick due at 250,000 makes it 2.
  Out(0xF9, 0x01);
  EXPECT_EQ(In(0xFF), 44);
  EXPECT_EQ(In(0xF9), 1);
  RunTo(250001);
  EXPECT_EQ(In(0xF9), 2);
}

TEST_F(GA_Clock, SettingRegistersStoresThem) {
  // The 8-bit port counter wraps from 0xFF to 0, which ends the loop after the six clock ports,
  // with values 10 to 15.
  for (uint8_t p = 0xFA; p != 0; p++) Out(p, static_cast<uint8_t>(p - 0xF0));
  for (uint8_t p = 0xFA; p != 0; p++) EXPECT_EQ(In(p), p - 0xF0);
}

// ---------------------------------------------------------------- ports

using GA_Ports = GateArrayTest;

// A write to 0xF4 stores the data byte and changes status 0x8F to 0x4F.
TEST_F(GA_Ports, KeyboardRegisters) {
  KbdRegs.Status = 0x8F;
  Out(0xF4, 0x55);
  EXPECT_EQ(KbdRegs.Data, 0x55);
  EXPECT_EQ(KbdRegs.Status, 0x4F);
  Out(0xF5, 0x02);
  EXPECT_EQ(KbdRegs.Control, 0x02);
  // A byte waiting: the read returns it and clears the request.
  KbdRegs.Data = 0x1C;
  KbdRegs.Status = 0x50;
  SetInterruptSource(1, true);
  EXPECT_TRUE(Z80.INTr);
  // Reading the waiting byte clears status bit 4 (0x50 becomes 0x40) and drops keyboard source 1,
  // so INT falls.
  EXPECT_EQ(In(0xF4), 0x1C);
  EXPECT_FALSE(Z80.INTr);
  EXPECT_EQ(KbdRegs.Status, 0x40);
  // 0xF5: control bits 0-1, the status and the display offset's bits 8-9.
  KbdRegs.Control = 0xFF;
  KbdRegs.Status = 0x50;
  // Control 0xFF adds only its bits 0 and 1 (0x03) to status 0x50, giving 0x53 under the mask.
  EXPECT_EQ(In(0xF5) & 0xF3, 0x53);
  EXPECT_EQ(In(0xF6), 0x15);
}

TEST_F(GA_Ports, RegistersKeepWhatWasWrittenAndBanksRebuildTheMap) {
  Out(0xF6, 0xA7);
  EXPECT_EQ(GA.Reg[6], 0xA7);
  // With bit 7 set, bank register 1 maps RAM page 3 into slot 1; the flash tests write the page
  // number without bit 7 to map flash.
  Out(0xF1, 0x83);
  RAM[3 * 0x4000 + 5] = 0x99;
  EXPECT_EQ(In(0xF1), 0x83);
  EXPECT_EQ(ReadMem(0x4005), 0x99);
}

// The high nibble written to 0xF8 is only an argument: 0x88 still means screen off, and 0x21 means
// reset.
TEST_F(GA_Ports, OnlyTheLowNibbleIsTheSystemCommand) {
  Out(0xF8, 0x07);
  EXPECT_FALSE(GA.ScreenOff);
  Out(0xF8, 0x88);
  EXPECT_TRUE(GA.ScreenOff);
  Out(0xF8, 0xF7);
  EXPECT_FALSE(GA.ScreenOff);
  EXPECT_EQ(GA.PowerState, 0);
  EXPECT_EQ(Gui.PowerStates, 0);
  // Nibbles 0, 9, 0xA, 0xD and 0xE are commands that change nothing.
  for (uint8_t c : {0x00, 0x09, 0x0A, 0x0D, 0x0E}) Out(0xF8, c);  // nothing
  EXPECT_EQ(Gui.Resets, 0);
  Out(0xF8, 0x21);
  EXPECT_EQ(Gui.Resets, 1);
}

TEST_F(GA_Ports, VideoControl) {
  Out(0xE1, 13);  // palette 1: red
  Out(0xF8, 0x07);
  // With 0x45, bit 6 enables the screen and the low bits pick colour 5 from the table for the
  // border.
  Out(0xF7, 0x45);
  EXPECT_TRUE(GA.ScreenEnable);
  EXPECT_EQ(GA.InvertMask, 0);
  EXPECT_EQ(GA.BorderColour, ColourTable[5]);
  // Bit 7 inverts the picture and takes the border from palette register 1, which holds colour 13,
  // red.
  Out(0xF7, 0x80);  // inverted, border from palette register 1, screen off
  EXPECT_FALSE(GA.ScreenEnable);
  EXPECT_EQ(GA.InvertMask, 0xFF);
  EXPECT_EQ(GA.BorderColour, 0xFF0000u);
  Out(0xE1, 17);  // the border follows palette register 1
  EXPECT_EQ(GA.BorderColour, 0x00FF00u);
  Out(0xF8, 0x08);  // screen-off command: colour 9
  EXPECT_EQ(GA.BorderColour, 0u);
  // Bit 6 is set, but the screen-off command given before keeps the screen disabled.
  Out(0xF7, 0xC0);
  EXPECT_FALSE(GA.ScreenEnable);
}

TEST_F(GA_Ports, PaletteTakesFiveBitsAndTheChosenTable) {
  // Only the low five bits are kept: 0xF3 & 0x1F = 19.
  Out(0xE3, 0xF3);  // 19
  Out(0xE4, 13);
  EXPECT_EQ(GA.Palette[3], 19);
  EXPECT_EQ(GA.PaletteColour[3], 0x00FFFFu);
  EXPECT_EQ(GA.PaletteColour[4], 0xFF0000u);
  // In the mono table colour 19 becomes white and colour 13 black, and the palette is rebuilt by
  // LoadColourTable.
  CfgEMU.VMono = true;
  LoadColourTable();
  EXPECT_EQ(GA.PaletteColour[3], 0xFFFFFFu);
  EXPECT_EQ(GA.PaletteColour[4], 0x000000u);
  CfgEMU.VMono = false;
  LoadColourTable();
  EXPECT_EQ(GA.PaletteColour[3], 0x00FFFFu);
}

// ---------------------------------------------------------------- power command

using GA_Power = GateArrayTest;

TEST_F(GA_Power, FastBootShortcutOnlyFromTheFirmwaresAddress) {
  const struct {
    uint16_t PC;
    bool FastBoot;
    bool Taken;
  } cases[] = {{0x41D6, true, true}, {0x41D6, false, false}, {0x41D5, true, false}};
  // The shortcut is taken only when PC is 0x41D6 and Fast_Boot is on. Either way the power state
  // becomes 2 and one post reaches the GUI.
  for (const auto& c : cases) {
    std::memset(RAM.data(), 0x5A, 0x10000);
    CfgEMU.Fast_Boot = c.FastBoot;
    Z80.PC = c.PC;
    const int posted = Gui.PowerStates;
    Out(0xF8, 0x2F);
    EXPECT_EQ(GA.PowerState, 2);
    EXPECT_EQ(Gui.PowerStates, posted + 1);
    // The shortcut jumps to 0x472D, puts 64 at address 7, and zeroes 0xC000 to 0xC500 but neither
    // 0xC501 nor 0xBFFF.
    if (c.Taken) {
      EXPECT_EQ(Z80.PC, 0x472D);
      EXPECT_EQ(RAM[7], 64);
      EXPECT_EQ(RAM[0xC000], 0);
      EXPECT_EQ(RAM[0xC500], 0);
      EXPECT_EQ(RAM[0xC501], 0x5A);
      EXPECT_EQ(RAM[0xBFFF], 0x5A);
    } else {
      EXPECT_EQ(Z80.PC, c.PC);
      EXPECT_EQ(RAM[7], 0x5A);
      EXPECT_EQ(RAM[0xC000], 0x5A);
    }
  }
  Out(0xF8, 0x1F);
  EXPECT_EQ(GA.PowerState, 1);
}

// ---------------------------------------------------------------- beeper

using GA_Beeper = GateArrayTest;

TEST_F(GA_Beeper, WaveIsA3750HzToneWithOvertones) {
  // (sin a + sin 3a / 9 + sin 4a / 16) x 16383 + 16383, a = 2 pi 3750 i / 44100
  const struct {
    int Index;
    int16_t Sample;
  } known[] = {{0, 16383}, {1, 27409}, {5, 24627}, {100, 16004}, {293, 5357}};
  // At index 0 every sine is 0, so the sample is just the 16,383 offset.
  for (const auto& k : known) EXPECT_EQ(BeeperWave[k.Index], k.Sample) << k.Index;
}

TEST_F(GA_Beeper, MixesIntoTheFrameBufferWhileOn) {
  AudioBuffer[0] = 100;
  AudioBuffer[1] = -100;
  Out(0xF8, 0x0B);  // on at T-state 0
  TStates = 140000;
  Out(0xF8, 0x0C);  // off half a frame later
  // The 771 sample pairs of a frame fall 385 to the first half of the frame.
  const int pairs = static_cast<int>(SamplePosTable[140000] / 2);
  ASSERT_EQ(pairs, 385);
  // Pair 0 is added to what was already in the buffer (100 and -100), not written over it.
  EXPECT_EQ(AudioBuffer[0], 100 + BeeperWave[0]);
  EXPECT_EQ(AudioBuffer[1], -100 + BeeperWave[0]);
  for (int i = 1; i < pairs; i++) {
    ASSERT_EQ(AudioBuffer[2 * i], BeeperWave[i % BeeperWaveLength]) << i;
    ASSERT_EQ(AudioBuffer[2 * i + 1], BeeperWave[i % BeeperWaveLength]) << i;
  }
  // Nothing is added once the beeper is off, and catching up to the frame's end adds nothing
  // either.
  EXPECT_EQ(AudioBuffer[2 * pairs], 0);
  EXPECT_EQ(GA.BeeperWavePos, pairs % BeeperWaveLength);
  TStates = 280000;
  BeeperCatchUp();
  EXPECT_EQ(AudioBuffer[2 * SamplesPerFrame - 2], 0);
}

TEST_F(GA_Beeper, AddsWrappingAndRestartsTheWave) {
  AudioBuffer[2] = 32767;
  Out(0xF8, 0x0B);
  TStates = 2000;  // a few samples
  BeeperCatchUp();
  // The sum wraps around as 16 bits instead of being clamped: 32,767 plus a positive sample
  // becomes negative.
  EXPECT_EQ(AudioBuffer[2], static_cast<int16_t>(static_cast<uint16_t>(32767 + BeeperWave[1])));
  Out(0xF8, 0x0B);  // on again: the wave starts over
  EXPECT_EQ(GA.BeeperWavePos, 0);
}

// In fast mode no samples are made. A clock far past the frame must keep the sample position
// inside the buffer, and a negative clock must not fail.
TEST_F(GA_Beeper, SilentInFastModeAndSafeWithAStrangeClock) {
  FastMode = true;
  Out(0xF8, 0x0B);
  TStates = 100000;
  BeeperCatchUp();
  EXPECT_EQ(GA.BeeperSamplePos, 0);
  FastMode = false;
  TStates = 50000000;  // far past the frame (a damaged snapshot's clock)
  BeeperCatchUp();
  EXPECT_LE(GA.BeeperSamplePos, AudioBufferBytes / 2);
  TStates = -5;
  BeeperCatchUp();
}

// ---------------------------------------------------------------- snapshot and debugger

using GA_State = GateArrayTest;

// Every register and palette entry gets a different value, 0x80 + i and 31 - i, so a swapped key
// shows.
void SetSomeState() {
  for (int i = 0; i < 16; i++) {
    GA.Reg[i] = static_cast<uint8_t>(0x80 + i);
    GA.Palette[i] = static_cast<uint8_t>(31 - i);
  }
  GA.TimerTicks = 7;
  GA.BeeperWavePos = 293;
  GA.PowerState = 3;
  GA.InterruptStatus = 0x41;
  GA.FdcRouting = FdcToINT;
  GA.BeeperOn = true;
  GA.ScreenOff = false;
}

TEST_F(GA_State, SnapshotKeysRoundTrip) {
  SetSomeState();
  TLista list;
  GateArraySaveState(list);
  // The keys hold decimal values: palette 15 is 31 - 15 = 16, and register 10 is 0x8A = 138.
  EXPECT_EQ(list.Value("Pal_0F"), "16");
  EXPECT_EQ(list.Value("GA_0A"), "138");
  EXPECT_EQ(list.Value("GA_TIntFdd"), "1");
  EXPECT_EQ(list.Value("GA_FVid"), "0");
  const TGateArray saved = GA;
  MachineReset();
  Z80.INTr = false;
  list.SetValue("GA_EstAud", "-3");  // any non-zero value is true
  GateArrayLoadState(list);
  EXPECT_EQ(0, std::memcmp(GA.Reg, saved.Reg, 16));
  EXPECT_EQ(0, std::memcmp(GA.Palette, saved.Palette, 16));
  EXPECT_EQ(GA.TimerTicks, 7);
  EXPECT_EQ(GA.BeeperWavePos, 293);
  EXPECT_EQ(GA.PowerState, 3);
  EXPECT_EQ(GA.InterruptStatus, 0x41);
  EXPECT_TRUE(GA.BeeperOn);
  EXPECT_FALSE(GA.ScreenOff);
  // derived state recomputed
  EXPECT_EQ(GA.PaletteColour[0], ColourTable[31]);
  EXPECT_FALSE(GA.ScreenEnable);  // 0xF7 = 0x87
  EXPECT_EQ(GA.InvertMask, 0xFF);
  EXPECT_EQ(GA.BorderColour, ColourTable[30]);  // palette register 1
  EXPECT_TRUE(Z80.INTr);
  // Loading posts the power state to the GUI once.
  EXPECT_EQ(Gui.PowerStates, 1);
}

TEST_F(GA_State, BadSnapshotValuesNameTheKeyAndChangeNothing) {
  SetSomeState();
  TLista good;
  GateArraySaveState(good);
  const struct {
    const char* Key;
    const char* Value;
  } cases[] = {{"Pal_03", "32"},     {"GA_0F", "256"},    {"GA_00", "-1"},  {"GA_Rd", "16"},
               {"GA_CntAud", "294"}, {"GA_Power", "4"},   {"GA_IRQs", "x"}, {"GA_TIntFdd", "3"},
               {"GA_FVid", ""},      {"GA_EstAud", "1.5"}};
  MachineReset();
  const TGateArray before = GA;
  auto same = [&] {
    return std::memcmp(GA.Reg, before.Reg, 16) == 0 && std::memcmp(GA.Palette, before.Palette, 16) == 0 &&
           GA.TimerTicks == before.TimerTicks && GA.BeeperWavePos == before.BeeperWavePos &&
           GA.PowerState == before.PowerState && GA.InterruptStatus == before.InterruptStatus &&
           GA.FdcRouting == before.FdcRouting && GA.BeeperOn == before.BeeperOn &&
           GA.ScreenOff == before.ScreenOff;
  };
  for (const auto& c : cases) {
    TLista bad = good;
    bad.SetValue(c.Key, c.Value);
    // Each bad value is caught by the check alone, and again by the load, which names the key and
    // leaves every field as it was.
    EXPECT_THROW(GateArrayCheckState(bad), std::runtime_error) << c.Key;
    try {
      GateArrayLoadState(bad);
      ADD_FAILURE() << c.Key;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.Key), std::string::npos) << e.what();
    }
    EXPECT_TRUE(same()) << c.Key;
  }
  GateArrayCheckState(good);
  EXPECT_TRUE(same());
  TLista missing = good;
  missing.Remove("GA_Power");
  // A missing key fails too, and no failed load posts a power state.
  EXPECT_THROW(GateArrayLoadState(missing), std::runtime_error);
  EXPECT_EQ(Gui.PowerStates, 0);
}

TEST_F(GA_State, DebuggerEntries) {
  SetSomeState();
  TInfoList list;
  GateArrayInfo(list);
  // The first 16 entries are the registers, the next 16 the palette, each value formatted by
  // Format8.
  ASSERT_EQ(list.size(), 32u);
  EXPECT_EQ(list[0].first, "GA_00");
  EXPECT_EQ(list[15].first, "GA_0F");
  EXPECT_EQ(list[16].first, "Pal_00");
  EXPECT_EQ(list[31].first, "Pal_0F");
  EXPECT_EQ(list[10].second, Format8(0x8A));
  EXPECT_EQ(list[31].second, Format8(16));
}

}  // namespace
