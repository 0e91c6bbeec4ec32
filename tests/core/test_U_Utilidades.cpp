// Shared helpers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/U_Utilidades.h"
#include "persist/U_Config.h"
#include "support/TestMachine.h"

namespace {

// Up to eight hex digits of either case are read, with leading zeros allowed. "FFFFFFFF" comes
// back as -1, so the result is the 32 bits taken as a signed int. A non-hex character, an inner
// space, a sign, a '$' or a nine-digit value such as 100000000 throws invalid_argument.
TEST(Utilidades, HexValue) {
  EXPECT_EQ(HexValue("1F"), 0x1F);
  EXPECT_EQ(HexValue("0000001f"), 0x1F);
  EXPECT_EQ(HexValue(""), 0x7FFFFFFF);
  EXPECT_EQ(HexValue("FFFFFFFF"), -1);
  for (const char* bad : {"G", "1 2", "-1", "100000000", "$1"}) EXPECT_THROW(HexValue(bad), std::invalid_argument) << bad;
}

// Counts the zero bits below the lowest set bit. 1048576 is 2^20 and gives 20, and 2097152 is 2^21
// and gives 21. Zero has no set bit, so it gives the full width, 32.
TEST(Utilidades, TrailingZeros) {
  EXPECT_EQ(TrailingZeros(1048576), 20);
  EXPECT_EQ(TrailingZeros(2097152), 21);
  EXPECT_EQ(TrailingZeros(0), 32);
}

// SetNumberBase is global state shared by all three formatters. true gives upper-case hex padded
// to 2, 4 and 8 digits. false gives decimal padded to 3, 5 and 10 digits, the widths of 255, 65535
// and 4294967295.
TEST(Utilidades, NumberFormats) {
  SetNumberBase(true);
  EXPECT_EQ(Format8(0xAB), "AB");
  EXPECT_EQ(Format16(0x1A), "001A");
  EXPECT_EQ(Format32(0xDEADBEEF), "DEADBEEF");
  SetNumberBase(false);
  EXPECT_EQ(Format8(7), "007");
  EXPECT_EQ(Format16(65535), "65535");
  EXPECT_EQ(Format32(1), "0000000001");
  // Hex is set again so that later tests which format numbers do not inherit decimal.
  SetNumberBase(true);
}

TEST(Utilidades, UniqueNameTakesTheFirstFreeNumber) {
  // A fresh directory makes the numbering start with no file in the way.
  SetProgramDir(MakeTempDir());
  // A name is ProgramDir, the prefix, an underscore, a three-digit number and the extension.
  EXPECT_EQ(UniqueName("SCR", "png"), ProgramDir + "SCR_000.png");
  // Each temporary ofstream creates the file it was given and closes at the end of the statement,
  // so the next call sees that name taken. The loop creates SCR_000 to SCR_004, which leaves 005
  // as the first free number.
  for (int i = 0; i < 5; i++) std::ofstream(UniqueName("SCR", "png")) << "x";
  EXPECT_EQ(UniqueName("SCR", "png"), ProgramDir + "SCR_005.png");
}

TEST(Utilidades, AtomicWriteReplacesOrLeavesTheOldFile) {
  std::string dir = MakeTempDir();
  std::string file = dir + "data.bin";
  WriteFileAtomic(file, "old", 3);
  WriteFileAtomic(file, "newer", 5);
  // The second write replaced the three old bytes with five; an append would have left eight.
  EXPECT_EQ(ReadFileTo(file).size(), 5u);
  // A directory that does not exist cannot take the file, and the failure is thrown, not ignored.
  EXPECT_THROW(WriteFileAtomic(dir + "missing/data.bin", "x", 1), std::runtime_error);
  try {
    ReadFileTo(dir + "nothing.bin");
    FAIL();
  } catch (const std::runtime_error& e) {
    // The read error names the file it was asked for.
    EXPECT_NE(std::string(e.what()).find("nothing.bin"), std::string::npos);
  }
  // no temporary file is left behind
  int files = 0;
  // Counting regular files finds data.bin alone, so the failed write into missing/ created nothing
  // here either.
  for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

// Reads the whole file through ReadFileTo, which gives bytes, and turns them into a string for
// direct comparison.
std::string Text(const std::string& file) {
  auto d = ReadFileTo(file);
  return std::string(d.begin(), d.end());
}

// What a directory holds, by name.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  // directory_iterator does not descend into subfolders and lists hidden names too. A set sorts
  // the names, so comparisons ignore the listing order.
  for (auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(Utilidades, AtomicWriteThroughSymbolicLinksReachesTheirTarget) {
  std::string dir = MakeTempDir();
  std::filesystem::create_directory(dir + "real");
  WriteFileAtomic(dir + "real/data.bin", "old", 3);
  // The relative target is resolved from the link's own folder, dir, so it names
  // dir/real/data.bin.
  std::filesystem::create_symlink("real/data.bin", dir + "link.bin");  // relative
  std::filesystem::create_symlink(dir + "link.bin", dir + "chain.bin");  // a link to a link
  WriteFileAtomic(dir + "link.bin", "through the link", 16);
  // The write changed the file behind the link and kept the link itself, instead of putting a
  // plain file in its place.
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "link.bin"));
  EXPECT_EQ(Text(dir + "real/data.bin"), "through the link");
  // chain.bin leads to link.bin, which leads to real/data.bin. The write follows both links and
  // leaves both of them as links.
  WriteFileAtomic(dir + "chain.bin", "chained", 7);
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "chain.bin"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "link.bin"));
  EXPECT_EQ(Text(dir + "real/data.bin"), "chained");
  // a link whose target does not exist yet: the target is created
  std::filesystem::create_symlink("real/new.bin", dir + "dangling.bin");
  WriteFileAtomic(dir + "dangling.bin", "new", 3);
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "dangling.bin"));
  EXPECT_EQ(Text(dir + "real/new.bin"), "new");
  // real holds only the two written targets, so no temporary is left beside them.
  EXPECT_EQ(Names(dir + "real"), (std::set<std::string>{"data.bin", "new.bin"}));
}

TEST(Utilidades, AReadOnlyFileIsNotReplaced) {
  std::string dir = MakeTempDir();
  std::string file = dir + "kept.bin";
  WriteFileAtomic(file, "mine", 4);
  // Mode 0440: nobody, not even the owner, may write the file.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  try {
    WriteFileAtomic(file, "theirs", 6);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // The message says why the write failed and names the file. The content stays "mine", and no
    // temporary remains.
    EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("kept.bin"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Text(file), "mine");
  EXPECT_EQ(Names(dir), std::set<std::string>{"kept.bin"});
  // a writable file keeps its permissions
  std::string other = dir + "other.bin";
  WriteFileAtomic(other, "a", 1);
  // Mode 0600, set before the second write.
  std::filesystem::permissions(other, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  WriteFileAtomic(other, "b", 1);
  // Masking with perms::all compares only the permission bits. Replacing the file kept the mode it
  // had before.
  EXPECT_EQ(std::filesystem::status(other).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(Utilidades, AtomicWriteTakesNamesUpToTheSystemsLimit) {
  std::string dir = MakeTempDir();
  // length - 4 letters plus ".bin" gives names of exactly 200, 242 and 255 characters, 255 being
  // the usual per-name limit of Linux file systems. A write still works at that length, so
  // whatever temporary it uses fits too.
  for (std::size_t length : {200u, 242u, 255u}) {
    std::string file = dir + std::string(length - 4, 'n') + ".bin";
    WriteFileAtomic(file, "x", 1);
    EXPECT_EQ(Text(file), "x") << length;
    std::filesystem::remove(file);
  }
  // Each file is removed after its check, so an empty folder shows that none of the three writes
  // left a temporary.
  EXPECT_TRUE(Names(dir).empty());
}

TEST(Utilidades, AKilledWriteLeavesTheOldFileOrTheNewOneAndNoTemporaryForGood) {
  std::string dir = MakeTempDir();
  std::string file = dir + "big.bin";
  // Two 4 MiB buffers (4 << 20 = 4,194,304 bytes) of different bytes. A torn file would mix 0x11
  // and 0x22 or have the wrong size.
  std::vector<uint8_t> old(4 << 20, 0x11), fresh(4 << 20, 0x22);
  WriteFileAtomic(file, old.data(), old.size());
  for (int round = 0; round < 5; round++) {
    int ready[2];
    // The pipe carries one byte from child to parent. The parent waits for it, so the kill comes
    // only once the child has reached its write loop.
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      char go = 1;
      // If the byte cannot be sent, the forked copy leaves with _exit, which skips atexit handlers
      // and stream flushing.
      if (::write(ready[1], &go, 1) != 1) ::_exit(1);
      // The child writes fresh until it is killed; it never returns to the test.
      for (;;) WriteFileAtomic(file, fresh.data(), fresh.size());
    }
    ::close(ready[1]);
    char go;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);  // the child is about to write
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // the file is whole, old or new
    std::vector<uint8_t> now = ReadFileTo(file);
    // After round 0 the file may already be fresh, so both contents are accepted in every round.
    EXPECT_TRUE(now == old || now == fresh) << "round " << round << ": " << now.size() << " bytes";
    // whatever a kill between two steps left behind goes at the next start
    RemoveStaleTemporaries(dir);
    EXPECT_EQ(Names(dir), std::set<std::string>{"big.bin"}) << "round " << round;
  }
}

TEST(Utilidades, StaleTemporariesAreRemovedAndLiveOnesKept) {
  std::string dir = MakeTempDir();
  // A child that exits at once and is reaped gives the pid of a process known to have ended.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  auto touch = [&dir](const std::string& name) { std::ofstream(dir + name) << "x"; };
  touch(".p16tmp-" + std::to_string(gone) + "-1");       // of a process that has ended
  touch(".p16tmp-" + std::to_string(::getpid()) + "-1");  // of this running one
  touch("1024.bin.p16tmp-AbC123");                        // an earlier p16's, long ago
  // Last written 48 hours ago, so for this older name form the age decides, not a pid.
  std::filesystem::last_write_time(dir + "1024.bin.p16tmp-AbC123",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  touch("sound.wav.p16tmp-XyZ789");                       // one being written now
  touch("notes.p16tmp");                                  // not p16's
  // The ended pid's file and the old one go. The file of this running process, the recent one of
  // the older form, and notes.p16tmp, which has neither form, stay.
  RemoveStaleTemporaries(dir);
  EXPECT_EQ(Names(dir), (std::set<std::string>{".p16tmp-" + std::to_string(::getpid()) + "-1",
                                                "sound.wav.p16tmp-XyZ789", "notes.p16tmp"}));
}

// A run killed between the link and the rename leaves a temporary beside the
// file it wrote, anywhere (a disc image's folder, not only the program
// directory): it goes when a file of that folder is written next.
TEST(Utilidades, AWriteRemovesTheStaleTemporariesOfItsFolder) {
  std::string dir = MakeTempDir();
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string stale = ".p16tmp-" + std::to_string(gone) + "-7";
  const std::string live = ".p16tmp-" + std::to_string(::getpid()) + "-7";
  for (const std::string& name : {stale, live}) std::ofstream(dir + name) << "x";
  // Writing disc.img is the only call made. After it the stale temporary is gone and this
  // process's own is kept.
  WriteFileAtomic(dir + "disc.img", "new", 3);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"disc.img", live}));
}

}  // namespace
