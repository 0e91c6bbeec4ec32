// The debugger's remapping of a slot's read and write views.
#include <gtest/gtest.h>

#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "support/TestMachine.h"

namespace {

class ViewsTest : public MachineTest {};

TEST_F(ViewsTest, ASlotViewNamesItsPage) {
  GA.Reg[0] = 0x03;          // flash page 3
  GA.Reg[1] = 0x80 | 0x21;   // RAM page 33
  GA.Reg[2] = 0x7F;          // a flash page beyond the chip
  RebuildMemoryMap();
  EXPECT_EQ(SlotViewPage(0, TView::Read).Kind, TPageKind::Flash);
  EXPECT_EQ(SlotViewPage(0, TView::Read).Number, 3);
  EXPECT_EQ(SlotViewPage(1, TView::Write).Kind, TPageKind::Ram);
  EXPECT_EQ(SlotViewPage(1, TView::Write).Number, 33);
  EXPECT_EQ(SlotViewPage(2, TView::Read).Kind, TPageKind::None);
  EXPECT_EQ(SlotViewPage(2, TView::Write).Kind, TPageKind::None);
}

// The machine's own accesses through a remapped view stay in the page it
// names, whatever the slot held before: a flash slot shown a RAM page, a RAM
// slot shown a flash page, and the unmapped page.
TEST_F(ViewsTest, TheMachineReadsAndWritesTheRemappedPages) {
  GA.Reg[0] = 0x03;
  GA.Reg[1] = 0x80 | 0x21;
  RebuildMemoryMap();
  RAM[0x22 * 0x4000 + 5] = 0x5A;
  MapSlotView(0, TView::Read, {TPageKind::Ram, 0x22});
  MapSlotView(0, TView::Write, {TPageKind::Ram, 0x22 + RamPages});  // taken modulo the page count
  EXPECT_EQ(ReadMem(0x0005), 0x5A);
  WriteMem(0x0006, 0x77);
  EXPECT_EQ(RAM[0x22 * 0x4000 + 6], 0x77);

  MapSlotView(1, TView::Read, {TPageKind::Flash, 4});
  MapSlotView(1, TView::Write, {TPageKind::None, 0});
  EXPECT_EQ(ReadMem(0x4000), FlashMemory[4 * 0x4000]);
  const uint8_t kept = RAM[0x21 * 0x4000];
  WriteMem(0x4000, static_cast<uint8_t>(kept + 1));  // lost
  EXPECT_EQ(RAM[0x21 * 0x4000], kept);
  EXPECT_EQ(SlotViewPage(1, TView::Write).Kind, TPageKind::None);

  MapSlotView(1, TView::Read, {TPageKind::None, 0});
  EXPECT_EQ(ReadMem(0x4000), 0xFF);
  PokeMem(TView::Read, 0x4000, 0x12);  // the unmapped page stays 0xFF
  EXPECT_EQ(PeekMem(TView::Read, 0x4000), 0xFF);
}

}  // namespace
