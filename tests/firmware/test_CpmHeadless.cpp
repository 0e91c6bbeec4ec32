// CP/M programs run end to end as a user runs them: p16-headless builds a
// disc from a folder, the machine starts with a line typed at the prompt
// and runs a fixed number of emulated frames, and the files come back out
// of the image. Programs that show something save the text screen as
// SCREEN.TXT (tests/firmware/cpm/screen.inc) so that the test reads it from
// the disc: nothing here depends on the host's timing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/U_Utilidades.h"
#include "support/FatCheck.h"
#include "support/HostTools.h"
#include "support/TestMachine.h"

namespace {

std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Program(const std::string& name) { return Slurp(std::string(P16_CPM_DIR) + name); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The files of a disc: name (with folders, "GAMES/ZORK.COM") and content.
using TFiles = std::map<std::string, std::string>;

// One run of the machine with a disc in drive A (and one in B when given):
// the line is typed at the prompt; the discs' files afterwards are in
// Out["A"] and Out["B"].
struct TDiscRun {
  std::string Dir;
  TToolResult Made, Run;
  std::map<std::string, TToolResult> Taken;

  // A file the run left on the disc in drive A or B ("" when there is none).
  std::string File(const std::string& name, const std::string& drive = "A") const {
    return Slurp(Dir + "out" + drive + "/" + name);
  }
  bool Has(const std::string& name, const std::string& drive = "A") const {
    return std::filesystem::exists(Dir + "out" + drive + "/" + name);
  }
  // The text screen that a program saved: rows 1-29 (below the status
  // line), trailing blanks removed, joined with newlines.
  std::string Screen(const std::string& drive = "A") const {
    const std::string s = File("SCREEN.TXT", drive);
    std::string text;
    for (int row = 1; row < 30 && static_cast<std::size_t>(row * 80) < s.size(); row++) {
      std::string line = s.substr(row * 80, 80);
      line.erase(line.find_last_not_of(' ') + 1);
      text += line + "\n";
    }
    return text;
  }
  std::vector<uint8_t> Image(const std::string& drive = "A") const { return ReadFileTo(Dir + drive + ".img"); }
};

void WriteFiles(const std::string& folder, const TFiles& files) {
  std::filesystem::create_directories(folder);
  for (const auto& [name, bytes] : files) {
    const std::string path = folder + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
}

TDiscRun RunOnDisc(const TFiles& a, const std::string& typed, int frames, const TFiles* b = nullptr) {
  TDiscRun r;
  r.Dir = MakeTempDir();
  std::filesystem::create_directories(r.Dir + "home");
  std::ofstream(r.Dir + "home/Config.ini") << "Sync_A=1\nSync_B=1\nDrv_B=1\n";  // "Dump": the images keep the changes
  WriteFiles(r.Dir + "inA", a);
  r.Made = RunHeadless("--make-disc " + r.Dir + "inA " + r.Dir + "A.img");
  std::string discs = " DISKA " + r.Dir + "A.img";
  if (b) {
    WriteFiles(r.Dir + "inB", *b);
    RunHeadless("--make-disc " + r.Dir + "inB " + r.Dir + "B.img");
    discs += " DISKB " + r.Dir + "B.img";
  }
  // The machine starts at WAITK, with the discs in and the line queued: no
  // race between the commands and a machine already running, at any speed.
  r.Run = RunHeadless("--home " + r.Dir + "home --fast --frames " + std::to_string(frames) + " --" + discs +
                      " TYPE \"" + typed + "\" WAITK");
  for (const char* drive : {"A", "B"}) {
    if (drive[0] == 'B' && !b) break;
    r.Taken[drive] = RunHeadless("--extract-disc " + r.Dir + drive + ".img " + r.Dir + "out" + drive);
  }
  return r;
}

#define EXPECT_RAN(r)                              \
  do {                                             \
    ASSERT_EQ((r).Made.Status, 0) << (r).Made.Out; \
    ASSERT_EQ((r).Run.Status, 0) << (r).Run.Out;   \
  } while (0)

TEST(CpmHeadless, AFileAProgramWritesComesOutOfTheDisc) {
  std::string text;
  for (int i = 0; i < 150; i++) text += "Line " + std::to_string(i) + " of the text.\r\n";
  TDiscRun r = RunOnDisc({{"copy.com", Program("COPY.COM")}, {"in.txt", text}}, "COPY IN.TXT OUT.TXT#0D", 400);
  EXPECT_RAN(r);
  const std::string out = r.File("OUT.TXT");
  ASSERT_EQ(out.size(), (text.size() + 127) / 128 * 128) << r.Taken["A"].Out;  // whole records...
  EXPECT_EQ(out.substr(0, text.size()), text);
  EXPECT_EQ(out.substr(text.size()), std::string(out.size() - text.size(), '\x1A'));  // ...padded with ^Z
  EXPECT_EQ(r.File("IN.TXT"), text);
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(r.Image())), "");
  if (HaveMtools()) {
    TToolResult type = RunTool("mtype -i " + r.Dir + "A.img ::OUT.TXT");
    EXPECT_EQ(type.Out.substr(0, text.size()), text);
  }
}

// CP/M programs keep their stack inside their own image: every way between
// a program and the firmware (BDOS, BIOS, interrupts) works with the stack
// in any of the program's slots, and across their edges.
TEST(CpmHeadless, AProgramsStackMayLieAnywhereInItsMemory) {
  TDiscRun r = RunOnDisc({{"STACK.COM", Program("STACK.COM")}}, "STACK#0D", 500);
  EXPECT_RAN(r);
  EXPECT_TRUE(Contains(r.Screen(),
                       "> STACK\nstack 0200 bdos bios int ok\nstack 4000 bdos bios int ok\n"
                       "stack 7FF0 bdos bios int ok\nstack BFF0 bdos bios int ok\nstack C000 bdos bios int ok\n"
                       "stack C002 bdos bios int ok\nstack FD00 bdos bios int ok\n"))
      << r.Screen();
}

// A copier with its stack in its image gives a byte-identical copy of a
// file of several extents.
TEST(CpmHeadless, ACopierWithItsStackInsideItsImageCopiesEveryByte) {
  std::string data(41 * 1024, '\0');
  uint32_t x = 12345;
  for (char& c : data) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  TDiscRun r = RunOnDisc({{"PIP.COM", Program("PIP.COM")}, {"DATA.BIN", data}}, "PIP DATA.BIN COPY.BIN#0D", 1200);
  EXPECT_RAN(r);
  ASSERT_TRUE(r.Has("COPY.BIN")) << r.Taken["A"].Out;
  EXPECT_EQ(RunTool("cmp " + r.Dir + "outA/DATA.BIN " + r.Dir + "outA/COPY.BIN").Status, 0);
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(r.Image())), "");
}

// An assembler that never clears the FCB's S2 byte (offset 14): open and
// make clear it (CP/M keeps the extent's high bits there), so its garbage
// does not move the records.
TEST(CpmHeadless, GarbageInTheFcbsS2ByteDoesNotMoveTheRecords) {
  TDiscRun r = RunOnDisc({{"S2.COM", Program("S2.COM")}}, "S2#0D", 500);
  EXPECT_RAN(r);
  EXPECT_TRUE(Contains(r.Screen(),
                       "> S2\nmake 00\ns2 80\nwrite 00\nclose 00\nopen 00\ns2 80\nread 03\neof 01\nsize 00\n0003\n"
                       "close 00\n"))
      << r.Screen();
  EXPECT_EQ(r.File("S2.DAT"), std::string(128, 'A') + std::string(128, 'B') + std::string(128, 'C'));
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(r.Image())), "");
}

// A 40 KB file has three extents of 16 KB: search first and next give an
// entry for each with its record count and blocks, and they add up to what
// compute file size says and to what sequential reading goes through.
TEST(CpmHeadless, SearchFirstAndNextGiveEveryExtentOfAFile) {
  TDiscRun r = RunOnDisc({{"EXTENTS.COM", Program("EXTENTS.COM")}, {"BIG.DAT", std::string(40 * 1024, 'x')}},
                         "EXTENTS#0D", 600);
  EXPECT_RAN(r);
  EXPECT_TRUE(Contains(r.Screen(),
                       "> EXTENTS\nentry ex 00 rc 80\nentry ex 01 rc 80\nentry ex 02 rc 40\n"
                       "entries 03 records 0140 blocks 14\nentry ex 00 rc 80\nfirst extent only 01\nsize 0140\n"
                       "open 00\nex 00 rc 80\nex 01 rc 80\nex 02 rc 40\nread 0140\neof 01\n"))
      << r.Screen();
}

// The rows of a screen that a test expects: row number (as the program
// counts them from 0, the console's row 1) and text.
using TRows = std::vector<std::pair<int, std::string>>;

void ExpectRows(const TDiscRun& r, const TRows& rows) {
  const std::string s = r.File("SCREEN.TXT");
  ASSERT_GE(s.size(), 2400u) << r.Taken.at("A").Out;
  for (const auto& [row, text] : rows) {
    std::string line = s.substr((row + 1) * 80, 80);
    line.erase(line.find_last_not_of(' ') + 1);
    EXPECT_EQ(line, text) << "row " << row << " of\n" << r.Screen();
  }
}

std::string Reverse(const std::string& text) {
  std::string s = text;
  for (char& c : s) c = static_cast<char>(c | 0x80);
  return s;
}

// A program that positions the cursor with the VT52 codes draws its screen
// where it means to; the text screen shows it.
TEST(CpmHeadless, AProgramDrawsItsScreenWithVt52Codes) {
  TDiscRun r = RunOnDisc({{"VT52.COM", Program("VT52.COM")}}, "VT52#0D", 400);
  EXPECT_RAN(r);
  ExpectRows(r, {{0, "HOP LEFT"},
                 {5, "          ABCxEF"},
                 {7, "            3 4"},
                 {8, "          1"},
                 {9, "           2"},
                 {10, "01234"},
                 {12, "    e me"},
                 {13, "          !"},
                 {15, "norm" + Reverse("REV") + "norm"},
                 {17, ""},
                 {18, "line A"},
                 {19, "line C"},
                 {20, ""},
                 {21, "saved!"},
                 {23, std::string(74, ' ') + "corner"},
                 {24, "ignored"},
                 {26, "keep this" + std::string(70, ' ') + "@"},
                 {27, ""},
                 {28, " z"}});
}

// The same with the ANSI (VT100) codes most CP/M software is set up for.
TEST(CpmHeadless, AProgramDrawsItsScreenWithAnsiCodes) {
  TDiscRun r = RunOnDisc({{"ANSI.COM", Program("ANSI.COM")}}, "ANSI#0D", 400);
  EXPECT_RAN(r);
  ExpectRows(r, {{0, "TOP LEFT"},
                 {5, "          ABCxEF"},
                 {7, "            3 4"},
                 {8, "          1"},
                 {9, "           2"},
                 {10, "01234"},
                 {11, "    456789"},
                 {12, "          !"},
                 {13, "column" + std::string(13, ' ') + "20"},
                 {15, "norm" + Reverse("REV") + "norm" + Reverse("R") + "nn"},
                 {17, ""},
                 {18, ""},
                 {19, "line B"},
                 {20, "line C"},
                 {21, "saved!"},
                 {23, std::string(74, ' ') + "corner"},
                 {24, "ignored"},
                 {25, "canceled           restart"},
                 {26, "keep this" + std::string(70, ' ') + "@"},
                 {27, ""},
                 {28, " z"}});
}

// A batch job of three lines with $1: each line runs at the prompt, the
// argument in its place, and $$$.SUB is gone afterwards.
TEST(CpmHeadless, SubmitRunsAJobOfThreeLinesWithItsArgument) {
  TDiscRun r = RunOnDisc({{"WHERE.COM", Program("WHERE.COM")},
                          {"JOB.SUB", "SAVE 1 $1.ONE\r\nREN $1.TWO=$1.ONE\r\nWHERE $1.LOG\r\n"}},
                         "SUBMIT JOB DATA#0D", 500);
  EXPECT_RAN(r);
  EXPECT_FALSE(r.Has("DATA.ONE")) << r.Taken["A"].Out;
  EXPECT_EQ(r.File("DATA.TWO").size(), 256u);
  EXPECT_EQ(r.File("DATA.LOG").substr(0, 21), "Written by WHERE.COM.");
  EXPECT_FALSE(r.Has("$$$.SUB"));
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(r.Image())), "");
}

// The CCP's commands in a job, on two discs: SAVE, USER (its folder),
// B: and A:, REN, ERA with a pattern.
TEST(CpmHeadless, EraRenSaveUserAndDriveLettersInABatchJob) {
  const TFiles b = {{"OLD.TXT", "on B"}};
  TDiscRun r = RunOnDisc({{"HELLO.COM", Program("HELLO.COM")},
                          {"X.BAK", "x"},
                          {"Y.BAK", "y"},
                          {"CMDS.SUB",
                           "HELLO\r\nSAVE 2 KEEP.COM\r\nUSER 4\r\nSAVE 1 U4.COM\r\nUSER 0\r\nB:\r\n"
                           "SAVE 1 ONB.COM\r\nREN MOVED.COM=ONB.COM\r\nREN NEW.TXT=OLD.TXT\r\nA:\r\nERA *.BAK\r\n"}},
                         "SUBMIT CMDS#0D", 800, &b);
  EXPECT_RAN(r);
  const std::string hello = Program("HELLO.COM"), keep = r.File("KEEP.COM");
  ASSERT_EQ(keep.size(), 512u) << r.Taken["A"].Out;
  EXPECT_EQ(keep.substr(0, hello.size()), hello);
  EXPECT_EQ(r.File("USER4/U4.COM").size(), 256u);
  EXPECT_FALSE(r.Has("X.BAK") || r.Has("Y.BAK") || r.Has("$$$.SUB"));
  EXPECT_EQ(r.File("MOVED.COM", "B").size(), 256u) << r.Taken["B"].Out;
  EXPECT_EQ(r.File("NEW.TXT", "B"), "on B");
  EXPECT_FALSE(r.Has("ONB.COM", "B") || r.Has("OLD.TXT", "B"));
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(r.Image("A"))), "");
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(r.Image("B"))), "");
}

}  // namespace
