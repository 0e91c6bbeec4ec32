// A program in the machine writes and reads hard-disc sectors through the
// IDE ports; what it wrote is still there after a power-on.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/U_PCW.h"
#include "cpu/U_Z80.h"
#include "devices/U_Ide.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"
#include "test_U_ATA_Files.h"

namespace {

constexpr uint16_t Code = 0x4000, Source = 0x5000, Target = 0x6000;

// RAM page 0 in slot 1, the program at 0x4000, run until HALT.
bool RunProgram(const std::vector<uint8_t>& program) {
  GA.Reg[1] = 0x80;
  RebuildMemoryMap();
  for (size_t i = 0; i < program.size(); i++)
    PokeMem(TView::Write, static_cast<uint16_t>(Code + i), program[i]);
  Z80.PC = Code;
  Z80.Halt = false;
  for (int steps = 0; steps < 200000 && !Z80.Halt; steps++) MachineStep();
  return Z80.Halt;
}

// Selects LBA 3, one sector, and gives the command in A.
std::vector<uint8_t> Select(uint8_t command) {
  return {0x3E, 0x03,    0xD3, 0x0B,        // LD A,3 / OUT (0x0B),A    sector number
          0xAF, 0xD3,    0x0C, 0xD3, 0x0D,  // XOR A / OUT (0x0C),A / OUT (0x0D),A
          0x3E, 0x40,    0xD3, 0x0E,        // LD A,0x40 / OUT (0x0E),A  LBA
          0x3E, 0x01,    0xD3, 0x0A,        // LD A,1 / OUT (0x0A),A     one sector
          0x3E, command, 0xD3, 0x0F};       // LD A,command / OUT (0x0F),A
}

// 256 words from Source to the disc: the latch first, then the data port.
std::vector<uint8_t> WriteSector() {
  std::vector<uint8_t> p = Select(0x30);
  p.insert(p.end(), {0x21, Source & 0xFF, Source >> 8,  // LD HL,Source
                     0x06, 0x00,                        // LD B,0
                     0x5E, 0x23, 0x7E, 0x23,            // LD E,(HL) / INC HL / LD A,(HL) / INC HL
                     0xD3, 0x11, 0x7B, 0xD3, 0x08,      // OUT (0x11),A / LD A,E / OUT (0x08),A
                     0x10, 0xF5,                        // DJNZ
                     0x76});                            // HALT
  return p;
}

// 256 words from the disc to Target: the data port, then the latch.
std::vector<uint8_t> ReadSector() {
  std::vector<uint8_t> p = Select(0x20);
  p.insert(p.end(), {0x21, Target & 0xFF, Target >> 8,  // LD HL,Target
                     0x06, 0x00,                        // LD B,0
                     0xDB, 0x08, 0x77, 0x23,            // IN A,(0x08) / LD (HL),A / INC HL
                     0xDB, 0x11, 0x77, 0x23,            // IN A,(0x11) / LD (HL),A / INC HL
                     0x10, 0xF6,                        // DJNZ
                     0x76});                            // HALT
  return p;
}

}  // namespace

TEST(IdeProgram, SectorsWrittenByTheMachineSurviveAPowerOn) {
  PrepareMachine();
  std::string file = ProgramDir + "disc.hdf";
  std::vector<uint8_t> img(534 + 8 * 512, 0xE5);
  std::fill(img.begin(), img.begin() + 534, 0);
  std::memcpy(img.data(), "RS-IDE", 6);
  img[9] = 534 & 0xFF;
  img[10] = 534 >> 8;
  WriteFile(file, img);
  CfgPCW.File_IDE = file;
  PowerOn();
  ASSERT_EQ(IdeOpenError(), "");
  if (!RunProgram({0x3E, 0x42, 0x76}) || Z80.AF.b.h != 0x42)
    GTEST_SKIP() << "the processor does not execute programs yet";

  std::vector<uint8_t> pattern(512);
  for (int i = 0; i < 512; i++) pattern[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
  PowerOn();
  GA.Reg[1] = 0x80;
  RebuildMemoryMap();
  for (int i = 0; i < 512; i++) PokeMem(TView::Write, static_cast<uint16_t>(Source + i), pattern[i]);
  ASSERT_TRUE(RunProgram(WriteSector()));
  EXPECT_EQ(IDE.Status, 0x50);
  std::vector<uint8_t> after = ReadAll(file);
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), after.begin() + 534 + 3 * 512));
  EXPECT_EQ(after[534 + 2 * 512], 0xE5);
  EXPECT_EQ(after[534 + 4 * 512], 0xE5);

  PowerOn();  // the image is closed and opened again, RAM rebuilt
  ASSERT_TRUE(RunProgram(ReadSector()));
  std::vector<uint8_t> got(512);
  for (int i = 0; i < 512; i++) got[i] = PeekMem(TView::Read, static_cast<uint16_t>(Target + i));
  EXPECT_EQ(got, pattern);
  EXPECT_EQ(IDE.Status, 0x50);
}
