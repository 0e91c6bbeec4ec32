// Sound output: the buffer sizes, the T-state table, the filter, the ring and
// the hand-over to the device, the volume; and the SDL device itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/U_Emulacion.h"
#include "core/U_Mensajes.h"
#include "core/U_Utilidades.h"
#include "host/U_Audio.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"

namespace {

// A device that keeps what it is given and finishes every buffer at once.
std::vector<std::vector<int16_t>> Played;
void KeepSubmit(const int16_t* s, int bytes) {
  Played.emplace_back(s, s + bytes / 2);
  AudioBufferDone();
}
void KeepReset() {}
const TAudioDevice Keeper = {KeepSubmit, KeepReset};

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareMachine();
    Played.clear();
    SetAudioDevice(&Keeper);
    AudioFilterReset();
    AudioPrepare();
  }
  void TearDown() override {
    SetAudioDevice(nullptr);
    FastMode = false;
    SpeedNumerator = SpeedDenominator = 1;
    AudioPrepare();
  }
  static void Fill(int16_t left, int16_t right) {
    for (int i = 0; i < SamplesPerFrame; i++) {
      AudioBuffer[2 * i] = left;
      AudioBuffer[2 * i + 1] = right;
    }
  }
};

TEST_F(AudioTest, NormalSpeedFrameSizesAndTheSampleTable) {
  EXPECT_EQ(SamplesPerFrame, 771);
  EXPECT_EQ(FrameBytes, 3084);
  EXPECT_EQ(ClearBytes, 3200);
  EXPECT_EQ(SamplePosTable[0], 0u);
  EXPECT_EQ(SamplePosTable[140000], 770u);
  EXPECT_EQ(SamplePosTable[279999], 1540u);
  for (int t : {280000, 290000, 299999}) EXPECT_EQ(SamplePosTable[t], 1542u) << t;
}

TEST_F(AudioTest, SlowestSpeedFillsTheTableToItsEnd) {
  SpeedNumerator = 1;
  SpeedDenominator = 10;
  AudioPrepare();
  EXPECT_EQ(SamplesPerFrame, 7717);
  EXPECT_EQ(ClearBytes % 128, 0);
  EXPECT_LE(ClearBytes, AudioBufferBytes);
  EXPECT_EQ(SamplePosTable[299999], 7717u * 2);
  EXPECT_EQ(SamplePosTable[140000], 7716u);  // 140000 x 7717 / 280000 = 3858, x 2
}

TEST_F(AudioTest, FilterPassesASteadyLevelAndHalvesTheHighest) {
  std::vector<int16_t> frame(771 * 2);
  for (int round = 0; round < 4; round++) {
    std::fill(frame.begin(), frame.end(), 1000);
    AudioFilter(frame.data(), 771);
  }
  EXPECT_EQ(frame[1540], 1000);
  EXPECT_EQ(frame[1541], 1000);

  AudioFilterReset();
  for (int round = 0; round < 4; round++) {
    for (int i = 0; i < 771; i++) frame[2 * i] = frame[2 * i + 1] = (i % 2) ? -1000 : 1000;
    AudioFilter(frame.data(), 771);
  }
  EXPECT_NEAR(frame[1540], 333, 1);   // the last pair was +1000
  EXPECT_NEAR(frame[1538], -333, 1);  // the one before, -1000
  EXPECT_EQ(frame[1540], frame[1541]);
}

TEST_F(AudioTest, TheFilterStateCarriesAcrossFrames) {
  std::vector<int16_t> a(4, 1000), b(2, 1000);
  AudioFilter(a.data(), 2);
  AudioFilterReset();
  AudioFilter(b.data(), 1);
  b.assign(2, 1000);
  AudioFilter(b.data(), 1);  // the second frame starts from the first's last output
  EXPECT_EQ(b[0], a[2]);
  EXPECT_EQ(b[1], a[3]);
}

TEST_F(AudioTest, WithoutTheFilterTheDeviceGetsWhatTheProducersLeft) {
  CfgEMU.Filter = false;
  Fill(1234, -4321);
  AudioBuffer[0] = 32767;
  AudioFrameEnd();
  ASSERT_EQ(Played.size(), 1u);
  ASSERT_EQ(Played[0].size(), 771u * 2);
  EXPECT_EQ(Played[0][0], 32767);
  EXPECT_EQ(Played[0][1], -4321);
  EXPECT_EQ(Played[0][1540], 1234);

  CfgEMU.Filter = true;
  Fill(1234, -4321);
  AudioFrameEnd();
  EXPECT_NE(Played[1][0], 1234);  // filtered: rising from the previous frame's last sample
}

TEST_F(AudioTest, EachFrameGoesToTheNextOfEightBuffersWhichStartsCleared) {
  std::vector<int16_t*> buffers;
  for (int i = 0; i < 9; i++) {
    buffers.push_back(AudioBuffer);
    Fill(-1, -1);
    AudioFrameEnd();
    for (int b = 0; b < ClearBytes / 2; b++) ASSERT_EQ(AudioBuffer[b], 0) << b;
  }
  EXPECT_EQ(Played.size(), 9u);
  for (int i = 1; i < 8; i++) EXPECT_NE(buffers[i], buffers[0]);
  EXPECT_EQ(buffers[8], buffers[0]);
}

TEST_F(AudioTest, FastModeHandsNothingOverAndLeavingItResumesAtOnce) {
  FastMode = true;
  int16_t* same = AudioBuffer;
  for (int i = 0; i < 3; i++) {
    Fill(500, 500);
    AudioFrameEnd();
    EXPECT_EQ(AudioBuffer, same);
    EXPECT_EQ(AudioBuffer[0], 0);
  }
  EXPECT_TRUE(Played.empty());
  FastMode = false;
  AudioFrameEnd();
  EXPECT_EQ(Played.size(), 1u);
}

TEST_F(AudioTest, VolumeIsAGainOfVolumeFifteenths) {
  struct {
    uint32_t volume, device;
    int16_t in, out;
  } cases[] = {{15, 0xFFFFFFFF, -32768, -32768},
               {8, 0x88888888, 15000, 8000},
               {8, 0x88888888, -15, -8},
               {0, 0, 32767, 0},
               {99, 0xFFFFFFFF, 100, 100}};
  for (const auto& c : cases) {
    CfgEMU.Volume = c.volume;
    AudioSetVolume();
    EXPECT_EQ(AudioDeviceVolume(), c.device) << c.volume;
    int16_t out = 1;
    AudioApplyGain(&out, &c.in, 2);
    EXPECT_EQ(out, c.out) << c.volume;
  }
  CfgEMU.Volume = 15;
  AudioSetVolume();
}

// ---------------------------------------------------------------- the SDL device

class SdlAudioTest : public AudioTest {
 protected:
  void TearDown() override {
    AudioClose();
    AudioTest::TearDown();
  }
};

TEST_F(SdlAudioTest, TheDummyDevicePlaysOutEveryBuffer) {
  AudioOpen("dummy");
  AudioPrepare();
  // More frames than the ring holds: each waits for a buffer the device has finished.
  for (int i = 0; i < 20; i++) AudioFrameEnd();
  AudioPrepare();  // a reset returns the queued buffers
  for (int i = 0; i < 7; i++) AudioFrameEnd();
}

TEST_F(SdlAudioTest, ADriverThatDoesNotExistCannotOpen) {
  try {
    AudioOpen("no-such-driver");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open audio", 0), 0u) << e.what();
  }
  // The message is the table's, in the interface's language.
  std::vector<std::string> texts = EnglishMessages();
  texts[MsgCannotOpenAudio] = "No se puede abrir el audio";
  SetMessageTable(texts);
  try {
    AudioOpen("no-such-driver");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("No se puede abrir el audio: ", 0), 0u) << e.what();
  }
  SetMessageTable({});
  // Without a device the machine still runs.
  AudioPrepare();
  AudioFrameEnd();
}

// SDL's disk driver writes what it plays to a file: the samples arrive with
// the volume applied and nothing else changed.
TEST_F(SdlAudioTest, TheDevicePlaysTheSamplesAtTheChosenVolume) {
  const std::string file = MakeTempDir() + "played.raw";
  const char* was = std::getenv("SDL_AUDIODRIVER");
  std::string saved = was ? was : "";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  AudioOpen();
  if (was)
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
  CfgEMU.Filter = false;
  CfgEMU.Volume = 8;
  AudioSetVolume();
  AudioPrepare();
  for (int i = 0; i < SamplesPerFrame; i++) {
    AudioBuffer[2 * i] = static_cast<int16_t>(15 * (i + 1));
    AudioBuffer[2 * i + 1] = static_cast<int16_t>(-15 * (i + 1));
  }
  AudioFrameEnd();
  // Eight more frames: the first can only have been handed back once played.
  for (int i = 0; i < 8; i++) AudioFrameEnd();
  AudioClose();
  CfgEMU.Volume = 15;
  AudioSetVolume();

  std::vector<uint8_t> raw = ReadFileTo(file);
  const int16_t* s = reinterpret_cast<const int16_t*>(raw.data());
  const size_t n = raw.size() / 2;
  size_t at = 0;
  while (at + 1 < n && !(s[at] == 8 && s[at + 1] == -8)) at += 2;
  ASSERT_LT(at + 771 * 2, n) << "the frame never reached the device";
  for (int i = 0; i < 771; i++) {
    ASSERT_EQ(s[at + 2 * i], 8 * (i + 1)) << i;
    ASSERT_EQ(s[at + 2 * i + 1], -8 * (i + 1)) << i;
  }
}

}  // namespace
