// The slot map, the RAM handlers and the port dispatch.
#include <gtest/gtest.h>

#include "core/U_PCW.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"

namespace {

class MemIOTest : public MachineTest {
 protected:
  // Accesses go through the handlers that RebuildMemoryMap derives from GA.Reg, so every register
  // change here is followed by a rebuild before the test reads or writes memory.
  void Map(int slot, uint8_t reg) {
    GA.Reg[slot] = reg;
    RebuildMemoryMap();
  }
};

TEST_F(MemIOTest, FirstPowerOnShowsFlashPageZeroInEverySlot) {
  for (int s = 0; s < 4; s++) {
    EXPECT_FALSE(SlotMap[s].Unmapped);
    EXPECT_EQ(FetchOpcode(static_cast<uint16_t>(s * 0x4000)), FlashMemory[0]) << s;
  }
}

TEST_F(MemIOTest, RamPageInSlotTwo) {
  // 0x85 has bit 7 set and page 5 in its low bits, so slot 2 (0x8000-0xBFFF) shows RAM from 5 *
  // 0x4000 = 0x14000 to 0x17FFF; both ends are checked.
  Map(2, 0x85);
  RAM[0x14000] = 0x5A;
  RAM[0x17FFF] = 0xA5;
  EXPECT_EQ(ReadMem(0x8000), 0x5A);
  EXPECT_EQ(ReadMem(0xBFFF), 0xA5);
  EXPECT_EQ(FetchOpcode(0x8000), 0x5A);
}

TEST_F(MemIOTest, FlashPageInSlotThreeGoesThroughTheFlashHandlers) {
  // With bit 7 clear the register names a flash page: 0x05 puts FlashMemory from 5 * 0x4000 =
  // 0x14000 at 0xC000.
  Map(3, 0x05);
  FlashMemory[0x14000] = 0x77;
  EXPECT_EQ(SlotMap[3].Read, FlashRead);
  EXPECT_EQ(ReadMem(0xC000), 0x77);
}

TEST_F(MemIOTest, PagesBeyondTheArraysReadFFAndLoseWrites) {
  // Register 0xC0 names the page just past the array only when there are 64 RAM pages, so the test
  // stops if the machine is sized otherwise.
  ASSERT_EQ(RamPages, 64);
  for (int slot = 0; slot < 4; slot++) {
    Map(slot, 0xC0);  // RAM page 64 on a 1 MB machine
    uint16_t a = static_cast<uint16_t>(slot * 0x4000 + 0x123);
    EXPECT_EQ(ReadMem(a), 0xFF);
    EXPECT_EQ(FetchOpcode(a), 0xFF);
    EXPECT_EQ(PeekMem(TView::Read, a), 0xFF);
    int32_t t = TStates;
    WriteMem(a, 0x12);
    EXPECT_EQ(TStates, t);  // a lost write adds no wait state
    EXPECT_EQ(ReadMem(a), 0xFF);
    PokeMem(TView::Read, a, 0x12);
    EXPECT_EQ(PeekMem(TView::Read, a), 0xFF);
    // Puts flash page 0 back so the next iteration starts from the power-on map.
    Map(slot, 0);
  }
  Map(1, 0x40);  // flash page 64 on a 1 MB flash
  EXPECT_EQ(ReadMem(0x4000), 0xFF);
}

TEST_F(MemIOTest, SamePageInTwoSlotsSharesItsBytes) {
  Map(1, 0x83);
  Map(2, 0x83);
  WriteMem(0x4010, 0x42);
  EXPECT_EQ(ReadMem(0x8010), 0x42);
  EXPECT_EQ(RAM[3 * 0x4000 + 0x10], 0x42);
}

TEST_F(MemIOTest, WaitStates) {
  Map(1, 0x80);
  int32_t t = TStates;
  ReadMem(0x4000);
  // Each RAM or flash read and each write through the bus adds one T-state, while fetches, peeks
  // and pokes add none.
  EXPECT_EQ(TStates, t + 1);
  WriteMem(0x4000, 1);
  EXPECT_EQ(TStates, t + 2);
  ReadMem(0x0000);  // flash
  EXPECT_EQ(TStates, t + 3);
  FetchOpcode(0x4000);
  PeekMem(TView::Read, 0x4000);
  PokeMem(TView::Write, 0x4000, 2);
  EXPECT_EQ(TStates, t + 3);
  // 0x4000 lies in slot 1, which holds RAM page 0, so the poke lands at RAM[0].
  EXPECT_EQ(RAM[0], 2);
}

TEST_F(MemIOTest, UnclaimedPortsAnswerTheHighByte) {
  // An unclaimed port answers with the high byte of its 16-bit address: 0x1240 gives 0x12.
  EXPECT_EQ(ReadPort(0x1240), 0x12);
  EXPECT_EQ(ReadPort(0xAB00), 0xAB);
  WritePort(0x1240, 0x55);  // ignored, no failure
}

TEST_F(MemIOTest, ClaimedPortsSeeTheWholeAddress) {
  // The handlers below capture nothing, so they leave what they saw in statics for the test to
  // check.
  static uint16_t seenIn, seenOut;
  static uint8_t seenValue;
  // The tables are indexed by the low byte, so 0x3440 and 0x7740 both reach entry 0x40 while the
  // handler still receives the full address.
  InPorts[0x40] = [](uint16_t p) -> uint8_t {
    seenIn = p;
    return 0x99;
  };
  OutPorts[0x40] = [](uint16_t p, uint8_t v) {
    seenOut = p;
    seenValue = v;
  };
  EXPECT_EQ(ReadPort(0x3440), 0x99);
  EXPECT_EQ(seenIn, 0x3440);
  WritePort(0x7740, 0x21);
  EXPECT_EQ(seenOut, 0x7740);
  EXPECT_EQ(seenValue, 0x21);
  PowerOn();  // power-on returns every port to its default
  EXPECT_EQ(ReadPort(0x3440), 0x34);
}

TEST_F(MemIOTest, PeekAndPokeThroughBothViews) {
  // 0x81 puts RAM page 1 in slot 0, so address 0x0100 is RAM[0x4000 + 0x100] in both views.
  Map(0, 0x81);
  PokeMem(TView::Write, 0x0100, 0x3C);
  EXPECT_EQ(RAM[0x4100], 0x3C);
  EXPECT_EQ(PeekMem(TView::Read, 0x0100), 0x3C);
}

}  // namespace
