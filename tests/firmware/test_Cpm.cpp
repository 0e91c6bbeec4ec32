// PC-format discs in the built-in firmware: DIR, TYPE, FORMAT and CP/M
// programs run with RUN, their files checked with mtools afterwards.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "FirmwareMachine.h"
#include "core/U_Utilidades.h"
#include "devices/U_Unidad.h"
#include "host/U_Audio.h"
#include "host/U_Entradas.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "persist/U_FatDisc.h"
#include "support/FatCheck.h"
#include "support/HostTools.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<uint8_t> Program(const std::string& name) { return ReadFileTo(std::string(P16_CPM_DIR) + name); }

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The disc with the file of the main folder named so (as a folder entry
// has it: "NAME    EXT") read-only, on a 1.44 MB disc.
FatDisc::TVolume ReadOnly(const FatDisc::TVolume& v, const char* name) {
  std::vector<uint8_t> sectors = v.Sectors();
  for (std::size_t at = 19 * 512; at < 33 * 512; at += 32)
    if (std::equal(sectors.begin() + at, sectors.begin() + at + 11, name)) sectors[at + 11] |= 1;
  return FatDisc::TVolume(sectors);
}

bool HasFile(const FatDisc::TVolume& v, const std::string& path) {
  for (const FatDisc::TFile& f : v.Files())
    if (f.Path == path) return true;
  return false;
}

// Runs until the screen shows the text; false when it does not within maxFrames.
bool RunToText(const std::string& text, uint32_t maxFrames) {
  for (uint32_t i = 0; i < maxFrames; i++) {
    if (Contains(ScreenText(), text)) return true;
    RunFrames(1);
  }
  return Contains(ScreenText(), text);
}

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
  std::string DiscNow(int drive = 0) {
    std::vector<uint8_t> img = DiscImage(*Drives[drive].Disc);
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
  EXPECT_TRUE(Contains(ScreenText(), "> run prog\nThe file allocation table of the disc in drive A is damaged\n>"))
      << ScreenText();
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

TEST_F(Cpm, TypeStopsAtEachPageAndDriveChangesTheCurrentDrive) {
  std::string text;
  for (int i = 1; i <= 60; i++) text += "line " + std::to_string(i) + "\r\n";
  Disc.AddFile("LONG.TXT", Text(text), 0);
  CfgPCW.Drv_B = 1;
  FatDisc::TVolume b = FatDisc::TVolume::Blank(false);
  b.AddFile("ONB.TXT", Text("on drive B\r\n"), 0);
  const std::string imageB = ProgramDir + "b.img";
  WriteFileAtomic(imageB, b.Sectors().data(), b.Sectors().size());
  Start();
  InsertDisc(1, imageB);
  TypeText("type long.txt\n");
  ASSERT_TRUE(RunToText("-- More", 10 * Fw::FramesPerSecond)) << ScreenText();
  EXPECT_TRUE(Contains(ScreenText(), "line 27\n-- More: any key goes on, Esc stops --")) << ScreenText();
  EXPECT_FALSE(Contains(ScreenText(), "line 28")) << ScreenText();
  TypeText(" ");
  ASSERT_TRUE(RunToText("line 54\n-- More", 10 * Fw::FramesPerSecond)) << ScreenText();
  PressKey(0x01);  // Esc stops
  ASSERT_TRUE(RunToPrompt(5 * Fw::FramesPerSecond)) << ScreenText();
  EXPECT_FALSE(Contains(ScreenText(), "line 55")) << ScreenText();

  Command("drive b", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> drive b\nThe current drive is B\n>")) << ScreenText();
  Command("type onb.txt", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> type onb.txt\non drive B\n>")) << ScreenText();
  Command("drive", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> drive\nThe current drive is B\n>")) << ScreenText();
  Command("drive c", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> drive c\nThe drives are A and B\n>")) << ScreenText();
  Command("drive a:", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> drive a:\nThe current drive is A\n>")) << ScreenText();
  Command("type onb.txt", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "There is no file ONB.TXT on drive A")) << ScreenText();
  EjectDisc(1);
}

// The number of prompts after the last "> dir" on the screen.
int PromptsAfterDir() {
  const std::string s = ScreenText();
  std::size_t at = s.rfind("> dir"), n = 0;
  while (at != std::string::npos && (at = s.find("\n>", at + 1)) != std::string::npos) n++;
  return static_cast<int>(n);
}

// While the motor turns the emulator may run fast, and the Enter that
// started a command, held for a moment, would repeat into a screenful of
// empty prompts. A key held at a disc access does not repeat until it is
// released.
TEST_F(Cpm, AKeyHeldWhileTheDiscTurnsDoesNotRepeat) {
  Disc.AddFile("README.TXT", Text("Hello\r\n"), 0);
  Start();
  TypeText("dir");
  HostKey(0x1C, true);  // Enter held for five seconds, beyond the motor's stop
  RunFrames(5 * Fw::FramesPerSecond);
  HostKey(0x1C, false);
  ASSERT_TRUE(RunToPrompt(5 * Fw::FramesPerSecond)) << ScreenText();
  EXPECT_TRUE(Contains(ScreenText(), "bytes free\n>")) << ScreenText();
  EXPECT_EQ(PromptsAfterDir(), 1) << ScreenText();
  RunFrames(3 * Fw::FramesPerSecond);  // the motor has stopped: a held key repeats
  TypeText("dir");
  HostKey(0x1C, true);
  RunFrames(2 * Fw::FramesPerSecond);
  HostKey(0x1C, false);
  RunFrames(3 * Fw::FramesPerSecond);
  EXPECT_EQ(PromptsAfterDir(), 1) << ScreenText();
  HostKey(0x1C, true);
  RunFrames(Fw::FramesPerSecond);
  HostKey(0x1C, false);
  RunFrames(10);
  EXPECT_GE(PromptsAfterDir(), 4) << ScreenText();
}

TEST_F(Cpm, AProgramSeesPageZeroAndItsCommandTail) {
  Disc.AddFile("HELLO.COM", Program("HELLO.COM"), 0);
  Start();
  Command("run hello b:one.txt two*.c", 20 * Fw::FramesPerSecond);
  std::string s = ScreenText();
  EXPECT_TRUE(Contains(s,
                       "Hello from CP/M0022\n\ntop FE06 FF03\ntail 11[ B:ONE.TXT TWO*.C]\n"
                       "02:ONE     TXT\n00:TWO?????C\n        T\nbios 00 BI 0000 01\n>"))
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
  EXPECT_TRUE(Contains(s,
                       "delete FF\nmake 00\nwrote 00\nclose 00\nopen 00\nrc 14\nread 14\neof 01\n"
                       "wrand 00\nrrand 00\nbyte 00\nrrand 00\nbyte 46\nclose 00\nsize 00\n001F\n"
                       "rename 00\nopen FF\n00RENAMED DAT FF\nmake FF\nrename FF\nmake 00\nwrite 00\nclose "
                       "00\ndelete 00\nopen FF\ndone"))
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

TEST_F(Cpm, TheConsoleReadsKeysAndEscHeldForASecondStopsALoop) {
  Disc.AddFile("CONSOLE.COM", Program("CONSOLE.COM"), 0);
  CfgEMU.Fast_Floppy = false;  // (while the motor turns, fast loading would leave the beeper silent)
  Start();
  static std::vector<long long> loudness;  // BEL sounds the beeper
  loudness.clear();
  static const TAudioDevice recorder = {[](const int16_t* samples, int bytes) {
                                          long long sum = 0;
                                          for (int i = 0; i < bytes / 2; i++) sum += std::abs(samples[i]);
                                          loudness.push_back(sum);
                                          AudioBufferDone();
                                        },
                                        [] {}};
  SetAudioDevice(&recorder);
  TypeText("console\n");
  const bool asked = RunToText("line?", 5 * Fw::FramesPerSecond);
  SetAudioDevice(nullptr);
  ASSERT_TRUE(asked) << ScreenText();
  ASSERT_GT(loudness.size(), 2u);
  EXPECT_GT(*std::max_element(loudness.begin(), loudness.end()), 1000 * loudness.front() + 1000);
  TypeText("abcx");
  PressKey(0x0E);  // Backspace rubs out the x
  TypeText("d\n");
  ASSERT_TRUE(RunToText("key?", 5 * Fw::FramesPerSecond)) << ScreenText();
  TypeText("q");
  ASSERT_TRUE(RunToText("direct?", 5 * Fw::FramesPerSecond)) << ScreenText();
  TypeText("z");
  ASSERT_TRUE(RunToText("looping", 5 * Fw::FramesPerSecond)) << ScreenText();
  std::string s = ScreenText();
  s = s.substr(s.find('\n') + 1);  // below the status line
  EXPECT_EQ(s.substr(0, s.find("looping") + 7),
            "abc     de!\nline? abcd\nline 04[abcd]\nstatus 00\nkey? qFF 71\ndirect? 7A\nlooping")
      << s;
  HostKey(0x01, true);  // Esc for half a second: the program goes on
  RunFrames(Fw::FramesPerSecond / 2);
  HostKey(0x01, false);
  EXPECT_FALSE(RunToPrompt(2 * Fw::FramesPerSecond)) << ScreenText();
  HostKey(0x01, true);  // held for a second: it stops
  uint32_t frames = 0;
  EXPECT_TRUE(RunToPrompt(3 * Fw::FramesPerSecond, &frames)) << ScreenText();
  HostKey(0x01, false);
  EXPECT_GE(frames, Fw::FramesPerSecond * 9 / 10);
  EXPECT_TRUE(Contains(ScreenText(), "looping\nThe program was stopped (Esc held down).\n>")) << ScreenText();
  Command("dir", 10 * Fw::FramesPerSecond);  // the monitor works on
  EXPECT_TRUE(Contains(ScreenText(), "CONSOLE  COM")) << ScreenText();
}

TEST_F(Cpm, AProgramFillsTheDiscToItsLastClusterAndTheFolderToItsLastEntry) {
  REQUIRE_MTOOLS();
  Disc.AddFile("FILL.COM", Program("FILL.COM"), 0);
  Disc.AddFile("BIG.DAT", std::vector<uint8_t>(Disc.FreeBytes() - 40 * 512, 0x42), 0);
  for (int i = 0; i < 221; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "E%d.DAT", 1000 + i);
    Disc.AddFile(name, {}, 0);
  }
  Start();
  Command("fill", 60 * Fw::FramesPerSecond);
  std::string s = ScreenText();
  EXPECT_TRUE(Contains(s,
                       "> fill\nmake 00\nThe disc in drive A is full\nrecords 00A0\nwrite 02\nclose 00\n"
                       "The folder has no room for another file on the disc in drive A\nmake FF\n>"))
      << s;
  const std::string img = DiscNow();
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(ReadFileTo(img))), "");
  FatDisc::TVolume after(ReadFileTo(img));
  EXPECT_EQ(after.FreeBytes(), 0u);
  std::vector<uint8_t> data = after.ReadFile("FILL.DAT");
  ASSERT_EQ(data.size(), 160u * 128);
  EXPECT_EQ(data[159 * 128 + 127], 159);
  TToolResult dir = RunTool("mdir -i " + img + " ::FILL.DAT");
  EXPECT_EQ(dir.Status, 0) << dir.Out;
  EXPECT_TRUE(Contains(dir.Out, "20480")) << dir.Out;
}

TEST_F(Cpm, ProgramsCopyToA720KDiscInDriveBAndDeleteByPattern) {
  REQUIRE_MTOOLS();
  CfgPCW.Drv_B = 1;
  std::vector<uint8_t> text(5000);
  for (std::size_t i = 0; i < text.size(); i++) text[i] = static_cast<uint8_t>('a' + i % 26);
  Disc.AddFile("COPY.COM", Program("COPY.COM"), 0);
  Disc.AddFile("DEL.COM", Program("DEL.COM"), 0);
  Disc.AddFile("BIG.TXT", text, 0);
  FatDisc::TVolume b = FatDisc::TVolume::Blank(false);
  for (const char* name : {"ONE.BAK", "KEEP.TXT", "TWO.BAK", "THREE.BAK"}) b.AddFile(name, Text(name), 0);
  b.AddFile("BIG.TXT", std::vector<uint8_t>(20000, 'z'), 0);  // made again: emptied first
  const uint32_t freeBefore = b.FreeBytes();
  const std::string imageB = ProgramDir + "b.img";
  WriteFileAtomic(imageB, b.Sectors().data(), b.Sectors().size());
  Start();
  InsertDisc(1, imageB);
  Command("copy big.txt b:big.txt", 30 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "records copied 0028\n")) << ScreenText();
  Command("del b:*.bak", 30 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> del b:*.bak\nONE     BAK\nTWO     BAK\nTHREE   BAK\ndelete 00\n>"))
      << ScreenText();
  Command("dir b:", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "2 files and folders, 5128 bytes")) << ScreenText();
  const std::string img = DiscNow(1);
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(ReadFileTo(img))), "");
  TToolResult dir = RunTool("mdir -b -i " + img + " ::");
  EXPECT_EQ(dir.Out, "::/KEEP.TXT\n::/BIG.TXT\n");
  EXPECT_EQ(FatDisc::TVolume(ReadFileTo(img)).FreeBytes(), freeBefore + 20480 - 5120 + 3 * 1024);
  std::vector<uint8_t> copied = FatDisc::TVolume(ReadFileTo(img)).ReadFile("BIG.TXT");
  ASSERT_EQ(copied.size(), 40u * 128);  // the last record padded with 0x1A
  EXPECT_TRUE(std::equal(text.begin(), text.end(), copied.begin()));
  EXPECT_EQ(copied.back(), 0x1A);
  EjectDisc(1);
}

TEST_F(Cpm, FormatAsksFirstAndLeavesAWriteProtectedDiscAlone) {
  REQUIRE_MTOOLS();
  Disc.AddFile("FILES.COM", Program("FILES.COM"), 0);
  Start();
  const std::vector<uint8_t> before = DiscImage(*Drives[0].Disc);
  Drives[0].Protected = true;
  Command("files", 30 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "The disc in drive A is write-protected\ndelete FF\nopen FF\ndone\n>"))
      << ScreenText();
  TypeText("format\n");
  ASSERT_TRUE(RunToText("Y goes on:", 5 * Fw::FramesPerSecond)) << ScreenText();
  TypeText("y");
  ASSERT_TRUE(RunToPrompt(10 * Fw::FramesPerSecond));
  EXPECT_TRUE(Contains(ScreenText(), "The disc in drive A is write-protected\n>")) << ScreenText();
  EXPECT_EQ(DiscImage(*Drives[0].Disc), before);
  Drives[0].Protected = false;
  TypeText("format\n");
  ASSERT_TRUE(RunToText("Y goes on:", 5 * Fw::FramesPerSecond)) << ScreenText();
  TypeText("n");
  ASSERT_TRUE(RunToPrompt(10 * Fw::FramesPerSecond));
  EXPECT_TRUE(Contains(ScreenText(), "Nothing was changed.\n>")) << ScreenText();
  EXPECT_EQ(DiscImage(*Drives[0].Disc), before);
  TypeText("format\n");
  ASSERT_TRUE(RunToText("Y goes on:", 5 * Fw::FramesPerSecond)) << ScreenText();
  TypeText("y");
  ASSERT_TRUE(RunToPrompt(120 * Fw::FramesPerSecond)) << ScreenText();
  EXPECT_TRUE(Contains(ScreenText(), "The disc in drive A is formatted: 1457664 bytes free.\n>"))
      << ScreenText();
  const std::string img = DiscNow();
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(ReadFileTo(img))), "");
  FatDisc::TVolume after(ReadFileTo(img));
  EXPECT_TRUE(after.Files().empty());
  EXPECT_EQ(after.FreeBytes(), 1457664u);
  TToolResult info = RunTool("minfo -i " + img + " ::");
  EXPECT_EQ(info.Status, 0) << info.Out;
  Command("dir", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "No files.")) << ScreenText();
}

TEST_F(Cpm, AProgramsFilesAreInItsFolderAndInTheOtherDrivesMainFolder) {
  CfgPCW.Drv_B = 1;
  Disc.AddFile("COPY.COM", Program("COPY.COM"), 0);
  Disc.AddFile("BIG.TXT", Text("big text"), 0);
  // B: a folder with its first cluster full (32 entries of a 720 KB disc)
  FatDisc::TVolume b1 = FatDisc::TVolume::Blank(false);
  b1.AddFolder("SUB", 0);
  b1.AddFile("SUB/COPY.COM", Program("COPY.COM"), 0);
  b1.AddFile("SUB/ONE.TXT", Text("one"), 0);
  for (int i = 0; i < 28; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "SUB/F%d.TXT", i);
    b1.AddFile(name, {}, 0);
  }
  // another disc for B, with a file where the folder was on the first
  FatDisc::TVolume b2 = FatDisc::TVolume::Blank(false);
  const std::vector<uint8_t> data(20000, 0x55);
  b2.AddFile("DATA.BIN", data, 0);
  const std::string image1 = ProgramDir + "b1.img", image2 = ProgramDir + "b2.img";
  WriteFileAtomic(image1, b1.Sectors().data(), b1.Sectors().size());
  WriteFileAtomic(image2, b2.Sectors().data(), b2.Sectors().size());
  Start();
  InsertDisc(1, image1);
  Command("run b:sub\\copy b:one.txt b:two.txt", 30 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "records copied 0001\n")) << ScreenText();
  std::vector<uint8_t> after1 = DiscImage(*Drives[1].Disc);
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(after1)), "");
  EXPECT_EQ(FatDisc::TVolume(after1).ReadFile("SUB/TWO.TXT").size(), 128u);  // in a second cluster of SUB
  EjectDisc(1);
  InsertDisc(1, image2);
  Command("copy big.txt b:out.txt", 30 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "records copied 0001\n")) << ScreenText();
  std::vector<uint8_t> after2 = DiscImage(*Drives[1].Disc);
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(after2)), "");
  FatDisc::TVolume v2(after2);
  EXPECT_EQ(v2.ReadFile("DATA.BIN"), data);
  EXPECT_EQ(v2.ReadFile("OUT.TXT").size(), 128u);
  EjectDisc(1);
}

// A line typed to a program that reads lines after a "> " prompt; runs
// until the next prompt waits.
void Play(const std::string& line) {
  TypeText(line + "\n");
  bool waiting = false;
  for (uint32_t i = 0; i < 10 * Fw::FramesPerSecond && !waiting; i++) {
    RunFrames(1);
    waiting = ScreenRow(RAM[Fw::CursorRow]) == ">" && RAM[Fw::CursorCol] == 2;
  }
  ASSERT_TRUE(waiting) << "no prompt after \"" << line << "\":\n" << ScreenText();
}

TEST_F(Cpm, ATextAdventureIsPlayedSavedAndLoadedAgain) {
  REQUIRE_MTOOLS();
  Disc.AddFile("CAVE.COM", Program("CAVE.COM"), 0);
  Start();
  for (const char* line : {"cave", "e", "take lamp", "w", "n", "n", "e", "take key", "save", "inv"}) Play(line);
  EXPECT_TRUE(Contains(ScreenText(), "> inv\nYou carry:\n  a brass lamp\n  a rusty key\n>")) << ScreenText();
  TypeText("quit\n");
  ASSERT_TRUE(RunToPrompt(10 * Fw::FramesPerSecond)) << ScreenText();
  EXPECT_TRUE(Contains(ScreenText(), "> quit\nGoodbye.\n>")) << ScreenText();
  TToolResult dir = RunTool("mdir -b -i " + DiscNow() + " ::");
  EXPECT_EQ(dir.Out, "::/CAVE.COM\n::/CAVE.SAV\n");
  for (const char* line : {"cave", "load", "w", "w", "open door", "n", "take gold", "s", "e", "s", "s"}) Play(line);
  TypeText("drop gold\n");
  ASSERT_TRUE(RunToPrompt(10 * Fw::FramesPerSecond)) << ScreenText();
  EXPECT_TRUE(Contains(ScreenText(), "Dropped.\nThe gold shines in the sun. You have won in 17 moves!\n>"))
      << ScreenText();
}

// A drive letter alone changes the current drive; it never runs the first
// file of the drive, and RUN wants a program's name, not a pattern.
TEST_F(Cpm, ADriveLetterAloneChangesTheDriveAndRunWantsAName) {
  CfgPCW.Drv_B = 1;
  Disc.AddFile("HELLO.COM", Program("HELLO.COM"), 0);
  FatDisc::TVolume b = FatDisc::TVolume::Blank(false);
  b.AddFile("RAN.COM", Program("RAN.COM"), 0);  // the first file of B
  b.AddFile("ONB.TXT", Text("on drive B\r\n"), 0);
  const std::string imageB = ProgramDir + "b.img";
  WriteFileAtomic(imageB, b.Sectors().data(), b.Sectors().size());
  Start();
  InsertDisc(1, imageB);
  Command("b:", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> b:\n>")) << ScreenText();
  Command("type onb.txt", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> type onb.txt\non drive B\n>")) << ScreenText();
  Command("A:", 10 * Fw::FramesPerSecond);
  Command("drive", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> drive\nThe current drive is A\n>")) << ScreenText();
  for (const char* line : {"run b:", "run h*", "run ?ello"}) {
    Command(line, 10 * Fw::FramesPerSecond);
    EXPECT_TRUE(Contains(ScreenText(), std::string("> ") + line + "\nRUN wants a program's name, without * or ?\n>"))
        << ScreenText();
  }
  Command("c:", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> c:\nThe drives are A and B\n>")) << ScreenText();
  EXPECT_FALSE(Contains(ScreenText(), "ran")) << ScreenText();
  EXPECT_FALSE(Contains(ScreenText(), "Hello")) << ScreenText();
  EjectDisc(1);
}

// A program run from another drive leaves the current drive as it was:
// the files its arguments name go there, as on CP/M.
TEST_F(Cpm, AProgramFromAnotherDriveKeepsTheCurrentDrive) {
  CfgPCW.Drv_B = 1;
  FatDisc::TVolume b = FatDisc::TVolume::Blank(false);
  b.AddFile("WHERE.COM", Program("WHERE.COM"), 0);
  const std::string imageB = ProgramDir + "b.img";
  WriteFileAtomic(imageB, b.Sectors().data(), b.Sectors().size());
  Start();
  InsertDisc(1, imageB);
  Command("run b:where out.txt", 20 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> run b:where out.txt\ndisc 00\npage zero 00\nmake 00\nclose 00\n>"))
      << ScreenText();
  Command("b:where b:onb.txt", 20 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> b:where b:onb.txt\ndisc 00\npage zero 00\nmake 00\nclose 00\n>"))
      << ScreenText();
  Command("b:", 10 * Fw::FramesPerSecond);
  Command("where", 20 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> where\ndisc 01\npage zero 01\n>")) << ScreenText();
  FatDisc::TVolume a(DiscImage(*Drives[0].Disc));
  EXPECT_EQ(a.ReadFile("OUT.TXT").size(), 128u);
  FatDisc::TVolume bAfter(DiscImage(*Drives[1].Disc));
  EXPECT_EQ(bAfter.ReadFile("ONB.TXT").size(), 128u);
  EXPECT_FALSE(HasFile(bAfter, "OUT.TXT"));
  EjectDisc(1);
}

// A program's last line that ends with a bare carriage return stays: the
// prompt comes on the next line.
TEST_F(Cpm, ThePromptKeepsAProgramsLastLineThatEndsWithACarriageReturn) {
  Disc.AddFile("CRLINE.COM", Program("CRLINE.COM"), 0);
  Start();
  Command("crline", 20 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> crline\nprogress 100%\n>")) << ScreenText();
}

// Every control character reaches the program through functions 1, 6 and
// 10; function 10 keeps them in the line (an editor's Ctrl+Z ends its
// insert mode), shows them as ^ and a letter, and rubs them out whole.
TEST_F(Cpm, ControlCharactersReachTheProgram) {
  Disc.AddFile("CTRL.COM", Program("CTRL.COM"), 0);
  Start();
  TypeText("ctrl\n");
  ASSERT_TRUE(RunToText("f1?", 5 * Fw::FramesPerSecond)) << ScreenText();
  PressCtrl(0x2E);  // c
  PressCtrl(0x2C);  // z
  PressCtrl(0x1B);  // ]
  ASSERT_TRUE(RunToText("f6?", 5 * Fw::FramesPerSecond)) << ScreenText();
  PressCtrl(0x1F);  // s
  PressKey(0x01);   // Esc
  ASSERT_TRUE(RunToText("f10?", 5 * Fw::FramesPerSecond)) << ScreenText();
  TypeText("a");
  PressCtrl(0x2C);  // z
  TypeText("b");
  PressCtrl(0x1A);  // [
  TypeText("c");
  PressCtrl(0x2E);  // c, not at the start of the line: kept
  TypeText("\n");
  ASSERT_TRUE(RunToText("got 06", 5 * Fw::FramesPerSecond)) << ScreenText();
  TypeText("xy");
  PressCtrl(0x2C);
  PressKey(0x0E);  // Backspace: the ^Z...
  PressKey(0x0E);  // ...and the y
  TypeText("w");
  PressKey(0x0F);  // Tab, rubbed out again
  PressKey(0x0E);
  TypeText("%\n");
  ASSERT_TRUE(RunToPrompt(5 * Fw::FramesPerSecond)) << ScreenText();
  EXPECT_TRUE(Contains(ScreenText(),
                       "> ctrl\nf1? 03 1A 1D\nf6? 13 1B\nf10? a^Zb^[c^C\ngot 06 61 1A 62 1B 63 03\n"
                       "f10? xw%\ngot 03 78 77 25\n>"))
      << ScreenText();
}

// User areas: USER n at the prompt, function 32 in a program; a user
// area's files are in the folder USERn, made when a file is first written
// there, which a PC reads as an ordinary folder. The IOBYTE a program sets
// is kept for the next one.
TEST_F(Cpm, UserAreasAreFoldersAndTheIobyteIsKept) {
  REQUIRE_MTOOLS();
  Disc.AddFile("USERS.COM", Program("USERS.COM"), 0);
  Disc.AddFolder("USER3", 0);
  Disc.AddFile("USER3/USERS.COM", Program("USERS.COM"), 0);
  Disc.AddFile("USER7", Text("a file, not a user area's folder"), 0);
  Start();
  Command("user 3", 10 * Fw::FramesPerSecond);
  Command("user", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> user\nThe current user area is 3\n>")) << ScreenText();
  Command("users", 20 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(),
                       "> users\nuser 03\npage zero 30\niobyte 00\niobyte 95\nmake 00\nmake 00\n"
                       "00 USERS   COM\n00 USER7\n03 USERS   COM\n03 HERE    TXT\n05 FIVE    TXT\n>"))
      << ScreenText();
  Command("users", 20 * Fw::FramesPerSecond);  // HERE.TXT made again
  EXPECT_TRUE(Contains(ScreenText(), "> users\nuser 03\npage zero 30\niobyte 95\niobyte 95\n")) << ScreenText();
  Command("type here.txt", 10 * Fw::FramesPerSecond);
  EXPECT_FALSE(Contains(ScreenText(), "There is no file")) << ScreenText();
  Command("user 0", 10 * Fw::FramesPerSecond);
  Command("type here.txt", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "There is no file HERE.TXT on drive A")) << ScreenText();
  Command("user 16", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> user 16\nA user area is a number from 0 to 15\n>")) << ScreenText();
  Command("user 7", 10 * Fw::FramesPerSecond);
  Command("save 1 x.com", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> save 1 x.com\nA file has the name of the user area's folder on drive A\n>"))
      << ScreenText();
  const std::string img = DiscNow();
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(ReadFileTo(img))), "");
  TToolResult dir = RunTool("mdir -/ -b -i " + img + " ::");
  EXPECT_EQ(dir.Out,
            "::/USERS.COM\n::/USER3/\n::/USER7\n::/USER5/\n::/USER3/USERS.COM\n::/USER3/HERE.TXT\n::/USER5/FIVE.TXT\n")
      << dir.Out;
  TToolResult dots = RunTool("mdir -a -i " + img + " ::USER5");
  EXPECT_TRUE(Contains(dots.Out, ".            <DIR>") && Contains(dots.Out, "..           <DIR>")) << dots.Out;
}

// The CCP's commands ERA, REN and SAVE, with d: and USER, as a CP/M user
// types them; the disc is checked with mtools.
TEST_F(Cpm, EraRenAndSaveWorkAsOnCpm) {
  REQUIRE_MTOOLS();
  CfgPCW.Drv_B = 1;
  for (const char* name : {"HELLO.COM", "ONE.BAK", "KEEP.TXT", "TWO.BAK", "RO.BAK"})
    Disc.AddFile(name, std::string(name) == "HELLO.COM" ? Program("HELLO.COM") : Text(name), 0);
  Disc = ReadOnly(Disc, "RO      BAK");
  FatDisc::TVolume b = FatDisc::TVolume::Blank(false);
  const std::string imageB = ProgramDir + "b.img";
  WriteFileAtomic(imageB, b.Sectors().data(), b.Sectors().size());
  Start();
  InsertDisc(1, imageB);
  Command("hello", 20 * Fw::FramesPerSecond);  // its image stays at 0100 for SAVE
  const std::pair<const char*, const char*> lines[] = {
      {"save 2 h2.com", "> save 2 h2.com\n>"},
      {"h2", "> h2\nHello from CP/M"},
      {"ren new.txt=keep.txt", "> ren new.txt=keep.txt\n>"},
      {"ren new.txt=one.bak", "There is a file NEW.TXT on drive A\n>"},
      {"ren x.txt=none.txt", "There is no file NONE.TXT on drive A\n>"},
      {"ren a.txt", "Write REN new=old\n>"},
      {"ren x.txt=*.bak", "REN wants two file names, without * or ?\n>"},
      {"ren b:x.txt=a:new.txt", "REN renames a file where it is: both names on one drive and folder\n>"},
      {"era *.bak", "> era *.bak\n>"},
      {"era ro.bak", "A read-only file on drive A cannot be changed\n>"},
      {"era none.*", "There is no file NONE.??? on drive A\n>"},
      {"save 256 x.com", "Give the pages of 256 bytes (0-255) and the file's name\n>"},
      {"save 1 *.com", "SAVE wants a file's name, without * or ?\n>"},
      {"b:", "> b:\n>"},
      {"save 1 a:one.com", "> save 1 a:one.com\n>"},
      {"save 0 onb.com", "> save 0 onb.com\n>"},
      {"a:", "> a:\n>"},
      {"ren moved.com=b:onb.com", "> ren moved.com=b:onb.com\n>"},
      {"user 2", "> user 2\n>"},
      {"save 1 u2.com", "> save 1 u2.com\n>"},
  };
  for (const auto& [line, expect] : lines) {
    Command(line, 20 * Fw::FramesPerSecond);
    EXPECT_TRUE(Contains(ScreenText(), expect)) << line << "\n" << ScreenText();
  }
  TypeText("era *.*\n");
  ASSERT_TRUE(RunToText("Delete all the files on drive A? Y goes on:", 10 * Fw::FramesPerSecond)) << ScreenText();
  TypeText("n");
  ASSERT_TRUE(RunToPrompt(10 * Fw::FramesPerSecond));
  EXPECT_TRUE(Contains(ScreenText(), "Y goes on: N\nNothing was changed.\n>")) << ScreenText();
  TypeText("era *.*\n");
  ASSERT_TRUE(RunToText("Y goes on:", 10 * Fw::FramesPerSecond)) << ScreenText();
  TypeText("y");
  ASSERT_TRUE(RunToPrompt(10 * Fw::FramesPerSecond));

  const std::string img = DiscNow(0);
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(ReadFileTo(img))), "");
  EXPECT_EQ(RunTool("mdir -/ -b -i " + img + " ::").Out,
            "::/HELLO.COM\n::/ONE.COM\n::/NEW.TXT\n::/USER2/\n::/RO.BAK\n::/H2.COM\n");  // (freed entries reused)
  FatDisc::TVolume a(ReadFileTo(img));
  const std::vector<uint8_t> hello = Program("HELLO.COM"), h2 = a.ReadFile("H2.COM");
  ASSERT_EQ(h2.size(), 512u);
  EXPECT_TRUE(std::equal(hello.begin(), hello.end(), h2.begin()));
  EXPECT_EQ(a.ReadFile("ONE.COM").size(), 256u);
  EXPECT_EQ(a.ReadFile("NEW.TXT"), Text("KEEP.TXT"));
  const std::string imgB = DiscNow(1);
  EXPECT_EQ(RunTool("mdir -b -i " + imgB + " ::").Out, "::/MOVED.COM\n");
  EjectDisc(1);
}

// A batch job written by a program as CP/M's SUBMIT.COM writes $$$.SUB
// runs at the prompt, line by line, and the file goes when it is done.
TEST_F(Cpm, ABatchJobAProgramWritesRunsAtThePrompt) {
  Disc.AddFile("MKSUB.COM", Program("MKSUB.COM"), 0);
  Start();
  Command("mksub", 30 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> mksub\njob written 00\n> SAVE 1 FROMSUB.COM\n> ERA MKSUB.COM\n>"))
      << ScreenText();
  FatDisc::TVolume a(DiscImage(*Drives[0].Disc));
  EXPECT_EQ(a.ReadFile("FROMSUB.COM").size(), 256u);
  EXPECT_FALSE(HasFile(a, "MKSUB.COM"));
  EXPECT_FALSE(HasFile(a, "$$$.SUB"));
}

// A read-only $$$.SUB could never be deleted: it is no batch job (its one
// line would run for ever).
TEST_F(Cpm, AReadOnlyJobFileIsLeftAlone) {
  Disc.AddFile("HELLO.COM", Program("HELLO.COM"), 0);
  std::vector<uint8_t> record(128, 0);
  const std::string line = "DIR";
  record[0] = static_cast<uint8_t>(line.size());
  std::copy(line.begin(), line.end(), record.begin() + 1);
  Disc.AddFile("$$$.SUB", record, 0);
  Disc = ReadOnly(Disc, "$$$     SUB");
  Start();
  Command("hello", 10 * Fw::FramesPerSecond);
  EXPECT_FALSE(Contains(ScreenText(), "> DIR")) << ScreenText();
}

// XSUB's way: a resident extension below the CCP feeds the job's next
// lines to the programs that read a line (function 10); the programs end
// through the BIOS's warm boot, which it has taken over, and it goes back
// to the prompt through the CCP's entry, staying for the next program.
TEST_F(Cpm, AResidentExtensionLikeXsubFeedsTheJobsLinesToPrograms) {
  Disc.AddFile("RSX.COM", Program("RSX.COM"), 0);
  Disc.AddFile("LINES.COM", Program("LINES.COM"), 0);
  Disc.AddFile("XS.SUB", Text("rsx\r\nlines\r\nfirst line for LINES\r\n\r\nlines\r\nsecond\r\n"), 0);
  Start();
  TypeText("submit xs\n");
  ASSERT_TRUE(RunToPrompt(30 * Fw::FramesPerSecond)) << ScreenText();
  EXPECT_TRUE(Contains(ScreenText(),
                       "> submit xs\n> rsx\nrsx installed\n(rsx active)\n> lines\n\ngot [first line for LINES]\n\n"
                       "(rsx active)\n> lines\n\ngot [second]\n\n(rsx active)\n>"))
      << ScreenText();
  TypeText("lines\n");  // no job now: the keyboard's line, and the extension stays
  ASSERT_TRUE(RunToText("> lines", 5 * Fw::FramesPerSecond)) << ScreenText();
  TypeText("typed\n");
  ASSERT_TRUE(RunToPrompt(10 * Fw::FramesPerSecond)) << ScreenText();
  EXPECT_TRUE(Contains(ScreenText(), "> lines\ntyped\ngot [typed]\n\n(rsx active)\n>")) << ScreenText();
  TypeText("lines\n");  // Ctrl+C at the start of the line: a warm boot, through the extension too
  ASSERT_TRUE(RunToText("> lines", 5 * Fw::FramesPerSecond)) << ScreenText();
  PressCtrl(0x2E);
  ASSERT_TRUE(RunToPrompt(10 * Fw::FramesPerSecond)) << ScreenText();
  EXPECT_TRUE(Contains(ScreenText(), "> lines\n\n(rsx active)\n>")) << ScreenText();
  EXPECT_FALSE(HasFile(FatDisc::TVolume(DiscImage(*Drives[0].Disc)), "$$$.SUB"));
}

// A key pressed while a job runs stops it, as on CP/M.
TEST_F(Cpm, AKeyStopsABatchJob) {
  std::string job;
  for (int i = 0; i < 20; i++) job += "dir\r\n";
  Disc.AddFile("LONG.SUB", Text(job), 0);
  Start();
  TypeText("submit long\n");
  ASSERT_TRUE(RunToText("> dir", 10 * Fw::FramesPerSecond)) << ScreenText();
  PressKey(0x39);  // space
  ASSERT_TRUE(RunToPrompt(30 * Fw::FramesPerSecond)) << ScreenText();
  EXPECT_TRUE(Contains(ScreenText(), "The batch job was stopped.\n>")) << ScreenText();
  EXPECT_FALSE(HasFile(FatDisc::TVolume(DiscImage(*Drives[0].Disc)), "$$$.SUB"));
  Command("submit none", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "There is no file NONE.SUB on drive A\n>")) << ScreenText();
}

// A program may go back to the CCP's entry, where it finds it from the
// BIOS's address, instead of a warm boot; the next program runs as usual.
TEST_F(Cpm, AProgramMayEndAtTheCcpsEntry) {
  Disc.AddFile("CCP.COM", Program("CCP.COM"), 0);
  Disc.AddFile("HELLO.COM", Program("HELLO.COM"), 0);
  Start();
  Command("ccp", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> ccp\nto the CCP\n>")) << ScreenText();
  Command("hello", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "top FE06 FF03\n")) << ScreenText();
}

// Function 0 is a warm boot through the program's WBOOT; a program that
// wrote over its BIOS jump table still ends, and the next one finds a
// sound one again.
TEST_F(Cpm, AProgramThatWroteOverItsBiosStillEnds) {
  Disc.AddFile("NOBIOS.COM", Program("NOBIOS.COM"), 0);
  Disc.AddFile("HELLO.COM", Program("HELLO.COM"), 0);
  Start();
  Command("nobios", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "> nobios\nno BIOS left\n>")) << ScreenText();
  Command("hello", 10 * Fw::FramesPerSecond);
  EXPECT_TRUE(Contains(ScreenText(), "bios 00 BI 0000 01\n>")) << ScreenText();
}

// The disc commands with arguments made of anything their parsers might
// trip over: each line ends at the prompt (a question gets N) with the
// line still on the screen (the machine did not start afresh), and the
// disc stays sound.
TEST_F(Cpm, RandomDiscCommandsNeverHang) {
  Disc.AddFile("HELLO.COM", Program("HELLO.COM"), 0);
  Disc.AddFile("A1.TXT", Text("a1"), 0);
  Disc.AddFile("B2.BAK", Text("b2"), 0);
  Disc.AddFile("JOB.SUB", Text("type a1.txt\r\nsave 1 $1.$2\r\n"), 0);
  Disc.AddFolder("A", 0);  // names that SAVE, REN and ERA cannot take
  Disc.AddFolder("B1", 0);
  Disc = ReadOnly(Disc, "A1      TXT");
  Start();
  std::vector<std::string> lines = {"save 1 a",   "save 1 a1.txt", "ren a=b2.bak", "ren a1.txt=b2.bak",
                                     "era a1.txt", "era a",         "submit a",     "type a",
                                     "user 15",    "save 1 x",      "era x",        "user 0",
                                     "ren =",      "ren a=",        "save 300 x",   "submit job 2 3",
                                     "era *.*",    "b:",            "a:"};
  std::mt19937 random(36);
  const char* words[] = {"era ", "ren ", "save 1 ", "user ", "submit ", "type ", "dir ", "a:", "b:"};
  const std::string alphabet = "ab12 .=:*?$\\";
  for (int i = 0; i < 100; i++) {
    std::string line = words[random() % 9];
    int n = static_cast<int>(random() % 14);
    for (int k = 0; k < n; k++) line += alphabet[random() % alphabet.size()];
    lines.push_back(line);
  }
  for (const std::string& line : lines) {
    ASSERT_TRUE(RunToPrompt(60)) << ScreenText();
    QueueLine(line);
    RunFrames(2);
    bool prompt = false;
    for (int tries = 0; tries < 3 && !prompt; tries++) {
      prompt = RunToPrompt(10 * Fw::FramesPerSecond);
      if (!prompt && Contains(ScreenText(), "Y goes on:")) QueueLine("n");
    }
    ASSERT_TRUE(prompt) << line << "\n" << ScreenText();
    const std::string echo = "> " + line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
    ASSERT_TRUE(Contains(ScreenText(), echo)) << echo << ScreenText();
  }
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(DiscImage(*Drives[0].Disc))), "");
}

}  // namespace
