// Frames that are not drawn (fast mode between the pictures it shows): the
// beam, the line table and the display address run exactly as in a drawn
// frame, no pixel is written, and a picture wanted in the middle of such a
// frame comes out whole.
#include <cstring>
#include <vector>

#include "core/U_Emulacion.h"
#include "host/U_Render.h"
#include "machine/U_Video.h"
#include "test_U_GA.h"

namespace {

constexpr uint32_t Marker = 0x123456;

class VideoSkipTest : public GateArrayTest {
 protected:
  void SetUp() override {
    GateArrayTest::SetUp();
    for (int i = 0; i < 16; i++) Out(static_cast<uint8_t>(0xE0 + i), static_cast<uint8_t>(8 + i));
    Out(0xF8, 0x07);       // screen-off command cleared
    Out(0xF7, 0x40 | 21);  // screen enabled
    // every mode, lines from all over the first 256 KB, with something to show
    for (int n = 0; n < 480; n++) {
      const auto entry = static_cast<uint16_t>((n & 3) << 14 | (n * 37 % 0x4000));
      RAM[LineTableStart + 2 * n] = static_cast<uint8_t>(entry);
      RAM[LineTableStart + 2 * n + 1] = static_cast<uint8_t>(entry >> 8);
    }
    for (uint32_t a = 0; a < 0x40000; a += 7) RAM[a] = static_cast<uint8_t>(a >> 3);
  }
  void TearDown() override {
    VideoReset();
    GateArrayTest::TearDown();
  }
  // A frame from its start, caught up at these moments; what port 0xF5 shows
  // at each of them, then the beam at the end.
  static std::vector<uint8_t> RunFrame(bool skip, const std::vector<int32_t>& moments) {
    TStates = 0;
    VideoReset();
    if (skip) VideoSkipFrame();
    std::vector<uint8_t> seen;
    for (int32_t t : moments) {
      TStates = t;
      seen.push_back(In(0xF5));
    }
    TStates = FrameTStates;
    VideoCatchUp();
    return seen;
  }
  // The frame's pixels: 525 lines of 800.
  static std::vector<uint32_t> Pixels() { return {FrameBuffer, FrameBuffer + VideoLines * 800}; }
};

const std::vector<int32_t> Moments = {1, 15467, 20001, 100000, 150005, 222222, 275000};

TEST_F(VideoSkipTest, AFrameNotDrawnWritesNoPixelAndKeepsTheBeamExact) {
  const std::vector<uint8_t> drawnSeen = RunFrame(false, Moments);
  const TVideo drawn = Video;
  std::fill_n(FrameBuffer, FrameBufferPixels, Marker);
  const std::vector<uint8_t> skippedSeen = RunFrame(true, Moments);
  EXPECT_FALSE(VideoDrawing());
  EXPECT_EQ(skippedSeen, drawnSeen);
  EXPECT_EQ(0, std::memcmp(&Video, &drawn, sizeof Video));
  EXPECT_EQ(Pixels(), std::vector<uint32_t>(VideoLines * 800, Marker));
}

TEST_F(VideoSkipTest, APictureWantedMidFrameComesOutWhole) {
  RunFrame(false, {});
  const std::vector<uint32_t> whole = Pixels();
  const TVideo end = Video;
  std::fill_n(FrameBuffer, FrameBufferPixels, Marker);
  // wanted on line 200, and (a screenshot after a frame limit) on line 0
  for (int32_t at : {106667, 3}) {
    TStates = 0;
    VideoReset();
    VideoSkipFrame();
    TStates = at;
    VideoCatchUp();
    VideoWantPicture();
    EXPECT_TRUE(VideoDrawing());
    EXPECT_EQ(TStates, at);
    TStates = FrameTStates;
    VideoCatchUp();
    EXPECT_EQ(Pixels(), whole) << at;
    EXPECT_EQ(0, std::memcmp(&Video, &end, sizeof Video)) << at;
  }
}

TEST_F(VideoSkipTest, RedrawShowsAFrameNotDrawnAndLeavesItSo) {
  RunFrame(false, {});
  const std::vector<uint32_t> whole = Pixels();
  TStates = 0;
  VideoReset();
  VideoSkipFrame();
  TStates = 100000;
  VideoCatchUp();
  const TVideo mid = Video;
  std::fill_n(FrameBuffer, FrameBufferPixels, Marker);
  const int frames = Gui.NewFrames;
  RedrawFrame();
  EXPECT_EQ(Gui.NewFrames, frames + 1);
  EXPECT_EQ(Pixels(), whole);
  EXPECT_FALSE(VideoDrawing());
  EXPECT_EQ(TStates, 100000);
  EXPECT_EQ(0, std::memcmp(&Video, &mid, sizeof Video));
}

// A frame begun in fast mode and ended outside it is shown, drawn whole.
TEST_F(VideoSkipTest, AFrameEndOutsideFastModeShowsAFrameNotDrawn) {
  RunFrame(false, {});
  const std::vector<uint32_t> whole = Pixels();
  ASSERT_FALSE(FastMode.load());
  std::fill_n(FrameBuffer, FrameBufferPixels, Marker);
  TStates = 0;
  VideoReset();
  VideoSkipFrame();
  TStates = FrameTStates;
  const int frames = Gui.NewFrames;
  FrameEnd();
  EXPECT_EQ(Gui.NewFrames, frames + 1);
  EXPECT_EQ(Pixels(), whole);
  EXPECT_TRUE(VideoDrawing());  // the next frame is drawn
}

}  // namespace
