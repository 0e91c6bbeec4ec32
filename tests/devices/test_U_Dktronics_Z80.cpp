// A program in the machine plays a tone on the sound expansion over the
// parallel port; the sound handed to the audio output has its frequency.
#include <algorithm>
#include <vector>

#include "core/U_PCW.h"
#include "cpu/U_Z80.h"
#include "host/U_Audio.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"
#include "support/Z80Program.h"

namespace {

std::vector<int16_t> Played;

void CaptureSubmit(const int16_t* samples, int bytes) {
  Played.insert(Played.end(), samples, samples + bytes / 2);
  AudioBufferDone();
}
void CaptureReset() {}
const TAudioDevice Capture = {CaptureSubmit, CaptureReset};

bool RunUntilHalt(const std::vector<uint8_t>& program) {
  GA.Reg[1] = 0x80;  // RAM page 0 at 0x4000
  RebuildMemoryMap();
  for (size_t i = 0; i < program.size(); i++)
    PokeMem(TView::Write, static_cast<uint16_t>(0x4000 + i), program[i]);
  Z80.PC = 0x4000;
  Z80.Halt = false;
  for (int steps = 0; steps < 100000 && !Z80.Halt; steps++) MachineStep();
  return Z80.Halt;
}

}  // namespace

TEST(SonaboxProgram, AToneOfPeriod284SoundsAt220Hz) {
  PrepareMachine();
  CfgPCW.Extra = 1;
  CfgEMU.Filter = false;
  PowerOn();
  AudioPrepare();
  if (!RunUntilHalt({0x3E, 0x42, 0x76}) || Z80.AF.b.h != 0x42)
    GTEST_SKIP() << "the processor does not execute programs yet";

  std::vector<uint8_t> p = AyToneProgram(284);
  ASSERT_TRUE(RunUntilHalt(p));

  SetAudioDevice(&Capture);
  Played.clear();
  uint32_t end = FrameCount + 40;
  while (FrameCount < end) MachineStep();
  SetAudioDevice(nullptr);
  ASSERT_GE(Played.size(), 39u * SamplesPerFrame * 2);

  std::vector<int> left;
  for (size_t i = 0; i < Played.size(); i += 2) left.push_back(Played[i]);
  auto [lo, hi] = std::minmax_element(left.begin(), left.end());
  ASSERT_GT(*hi - *lo, 20000);
  EXPECT_NEAR(ToneFrequency(left), 125000.0 / 568, 0.5);
  // the right channel carries nothing of channel A
  for (size_t i = 1; i < Played.size(); i += 2) ASSERT_EQ(Played[i], Played[1]) << i;
}
