// The headless runner is exact: a command text runs in emulated time, so the
// same command line gives the same bytes at any speed of the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/U_Lista.h"
#include "core/U_Utilidades.h"
#include "persist/U_Zip.h"
#include "support/HeadlessRun.h"
#include "support/TestMachine.h"

namespace {

const char* Clock = "--clock '2024-05-17 12:34:56'";

// The frame count a snapshot was saved at.
int SnapshotFrame(const std::string& file) {
  TZipReader zip(file);
  TLista list;
  list.LoadFromText(zip.ReadText("Internal.ini", 1 << 20));
  return ReadInt(list, "PCW_Frm");
}

// Commands given with --start take effect before the first frame, in
// order: a text of many commands still runs whole when the run is only two
// frames long.
TEST(HeadlessExact, CommandsGivenWithStartTakeEffectBeforeTheFirstFrame) {
  const std::string home = MakeTempDir();
  std::string pokes;
  for (int i = 0; i < 40; i++) pokes += " POKE " + std::to_string(100 + i) + " " + std::to_string(i + 1);
  THeadlessResult r = Headless("--home " + home + " --start --fast --frames 2 --" + pokes + " SNAPSAVE " + home +
                               "s.p16 BINSAVE 100 2 " + home + "out.bin");
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Bytes(home + "out.bin"), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(SnapshotFrame(home + "s.p16"), 0);
}

// WAIT n runs the machine to the first frame start at least n ms of
// emulated time (n x 16,000 T-states, a frame is 280,000) after the frame
// start where it began, in fast mode and at real speed alike; a command at
// the frame where --frames ends the run still runs.
TEST(HeadlessExact, WaitCountsEmulatedTime) {
  const struct {
    const char* mode;
    const char* text;
    int frame;
  } cases[] = {
      {"--fast --frames 200", "WAIT 1000", 58},       // 57.14 frames
      {"--fast --frames 200", "WAIT 17", 1},          // 272,000 T-states
      {"--fast --frames 200", "WAIT 18", 2},          // 288,000
      {"--fast --frames 200", "WAIT 0", 0},           //
      {"--fast --frames 200", "WAIT 10 WAIT 10", 2},  // each WAIT ends on a frame start
      {"--fast --frames 200", "WAIT 3500", 200},      // the frame where the run ends
      {"--fast --frames 200", "TYPE ab WAITK", 9},    // a key change a frame, then the codes taken
      {"--frames 6", "WAIT 100", 6},                  // at real speed: 5.71 frames
  };
  for (const auto& c : cases) {
    const std::string home = MakeTempDir();
    THeadlessResult r = Headless(std::string(c.mode) + " --home " + home + " --start " + Clock + " -- " + c.text +
                                 " SNAPSAVE " + home + "s.p16");
    ASSERT_EQ(r.Status, 0) << c.mode << " " << c.text << "\n" << r.Err;
    EXPECT_EQ(SnapshotFrame(home + "s.p16"), c.frame) << c.mode << " " << c.text;
  }
  // beyond --frames, the command after the WAIT is not reached
  const std::string home = MakeTempDir();
  THeadlessResult cut = Headless("--fast --home " + home + " --start --frames 200 -- WAIT 3501 SNAPSAVE " + home +
                                 "s.p16");
  EXPECT_EQ(cut.Status, 1);
  EXPECT_NE(cut.Err.find("before the command \"SNAPSAVE\""), std::string::npos) << cut.Err;
}

// EXEC leaves HALT: the firmware idles in HALT, and the program at the
// address runs all the same.
TEST(HeadlessExact, ExecRunsTheProgramOfAHaltedProcessor) {
  const std::string home = MakeTempDir();
  // LD A,5A / LD (C800),A / JR $
  const uint8_t program[] = {0x3E, 0x5A, 0x32, 0x00, 0xC8, 0x18, 0xFE};
  WriteFileAtomic(home + "prog.bin", program, sizeof program);
  THeadlessResult r = Headless("--fast --home " + home + " --frames 30 " + Clock + " -- TURN ON WAIT 200 BINLOAD C500 " + home +
                               "prog.bin EXEC C500 0 1 82 83 WAIT 200 BINSAVE C800 1 " + home + "out.bin");
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Bytes(home + "out.bin"), std::vector<uint8_t>{0x5A});
}

// The same command line three times in fast mode and once at real speed:
// the screenshot, the sound, the video, the memory and the snapshot are the
// same bytes every time. The firmware beeps in the middle of the run.
TEST(HeadlessExact, TheSameCommandLineGivesTheSameBytes) {
  const char* modes[] = {"--fast", "--fast", "--fast", ""};
  std::vector<std::string> first;
  for (const char* mode : modes) {
    const std::string home = MakeTempDir();
    THeadlessResult r =
        Headless(std::string(mode) + " --home " + home + " --start --frames 80 " + Clock + " --screenshot " + home +
                 "s.png --sound " + home + "s.wav --record " + home + "s.mkv -- TYPE \"BEEP 200#0D\" WAIT 300 " +
                 "TYPE \"MODES#0D\" WAIT 100 BINSAVE D000 960 " + home + "screen.bin SNAPSAVE " + home + "s.p16");
    ASSERT_EQ(r.Status, 0) << mode << "\n" << r.Err;
    std::vector<std::string> files;
    for (const char* f : {"s.png", "s.wav", "s.mkv", "screen.bin", "s.p16"}) files.push_back(Slurp(home + f));
    // the beep is in the sound
    const std::string& wav = files[1];
    ASSERT_EQ(wav.size(), 44u + 80 * 771 * 4) << mode;
    int loud = 0;
    for (size_t i = 44; i + 1 < wav.size(); i += 2)
      if (std::abs(static_cast<int16_t>(static_cast<uint8_t>(wav[i]) | static_cast<uint8_t>(wav[i + 1]) << 8)) > 1000)
        loud++;
    EXPECT_GT(loud, 1000) << mode;
    if (first.empty()) {
      first = files;
      continue;
    }
    for (size_t i = 0; i < files.size(); i++) EXPECT_TRUE(files[i] == first[i]) << mode << " file " << i;
  }
}

}  // namespace
