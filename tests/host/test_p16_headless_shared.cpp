// The headless runner and the files it is given: a program directory in use
// by another p16 (a lock taken here stands for it), and files that never end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/HostTools.h"
#include "support/ScratchDir.h"

#if defined(__SANITIZE_ADDRESS__)
#define P16_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define P16_ASAN 1
#endif
#endif

namespace {

namespace fs = std::filesystem;

// A second run of a program directory does not write its settings and
// flash over the first's: it says who holds the directory and runs on a
// private copy.
TEST(HeadlessSharedFiles, ARunWhoseProgramDirectoryIsInUseKeepsItsSettingsAndFlashPrivate) {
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

// Runs p16-headless with a memory limit and a time limit, so that a reader
// that never stops fails its test instead of the machine it runs on.
TToolResult Bounded(const std::string& args) {
  const char* exe = std::getenv("P16_HEADLESS");
  if (!exe || !*exe) return {-1, "P16_HEADLESS is not set"};
#if defined(P16_ASAN)
  // AddressSanitizer reserves more address space than any limit would allow
  const std::string limit = "ASAN_OPTIONS=\"$ASAN_OPTIONS:hard_rss_limit_mb=3000\" ";
#else
  const std::string limit = "ulimit -v 4000000; ";
#endif
  return RunTool(limit + "timeout -k 5 60 " + exe + " " + args);
}

// A file of /proc says it holds 0 bytes and never ends: every reader of a
// file the user names stops one byte past the largest size it takes.
TEST(HeadlessSharedFiles, FilesThatNeverEndAreRefused) {
  TScratchDir home("p16home");
  const struct {
    const char* Command;
    const char* Said;
  } cases[] = {
      {"DISKA /proc/self/pagemap", "too large for a disc image"},
      {"BINLOAD 0 /proc/self/pagemap", "/proc/self/pagemap"},
  };
  for (const auto& c : cases) {
    TToolResult r = Bounded("--home " + home.Path() + " --frames 1 -- " + c.Command);
    EXPECT_EQ(r.Status, 1) << c.Command << ": " << r.Out;
    EXPECT_NE(r.Out.find(c.Said), std::string::npos) << c.Command << ": " << r.Out;
  }
  // the flash file: refused as longer than the flash, not as "0 bytes long"
  fs::remove(home.Path() + "/1024.bin");
  fs::create_symlink("/proc/self/pagemap", home.Path() + "/1024.bin");
  TToolResult r = Bounded("--home " + home.Path() + " --frames 1");
  EXPECT_EQ(r.Status, 1) << r.Out;
  EXPECT_NE(r.Out.find("is more than 1048576 bytes long, longer than the 1048576-byte flash"), std::string::npos)
      << r.Out;
}

}  // namespace
