// Config.ini: defaults, conversions, the Mount_Dir rule, writing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/U_Utilidades.h"
#include "machine/U_MemIO.h"
#include "persist/U_Config.h"
#include "core/U_Lista.h"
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
  EXPECT_EQ(text.find("File_IDE"), std::string::npos);
}

TEST_F(ConfigTest, ValuesOutsideTheirFieldTakeTheirDefaults) {
  WriteConfig(
      "Drv_A=-5\r\nDrv_B=2\r\nExtra=300\r\nVolume=-7\r\nMouse=5\r\nDark=3\r\nScans=2\r\n"
      "AY=-1\r\nIndicator=256\r\nScaling=9\r\n");
  LoadConfig();
  EXPECT_EQ(CfgPCW.Drv_A, 1);
  EXPECT_EQ(CfgPCW.Drv_B, 0);
  EXPECT_EQ(CfgPCW.Extra, 0);
  EXPECT_EQ(CfgEMU.Volume, 15u);
  EXPECT_EQ(CfgEMU.Mouse, 0u);
  EXPECT_EQ(CfgEMU.Dark, 2u);
  EXPECT_EQ(CfgEMU.Scans, 0);
  EXPECT_EQ(CfgEMU.AY, 1);
  EXPECT_EQ(CfgEMU.Indicator, 0);
  EXPECT_EQ(CfgEMU.Scaling, 0);
  SaveConfig();
  std::string text = ReadConfig();
  for (const char* line : {"Drv_A=1\r\n", "Volume=15\r\n", "Extra=0\r\n", "Dark=2\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // the edges of each field are values like any other
  WriteConfig("Drv_A=0\r\nExtra=255\r\nVolume=0\r\nMouse=4\r\nDark=0\r\nMount_Dir=" + ProgramDir + "\r\n");
  LoadConfig();
  EXPECT_EQ(CfgPCW.Drv_A, 0);
  EXPECT_EQ(CfgPCW.Extra, 255);
  EXPECT_EQ(CfgEMU.Volume, 0u);
  EXPECT_EQ(CfgEMU.Mouse, 4u);
  EXPECT_EQ(CfgEMU.Dark, 0u);
}

TEST_F(ConfigTest, KeysOfANewerP16AreKeptAndWrittenBack) {
  WriteConfig("Future=5\r\nMemory=2097152\r\nnote without a key\r\nvolume=3\r\nPersistence=2\r\nOther=a=b\r\n");
  LoadConfig();
  EXPECT_EQ(CfgEMU.Volume, 3u);
  SaveConfig();
  std::string text = ReadConfig();
  // p16's own keys first, in their order, then the others as they stood
  EXPECT_EQ(text.substr(0, 16), "Memory=2097152\r\n");
  std::string tail = "Joy_ID={00000000-0000-0000-0000-000000000000}\r\nFuture=5\r\nnote without a key\r\nOther=a=b\r\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  EXPECT_EQ(text.find("volume=3"), std::string::npos);  // known keys are written once, in p16's spelling
  EXPECT_EQ(text.find("Persistence"), std::string::npos);
  // and they survive the next run too
  LoadConfig();
  SaveConfig();
  EXPECT_EQ(ReadConfig(), text);
}

TEST_F(ConfigTest, AFileThatCannotBeReadIsNotWrittenOver) {
  std::string file = ProgramDir + "Config.ini";
  ASSERT_EQ(::symlink("/proc/self/mem", file.c_str()), 0);  // reading it fails
  testing::internal::CaptureStderr();
  LoadConfig();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Config.ini"), std::string::npos) << said;
  EXPECT_EQ(CfgPCW.Memory, 1048576);
  try {
    SaveConfig();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("left as it is"), std::string::npos) << e.what();
  }
  struct stat st;
  ASSERT_EQ(::lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // a settings file over 1 MB is not read either
  ::unlink(file.c_str());
  WriteConfig("Memory=2097152\r\n" + std::string(1 << 20, 'x'));
  testing::internal::CaptureStderr();
  LoadConfig();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(CfgPCW.Memory, 1048576);
  EXPECT_THROW(SaveConfig(), std::runtime_error);
}

TEST_F(ConfigTest, AMachineFileMustBeASmallTextNamingAMachineKey) {
  std::string file = ProgramDir + "machine.ini";
  auto write = [&file](const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; };
  CfgPCW = TCfgPCW{};
  CfgPCW.Drv_B = 1;
  write("\xEF\xBB\xBFmemory=2097152\r\nComment=yes\r\n");
  TCfgPCW c = ReadMachineFile(file);
  EXPECT_EQ(c.Memory, 2097152);
  EXPECT_EQ(c.Drv_B, 0);  // every machine key is read: a missing one takes its default
  EXPECT_EQ(CfgPCW.Memory, 1048576);  // the live configuration is not touched
  struct Case {
    const char* what;
    std::string bytes;
    const char* said;
  } cases[] = {
      {"disc image", std::string("EXTENDED CPC DSK File\r\nDisk-Info\r\n") + std::string(200, '\0'), "key=value"},
      {"random bytes", std::string("Memory=1\x01\x02\x03\x9f\r\n"), "key=value"},
      {"no machine key", "Volume=3\r\nHello\r\n", "names none"},
      {"empty", "", "names none"},
      {"larger than 1 MB", "Memory=2097152\r\n" + std::string(1 << 20, 'x'), "1 MB"},
  };
  for (const auto& k : cases) {
    write(k.bytes);
    try {
      ReadMachineFile(file);
      ADD_FAILURE() << k.what;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(k.said), std::string::npos) << k.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
  }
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

// The program directory is held by the first p16 that uses it. A second
// one (here: a lock taken through another open file description, which
// conflicts as another process's would) is told who holds it and keeps its
// settings and flash in a private copy that never reaches the directory.
TEST_F(ConfigTest, ASecondRunOfTheDirectoryKeepsItsSettingsAndFlashPrivate) {
  const std::string lockFile = ProgramDir + ".p16-lock";
  EXPECT_EQ(ClaimProgramDir(), 0);
  int other = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);  // this run holds it
  SetProgramDir(MakeTempDir());                     // (and lets it go when it claims another)
  const std::string mine = ProgramDir;
  EXPECT_EQ(ClaimProgramDir(), 0);
  SetProgramDir(lockFile.substr(0, lockFile.size() - 9));
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);  // now "the other p16" holds it

  WriteConfig("Volume=3\r\n");
  std::vector<uint8_t> flash(1048576, 0x3C);
  WriteFileAtomic(ProgramDir + "1024.bin", flash.data(), flash.size());
  const long holder = ClaimProgramDir();
  EXPECT_EQ(holder, ::getpid());
  EXPECT_NE(ProgramDirInUseText(holder).find("process " + std::to_string(::getpid())), std::string::npos)
      << ProgramDirInUseText(holder);
  UsePrivateSettings();
  const std::string copy = SettingsDir();
  EXPECT_NE(copy, ProgramDir);
  LoadConfig();
  EXPECT_EQ(CfgEMU.Volume, 3u);
  CfgEMU.Volume = 9;
  SaveConfig();
  EXPECT_EQ(FlashFileName(1048576), copy + "1024.bin");
  EXPECT_EQ(ReadFileTo(FlashFileName(1048576)), flash);
  EXPECT_EQ(ReadConfig(), "Volume=3\r\n");  // the directory's own file is untouched
  RemovePrivateSettings();
  EXPECT_EQ(SettingsDir(), ProgramDir);
  EXPECT_FALSE(std::filesystem::exists(copy));
  ::close(other);
}

}  // namespace
