// PC-format discs in the built-in firmware: DIR, TYPE, FORMAT and CP/M
// programs run with RUN, their files checked with mtools afterwards.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "FirmwareMachine.h"
#include "core/U_Utilidades.h"
#include "devices/U_Unidad.h"
#include "machine/U_MemIO.h"
#include "persist/U_Config.h"
#include "persist/U_FatDisc.h"
#include "support/FatCheck.h"
#include "support/HostTools.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<uint8_t> Program(const std::string& name) { return ReadFileTo(std::string(P16_CPM_DIR) + name); }

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class Cpm : public FirmwareTest {
 protected:
  std::string Image;
  FatDisc::TVolume Disc = FatDisc::TVolume::Blank();

  void SetUp() override {
    FirmwareTest::SetUp();
    Image = ProgramDir + "disc.img";
  }
  void TearDown() override {
    EjectDisc(0);
    FirmwareTest::TearDown();
  }
  // The machine started with Disc in drive A.
  void Start() {
    WriteFileAtomic(Image, Disc.Sectors().data(), Disc.Sectors().size());
    PowerOnWith(1048576, true);
    InsertDisc(0, Image);
    ASSERT_TRUE(RunToPrompt(Fw::FramesPerSecond));
    if (RAM[0xC012] != 0xFA) GTEST_SKIP() << "the keyboard does not answer";
  }
  // The disc as the machine has it now, as a file for mtools.
  std::string DiscNow() {
    std::vector<uint8_t> img = DiscImage(*Drives[0].Disc);
    const std::string file = ProgramDir + "now.img";
    WriteFileAtomic(file, img.data(), img.size());
    return file;
  }
};

TEST_F(Cpm, DirListsFilesFoldersSizesAndFreeSpace) {
  Disc.AddFile("README.TXT", Text("Hello\r\n"), 0);
  Disc.AddFolder("GAMES", 0);
  Disc.AddFile("GAMES/ZORK.DAT", std::vector<uint8_t>(3000, 1), 0);
  Start();
  Command("dir", 10 * Fw::FramesPerSecond);
  std::string s = ScreenText();
  EXPECT_TRUE(Contains(s, "README   TXT         7  ")) << s;
  EXPECT_TRUE(Contains(s, "GAMES            <DIR>  ")) << s;
  EXPECT_TRUE(Contains(s, "2 files and folders, 7 bytes")) << s;
  EXPECT_TRUE(Contains(s, std::to_string(Disc.FreeBytes()) + " bytes free")) << s;
  Command("dir games\\*.dat", 10 * Fw::FramesPerSecond);
  s = ScreenText();
  EXPECT_TRUE(Contains(s, "ZORK     DAT      3000  ")) << s;
  Command("dir nothing.xyz", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "No files.")) << ScreenText();
}

TEST_F(Cpm, TypeShowsATextFileAndSaysWhenThereIsNone) {
  Disc.AddFile("NOTE.TXT", Text("first line\r\nsecond\tline\r\n\x1Ahidden"), 0);
  Start();
  Command("type note.txt", 10 * Fw::FramesPerSecond);
  std::string s = ScreenText();
  EXPECT_TRUE(Contains(s, "> type note.txt\nfirst line\nsecond  line\n>")) << s;
  EXPECT_FALSE(Contains(s, "hidden"));
  Command("type none.txt", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "There is no file NONE.TXT on drive A")) << ScreenText();
}

TEST_F(Cpm, DiscsThatCannotBeUsedGetOneLineEach) {
  std::vector<uint8_t> bad = Disc.Sectors();
  for (int fat : {1, 10}) {  // cluster 2 points past the disc, in both copies
    bad[fat * 512 + 3] = 0xFF;
    bad[fat * 512 + 4] = 0x0E;
  }
  WriteFileAtomic(ProgramDir + "damaged.img", bad.data(), bad.size());
  std::vector<uint8_t> zero(1474560, 0);
  WriteFileAtomic(ProgramDir + "zero.img", zero.data(), zero.size());
  Start();
  EjectDisc(0);
  InsertDisc(0, ProgramDir + "damaged.img");
  Command("dir", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "The file allocation table of the disc in drive A is damaged"))
      << ScreenText();
  Command("run prog", 10 * Fw::FramesPerSecond);
  EjectDisc(0);
  InsertDisc(0, ProgramDir + "zero.img");
  Command("dir", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "The disc in drive A is not a PC-format (FAT12) disc")) << ScreenText();
  EjectDisc(0);
  RunFrames(3 * Fw::FramesPerSecond);  // the motor stops two seconds after the last access
  Command("dir", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "There is no disc in drive A")) << ScreenText();
  Command("dir b:", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "There is no drive B")) << ScreenText();
}

TEST_F(Cpm, AProgramSeesPageZeroAndItsCommandTail) {
  Disc.AddFile("HELLO.COM", Program("HELLO.COM"), 0);
  Start();
  Command("run hello b:one.txt two*.c", 20 * Fw::FramesPerSecond);
  std::string s = ScreenText();
  EXPECT_TRUE(Contains(s, "Hello from CP/M0022\n\ntop FE06 FF03\ntail 11[ B:ONE.TXT TWO*.C]\n"
                          "02:ONE     TXT\n00:TWO?????C\n        T\n>"))
      << s;
  // its name alone runs it too
  Command("hello", 20 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> hello\nHello from CP/M")) << ScreenText();
  Command("nosuch", 20 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "Unknown command: nosuch")) << ScreenText();
}

TEST_F(Cpm, AProgramWritesReadsAndRenamesFiles) {
  REQUIRE_MTOOLS();
  Disc.AddFile("FILES.COM", Program("FILES.COM"), 0);
  Start();
  Command("files", 60 * Fw::FramesPerSecond);
  std::string s = ScreenText();
  EXPECT_TRUE(Contains(s, "delete FF\nmake 00\nwrote 00\nclose 00\nopen 00\nrc 14\nread 14\neof 01\n"
                          "wrand 00\nrrand 00\nbyte 00\nrrand 00\nbyte 46\nclose 00\nsize 00\n001F\n"
                          "rename 00\nopen FF\n00RENAMED DAT FF\nmake FF\nrename FF\nmake 00\nwrite 00\nclose 00\ndelete 00\nopen FF\ndone"))
      << s;
  const std::string img = DiscNow();
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(ReadFileTo(img))), "");
  TToolResult dir = RunTool("mdir -b -i " + img + " ::");
  EXPECT_EQ(dir.Status, 0) << dir.Out;
  EXPECT_EQ(dir.Out, "::/FILES.COM\n::/KEEP.TXT\n");
  TToolResult type = RunTool("mtype -i " + img + " ::KEEP.TXT");
  EXPECT_EQ(type.Out.substr(0, 25), "Kept by a CP/M program.\r\n");
  EXPECT_EQ(type.Out.size(), 128u);
}

}  // namespace
