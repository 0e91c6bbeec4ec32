// The sound and joystick expansion, driven over the parallel port; its
// samples are read from the frame's sound buffer.
#include <algorithm>
#include <vector>

#include "core/U_Emulacion.h"
#include "core/U_PCW.h"
#include "devices/U_Dktronics.h"
#include "devices/U_Paralelo.h"
#include "host/U_Audio.h"
#include "host/U_Entradas.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "core/U_Lista.h"
#include "persist/U_Snap.h"
#include "support/TestMachine.h"

namespace {

// The bus protocol: data on port 0x38, the strobe on control bit 0 (acting
// on its falling edge), bits 1 and 3 choosing the cycle, bit 2 the reset line
// (active low), bit 5 the data lines' direction.
void Select(uint8_t r) {
  WritePort(0x38, r);
  WritePort(0x3A, 0x05);
  WritePort(0x3A, 0x04);
}
void Write(uint8_t v) {
  WritePort(0x38, v);
  WritePort(0x3A, 0x07);
  WritePort(0x3A, 0x06);
}
uint8_t Read() {
  WritePort(0x3A, 0x2F);
  WritePort(0x3A, 0x2E);
  return ReadPort(0x38);
}
void SetReg(uint8_t r, uint8_t v) {
  Select(r);
  Write(v);
}

class AyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareMachine();
    CfgPCW.Extra = 1;
    AyApplyLevels();
    PowerOn();
    AudioPrepare();
    WritePort(0x3A, 0x00);  // the chip's reset line
    WritePort(0x3A, 0x04);
    // the running state from a known point
    std::fill(Sonabox.ToneCounter, Sonabox.ToneCounter + 3, 0);
    std::fill(Sonabox.ToneOut, Sonabox.ToneOut + 3, false);
    Sonabox.NoiseCounter = 0;
    Sonabox.NoiseOut = false;
  }
  void TearDown() override {
    FastMode = false;
    std::fill(JoyState, JoyState + 6, 0);
  }
  // The sound of the frame from here to its end: (left, right) pairs.
  static std::vector<std::pair<int, int>> FrameSound() {
    std::fill(AudioBuffer, AudioBuffer + SamplesPerFrame * 2, 0);
    TStates = FrameTStates;
    AyFrameEnd();
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < SamplesPerFrame; i++) v.emplace_back(AudioBuffer[2 * i], AudioBuffer[2 * i + 1]);
    return v;
  }
  // Envelope levels of channel A over the frame, each run of equal levels once.
  static std::vector<int> EnvelopeRuns() {
    std::vector<int> runs;
    for (auto [left, right] : FrameSound()) {
      const uint16_t* t = Sonabox.LevelTable;
      int level = static_cast<int>(std::find(t, t + 16, -left / 2) - t);
      if (runs.empty() || runs.back() != level) runs.push_back(level);
    }
    return runs;
  }
};

const uint8_t masks[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                           0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

// Chip steps done by the end of sample k: 125,000 a second of 44,100 samples.
int64_t StepsAt(int k) { return (k + 1) * int64_t{125000} / 44100; }

}  // namespace

TEST_F(AyTest, RegistersKeepTheirMaskedBits) {
  SetReg(7, 0xFF);  // both I/O ports outputs, so R14 and R15 read back
  for (uint8_t r = 0; r < 16; r++) {
    if (r != 7) SetReg(r, 0xFF);
    Select(r);
    EXPECT_EQ(Read(), masks[r]) << int(r);
    EXPECT_EQ(Sonabox.Reg[r], masks[r]) << int(r);
  }
}

TEST_F(AyTest, IndexesAbove15StoreNothingAndRead0xFF) {
  uint8_t before[16];
  std::copy(Sonabox.Reg, Sonabox.Reg + 16, before);
  for (uint8_t r : {16, 0x80, 0xFF}) {
    SetReg(r, 0x0F);
    EXPECT_TRUE(std::equal(before, before + 16, Sonabox.Reg)) << int(r);
    Select(r);
    EXPECT_EQ(Read(), 0xFF) << int(r);
  }
}

TEST_F(AyTest, PortAReadsTheJoystickUnlessItIsAnOutput) {
  Select(14);
  EXPECT_EQ(Read(), 0xFF);  // after the chip's reset
  JoyState[3] = 1;          // left
  JoyState[4] = 1;          // fire 1
  AyFrameStart();
  SetReg(7, 0x00);
  Select(14);
  EXPECT_EQ(Read(), 0xBB);
  JoyState[3] = JoyState[4] = 0;
  JoyState[0] = JoyState[1] = JoyState[2] = JoyState[5] = 1;  // up, down, right, fire 2
  AyFrameStart();
  EXPECT_EQ(Read(), 0x47);
  SetReg(14, 0x12);
  SetReg(7, 0x40);
  Select(14);
  EXPECT_EQ(Read(), 0x12);
  // port B reads 0 as an input
  SetReg(15, 0x34);
  Select(15);
  EXPECT_EQ(Read(), 0x00);
  SetReg(7, 0x80);
  Select(15);
  EXPECT_EQ(Read(), 0x34);
}

TEST_F(AyTest, ToneTogglesEveryPeriodSteps) {
  struct {
    uint8_t fine, coarse;
    int period;
  } cases[] = {{0x00, 0x00, 1}, {0x01, 0x00, 1}, {0x1C, 0x01, 284}, {0xFF, 0x0F, 4095}};
  for (const auto& c : cases) {
    SetUp();
    SetReg(0, c.fine);
    SetReg(1, c.coarse);
    SetReg(7, 0x3E);  // tone A only
    SetReg(8, 0x0F);
    auto sound = FrameSound();
    for (int k = 0; k < SamplesPerFrame; k++) {
      bool high = (StepsAt(k) / c.period) & 1;
      ASSERT_EQ(sound[k].first, high ? -21844 : 0) << "period " << c.period << " sample " << k;
      ASSERT_EQ(sound[k].second, 0);
    }
  }
}

TEST_F(AyTest, MixingLevelsAndTheConverter) {
  struct {
    uint8_t r7, r8, r9, r10, r15;
    int left, right;
  } cases[] = {
      {0x3F, 0x0F, 0x00, 0x00, 0x00, -21844, 0},       // channel A constant: twice into the left
      {0x3F, 0x00, 0x0F, 0x00, 0x00, -10922, -10922},  // B into both
      {0x3F, 0x00, 0x00, 0x0F, 0x00, 0, -21844},       // C twice into the right
      {0xBF, 0x00, 0x00, 0x00, 0xFF, 32767, 32767},    // the converter on port B
      {0xBF, 0x00, 0x0F, 0x0F, 0xFF, 21845, 1},
      {0x3F, 0x00, 0x00, 0x00, 0xFF, 0, 0},          // port B as an input: no converter
      {0xBF, 0x00, 0x00, 0x00, 0x80, 16447, 16447},  // 128 x 32767 / 255, rounded down
  };
  for (const auto& c : cases) {
    SetUp();
    SetReg(7, c.r7);
    SetReg(8, c.r8);
    SetReg(9, c.r9);
    SetReg(10, c.r10);
    SetReg(15, c.r15);
    auto sound = FrameSound();
    EXPECT_TRUE(
        std::all_of(sound.begin(), sound.end(), [&](auto s) { return s == std::make_pair(c.left, c.right); }))
        << std::hex << int(c.r7) << " " << int(c.r15) << ": " << std::dec << sound[0].first << ","
        << sound[0].second;
  }
}

TEST_F(AyTest, SamplesAddToWhatTheBufferHolds) {
  SetReg(7, 0x3F);
  SetReg(8, 0x0F);
  std::fill(AudioBuffer, AudioBuffer + SamplesPerFrame * 2, 0);
  AudioBuffer[0] = -20000;  // as a beeper would leave it: the sum wraps at 16 bits
  AudioBuffer[1] = 1000;
  TStates = FrameTStates;
  AyFrameEnd();
  EXPECT_EQ(AudioBuffer[0], static_cast<int16_t>(-20000 - 21844 + 65536));
  EXPECT_EQ(AudioBuffer[1], 1000);
}

TEST_F(AyTest, LevelTablesFollowThePreference) {
  for (auto [ay, left] : {std::pair{0, -2 * 1732}, std::pair{1, -2 * 5825}}) {
    SetUp();
    CfgEMU.AY = static_cast<uint8_t>(ay);
    AyApplyLevels();
    SetReg(7, 0x3F);
    SetReg(8, 0x08);
    EXPECT_EQ(FrameSound()[100].first, left) << ay;
  }
  EXPECT_EQ(AyLevelsNormal[15], 10922);
  EXPECT_EQ(AyLevelsLinear[8], 8 * 10922 / 15);
}

TEST_F(AyTest, EnvelopeShapes) {
  std::vector<int> down, up;
  for (int i = 15; i >= 0; i--) down.push_back(i);
  for (int i = 0; i <= 15; i++) up.push_back(i);
  auto join = [](std::vector<std::vector<int>> parts) {
    std::vector<int> v;
    for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  std::vector<int> downFrom14(down.begin() + 1, down.end()), upFrom1(up.begin() + 1, up.end());
  struct {
    uint8_t shape;
    std::vector<int> runs;  // the first ones
  } cases[] = {
      {0x00, down},  // one fall, then 0 held (0-3 play as 9)
      {0x09, down},
      {0x04, join({up, {0}})},                  // one rise, then 0 held (4-7 play as 15)
      {0x0B, join({down, {15}})},               // one fall, then 15 held
      {0x0D, up},                               // one rise, then 15 held
      {0x08, join({down, down, down})},         // falling saw
      {0x0C, join({up, up, up})},               // rising saw
      {0x0E, join({up, downFrom14, upFrom1})},  // triangle, starting upwards
      {0x0A, join({down, upFrom1, downFrom14})},
  };
  for (const auto& c : cases) {
    SetUp();
    SetReg(7, 0x3F);
    SetReg(8, 0x10);  // channel A follows the envelope
    SetReg(11, 10);   // 20 chip steps a level
    SetReg(12, 0);
    SetReg(13, c.shape);
    std::vector<int> runs = EnvelopeRuns();
    ASSERT_GE(runs.size(), c.runs.size()) << std::hex << int(c.shape);
    bool held = c.runs.size() <= 17;
    if (held)
      EXPECT_EQ(runs, c.runs) << std::hex << int(c.shape);
    else
      EXPECT_EQ(std::vector<int>(runs.begin(), runs.begin() + c.runs.size()), c.runs)
          << std::hex << int(c.shape);
  }
}

TEST_F(AyTest, ARegisterWriteTakesEffectAtItsTState) {
  SetReg(7, 0x3F);
  TStates = 140000;  // sample 385 of 771
  SetReg(8, 0x0F);
  auto sound = FrameSound();
  EXPECT_EQ(sound[384].first, 0);
  EXPECT_EQ(sound[385].first, -21844);
  EXPECT_EQ(std::count(sound.begin(), sound.end(), std::make_pair(-21844, 0)), SamplesPerFrame - 385);
}

TEST_F(AyTest, NoiseComesFromTheShiftRegister) {
  SetReg(6, 0);
  SetReg(7, 0x37);  // noise A only
  SetReg(8, 0x0F);
  auto sound = FrameSound();
  auto on = std::count(sound.begin(), sound.end(), std::make_pair(-21844, 0));
  auto off = std::count(sound.begin(), sound.end(), std::make_pair(0, 0));
  EXPECT_EQ(on + off, SamplesPerFrame);
  EXPECT_GT(on, SamplesPerFrame / 4);
  EXPECT_GT(off, SamplesPerFrame / 4);
  EXPECT_NE(Sonabox.NoiseShift, 0u);
  EXPECT_LT(Sonabox.NoiseShift, 1u << 17);
}

TEST_F(AyTest, FastModeAdvancesTheChipButWritesNothing) {
  SetReg(7, 0x3E);
  SetReg(8, 0x0F);
  SetReg(0, 0x1C);
  SetReg(1, 0x01);
  FastMode = true;
  auto sound = FrameSound();
  EXPECT_TRUE(std::all_of(sound.begin(), sound.end(), [](auto s) { return s == std::make_pair(0, 0); }));
  // 771 samples are 2185 chip steps: the tone has toggled 7 times
  EXPECT_EQ(Sonabox.ToneCounter[0], StepsAt(SamplesPerFrame - 1) % 284);
  EXPECT_TRUE(Sonabox.ToneOut[0]);
}

TEST_F(AyTest, TheBusActsOnFallingStrobesAndResetsWithControlBit2) {
  SetReg(3, 0x05);
  // a rising strobe does nothing
  WritePort(0x38, 0x09);
  WritePort(0x3A, 0x06);
  WritePort(0x3A, 0x07);
  EXPECT_EQ(Sonabox.Reg[3], 0x05);
  // the dummy read cycle puts 0xFF on the data lines
  Parallel.Input = 0x00;
  WritePort(0x3A, 0x2D);
  WritePort(0x3A, 0x2C);
  EXPECT_EQ(ReadPort(0x38), 0xFF);
  // a machine reset clears the parallel control register, so the next write
  // to any of its ports resets the chip
  SetReg(8, 0x0F);
  Select(5);
  MachineReset();
  EXPECT_EQ(Sonabox.Reg[8], 0x0F);  // untouched by the reset itself
  WritePort(0x39, 0x00);
  for (int r = 0; r < 14; r++) EXPECT_EQ(Sonabox.Reg[r], 0) << r;
  EXPECT_EQ(Sonabox.Reg[14], 0xFF);
  EXPECT_EQ(Sonabox.Reg[15], 0xFF);
  EXPECT_EQ(Sonabox.Index, 0);
  EXPECT_EQ(Sonabox.NoiseShift, 1u);
}

TEST_F(AyTest, SnapshotKeys) {
  SetReg(13, 0x0E);
  for (uint8_t r = 0; r < 13; r++) SetReg(r, static_cast<uint8_t>(r * 17 + 3));
  Select(9);
  TLista saved;
  AySaveState(saved);
  EXPECT_EQ(saved.Value("AY_Reg"), "9");
  EXPECT_EQ(saved.Value("AY_Reg01"), "4");  // 20 & 0x0F
  EXPECT_EQ(saved.Value("AY_Reg0D"), "14");
  EXPECT_EQ(saved.Text().size(), 17u);

  SetReg(1, 0);
  Sonabox.EnvRunning = false;
  AyCheckState(saved, CfgPCW.Extra);
  TStates = 140000;
  AyLoadState(saved);
  EXPECT_EQ(Sonabox.Position, 0u);  // nothing generated: the buffer is left to the loaded registers
  for (uint8_t r = 0; r < 13; r++) EXPECT_EQ(Sonabox.Reg[r], (r * 17 + 3) & masks[r]) << int(r);
  EXPECT_EQ(Sonabox.Reg[13], 0x0E);
  EXPECT_EQ(Sonabox.Index, 9);
  EXPECT_EQ(Sonabox.TonePeriod[0], (20 & 0x0F) << 8 | 3);  // derived state rebuilt
  EXPECT_TRUE(Sonabox.EnvRunning);                         // the envelope restarts

  // strict: a missing or out-of-range key fails before anything changes
  for (auto [key, value] : {std::pair{"AY_Reg0F", ""}, std::pair{"AY_Reg", "256"},
                            std::pair{"AY_Reg04", "-1"}, std::pair{"AY_Reg02", "x"}}) {
    TLista bad = saved;
    if (*value)
      bad.SetValue(key, value);
    else
      bad.Remove(key);
    SetReg(0, 0x77);
    try {
      AyCheckState(bad, 1);
      ADD_FAILURE() << key << "=" << value << " accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
    }
    EXPECT_THROW(AyLoadState(bad), std::runtime_error);
    EXPECT_EQ(Sonabox.Reg[0], 0x77);
  }
}

TEST_F(AyTest, WithoutTheExpansionNothingIsStoredOrRead) {
  CfgPCW.Extra = 2;  // LocoLink only
  TLista list;
  AySaveState(list);
  EXPECT_TRUE(list.Text().empty());
  AyCheckState(list, CfgPCW.Extra);
  SetReg(0, 0x12);  // the bus is idle too
  AyLoadState(list);
  EXPECT_NE(Sonabox.Reg[0], 0x12);
}

TEST_F(AyTest, DebuggerEntries) {
  SetReg(15, 0xAB);
  Select(3);
  TInfoList list;
  AyInfo(list);
  ASSERT_EQ(list.size(), 17u);
  EXPECT_EQ(list[0], (std::pair<std::string, std::string>("AY_Idx", "03")));
  EXPECT_EQ(list[1].first, "Ay_00");
  EXPECT_EQ(list[16], (std::pair<std::string, std::string>("Ay_0F", "AB")));
}

TEST_F(AyTest, SnapshotFilesCarryTheRegisters) {
  SetReg(8, 0x1A);
  SetReg(0, 0x42);
  Select(6);
  std::string file = ProgramDir + "ay.p16";
  SaveSnapshot(file, false);
  SetReg(8, 0x01);
  SetReg(0, 0x00);
  LoadSnapshot(file);
  EXPECT_EQ(Sonabox.Reg[8], 0x1A);
  EXPECT_EQ(Sonabox.Reg[0], 0x42);
  EXPECT_EQ(Sonabox.Index, 6);

  // a snapshot whose External.ini lacks a register is refused whole
  TMembers members = CollectSnapshot(false);
  for (auto& [name, data] : members) {
    if (name != "External.ini") continue;
    TLista list;
    list.LoadFromText(std::string(data.begin(), data.end()));
    list.Remove("AY_Reg08");
    std::string text = list.SaveToText();
    data.assign(text.begin(), text.end());
  }
  WriteArchive(file, members);
  SetReg(8, 0x03);
  try {
    LoadSnapshot(file);
    ADD_FAILURE() << "loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("AY_Reg08"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Sonabox.Reg[8], 0x03);
}

// In fast mode the chip takes a stretch's steps at once; it must end exactly
// where step after step ends, for tone and noise periods of 0, 1 and more, a
// period lowered under the count, and every kind of envelope.
TEST_F(AyTest, FastModeMovesTheChipExactlyAsStepByStep) {
  struct TCase {
    uint8_t Tone0, Tone1, Noise, Env0, Env1, Shape, LoweredTone;
  };
  const TCase cases[] = {
      {0x1C, 0x01, 7, 0x10, 0x00, 0x0E, 3},   // alternating envelope
      {0x00, 0x00, 0, 0x00, 0x00, 0x08, 0},   // every period 0
      {0x01, 0x00, 1, 0x01, 0x00, 0x0C, 1},   // periods of 1, sawtooth
      {0xFF, 0x0F, 31, 0x03, 0x00, 0x09, 2},  // envelope that holds
      {0x50, 0x00, 5, 0xFF, 0xFF, 0x0B, 0},   // long envelope, alternate and hold
  };
  auto chipState = [] {
    const TSonabox& s = Sonabox;
    std::vector<uint32_t> v(s.ToneCounter, s.ToneCounter + 3);
    for (int c = 0; c < 3; c++) v.push_back(s.ToneOut[c]);
    for (uint32_t x : {s.NoiseCounter, s.NoiseShift, uint32_t{s.NoiseOut}, s.EnvCounter, uint32_t{s.EnvStep},
                       uint32_t{s.EnvLevel}, uint32_t{s.EnvShape}, uint32_t{s.EnvRunning}, s.Phase, s.Position})
      v.push_back(x);
    return v;
  };
  for (const TCase& k : cases) {
    SetReg(0, k.Tone0);
    SetReg(1, k.Tone1);
    SetReg(2, 0x05);
    SetReg(4, 0x40);
    SetReg(6, k.Noise);
    SetReg(11, k.Env0);
    SetReg(12, k.Env1);
    SetReg(13, k.Shape);
    const TSonabox start = Sonabox;
    std::vector<uint32_t> ends[2];
    for (int fast = 0; fast < 2; fast++) {
      Sonabox = start;
      FastMode = fast == 1;
      for (int frame = 0; frame < 3; frame++) {
        AyFrameStart();
        for (int32_t t : {1000, 37001, 90000, FrameTStates}) {
          TStates = t;
          if (t == 90000 && frame == 1) {  // under the counts they have reached
            SetReg(0, k.LoweredTone);
            SetReg(6, k.Noise / 3);
          }
          AyFrameEnd();
        }
      }
      ends[fast] = chipState();
    }
    FastMode = false;
    EXPECT_EQ(ends[0], ends[1]) << "shape " << int{k.Shape};
  }
}
