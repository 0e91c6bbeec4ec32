// A program in the machine plays a tone on the sound expansion over the
// parallel port; the sound handed to the audio output has its frequency.
#include <algorithm>
#include <vector>

#include "core/U_PCW.h"
#include "cpu/U_Z80.h"
#include "host/U_Audio.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "persist/U_Config.h"
#include "support/TestMachine.h"

namespace {

std::vector<int16_t> Played;

void CaptureSubmit(const int16_t* samples, int bytes) {
  Played.insert(Played.end(), samples, samples + bytes / 2);
  AudioBufferDone();
}
void CaptureReset() {}
const TAudioDevice Capture = {CaptureSubmit, CaptureReset};

// OUT (port),value
void Out(std::vector<uint8_t>& p, uint8_t port, uint8_t value) {
  p.insert(p.end(), {0x3E, value, 0xD3, port});
}

// Register r = v over the bus: select, then write, each on a falling strobe.
void AySet(std::vector<uint8_t>& p, uint8_t r, uint8_t v) {
  Out(p, 0x38, r);
  Out(p, 0x3A, 0x05);
  Out(p, 0x3A, 0x04);
  Out(p, 0x38, v);
  Out(p, 0x3A, 0x07);
  Out(p, 0x3A, 0x06);
}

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

  std::vector<uint8_t> p;
  Out(p, 0x3A, 0x00);  // reset the chip
  Out(p, 0x3A, 0x04);
  AySet(p, 0, 0x1C);  // tone A period 284
  AySet(p, 1, 0x01);
  AySet(p, 7, 0x3E);  // tone A only
  AySet(p, 8, 0x0F);
  p.push_back(0x76);  // HALT (interrupts are off: it stays there)
  ASSERT_TRUE(RunUntilHalt(p));

  SetAudioDevice(&Capture);
  Played.clear();
  uint32_t end = FrameCount + 40;
  while (FrameCount < end) MachineStep();
  SetAudioDevice(nullptr);
  ASSERT_GE(Played.size(), 39u * SamplesPerFrame * 2);

  // Rising edges of the left channel around the middle of its two levels.
  std::vector<int> left;
  for (size_t i = 0; i < Played.size(); i += 2) left.push_back(Played[i]);
  auto [lo, hi] = std::minmax_element(left.begin(), left.end());
  ASSERT_GT(*hi - *lo, 20000);
  int middle = (*lo + *hi) / 2;
  std::vector<size_t> edges;
  for (size_t i = 1; i < left.size(); i++)
    if (left[i - 1] < middle && left[i] >= middle) edges.push_back(i);
  ASSERT_GE(edges.size(), 100u);
  double samplesPerCycle = static_cast<double>(edges.back() - edges.front()) / (edges.size() - 1);
  double hz = 44100.0 / samplesPerCycle;
  EXPECT_NEAR(hz, 125000.0 / 568, 0.5);
  // the right channel carries nothing of channel A
  for (size_t i = 1; i < Played.size(); i += 2) ASSERT_EQ(Played[i], Played[1]) << i;
}
