// Start-up of the built-in firmware: the fast-boot pair, the start screen,
// the beep.
#include <algorithm>
#include <cstdlib>

#include "FirmwareMachine.h"
#include "core/U_PCW.h"
#include "cpu/U_Z80.h"
#include "host/U_Audio.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"

namespace {

struct TBootState {
  std::vector<uint8_t> Ram;
  uint16_t SP;
  uint8_t Banks[4];
};

TBootState BootTo472D(int ramBytes, bool fastBoot) {
  PowerOnWith(ramBytes, fastBoot);
  // The slow memory test of 2 MB takes under three seconds of emulated time.
  EXPECT_TRUE(RunToPC(Fw::AfterFastBoot, 400000000ull)) << "PC " << std::hex << Z80.PC;
  TBootState s{RAM, Z80.SP, {}};
  for (int i = 0; i < 4; i++) s.Banks[i] = GA.Reg[i];
  return s;
}

class FastBoot : public FirmwareTest, public ::testing::WithParamInterface<int> {};

// The memory test from 0x41D6 leaves at 0x472D exactly what the emulator's
// shortcut leaves: every byte of RAM, the stack pointer and the banks.
TEST_P(FastBoot, MemoryTestLeavesWhatTheShortcutLeaves) {
  int ram = GetParam();
  TBootState fast = BootTo472D(ram, true);
  TBootState slow = BootTo472D(ram, false);
  EXPECT_EQ(fast.SP, slow.SP);
  EXPECT_TRUE(std::equal(fast.Banks, fast.Banks + 4, slow.Banks));
  EXPECT_EQ(slow.Ram[7], ram / 0x4000);
  EXPECT_TRUE(
      std::all_of(slow.Ram.begin() + 0xC000, slow.Ram.begin() + 0xC501, [](uint8_t b) { return b == 0; }));
  auto diff = std::mismatch(fast.Ram.begin(), fast.Ram.end(), slow.Ram.begin());
  EXPECT_TRUE(diff.first == fast.Ram.end())
      << "RAM differs at offset " << std::hex << (diff.first - fast.Ram.begin());
}

// Both ways reach the same prompt; the slow way visibly later, the fast one
// within a second.
TEST_P(FastBoot, BothWaysReachTheSamePrompt) {
  int ram = GetParam();
  uint32_t fastFrames = 0, slowFrames = 0;
  PowerOnWith(ram, true);
  ASSERT_TRUE(RunToPrompt(Fw::FramesPerSecond, &fastFrames)) << ScreenText();
  std::vector<std::string> fast;
  for (int r = 0; r < Fw::Rows; r++) fast.push_back(ScreenRow(r));
  PowerOnWith(ram, false);
  ASSERT_TRUE(RunToPrompt(10 * Fw::FramesPerSecond, &slowFrames)) << ScreenText();
  EXPECT_GT(slowFrames, fastFrames + Fw::FramesPerSecond / 2);
  // the clock line differs only in its clock
  EXPECT_EQ(ScreenRow(0).substr(0, 60), fast[0].substr(0, 60));
  for (int r = 1; r < Fw::Rows; r++) EXPECT_EQ(ScreenRow(r), fast[r]) << "row " << r;
}

INSTANTIATE_TEST_SUITE_P(Ram, FastBoot, ::testing::Values(1048576, 2097152));

TEST_F(FirmwareTest, StartScreenShowsNameSizesAndClock) {
  PowerOnWith(2097152, true, 2097152);
  ASSERT_TRUE(RunToPrompt(Fw::FramesPerSecond)) << ScreenText();
  std::string status = ScreenRow(0);
  EXPECT_NE(status.find("p16 1.0"), std::string::npos) << status;
  EXPECT_NE(status.find("RAM 2048K"), std::string::npos) << status;
  EXPECT_NE(status.find("Flash 2048K"), std::string::npos) << status;
  EXPECT_NE(status.find("1996-02-28 12:34:5"), std::string::npos) << status;
  EXPECT_EQ(ScreenRow(1).rfind("p16 firmware 1.0", 0), 0u) << ScreenText();
  EXPECT_EQ(ScreenRow(2), "RAM 2048 KB, flash 2048 KB");
  // the picture: the console's line table, the screen on
  EXPECT_EQ(RAM[Fw::LineTable] | RAM[Fw::LineTable + 1] << 8, 0x1000);
  EXPECT_EQ(GA.Reg[7] & 0x40, 0x40);
  // the clock on the status line follows the machine's clock
  RunFrames(5 * Fw::FramesPerSecond);
  EXPECT_NE(ScreenRow(0).find("1996-02-28 12:35:0"), std::string::npos) << ScreenRow(0);
}

// The beeper sounds in the first frames and is quiet at the prompt.
TEST_F(FirmwareTest, BeepsAtStartUp) {
  static std::vector<long long> loudness;
  loudness.clear();
  static const TAudioDevice recorder = {[](const int16_t* samples, int bytes) {
                                          long long sum = 0;
                                          for (int i = 0; i < bytes / 2; i++) sum += std::abs(samples[i]);
                                          loudness.push_back(sum);
                                          AudioBufferDone();  // played at once
                                        },
                                        [] {}};
  SetAudioDevice(&recorder);
  PowerOnWith(1048576, true);
  bool prompt = RunToPrompt(Fw::FramesPerSecond);
  RunFrames(10);
  SetAudioDevice(nullptr);
  ASSERT_TRUE(prompt);
  ASSERT_GT(loudness.size(), 15u);
  long long loudest = *std::max_element(loudness.begin(), loudness.begin() + 10);
  EXPECT_GT(loudest, 0);
  // (what is left at the prompt is the output filter's constant rest, no tone)
  EXPECT_LT(loudness.back() * 1000, loudest);
}

}  // namespace
