// The headless runner and the files other p16s use: a program directory
// in use by another p16 (a lock taken here stands for it).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/HostTools.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// A second run of a program directory does not write its settings and
// flash over the first's: it says who holds the directory and runs on a
// private copy.
TEST(HeadlessFiles, ARunWhoseProgramDirectoryIsInUseKeepsItsSettingsAndFlashPrivate) {
  TScratchDir home("p16home");
  const std::string lock = home.Path() + "/.p16-lock";
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  TToolResult r = RunHeadless("--home " + home.Path() + " --frames 1");
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_NE(r.Out.find("is in use by"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("process " + std::to_string(::getpid())), std::string::npos) << r.Out;
  EXPECT_FALSE(fs::exists(home.Path() + "/1024.bin"));
  EXPECT_FALSE(fs::exists(home.Path() + "/Config.ini"));
  ::close(fd);
  // once the directory is free, the run is its own
  r = RunHeadless("--home " + home.Path() + " --frames 1");
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_EQ(r.Out.find("is in use by"), std::string::npos) << r.Out;
  EXPECT_TRUE(fs::exists(home.Path() + "/1024.bin"));
  EXPECT_TRUE(fs::exists(home.Path() + "/Config.ini"));
}

}  // namespace
