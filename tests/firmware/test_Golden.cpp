// Golden runs of the built-in firmware: a few hundred frames from power-on,
// with typed commands that draw in every line mode and sound the beeper.
// Every frame's picture and sound and the whole machine at the end (a
// snapshot's members: memory, flash, clock, event queue, devices, processor)
// are reduced to digests kept here. The emulator must give exactly the same
// machine however it is made faster: a changed digest is a changed result.
#include <gtest/gtest.h>

#include <cstdint>

#include "FirmwareMachine.h"
#include "core/U_Emulacion.h"
#include "core/U_PCW.h"
#include "host/U_Audio.h"
#include "host/U_Render.h"
#include "persist/U_Snap.h"
#include "support/Digest.h"

namespace {

// Every frame handed to the sound output: its sound, and the picture the
// frame buffer holds at that moment (the whole frame, drawn as the beam ran).
uint64_t PictureDigest, SoundDigest;
uint32_t FramesHeard;
const TAudioDevice Recorder = {[](const int16_t* samples, int bytes) {
                                 SoundDigest = Digest(samples, static_cast<size_t>(bytes), SoundDigest);
                                 PictureDigest = DigestPixels(FrameBuffer, FrameBufferPixels, PictureDigest);
                                 FramesHeard++;
                                 AudioBufferDone();  // played at once
                               },
                               [] {}};

// The snapshot's members but its configuration (which holds the program's
// version).
uint64_t MachineDigest() {
  uint64_t h = DigestStart;
  for (const auto& [name, bytes] : CollectSnapshot(false)) {
    if (name == "Config.ini") continue;
    h = Digest(name.data(), name.size(), h);
    h = Digest(bytes.data(), bytes.size(), h);
  }
  return h;
}

class GoldenRun : public FirmwareTest {
 protected:
  void SetUp() override {
    FirmwareTest::SetUp();
    PictureDigest = SoundDigest = DigestStart;
    FramesHeard = 0;
    SetAudioDevice(&Recorder);
  }
  void TearDown() override {
    SetAudioDevice(nullptr);
    FastMode = false;
    FirmwareTest::TearDown();
  }
};

// At normal speed every frame is shown and heard.
TEST_F(GoldenRun, AtNormalSpeedEveryPictureAndSoundIsAsBefore) {
  PowerOnWith(1048576, true);
  ASSERT_TRUE(RunToPrompt(2 * Fw::FramesPerSecond));
  Command("beep 150");
  TypeText("modes\n");
  RunFrames(40);
  PressKey(0x01);  // Esc: back to the prompt
  Command("mem 4000 200");
  RunFrames(100);
  EXPECT_EQ(FrameCount, 297u);
  EXPECT_EQ(FramesHeard, FrameCount);
  EXPECT_GOLDEN("firmware.normal.picture", DigestText(PictureDigest));
  EXPECT_GOLDEN("firmware.normal.sound", DigestText(SoundDigest));
  EXPECT_GOLDEN("firmware.normal.machine", DigestText(MachineDigest()));
}

// In fast mode pictures are shown by the host's clock and nothing is heard;
// whichever frames are drawn, the machine ends exactly as before.
TEST_F(GoldenRun, InFastModeTheMachineEndsAsBefore) {
  PowerOnWith(1048576, true);
  FastMode = true;
  ASSERT_TRUE(RunToPrompt(2 * Fw::FramesPerSecond));
  Command("info");
  TypeText("modes\n");
  RunFrames(40);
  PressKey(0x01);
  Command("mem 4000 300");
  Command("time");
  RunFrames(200);
  EXPECT_EQ(FrameCount, 416u);
  EXPECT_EQ(FramesHeard, 0u);
  EXPECT_GOLDEN("firmware.fast.machine", DigestText(MachineDigest()));
}

}  // namespace
