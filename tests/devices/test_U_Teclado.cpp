// The keyboard: make and break codes, typematic repeat, the queue shown to
// the gate array one byte at a time, and the commands of the PcW16.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/U_PCW.h"
#include "devices/U_Teclado.h"
#include "host/U_Entradas.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "support/TestMachine.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t KeyA = 0x1E, KeyB = 0x30, KeyUp = 0xC8;

// Absolute T-states since the last machine reset.
int64_t Now() { return int64_t{FrameCount} * FrameTStates + TStates; }

class KeyboardTest : public MachineTest {
 protected:
  void SetUp() override {
    std::memset(KeyState, 0, sizeof KeyState);
    std::memset(Keyboard.PrevKeyState, 0, sizeof Keyboard.PrevKeyState);
    KbdRegs = {};
    MachineTest::SetUp();
  }

  static uint8_t ReadData() { return ReadPort(0xF4); }
  static bool Interrupt() { return ReadPort(0xF8) & IRQ_Keyboard; }
  static void Inhibit(bool on) { WritePort(0xF5, on ? 0x02 : 0x00); }
  // Every byte shown, read one after the other.
  static Bytes Drain() {
    Bytes out;
    while (KbdRegs.Status & 0x10) out.push_back(ReadData());
    return out;
  }
  // The PcW16 sends a byte: out to 0xF4, then 1 to 0xF5.
  static void SendToKeyboard(uint8_t b) {
    WritePort(0xF4, b);
    WritePort(0xF5, 0x01);
  }
  // Sends bytes as the firmware does, reading the replies after each.
  static Bytes Exchange(const Bytes& bytes) {
    Bytes replies;
    for (uint8_t b : bytes) {
      SendToKeyboard(b);
      for (uint8_t r : Drain()) replies.push_back(r);
    }
    return replies;
  }

  // Serves the machine's timed events up to `until` (the processor does not
  // run), calling `each` after every one.
  template <class F>
  static void RunEventsUntil(int64_t until, F each) {
    for (;;) {
      int32_t due = EventQueue.Entries[0].Due;
      if (int64_t{FrameCount} * FrameTStates + due > until) break;
      if (due > TStates) TStates = due;
      ServiceHeadEvent();
      each();
    }
  }
  // Sets the key state and runs to the next frame start, where it is scanned.
  static void SetKey(uint8_t code, bool down) {
    KeyState[code] = down ? 0x80 : 0;
    uint32_t frame = FrameCount;
    RunEventsUntil(Now() + FrameTStates, [] {});
    ASSERT_EQ(FrameCount, frame + 1);
  }
  // The times and bytes of every byte shown until `until`, read as soon as shown.
  static std::vector<std::pair<int64_t, Bytes>> Collect(int64_t until) {
    std::vector<std::pair<int64_t, Bytes>> seen;
    RunEventsUntil(until, [&] {
      Bytes b = Drain();
      if (!b.empty()) seen.emplace_back(Now(), b);
    });
    return seen;
  }
};

TEST_F(KeyboardTest, PressingAndReleasingAShowsMakeThenBreakOneByteAtATime) {
  SetKey(KeyA, true);
  EXPECT_EQ(KbdRegs.Data, 0x1C);
  EXPECT_EQ(KbdRegs.Status, 0x50);  // 1C has three 1 bits: no parity bit
  EXPECT_EQ(ReadPort(0xF5) & 0xF3, 0x50);
  EXPECT_TRUE(Interrupt());
  EXPECT_EQ(ReadData(), 0x1C);
  EXPECT_EQ(KbdRegs.Status & 0x10, 0);
  EXPECT_FALSE(Interrupt());
  EXPECT_EQ(KeyboardQueued(), 0);

  SetKey(KeyA, false);
  EXPECT_EQ(KbdRegs.Data, 0xF0);
  EXPECT_EQ(KbdRegs.Status, 0xD0);  // F0 has four 1 bits: bit 7 makes the parity odd
  EXPECT_EQ(KeyboardQueued(), 2);   // the second waits until the first is read
  EXPECT_EQ(ReadData(), 0xF0);
  EXPECT_TRUE(Interrupt());  // raised again for the next byte
  EXPECT_EQ(ReadData(), 0x1C);
  EXPECT_FALSE(Interrupt());
}

TEST_F(KeyboardTest, MakeAndBreakCodesOfTheScanCodeTable) {
  struct Case {
    uint8_t host;
    Bytes make, brk;
  };
  const Case cases[] = {
      {0x01, {0x76}, {0xF0, 0x76}},                                      // Esc
      {0x0B, {0x45}, {0xF0, 0x45}},                                      // 0
      {0x2B, {0x61}, {0xF0, 0x61}},                                      // backslash
      {0x3A, {0x58}, {0xF0, 0x58}},                                      // CapsLock
      {0x41, {0x83}, {0xF0, 0x83}},                                      // F7
      {0x53, {0x71}, {0xF0, 0x71}},                                      // keypad .
      {0x58, {0x07}, {0xF0, 0x07}},                                      // F12
      {0x9C, {0xE0, 0x5A}, {0xE0, 0xF0, 0x5A}},                          // keypad Enter
      {KeyUp, {0xE0, 0x75}, {0xE0, 0xF0, 0x75}},                         // Up
      {0xD3, {0xE0, 0x71}, {0xE0, 0xF0, 0x71}},                          // Delete
      {0xC5, {0xE1, 0x14, 0x77}, {0xF0, 0xE1, 0xF0, 0x14, 0xF0, 0x77}},  // Pause
      {0x56, {}, {}},                                                    // not on the keyboard
      {0xDB, {}, {}},                                                    // left Windows key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "host code 0x" << std::hex << int{c.host});
    SetKey(c.host, true);
    EXPECT_EQ(Drain(), c.make);
    SetKey(c.host, false);
    EXPECT_EQ(Drain(), c.brk);
  }
}

TEST_F(KeyboardTest, HoldingUpRepeatsAfterHalfASecondThenElevenTimesASecond) {
  SetKey(KeyUp, true);
  int64_t pressed = Now();
  EXPECT_EQ(Drain(), (Bytes{0xE0, 0x75}));
  auto seen = Collect(pressed + DefaultRepeatDelay + 3 * DefaultRepeatPeriod);
  ASSERT_EQ(seen.size(), 4u);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(seen[i].first, pressed + DefaultRepeatDelay + i * DefaultRepeatPeriod) << i;
    EXPECT_EQ(seen[i].second, (Bytes{0xE0, 0x75})) << i;
  }
  // Released: the break code and no more repeats.
  SetKey(KeyUp, false);
  EXPECT_EQ(Drain(), (Bytes{0xE0, 0xF0, 0x75}));
  EXPECT_TRUE(Collect(Now() + 2 * DefaultRepeatDelay).empty());
}

TEST_F(KeyboardTest, TheLastKeyPressedRepeatsAndItsReleaseEndsTheRepeat) {
  SetKey(KeyA, true);
  SetKey(KeyB, true);
  EXPECT_EQ(Drain(), (Bytes{0x1C, 0x32}));
  auto seen = Collect(Now() + DefaultRepeatDelay);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].second, Bytes{0x32});
  SetKey(KeyB, false);
  EXPECT_EQ(Drain(), (Bytes{0xF0, 0x32}));
  EXPECT_TRUE(Collect(Now() + 2 * DefaultRepeatDelay).empty());  // A is still down
}

TEST_F(KeyboardTest, SetTypematicF3GivesTheDelayAndRateOfItsParameter) {
  struct Case {
    uint8_t param;
    int32_t delay, period;
  };
  const Case cases[] = {
      {0x00, 4000000, 551724},    // 0.25 s, 29 per second
      {0x1F, 4000000, 8000000},   // 2 per second
      {0x2B, 8000000, 842105},    // the usual 0.5 s and 10.9 per second
      {0x7F, 16000000, 8000000},  // 1 s
      {0xE0, 16000000, 551724},   // bit 7 is not part of the delay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "parameter 0x" << std::hex << int{c.param});
    EXPECT_EQ(Exchange({0xF3, c.param}), (Bytes{0xFA, 0xFA}));
    EXPECT_EQ(Keyboard.RepeatDelay, c.delay);
    EXPECT_EQ(Keyboard.RepeatPeriod, c.period);
    EXPECT_EQ(Keyboard.PendingCommand, 0);
  }
}

TEST_F(KeyboardTest, AfterF3ZeroRepeatsStartAfterAQuarterSecondAt29PerSecond) {
  Exchange({0xF3, 0x00});
  SetKey(KeyA, true);
  int64_t pressed = Now();
  Drain();
  auto seen = Collect(pressed + 4000000 + 2 * 551724);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, pressed + 4000000);
  EXPECT_EQ(seen[2].first, pressed + 4000000 + 2 * 551724);
}

TEST_F(KeyboardTest, ResetCommandAnswersFaThenAaAndDropsWhatWasQueued) {
  Exchange({0xF3, 0x00});
  Inhibit(true);  // inhibited: the codes wait in the queue
  SetKey(KeyA, true);
  SetKey(KeyB, true);
  EXPECT_EQ(KeyboardQueued(), 2);
  SendToKeyboard(0xFF);
  EXPECT_EQ(Drain(), (Bytes{0xFA, 0xAA}));
  EXPECT_EQ(KeyboardQueued(), 0);
  EXPECT_EQ(Keyboard.RepeatDelay, DefaultRepeatDelay);
  EXPECT_EQ(Keyboard.RepeatPeriod, DefaultRepeatPeriod);
}

TEST_F(KeyboardTest, SetIndicatorsTakesOneParameterAndUnknownCommandsAreForgotten) {
  EXPECT_EQ(Exchange({0xED, 0x07}), (Bytes{0xFA, 0xFA}));
  // An unknown command is refused; the byte after it is a new command.
  EXPECT_EQ(Exchange({0xF2, 0xFF}), (Bytes{0xFE, 0xFA, 0xAA}));
  EXPECT_EQ(Exchange({0xEE, 0xED, 0x00}), (Bytes{0xFE, 0xFA, 0xFA}));
  EXPECT_EQ(Keyboard.PendingCommand, 0);
}

TEST_F(KeyboardTest, ReadingWithNothingWaitingReturnsTheOldByteAndLosesNothing) {
  SetKey(KeyA, true);
  EXPECT_EQ(ReadData(), 0x1C);
  EXPECT_EQ(ReadData(), 0x1C);  // nothing waiting: the old value again
  EXPECT_EQ(KeyboardQueued(), 0);

  // Inhibited: presses accumulate and a read shows and removes nothing.
  Inhibit(true);
  SetKey(KeyA, false);
  SetKey(KeyB, true);
  EXPECT_EQ(KbdRegs.Status & 0x10, 0);
  EXPECT_FALSE(Interrupt());
  EXPECT_EQ(ReadData(), 0x1C);
  EXPECT_EQ(KeyboardQueued(), 3);

  // Lifting the inhibit shows nothing by itself; the next read does.
  Inhibit(false);
  EXPECT_EQ(KbdRegs.Status & 0x10, 0);
  EXPECT_EQ(ReadData(), 0x1C);
  EXPECT_EQ(Drain(), (Bytes{0xF0, 0x1C, 0x32}));
}

TEST_F(KeyboardTest, AfterTheInhibitIsLiftedTheNextByteArrivingShowsTheQueue) {
  Inhibit(true);
  SetKey(KeyA, true);
  Inhibit(false);
  SetKey(KeyB, true);
  EXPECT_EQ(Drain(), (Bytes{0x1C, 0x32}));
}

TEST_F(KeyboardTest, AFullQueueDropsTheNewByteAndKeepsTheOthers) {
  Inhibit(true);
  for (int i = 0; i < 300; i++) KeyboardSend(static_cast<uint8_t>(i));
  EXPECT_EQ(KeyboardQueued(), 255);
  Inhibit(false);
  KeyboardDeliver();
  Bytes got = Drain();
  ASSERT_EQ(got.size(), 255u);
  for (int i = 0; i < 255; i++) EXPECT_EQ(got[i], i);
}

TEST_F(KeyboardTest, AReadAfterAResetWithAByteShownRemovesNothingFromTheEmptyQueue) {
  SetKey(KeyA, true);  // 1C shown; the registers survive the reset
  MachineReset();
  ReadData();
  EXPECT_EQ(KeyboardQueued(), 0);
  SetKey(KeyB, true);
  EXPECT_EQ(Drain(), Bytes{0x32});
}

TEST_F(KeyboardTest, AKeyPressedAndReleasedWithinAFrameIsNotSeen) {
  KeyState[KeyA] = 0x80;
  KeyState[KeyA] = 0;
  SetKey(KeyB, false);
  EXPECT_EQ(KeyboardQueued(), 0);
}

}  // namespace
