// The headless runner, end to end: options, exit status, the picture and
// the sound it writes, and that a run is reproducible.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/U_Utilidades.h"
#include "support/TestMachine.h"

namespace {

struct TResult {
  int Status = -1;
  std::string Out, Err;
};

std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs p16-headless with the arguments (a shell fragment of plain words).
TResult Headless(const std::string& args) {
  const char* exe = std::getenv("P16_HEADLESS");
  if (!exe || !*exe) ADD_FAILURE() << "P16_HEADLESS is not set";
  const std::string dir = MakeTempDir();
  const std::string cmd = std::string(exe ? exe : "false") + " " + args + " >" + dir + "out 2>" + dir + "err";
  int raw = std::system(cmd.c_str());
  TResult r;
  r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.Out = Slurp(dir + "out");
  r.Err = Slurp(dir + "err");
  return r;
}

const char* Clock = "--clock '2024-05-17 12:34:56'";

TEST(Headless, BadOptionsExitWithStatusTwoAndTheUsage) {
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
    EXPECT_NE(r.Err.find("usage: p16-headless"), std::string::npos) << c;
  }
  TResult help = Headless("--help");
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("--screenshot"), std::string::npos);
}

TEST(Headless, ACommandTextItCannotRunExitsWithStatusOne) {
  const std::string home = MakeTempDir();
  TResult r = Headless("--home " + home + " -- TURN ON");
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("TURN ON"), std::string::npos) << r.Err;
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

  // In fast mode nothing is played.
  TResult fast = Headless("--home " + home + " --fast --start --frames 12 --sound " + wav);
  ASSERT_EQ(fast.Status, 0) << fast.Err;
  EXPECT_EQ(Slurp(wav).size(), 44u);
}

}  // namespace
