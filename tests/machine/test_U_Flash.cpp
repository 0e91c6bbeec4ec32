// The flash chips' command set and the flash file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "core/U_PCW.h"
#include "core/U_Utilidades.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"
#include "ROM.h"

namespace {

class FlashTest : public MachineTest {
 protected:
  // Maps the 16 KB flash page holding offset into slot 1 and returns the Z80
  // address of the offset.
  uint16_t At(uint32_t offset) {
    GA.Reg[1] = static_cast<uint8_t>(offset >> 14);
    RebuildMemoryMap();
    return static_cast<uint16_t>(0x4000 + (offset & 0x3FFF));
  }
  void Write(uint32_t offset, uint8_t v) { WriteMem(At(offset), v); }
  uint8_t Read(uint32_t offset) { return ReadMem(At(offset)); }
};

TEST_F(FlashTest, NoFlashFileLoadsTheFirmwareAndErasedRest) {
  EXPECT_TRUE(std::equal(FirmwareROM, FirmwareROM + FirmwareROMSize, FlashMemory.begin()));
  EXPECT_TRUE(std::all_of(FlashMemory.begin() + 0x10000, FlashMemory.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(FlashTest, IdentifierModeBelongsToTheWholeChip) {
  Write(0x10000, 0x90);
  EXPECT_EQ(Read(0x00000), 0x89);
  EXPECT_EQ(Read(0x00001), 0xA2);
  // opcode fetches and the debugger still see the array
  uint16_t a = At(0x00000);
  EXPECT_EQ(FetchOpcode(a), FlashMemory[0]);
  EXPECT_EQ(PeekMem(TView::Read, a), FlashMemory[0]);
  Write(0x10000, 0xFF);
  EXPECT_EQ(Read(0x00000), FlashMemory[0]);
}

TEST_F(FlashTest, TheLockedBlockHearsNoCommand) {
  Write(0x04000, 0x90);
  EXPECT_EQ(Read(0x10000), 0xFF);
  Write(0x04000, 0x40);
  Write(0x04000, 0x00);
  EXPECT_EQ(FlashMemory[0x4000], FirmwareROM[0x4000]);
}

TEST_F(FlashTest, BlockEraseNamesTheBlockOfTheConfirmation) {
  std::fill(FlashMemory.begin() + 0x20000, FlashMemory.begin() + 0x40000, 0);
  Write(0x23456, 0x20);
  Write(0x3FFFF, 0xD0);
  EXPECT_EQ(FlashMemory[0x30000], 0xFF);
  EXPECT_EQ(FlashMemory[0x3FFFF], 0xFF);
  EXPECT_EQ(FlashMemory[0x2FFFF], 0x00);
  EXPECT_EQ(Read(0x50000), 0x80);  // status until Read Array
  EXPECT_EQ(Read(0x50000), 0x80);
  Write(0x50000, 0xFF);
  EXPECT_EQ(Read(0x50000), 0xFF);
}

TEST_F(FlashTest, EraseWithoutConfirmationErasesNothing) {
  FlashMemory[0x20000] = 0x12;
  Write(0x20000, 0x20);
  Write(0x20000, 0x00);
  EXPECT_EQ(FlashMemory[0x20000], 0x12);
  EXPECT_EQ(Read(0x20000), 0x80);
}

TEST_F(FlashTest, ProgrammingOnlyClearsBitsAndLightsTheIndicator) {
  FlashMemory[0x12345] = 0xF0;
  EXPECT_FALSE(FlashActive());
  Write(0x20000, 0x40);  // set-up at one offset, data at another
  Write(0x12345, 0x0F);
  EXPECT_EQ(FlashMemory[0x12345], 0x00);
  EXPECT_TRUE(FlashActive());
  Write(0x20000, 0x70);
  EXPECT_TRUE(FlashActive());
  MachineReset();
  EXPECT_FALSE(FlashActive());
}

TEST_F(FlashTest, TwoChipsKeepTheirOwnModes) {
  CfgPCW.Flash = 2097152;
  PowerOn();
  ASSERT_EQ(FlashPages, 128);
  Write(0x100000 + 0x10, 0x90);
  EXPECT_EQ(Read(0x100000), 0x89);
  EXPECT_EQ(Read(0x20000), 0xFF);  // chip 0 still reads its array
}

TEST_F(FlashTest, FlashFileSavedAtPowerOnAndLoadedBack) {
  FlashMemory[0x80000] = 0x33;
  PowerOn();  // saves 1024.bin, then loads it
  EXPECT_TRUE(FileExists(ProgramDir + "1024.bin"));
  EXPECT_EQ(FlashMemory[0x80000], 0x33);
}

TEST_F(FlashTest, AShortFlashFileOrOneWithoutFirmwareLoadsWithAWarning) {
  TMessagesGUI gui;
  SetGUI(&gui);
  std::string file = ProgramDir + "1024.bin";
  struct Case {
    const char* what;
    std::string bytes;
    const char* said;  // part of the warning
  } cases[] = {
      {"short", std::string(70000, '\x11'), "70000 bytes"},
      {"no firmware", std::string(1048576, '\xFF'), "no firmware"},
      {"empty", std::string(), "no firmware"},
  };
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::binary) << c.bytes;
    FlashMemory.clear();  // nothing to save over it
    gui.Warnings.clear();
    PowerOn();
    ASSERT_EQ(FlashMemory.size(), 1048576u) << c.what;
    if (!c.bytes.empty()) {
      EXPECT_EQ(FlashMemory[0], static_cast<uint8_t>(c.bytes[0])) << c.what;
    }
    EXPECT_EQ(FlashMemory.back(), 0xFF) << c.what;  // the rest erased, no firmware
    ASSERT_EQ(gui.Warnings.size(), 1u) << c.what;
    EXPECT_NE(gui.Warnings[0].find(c.said), std::string::npos) << gui.Warnings[0];
    EXPECT_NE(gui.Warnings[0].find(file), std::string::npos) << gui.Warnings[0];
    EXPECT_NE(gui.Warnings[0].find("remove or rename"), std::string::npos) << gui.Warnings[0];
  }
  // a whole flash file with firmware says nothing
  std::remove(file.c_str());
  FlashMemory.clear();
  PowerOn();  // the built-in firmware
  SaveFlash();
  FlashMemory.clear();
  gui.Warnings.clear();
  PowerOn();
  EXPECT_TRUE(gui.Warnings.empty());
  SetGUI(nullptr);
}

TEST_F(FlashTest, AFlashFileLongerThanTheFlashIsRefusedAndLeftAsItIs) {
  std::string file = ProgramDir + "2048.bin";
  std::string bytes(2097152 + 5000, '\x22');
  std::ofstream(file, std::ios::binary) << bytes;
  TMachineState before = TMachineState::Now();
  TCfgPCW two = CfgPCW;
  two.Flash = 2097152;
  try {
    PowerOn(two);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    std::string what = e.what();
    EXPECT_NE(what.find(file), std::string::npos) << what;
    EXPECT_NE(what.find("2102152"), std::string::npos) << what;
    EXPECT_NE(what.find("2097152"), std::string::npos) << what;
  }
  ExpectUnchanged(before, "long flash file");
  // at the program's end the flash goes to its own file, never to this one
  MachineDone();
  EXPECT_EQ(ReadFileTo(file).size(), bytes.size());
}

TEST_F(FlashTest, AnOlderBuiltInFirmwareIsRefreshedAndOtherImagesKept) {
  // a flash file whose first block holds an older p16 firmware
  std::vector<uint8_t> image(FirmwareROM, FirmwareROM + FirmwareROMSize);
  image.resize(1048576, 0xFF);
  image[0x100] ^= 0xFF;
  image[0x30000] = 0x12;  // the user's data
  WriteFileAtomic(ProgramDir + "1024.bin", image.data(), image.size());
  FlashMemory.clear();
  PowerOn();
  EXPECT_TRUE(std::equal(FirmwareROM, FirmwareROM + FirmwareROMSize, FlashMemory.begin()));
  EXPECT_EQ(FlashMemory[0x30000], 0x12);
  // another firmware (no mark) is left as it is
  image[0x40] = 'X';
  WriteFileAtomic(ProgramDir + "1024.bin", image.data(), image.size());
  FlashMemory.clear();
  PowerOn();
  EXPECT_EQ(FlashMemory[0x100], image[0x100]);
  EXPECT_EQ(FlashMemory[0x40], 'X');
}

TEST_F(FlashTest, AnUnwritableFlashFileIsReportedAndTheArrayKept) {
  ProgramDir += "missing/";  // a folder that does not exist
  FlashMemory[0x90000] = 0x44;
  try {
    SaveFlash();
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("1024.bin"), std::string::npos) << e.what();
  }
  EXPECT_EQ(FlashMemory[0x90000], 0x44);
}

}  // namespace
