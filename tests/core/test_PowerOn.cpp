// The power-on: everything that can fail is done before the machine is
// touched, so a failed power-on leaves the machine, its configuration and its
// files as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "core/U_Emulacion.h"
#include "core/U_PCW.h"
#include "core/U_Utilidades.h"
#include "devices/U_ATA.h"
#include "devices/U_Ide.h"
#include "devices/U_Unidad.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"

namespace {

class PowerOnTest : public MachineTest {
 protected:
  // A machine that has run a little and holds data of its own.
  void Busy() {
    for (int i = 0; i < 5000; i++) MachineStep();
    RAM[0x4000] = 0x11;
    FlashMemory[0x30000] = 0x22;
  }
  // Reading this file fails with an input/output error, whoever runs the test.
  static void Unreadable(const std::string& file) { std::filesystem::create_symlink("/proc/self/mem", file); }

  void ExpectFails(const TCfgPCW& config, const std::string& named) {
    try {
      PowerOn(config);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
    }
  }
};

TEST_F(PowerOnTest, AFlashFileThatCannotBeReadChangesNothing) {
  Busy();
  Unreadable(ProgramDir + "2048.bin");
  TMachineState before = TMachineState::Now();
  TCfgPCW two = CfgPCW;
  two.Flash = 2097152;
  ExpectFails(two, "2048.bin");
  ExpectUnchanged(before, "unreadable flash file");
  EXPECT_FALSE(FileExists(ProgramDir + "1024.bin"));  // nothing was saved either
  // the machine runs on where it was
  for (int i = 0; i < 300000; i++) MachineStep();
  EXPECT_GT(FrameCount, before.Frames);
}

// A folder or a FIFO where the flash file of the new size belongs could never
// take the flash when it is saved: the power-on fails at once, instead of
// running a machine whose flash is lost when p16 ends.
TEST_F(PowerOnTest, AFlashFileThatIsNotARegularFileChangesNothing) {
  Busy();
  TMachineState before = TMachineState::Now();
  TCfgPCW two = CfgPCW;
  two.Flash = 2097152;
  std::filesystem::create_directory(ProgramDir + "2048.bin");
  ExpectFails(two, "2048.bin");
  ExpectUnchanged(before, "a folder for a flash file");
  std::filesystem::remove(ProgramDir + "2048.bin");
  ASSERT_EQ(mkfifo((ProgramDir + "2048.bin").c_str(), 0600), 0);
  ExpectFails(two, "2048.bin");
  ExpectUnchanged(before, "a FIFO for a flash file");
}

TEST_F(PowerOnTest, AFlashSaveThatFailsChangesNothing) {
  Busy();
  std::filesystem::create_directory(ProgramDir + "1024.bin");  // the save cannot replace it
  TMachineState before = TMachineState::Now();
  TCfgPCW big = CfgPCW;
  big.Memory = 2097152;
  ExpectFails(big, "1024.bin");
  ExpectUnchanged(before, "flash save");
  EXPECT_EQ(RamPages, 64);
}

TEST_F(PowerOnTest, ANewConfigurationIsTakenOnlyWhenThePowerOnSucceeds) {
  Busy();
  TCfgPCW big = CfgPCW;
  big.Memory = 2097152;
  big.Flash = 2097152;
  big.Drv_B = 1;
  PowerOn(big);
  EXPECT_EQ(CfgPCW.Memory, 2097152);
  EXPECT_EQ(CfgPCW.Drv_B, 1);
  EXPECT_EQ(RAM.size(), 2097152u);
  EXPECT_EQ(RAM[0x4000], 0);
  EXPECT_EQ(FlashMemory.size(), 2097152u);
  EXPECT_EQ(RamPages, 128);
  EXPECT_EQ(FlashPages, 128);
  // the old flash went to its own file, the new one came from the firmware
  EXPECT_EQ(ReadFileTo(ProgramDir + "1024.bin")[0x30000], 0x22);
  EXPECT_EQ(FlashMemory[0x30000], 0xFF);
  EXPECT_TRUE(Drives[1].Present);
}

TEST_F(PowerOnTest, ANewHardDiscImageThatCannotBeUsedChangesNothing) {
  Busy();
  std::string bad = ProgramDir + "bad.hdf";
  std::vector<uint8_t> header(600, 0);
  std::memcpy(header.data(), "RS-IDE\x1A", 7);
  header[10] = 0x7F;  // data offset 0x7F00: outside 22..534
  WriteFileAtomic(bad, header.data(), header.size());
  std::string good = ProgramDir + "good.img";
  std::vector<uint8_t> raw(512 * 64, 0);
  WriteFileAtomic(good, raw.data(), raw.size());
  TCfgPCW withGood = CfgPCW;
  withGood.File_IDE = good;
  PowerOn(withGood);
  ASSERT_EQ(HardDisc.FileName, good);
  Busy();
  TMachineState before = TMachineState::Now();
  TCfgPCW withBad = CfgPCW;
  withBad.File_IDE = bad;
  withBad.Memory = 2097152;
  ExpectFails(withBad, "bad.hdf");
  ExpectUnchanged(before, "hard-disc image");
  EXPECT_TRUE(HardDiscIsOpen());
}

TEST_F(PowerOnTest, TheConfiguredHardDiscThatCannotBeUsedStillLetsTheMachineStart) {
  // the hard reset of a machine whose image went bad: no hard disc, a message
  TMessagesGUI gui;
  SetGUI(&gui);
  std::string file = ProgramDir + "gone.img";
  Unreadable(file);
  CfgPCW.File_IDE = file;
  EXPECT_NO_THROW(PowerOn());
  EXPECT_FALSE(HardDiscIsOpen());
  ASSERT_EQ(gui.Errors.size(), 1u);
  EXPECT_NE(gui.Errors[0].find("gone.img"), std::string::npos);
  SetGUI(nullptr);
  CfgPCW.File_IDE.clear();
}

TEST(FirstPowerOn, AMachineThatWasNeverBuiltDoesNotStart) {
  // the program's start with a flash file that is refused
  PrepareMachine();
  ClearEvents();
  std::string file = ProgramDir + "1024.bin";
  std::vector<uint8_t> longer(1048576 + 1, 0x11);
  WriteFileAtomic(file, longer.data(), longer.size());
  EXPECT_THROW(PowerOn(), std::runtime_error);
  StartEmulation();
  EXPECT_FALSE(Running);
  StopEmulation();
  MachineDone();  // nothing to save: the file stays as it was
  EXPECT_EQ(ReadFileTo(file), longer);
}

}  // namespace
