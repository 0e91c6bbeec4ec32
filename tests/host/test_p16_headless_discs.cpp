// The headless runner's disc tools: a PC-format disc built from a folder,
// and its files taken out again.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/U_Utilidades.h"
#include "persist/U_FatDisc.h"
#include "support/HostTools.h"
#include "support/TestMachine.h"

namespace {

TToolResult Headless(const std::string& args) { return RunHeadless(args); }

std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HeadlessDiscs, AFolderBecomesADiscAndComesBackOut) {
  const std::string dir = MakeTempDir();
  std::filesystem::create_directories(dir + "in/docs");
  std::ofstream(dir + "in/hello.txt") << "Hello\r\n";
  std::ofstream(dir + "in/docs/notes.txt") << std::string(5000, 'n');
  TToolResult make = Headless("--make-disc " + dir + "in " + dir + "disc.img");
  ASSERT_EQ(make.Status, 0) << make.Out;
  EXPECT_EQ(std::filesystem::file_size(dir + "disc.img"), 1474560u);
  TToolResult take = Headless("--extract-disc " + dir + "disc.img " + dir + "out");
  ASSERT_EQ(take.Status, 0) << take.Out;
  EXPECT_NE(take.Out.find("DOCS/NOTES.TXT"), std::string::npos) << take.Out;
  EXPECT_EQ(Slurp(dir + "out/HELLO.TXT"), "Hello\r\n");
  EXPECT_EQ(Slurp(dir + "out/DOCS/NOTES.TXT"), std::string(5000, 'n'));

  // a second time: the files are there, nothing is overwritten
  TToolResult again = Headless("--extract-disc " + dir + "disc.img " + dir + "out");
  EXPECT_EQ(again.Status, 1);
  EXPECT_NE(again.Out.find("exists already"), std::string::npos) << again.Out;
  TToolResult bad = Headless("--make-disc " + dir + "nowhere " + dir + "x.img");
  EXPECT_EQ(bad.Status, 1);
  EXPECT_NE(bad.Out.find("there is no folder"), std::string::npos) << bad.Out;
  EXPECT_FALSE(FileExists(dir + "x.img"));
  EXPECT_EQ(Headless("--make-disc " + dir + "in").Status, 2);
}

// A disc image from anywhere: a name that would lead out of the folder
// ("X/../../.PWN" after a folder X) is not taken out; the others are, and
// the exit status says that something was left behind.
TEST(HeadlessDiscs, ANameLeadingOutOfTheFolderStaysOnTheDisc) {
  const std::string dir = MakeTempDir();
  FatDisc::TVolume v = FatDisc::TVolume::Blank();
  v.AddFolder("X", 0);
  v.AddFile("ESCAPE", {'p', 'w', 'n'}, 0);
  v.AddFile("GOOD.TXT", {'o', 'k'}, 0);
  std::vector<uint8_t> s = v.Sectors();
  std::memcpy(s.data() + 19 * 512 + 32, "X/../../PWN", 11);  // the second entry of the main folder
  WriteFileAtomic(dir + "evil.img", s.data(), s.size());
  TToolResult take = Headless("--extract-disc " + dir + "evil.img " + dir + "out");
  EXPECT_EQ(take.Status, 1) << take.Out;
  EXPECT_NE(take.Out.find("\"X/../../.PWN\" is not taken out"), std::string::npos) << take.Out;
  EXPECT_FALSE(std::filesystem::exists(dir + ".PWN"));
  EXPECT_EQ(Slurp(dir + "out/GOOD.TXT"), "ok");
}

// A disc whose first allocation table is damaged is read through the second,
// as the firmware reads it, and the run says so.
TEST(HeadlessDiscs, ADamagedFirstFatIsReadThroughTheSecond) {
  const std::string dir = MakeTempDir();
  FatDisc::TVolume v = FatDisc::TVolume::Blank();
  v.AddFile("KEPT.TXT", {'k', 'e', 'p', 't'}, 0);
  std::vector<uint8_t> s = v.Sectors();
  s[512] = 0x12;  // the first FAT's first entry names no media
  WriteFileAtomic(dir + "fat.img", s.data(), s.size());
  TToolResult take = Headless("--extract-disc " + dir + "fat.img " + dir + "out");
  EXPECT_EQ(take.Status, 0) << take.Out;
  EXPECT_NE(take.Out.find("second copy"), std::string::npos) << take.Out;
  EXPECT_EQ(Slurp(dir + "out/KEPT.TXT"), "kept");
}

}  // namespace
