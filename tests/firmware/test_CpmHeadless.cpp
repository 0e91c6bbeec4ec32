// Files moving between Linux and a CP/M program, as a user moves them:
// p16-headless builds a disc from a folder, the machine runs a program from
// it that writes a file, and the file comes back out of the image.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/U_Utilidades.h"
#include "support/FatCheck.h"
#include "support/HostTools.h"
#include "support/TestMachine.h"

namespace {

std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CpmHeadless, AFileAProgramWritesComesOutOfTheDisc) {
  const std::string dir = MakeTempDir();
  std::filesystem::create_directories(dir + "in");
  std::filesystem::create_directories(dir + "home");
  std::filesystem::copy_file(std::string(P16_CPM_DIR) + "COPY.COM", dir + "in/copy.com");
  std::string text;
  for (int i = 0; i < 150; i++) text += "Line " + std::to_string(i) + " of the text.\r\n";
  std::ofstream(dir + "in/in.txt", std::ios::binary) << text;
  std::ofstream(dir + "home/Config.ini") << "Sync_A=1\n";  // "Dump": the image keeps the changes

  TToolResult make = RunHeadless("--make-disc " + dir + "in " + dir + "disc.img");
  ASSERT_EQ(make.Status, 0) << make.Out;
  // The machine starts at WAITK, with the disc in and the line queued: no
  // race between the commands and a machine already running, at any speed.
  TToolResult run = RunHeadless("--home " + dir + "home --fast --frames 400 -- DISKA " + dir +
                                "disc.img TYPE \"COPY IN.TXT OUT.TXT#0D\" WAITK");
  ASSERT_EQ(run.Status, 0) << run.Out;
  TToolResult take = RunHeadless("--extract-disc " + dir + "disc.img " + dir + "out");
  ASSERT_EQ(take.Status, 0) << take.Out;

  const std::string out = Slurp(dir + "out/OUT.TXT");
  ASSERT_EQ(out.size(), (text.size() + 127) / 128 * 128) << take.Out;  // whole records...
  EXPECT_EQ(out.substr(0, text.size()), text);
  EXPECT_EQ(out.substr(text.size()), std::string(out.size() - text.size(), '\x1A'));  // ...padded with ^Z
  EXPECT_EQ(Slurp(dir + "out/IN.TXT"), text);
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(ReadFileTo(dir + "disc.img"))), "");
  if (HaveMtools()) {
    TToolResult type = RunTool("mtype -i " + dir + "disc.img ::OUT.TXT");
    EXPECT_EQ(type.Out.substr(0, text.size()), text);
  }
}

}  // namespace
