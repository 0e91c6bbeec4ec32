// The parallel port on its own (no sound expansion fitted).
#include "core/U_PCW.h"
#include "devices/U_Dktronics.h"
#include "devices/U_Paralelo.h"
#include "machine/U_MemIO.h"
#include "support/TestMachine.h"

using ParallelTest = MachineTest;

TEST_F(ParallelTest, ResetValues) {
  WritePort(0x3A, 0x3F);
  WritePort(0x38, 0x81);
  MachineReset();
  EXPECT_EQ(ReadPort(0x3A), 0xC0);
  EXPECT_EQ(ReadPort(0x39), 0xFF);
  EXPECT_EQ(ReadPort(0x38), 0x81);  // the data latch keeps its value
  WritePort(0x39, 0x00);            // stores nothing
  EXPECT_EQ(ReadPort(0x39), 0xFF);
  EXPECT_EQ(ReadPort(0x3B), 0x00);  // not claimed: the high byte of the address
}

TEST_F(ParallelTest, ControlBit5TurnsTheDataLinesToInput) {
  Parallel.Input = 0xA7;
  WritePort(0x38, 0x55);
  EXPECT_EQ(ReadPort(0x38), 0x55);
  WritePort(0x3A, 0x20);
  EXPECT_EQ(ReadPort(0x3A), 0xE0);
  EXPECT_EQ(ReadPort(0x38), 0xA7);
  WritePort(0x3A, 0x00);
  EXPECT_EQ(ReadPort(0x38), 0x55);
}

TEST_F(ParallelTest, WithoutTheExpansionTheBusDoesNothing) {
  Sonabox.Reg[8] = 0x0F;
  uint8_t before[16];
  std::copy(Sonabox.Reg, Sonabox.Reg + 16, before);
  Parallel.Input = 0x12;
  // a reset pulse, a register select, a write and a read cycle
  for (uint8_t ctl : {0x00, 0x05, 0x04, 0x07, 0x06, 0x2F, 0x2E}) WritePort(0x3A, ctl);
  EXPECT_TRUE(std::equal(before, before + 16, Sonabox.Reg));
  EXPECT_EQ(ReadPort(0x38), 0x12);
}
