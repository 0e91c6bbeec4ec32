// The Macros folder as the window reads it at start-up: nothing in it can
// hold the start or take unbounded memory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "automation/U_MacroFiles.h"
#include "support/TestMachine.h"
#include "support/Watchdog.h"

namespace {

TEST(MacroFiles, OnlyRegularTextsOfAtMostAMegabyteWithAPictureAreRead) {
  const std::string dir = MakeTempDir();
  auto file = [&dir](const std::string& name, const std::string& text) { std::ofstream(dir + name) << text; };
  for (const char* name : {"a", "B", "bom", "fifo", "zero", "big", "folder", "picfifo"}) file(std::string(name) + ".png", "png");
  file("a.txt", "POKE 10 AB");
  file("B.TXT", "POKE 10 CD");
  file("bom.txt", "\xEF\xBB\xBFPOKE 10 EF");
  file("nopicture.txt", "POKE 10 00");
  file("big.txt", std::string(MaxMacroBytes + 1, ' '));
  file("picfifo.txt", "POKE 10 11");
  ASSERT_EQ(::mkfifo((dir + "fifo.txt").c_str(), 0644), 0);  // would wait for a writer for ever
  std::filesystem::remove(dir + "picfifo.png");
  ASSERT_EQ(::mkfifo((dir + "picfifo.png").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", dir + "zero.txt");  // would never end
  std::filesystem::create_directory(dir + "folder.txt");
  std::vector<std::string> problems;
  std::vector<TMacroFile> macros;
  {
    TWatchdog guard;  // a FIFO opened for reading would block here
    macros = ReadMacroFolder(dir, problems);
  }
  ASSERT_EQ(macros.size(), 3u);
  EXPECT_EQ(macros[0].Name, "a.txt");
  EXPECT_EQ(macros[0].Text, "POKE 10 AB");
  EXPECT_EQ(macros[0].Picture, dir + "a.png");
  EXPECT_EQ(macros[1].Name, "B.TXT");
  EXPECT_EQ(macros[2].Text, "POKE 10 EF");  // without the byte-order mark
  std::string said;
  for (const std::string& p : problems) said += p + "\n";
  EXPECT_EQ(problems.size(), 3u) << said;
  for (const char* name : {"fifo.txt", "zero.txt", "big.txt"})
    EXPECT_NE(said.find(name), std::string::npos) << name << " in " << said;
}

}  // namespace
