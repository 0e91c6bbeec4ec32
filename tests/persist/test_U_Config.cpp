// Config.ini: defaults, conversions, the Mount_Dir rule, writing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/U_Utilidades.h"
#include "persist/U_Config.h"
#include "persist/U_Lista.h"
#include "support/TestMachine.h"

namespace {

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { SetProgramDir(MakeTempDir()); }
  void WriteConfig(const std::string& text) {
    std::ofstream f(ProgramDir + "Config.ini", std::ios::binary);
    f << text;
  }
  std::string ReadConfig() {
    std::ifstream f(ProgramDir + "Config.ini", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

TEST_F(ConfigTest, DefaultFileHasEveryKeyInOrder) {
  LoadConfig();
  SaveConfig();
  std::string expected =
      "Memory=1048576\r\nFlash=1048576\r\nDrv_A=1\r\nDrv_B=0\r\nExtra=0\r\n"
      "Volume=15\r\nMouse=0\r\nDark=2\r\nScans=0\r\nBorder=1\r\nSnd_FDs=0\r\nFilter=1\r\n"
      "AY=1\r\nIndicator=0\r\nVMono=0\r\nProt_A=0\r\nProt_B=0\r\nSync_A=0\r\nSync_B=0\r\n"
      "Scaling=0\r\nAspect=0\r\nFast_Floppy=1\r\nFast_Boot=1\r\nMount=0\r\nHide=1\r\n"
      "Mount_Dir=" + ProgramDir + "\r\n"
      "Joy_ID={00000000-0000-0000-0000-000000000000}\r\n";
  EXPECT_EQ(ReadConfig(), expected);
  // and reading it back writes the same bytes
  LoadConfig();
  SaveConfig();
  EXPECT_EQ(ReadConfig(), expected);
}

TEST_F(ConfigTest, ConversionsTruncateAndDefault) {
  WriteConfig(
      "Prot_A=7\r\nBorder=257\r\nextra=1\r\nVolume=abc\r\nMemory=3000000\r\nFlash=2097152\r\n"
      "Joy_ID=not a guid\r\nFile_IDE=/no/such/image.hdf\r\nUnknown=5\r\nLocale=es\r\n");
  LoadConfig();
  EXPECT_TRUE(CfgEMU.Prot_A);
  EXPECT_EQ(CfgEMU.Border, 1);
  EXPECT_EQ(CfgPCW.Extra, 1);
  EXPECT_EQ(CfgEMU.Volume, 15u);
  EXPECT_EQ(CfgPCW.Memory, 1048576);  // sizes other than 1 MB and 2 MB
  EXPECT_EQ(CfgPCW.Flash, 2097152);
  EXPECT_TRUE(CfgEMU.Joy_ID.IsNull());
  EXPECT_TRUE(CfgPCW.File_IDE.empty());
  EXPECT_EQ(CfgEMU.Locale, "es");
  SaveConfig();
  std::string text = ReadConfig();
  EXPECT_NE(text.find("Prot_A=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("Locale=es\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Unknown"), std::string::npos);
  EXPECT_EQ(text.find("File_IDE"), std::string::npos);
}

TEST_F(ConfigTest, AMissingMountFolderClearsTheMapping) {
  WriteConfig("Extra=3\r\nMount=1\r\nMount_Dir=/no/such/folder/\r\n");
  LoadConfig();
  EXPECT_EQ(CfgPCW.Extra, 1);
  EXPECT_FALSE(CfgEMU.Mount);
  EXPECT_EQ(CfgEMU.Mount_Dir, ProgramDir);
  std::string existing = MakeTempDir();
  WriteConfig("Extra=2\r\nMount=1\r\nMount_Dir=" + existing + "\r\n");
  LoadConfig();
  EXPECT_EQ(CfgPCW.Extra, 2);
  EXPECT_TRUE(CfgEMU.Mount);
  EXPECT_EQ(CfgEMU.Mount_Dir, existing);
}

TEST_F(ConfigTest, GuidText) {
  TGUID g;
  ASSERT_TRUE(TextToGUID("{0123abcd-4567-89AB-CDEF-0123456789ab}", g));
  EXPECT_EQ(g.D1, 0x0123ABCDu);
  EXPECT_EQ(g.D4[7], 0xAB);
  EXPECT_EQ(GUIDToText(g), "{0123ABCD-4567-89AB-CDEF-0123456789AB}");
  for (const char* bad : {"", "{0123abcd-4567-89AB-CDEF-0123456789a}", "0123abcd-4567-89AB-CDEF-0123456789abc",
                          "{0123abcd+4567-89AB-CDEF-0123456789ab}", "{0123abcd-4567-89AB-CDEF-0123456789ag}"})
    EXPECT_FALSE(TextToGUID(bad, g)) << bad;
}

TEST_F(ConfigTest, AnUnreadableFileKeepsTheDefaults) {
  // a directory where the file should be cannot be read as a file
  WriteConfig("Memory=2097152\r\n");
  LoadConfig();
  EXPECT_EQ(CfgPCW.Memory, 2097152);
  std::remove((ProgramDir + "Config.ini").c_str());
  ASSERT_EQ(::mkdir((ProgramDir + "Config.ini").c_str(), 0755), 0);
  LoadConfig();  // not a regular file: nothing read, defaults
  EXPECT_EQ(CfgPCW.Memory, 1048576);
  EXPECT_THROW(SaveConfig(), std::runtime_error);  // and it cannot be replaced either
}

TEST_F(ConfigTest, VersionNumber) {
  LoadConfig();
  EXPECT_EQ(ProgramVersion, 256);
}

}  // namespace
