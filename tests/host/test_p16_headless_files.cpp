// The headless runner's files: what it writes never clobbers what it must
// not, options that name files are checked before the run, and what the
// machine wrote to a disc is kept when asked for (and the user told when not).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/U_Utilidades.h"
#include "support/HeadlessRun.h"
#include "support/TestMachine.h"

namespace {

// --sound keeps the promises of every file the runner writes: a folder, a
// FIFO or a device is refused before the run, a read-only file is left
// alone, a link keeps pointing at its file, which gets the sound.
TEST(HeadlessFiles, TheSoundFileKeepsThePromisesOfEveryFile) {
  const std::string home = MakeTempDir();
  ASSERT_EQ(mkfifo((home + "fifo.wav").c_str(), 0600), 0);
  mkdir((home + "folder.wav").c_str(), 0700);
  WriteFileAtomic(home + "ro.wav", "keep", 4);
  chmod((home + "ro.wav").c_str(), 0444);
  // a device: a null device of the test's own where it may make one (as
  // root, a faulty run would replace the system's /dev/null)
  std::string device = home + "null.wav";
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) device = "/dev/null";
  for (const std::string& file : {home + "fifo.wav", home + "folder.wav", device, home + "ro.wav"}) {
    THeadlessResult r = Headless("--home " + home + " --sound " + file + " --start --frames 2");
    EXPECT_EQ(r.Status, 2) << file << "\n" << r.Err;
    EXPECT_NE(r.Err.find(file), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "") << "the run started: " << file;
  }
  EXPECT_EQ(Slurp(home + "ro.wav"), "keep");
  ASSERT_EQ(mkfifo((home + "fifo.png").c_str(), 0600), 0);
  EXPECT_EQ(Headless("--home " + home + " --screenshot " + home + "fifo.png --start --frames 2").Status, 2);

  // a link: it stays a link, and its file gets the sound
  WriteFileAtomic(home + "real.wav", "old", 3);
  ASSERT_EQ(symlink("real.wav", (home + "link.wav").c_str()), 0);
  THeadlessResult r = Headless("--home " + home + " --sound " + home + "link.wav --start --frames 2");
  ASSERT_EQ(r.Status, 0) << r.Err;
  struct stat st;
  ASSERT_EQ(lstat((home + "link.wav").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Slurp(home + "real.wav").size(), 44u + 2 * 771 * 4);
}

// A file whose name names another format, and an option that names a file
// given twice, are bad options; --make-disc replaces an image only with
// --force.
TEST(HeadlessFiles, NamesAndRepeatsAreCheckedAndADiscImageIsReplacedOnlyWhenAskedFor) {
  const std::string home = MakeTempDir();
  const struct {
    std::string args, error;
  } bad[] = {
      {"--screenshot " + home + "x.jpg", "--screenshot writes a .png file"},
      {"--sound " + home + "x.mp3", "--sound writes a .wav file"},
      {"--sound " + home + "a.wav --sound " + home + "b.wav", "--sound is given twice"},
      {"--screenshot " + home + "a.png --screenshot " + home + "b.png", "--screenshot is given twice"},
      {"--record " + home + "a.mkv --record " + home + "b.mkv", "--record is given twice"},
      {"--bogus", "unknown option --bogus"},
  };
  for (const auto& c : bad) {
    THeadlessResult r = Headless("--home " + home + " " + c.args);
    EXPECT_EQ(r.Status, 2) << c.args;
    EXPECT_EQ(r.Err.rfind("p16-headless: " + c.error, 0), 0u) << r.Err;
    EXPECT_NE(r.Err.find("\nTry 'p16-headless --help'\n"), std::string::npos) << r.Err;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 2) << "one line and the pointer to --help: " << r.Err;
  }
  EXPECT_FALSE(FileExists(home + "a.wav"));

  mkdir((home + "in").c_str(), 0700);
  WriteFileAtomic(home + "in/hello.txt", "Hello", 5);
  WriteFileAtomic(home + "disc.img", "mine", 4);
  THeadlessResult keep = Headless("--make-disc " + home + "in " + home + "disc.img");
  EXPECT_EQ(keep.Status, 1);
  EXPECT_NE(keep.Err.find("exists already: --force replaces it"), std::string::npos) << keep.Err;
  EXPECT_EQ(Slurp(home + "disc.img"), "mine");
  THeadlessResult force = Headless("--make-disc " + home + "in " + home + "disc.img --force");
  EXPECT_EQ(force.Status, 0) << force.Err;
  EXPECT_EQ(Slurp(home + "disc.img").size(), 1474560u);
}

// --help says what the program is, how to call it and where the command
// language is; -h and -V are its short forms.
TEST(HeadlessFiles, HelpAndVersion) {
  THeadlessResult help = Headless("-h");
  EXPECT_EQ(help.Status, 0);
  for (const char* part : {"without a window", "--make-disc FOLDER IMAGE", "--extract-disc IMAGE FOLDER",
                           "docs/commands.md", "P16_HOME", "SDL_AUDIODRIVER", "44.1 kHz 16-bit stereo", "Examples:",
                           "--write-back", ".mkv FFV1+FLAC"})
    EXPECT_NE(help.Out.find(part), std::string::npos) << part;
  THeadlessResult version = Headless("-V");
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out.rfind("p16-headless ", 0), 0u) << version.Out;
}

// --record with a run that emulates no frame still makes a video that
// plays: one frame, the picture shown.
TEST(HeadlessFiles, ARecordingOfNoFramesHoldsOne) {
  const std::string home = MakeTempDir();
  THeadlessResult r = Headless("--home " + home + " --record " + home + "none.mkv");
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_GT(Slurp(home + "none.mkv").size(), 1000u);
}

// What the machine writes to a disc: kept in the image with --write-back;
// without it the run says which drive lost its changes, and how to keep them.
TEST(HeadlessFiles, WriteBackKeepsTheDiscsChangesAndTheirLossIsTold) {
  const std::string home = MakeTempDir();
  const std::vector<uint8_t> blank(1474560, 0xE5);
  const std::string text = "-- DISKA " + home + "blank.img TURN ON TYPE \"FORMAT A#0D\" WAITK WAIT 300 TYPE Y#0D " +
                           "WAITK WAIT 40000 EXIT";
  WriteFileAtomic(home + "blank.img", blank.data(), blank.size());
  THeadlessResult dropped = Headless("--home " + home + " --fast " + text);
  ASSERT_EQ(dropped.Status, 0) << dropped.Err;
  EXPECT_NE(dropped.Err.find("changed the disc in drive A (\"" + home + "blank.img\")"), std::string::npos)
      << dropped.Err;
  EXPECT_NE(dropped.Err.find("--write-back"), std::string::npos) << dropped.Err;
  EXPECT_TRUE(Bytes(home + "blank.img") == blank);

  THeadlessResult kept = Headless("--home " + home + " --fast --write-back " + text);
  ASSERT_EQ(kept.Status, 0) << kept.Err;
  EXPECT_EQ(kept.Err, "");
  EXPECT_FALSE(Bytes(home + "blank.img") == blank);
  // for this run only: Config.ini keeps its own setting
  EXPECT_EQ(Slurp(home + "Config.ini").find("Sync_A=1"), std::string::npos);
}

// Signals within a second of the first are the same request (GNU timeout
// signals the process and its group at once), and SIGHUP is SIGTERM: the
// run ends as at EXIT, with its screenshot and Config.ini saved. Both
// signals are sent together once the run has started.
TEST(HeadlessFiles, SignalsTogetherAreOneRequestAndSighupEndsTheRunLikeSigterm) {
  const char* exe = std::getenv("P16_HEADLESS");
  ASSERT_TRUE(exe && *exe);
  const struct {
    int first, second;
  } cases[] = {{SIGTERM, SIGTERM}, {SIGHUP, SIGTERM}};
  for (const auto& c : cases) {
    const std::string home = MakeTempDir();
    const std::string cmd = "cd " + home + " && { " + exe + " --home " + home + " --fast --start --screenshot " +
                            home + "shot.png -- BINSAVE 0 1 started.bin >out 2>err & pid=$!; " +
                            "while [ ! -s started.bin ] && kill -0 $pid 2>/dev/null; do sleep 0.05; done; " +
                            "kill -" + std::to_string(c.first) + " $pid; kill -" + std::to_string(c.second) +
                            " $pid; wait $pid; }";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 128 + c.first) << Slurp(home + "err");
    EXPECT_TRUE(FileExists(home + "shot.png"));
    EXPECT_TRUE(FileExists(home + "Config.ini"));
  }
}

}  // namespace
