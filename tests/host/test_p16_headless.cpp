// The headless runner, end to end: options, exit status, the picture and
// the sound it writes, and that a run is reproducible.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/U_Utilidades.h"
#include "support/Digest.h"
#include "support/HeadlessRun.h"
#include "support/TestMachine.h"
#include "support/Watchdog.h"
#include "support/Z80Program.h"

extern char** environ;

namespace {

using TResult = THeadlessResult;

const char* Clock = "--clock '2024-05-17 12:34:56'";

TEST(Headless, BadOptionsExitWithStatusTwoAndAPointerToTheHelp) {
  const char* cases[] = {"--bogus",
                         "--frames",
                         "--frames x",
                         "--frames -1",
                         "--frames=12a",
                         "--clock '2024-13-01 00:00:00'",
                         "--clock '2023-02-29 00:00:00'",
                         "--clock 2024-05-17",
                         "--home /no/such/folder",
                         "--fast=1",
                         "--screenshot /no/such/folder/a.png",
                         "--sound ''"};
  for (const char* c : cases) {
    TResult r = Headless(c);
    EXPECT_EQ(r.Status, 2) << c;
    EXPECT_NE(r.Err.find("\nTry 'p16-headless --help'\n"), std::string::npos) << c;
  }
  TResult help = Headless("--help");
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("--screenshot"), std::string::npos);
}

// ---------------------------------------------------------------- command text

TEST(Headless, ACommandErrorIsPrintedAfterTheCommandsBeforeItRan) {
  const std::string home = MakeTempDir();
  TResult r = Headless("--home " + home + " -- POKE 0 5A BINSAVE 0 1 " + home + "first.bin POKE 1FFFFF 12 BINSAVE 0 1 " +
                       home + "second.bin");
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("Number out of range \"1FFFFF\""), std::string::npos) << r.Err;
  EXPECT_EQ(Bytes(home + "first.bin"), std::vector<uint8_t>{0x5A});
  EXPECT_FALSE(FileExists(home + "second.bin"));
}

// Any error in the command text ends the run at once with status 1, also
// while the machine runs (and would run for ever).
TEST(Headless, ACommandErrorEndsARunningMachinesRun) {
  const std::string home = MakeTempDir();
  std::ofstream(home + "bad.p16") << "not a snapshot";
  struct {
    std::string args, error;
  } cases[] = {
      {"--fast --start -- frobnicate", "Command expected \"frobnicate\""},
      {"--fast -- TURN ON frobnicate", "Command expected \"frobnicate\""},
      {"--fast --start -- '\"abc'", "String unclosed \"\"abc\""},
      // a whole text given as one argument is one word
      {"--fast --start -- 'WAIT 10 EXIT'", "Command expected \"\"WAIT 10 EXIT\"\""},
      {"--fast --start -- WAIT 1 SNAPLOAD " + home + "bad.p16", "bad.p16\" is not a readable archive"},
  };
  for (const auto& c : cases) {
    TResult r = Headless("--home " + home + " " + c.args);
    EXPECT_EQ(r.Status, 1) << c.args;
    EXPECT_NE(r.Err.find(c.error), std::string::npos) << c.args << "\n" << r.Err;
  }
}

// When the frame limit ends a run, commands the text did not reach are
// reported; a WAIT cut short is not.
TEST(Headless, TheFrameLimitReportsTheCommandsItLeftUndone) {
  const std::string home = MakeTempDir();
  TResult cut = Headless("--home " + home + " --fast --start --frames 50 -- WAIT 600000 SNAPSAVE " + home +
                         "cut.p16 EXIT");
  EXPECT_EQ(cut.Status, 1);
  EXPECT_NE(cut.Err.find("before the command \"SNAPSAVE\""), std::string::npos) << cut.Err;
  EXPECT_NE(cut.Out.find("frames 50,"), std::string::npos) << cut.Out;
  EXPECT_FALSE(FileExists(home + "cut.p16"));

  TResult waiting = Headless("--home " + home + " --fast --start --frames 50 -- WAIT 600000");
  EXPECT_EQ(waiting.Status, 0) << waiting.Err;
  EXPECT_EQ(waiting.Err, "");
}

// --frames 0 runs nothing but still checks the command text.
TEST(Headless, NoFramesOnlyChecksTheCommandText) {
  const std::string home = MakeTempDir();
  TResult bad = Headless("--home " + home + " --frames 0 -- POKE 0 1 frobnicate");
  EXPECT_EQ(bad.Status, 1);
  EXPECT_NE(bad.Err.find("Command expected \"frobnicate\""), std::string::npos) << bad.Err;
  TResult good = Headless("--home " + home + " --frames 0 -- BINSAVE 0 1 " + home + "out.bin");
  EXPECT_EQ(good.Status, 0) << good.Err;
  EXPECT_FALSE(FileExists(home + "out.bin"));
}

TEST(Headless, TypedTextReachesTheFirmwaresConsole) {
  // fast mode: the half second of WAIT is many emulated seconds
  const std::string home = MakeTempDir();
  TResult r = Headless("--home " + home + " --fast --start " + Clock +
                       " -- TYPE HELP#0D WAITK WAIT 500 BINSAVE D000 960 " + home + "screen.bin EXIT");
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::string screen = Slurp(home + "screen.bin");
  ASSERT_EQ(screen.size(), 2400u);
  EXPECT_NE(screen.find("> HELP"), std::string::npos);
  EXPECT_NE(screen.find("BOOT                      start from the disc in drive A"), std::string::npos);
}

TEST(Headless, ABootDiscInsertedByTheCommandsRuns) {
  const std::string home = MakeTempDir();
  // the firmware's boot sector: signature, check byte, a program at 0xE010
  // that stores 0x5A at 0xC800 and returns to the prompt
  std::vector<uint8_t> sector(512, 0);
  std::memcpy(sector.data(), "P16BOOT\x01", 8);
  const uint8_t program[] = {0x3E, 0x5A, 0x32, 0x00, 0xC8, 0xC9};
  std::memcpy(sector.data() + 16, program, sizeof program);
  uint8_t sum = 0;
  for (uint8_t b : sector) sum = static_cast<uint8_t>(sum + b);
  sector[8] = static_cast<uint8_t>(-sum);
  std::vector<uint8_t> image(1474560, 0xE5);
  std::copy(sector.begin(), sector.end(), image.begin());
  WriteFileAtomic(home + "boot.img", image.data(), image.size());
  TResult r = Headless("--home " + home + " --fast " + Clock + " -- DISKA " + home +
                       "boot.img RESET TURN ON TYPE BOOT#0D WAITK WAIT 500 BINSAVE C800 1 " + home + "out.bin EXIT");
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Bytes(home + "out.bin"), std::vector<uint8_t>{0x5A});
}

TEST(Headless, AToneOnTheSoundExpansionIsHeardInTheSoundFile) {
  const std::string home = MakeTempDir();
  std::ofstream(home + "Config.ini") << "Extra=1\r\nFilter=0\r\n";
  std::vector<uint8_t> program = AyToneProgram(284);
  WriteFileAtomic(home + "tone.bin", program.data(), program.size());
  // loaded and started while the machine is stopped, then 60 frames run
  TResult r = Headless("--home " + home + " --frames 60 --sound " + home + "out.wav -- BINLOAD C000 " + home +
                       "tone.bin EXEC C000 80 81 82 83 TURN ON");
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::string wav = Slurp(home + "out.wav");
  ASSERT_GT(wav.size(), 44u + 50 * 771 * 4);
  std::vector<int> left;
  for (size_t i = 44; i + 3 < wav.size(); i += 4)
    left.push_back(static_cast<int16_t>(static_cast<uint8_t>(wav[i]) | static_cast<uint8_t>(wav[i + 1]) << 8));
  EXPECT_NEAR(ToneFrequency(left), 125000.0 / 568, 0.5);  // 220 Hz
}

TEST(Headless, ASnapshotSavedInOneRunLoadsInAnother) {
  const std::string home = MakeTempDir();
  TResult a = Headless("--home " + home + " -- POKE 100 AB SNAPSAVE " + home + "s.p16 EXIT");
  ASSERT_EQ(a.Status, 0) << a.Err;
  TResult b = Headless("--home " + home + " -- SNAPLOAD " + home + "s.p16 BINSAVE 100 1 " + home + "out.bin EXIT");
  ASSERT_EQ(b.Status, 0) << b.Err;
  EXPECT_EQ(Bytes(home + "out.bin"), std::vector<uint8_t>{0xAB});
}

TEST(Headless, WithNothingToDoItStartsAndEndsLikeTheProgram) {
  const std::string home = MakeTempDir();
  TResult r = Headless("--home " + home);
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("frames 0,"), std::string::npos) << r.Out;
  EXPECT_TRUE(FileExists(home + "Config.ini"));
  EXPECT_TRUE(FileExists(home + "1024.bin"));
}

// The same run twice gives the same picture, in fast mode and at normal speed.
TEST(Headless, ARunWithAFixedClockIsReproducible) {
  struct {
    const char* mode;
    int frames;
  } runs[] = {{"--fast", 300}, {"", 30}};
  for (const auto& run : runs) {
    QImage shots[2];
    for (QImage& shot : shots) {
      const std::string home = MakeTempDir();
      const std::string png = home + "shot.png";
      TResult r = Headless(std::string(run.mode) + " --home " + home + " --start --frames " +
                           std::to_string(run.frames) + " " + Clock + " --screenshot " + png);
      ASSERT_EQ(r.Status, 0) << r.Err;
      EXPECT_NE(r.Out.find("frames " + std::to_string(run.frames) + ","), std::string::npos) << r.Out;
      shot = QImage(QString::fromStdString(png));
      ASSERT_FALSE(shot.isNull());
    }
    EXPECT_EQ(shots[0].size(), QSize(656, 496));
    EXPECT_TRUE(shots[0] == shots[1]) << run.mode;
    // the built-in firmware has drawn something by then
    std::set<QRgb> colours;
    for (int y = 0; y < shots[0].height(); y++)
      for (int x = 0; x < shots[0].width(); x++) colours.insert(shots[0].pixel(x, y));
    EXPECT_GE(colours.size(), 2u) << run.mode;
  }
}

// A disc goes in and the drive's motor runs and stops in a fast run: the
// run goes on to its end. (That the motor's stop leaves the fast mode asked
// for on is checked where fast mode's owners are, tests/core; in the runner
// a fast run gives the bytes of the run at real speed, so nothing in its
// files could tell.)
TEST(Headless, FastModeAskedForStaysOnWhenTheDrivesMotorStops) {
  const std::string home = MakeTempDir();
  std::vector<uint8_t> blank(1474560, 0xE5);
  WriteFileAtomic(home + "blank.img", blank.data(), blank.size());
  TResult r = Headless("--home " + home + " --fast --frames 100 -- DISKA " + home + "blank.img TURN ON");
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("frames 100,"), std::string::npos) << r.Out;
}

// A sound file that cannot be written says why: the system's reason (here
// the file-size limit standing in for a full disc), and for a folder the
// user may not write, the folder.
TEST(Headless, ASoundFileThatCannotBeWrittenSaysWhy) {
  const std::string home = MakeTempDir();
  const char* exe = std::getenv("P16_HEADLESS");
  ASSERT_TRUE(exe && *exe);
  // 64 KB at most a file: the flash file cannot be written either
  const std::string cmd = "sh -c \"trap '' XFSZ; ulimit -f 128; exec " + std::string(exe) + " --home " + home +
                          " --start --frames 40 --sound " + home + "s.wav\" >/dev/null 2>" + home + "err";
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  const std::string err = Slurp(home + "err");
  EXPECT_NE(err.find("Cannot write \"" + home + "s.wav\": File too large"), std::string::npos) << err;
  EXPECT_FALSE(FileExists(home + "s.wav"));

  std::string ro = home + "ro/";
  mkdir(ro.c_str(), 0555);
  if (access(ro.c_str(), W_OK) == 0) ro = "/sys/";  // run as root
  TResult r = Headless("--home " + home + " --sound " + ro + "s.wav");
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("Cannot create a file in the folder \"" + ro + "\" for \"" + ro + "s.wav\": "), std::string::npos)
      << r.Err;
}

TEST(Headless, TheSoundFileHoldsEveryFramePlayed) {
  const std::string home = MakeTempDir();
  const std::string wav = home + "sound.wav";
  TResult r = Headless("--home " + home + " --start --frames 12 --sound " + wav);
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string data = Slurp(wav);
  const size_t bytes = 12 * 771 * 4;
  ASSERT_EQ(data.size(), 44 + bytes);
  auto u32 = [&data](size_t at) {
    uint32_t v;
    std::memcpy(&v, data.data() + at, 4);
    return v;
  };
  EXPECT_EQ(data.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(4), 36 + bytes);
  EXPECT_EQ(data.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(20), 0x00020001u);  // PCM, two channels
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u32(28), 176400u);
  EXPECT_EQ(u32(32), 0x00100004u);  // four bytes a frame, 16 bits
  EXPECT_EQ(data.substr(36, 4), "data");
  EXPECT_EQ(u32(40), bytes);

  // In fast mode the sound file holds the same sound, sample for sample (the
  // firmware's start-up beep in it).
  TResult fast = Headless("--home " + home + " --fast --start --frames 12 --sound " + wav);
  ASSERT_EQ(fast.Status, 0) << fast.Err;
  EXPECT_TRUE(Slurp(wav) == data);
  EXPECT_NE(data.find_first_not_of('\0', 44), std::string::npos);
}

// ---------------------------------------------------------------- golden runs

// The pixels of a PNG picture.
std::string PictureDigestOf(const std::string& png) {
  QImage shot = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
  if (shot.isNull()) return "no picture";
  uint64_t h = DigestStart;
  for (int y = 0; y < shot.height(); y++)
    h = DigestPixels(reinterpret_cast<const uint32_t*>(shot.constScanLine(y)), static_cast<size_t>(shot.width()), h);
  return DigestText(h);
}

// The firmware through the emulation thread, with commands typed before it
// starts: at normal speed (every frame shown and heard) and in fast mode.
// The last picture and everything heard are as they have always been.
TEST(Headless, GoldenRunsGiveTheSamePictureAndSound) {
  const std::string home = MakeTempDir();
  TResult normal = Headless("--home " + home + " --frames 200 " + Clock + " --screenshot " + home + "n.png --sound " +
                            home + "n.wav -- TYPE \"BEEP 100#0DMODES#0D\" TURN ON");
  ASSERT_EQ(normal.Status, 0) << normal.Err;
  EXPECT_GOLDEN("headless.normal.picture", PictureDigestOf(home + "n.png"));
  const std::string wav = Slurp(home + "n.wav");
  EXPECT_EQ(wav.size(), 44u + 200 * 771 * 4);
  EXPECT_GOLDEN("headless.normal.sound", DigestText(Digest(wav.data(), wav.size())));

  TResult fast = Headless("--home " + home + " --fast --frames 400 " + Clock + " --screenshot " + home +
                          "f.png -- TYPE \"INFO#0DMEM 4000 300#0DTIME#0D\" TURN ON");
  ASSERT_EQ(fast.Status, 0) << fast.Err;
  EXPECT_GOLDEN("headless.fast.picture", PictureDigestOf(home + "f.png"));
}

// ---------------------------------------------------------------- signals

// Waits until the file appears (it is renamed into place when written).
bool WaitForFile(const std::string& dir, const std::string& file) {
  const int fd = inotify_init1(IN_CLOEXEC);
  if (fd < 0) return false;
  inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MOVED_TO);
  bool found = FileExists(file);
  while (!found) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;  // a failure guard only
    char events[4096];
    if (read(fd, events, sizeof events) < 0) break;
    found = FileExists(file);
  }
  close(fd);
  return found;
}

// The first SIGTERM ends the run as EXIT does, even while the machine keeps
// the main thread busy: here its flash holds a program that resets the
// machine over and over, from the first instruction after every reset.
TEST(Headless, TheFirstSignalEndsABusyRunAndSavesWhatExitSaves) {
  const std::string home = MakeTempDir();
  // LD A,1 / OUT (0xF8),A / JR back: the gate array's reset command
  std::vector<uint8_t> flash(1048576, 0xFF);
  const uint8_t program[] = {0x3E, 0x01, 0xD3, 0xF8, 0x18, 0xFA};
  std::copy(std::begin(program), std::end(program), flash.begin());
  WriteFileAtomic(home + "1024.bin", flash.data(), flash.size());
  const char* exe = std::getenv("P16_HEADLESS");
  ASSERT_TRUE(exe && *exe);
  std::vector<std::string> args = {exe, "--home", home, "--fast", "--start", "--", "BINSAVE", "0", "1", home + "started.bin"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, (home + "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, (home + "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, exe, &files, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&files);

  int raw = 0;
  {
    TWatchdog guard([pid] { kill(pid, SIGKILL); });
    EXPECT_TRUE(WaitForFile(home, home + "started.bin"));
    kill(pid, SIGTERM);  // once
    waitpid(pid, &raw, 0);
  }
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 128 + SIGTERM);
  EXPECT_TRUE(FileExists(home + "Config.ini"));
  EXPECT_NE(Slurp(home + "out").find("frames "), std::string::npos);
}

// ---------------------------------------------------------------- power-on

// The failed command ends the run, as any failed command does; the machine
// that ran until then ends as it was: its flash saved under its own size and
// Config.ini at the old sizes.
TEST(Headless, AMachineFileWhosePowerOnFailsLeavesTheMachineAsItWas) {
  const std::string home = MakeTempDir();
  // the flash file of the new size cannot be read
  ASSERT_EQ(symlink("/proc/self/mem", (home + "2048.bin").c_str()), 0);
  std::ofstream(home + "two.ini") << "Flash=2097152\n";
  TResult r = Headless("--home " + home + " --start --frames 200 -- WAIT 100 RESET " + home + "two.ini");
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_NE(r.Err.find("2048.bin"), std::string::npos) << r.Err;
  EXPECT_NE(r.Out.find("frames "), std::string::npos) << r.Out;
  EXPECT_EQ(Slurp(home + "1024.bin").size(), 1048576u);
  EXPECT_NE(Slurp(home + "Config.ini").find("Flash=1048576\r\n"), std::string::npos);
}

}  // namespace
