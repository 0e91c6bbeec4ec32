// Frame presentation: the picture's place in the frame buffer, the CRT
// filter, persistence, the hand-over to the composition, and the capture.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "host/U_Render.h"
#include "host/U_Render_Qt.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"

namespace {

// Each test starts from a cleared frame buffer and a fresh render state. Afterwards it puts the
// configuration and layout back to their defaults, so the Border, Scans or Persistence one test
// sets do not reach the next.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareMachine();
    // Tests read unset pixels as black, such as the one two to the right of the white pixel in the
    // CRT test.
    std::fill(std::begin(FrameBuffer), std::end(FrameBuffer), 0u);
    RenderInit();
  }
  void TearDown() override {
    CfgEMU = TCfgEMU{};
    RenderLayout();
  }
  static void Compose() {
    std::lock_guard<std::mutex> g(PresentLock);
    ComposePicture();
  }
  // Picture pixel (x, y) in FrameBuffer.
  static uint32_t& Source(int x, int y) { return FrameBuffer[SourceStart + y * FrameBufferWidth + x]; }
  // PresentBits is packed at PictureWidth pixels a row, while FrameBuffer rows lie
  // FrameBufferWidth apart, so the two helpers index differently.
  static uint32_t Shown(int x, int y) { return PresentBits[y * PictureWidth + x]; }
  // Every byte of the frame set to v.
  static void Flood(uint8_t v) { std::memset(FrameBuffer, v, sizeof FrameBuffer); }
};

TEST_F(RenderTest, GeometryWithAndWithoutTheBorder) {
  struct {
    uint8_t border;
    int size, width, height, start, bytes;
  } cases[] = {{0, 0, 640, 480, 37 * 800, 1228800}, {1, 8, 656, 496, 28 * 800 + 792, 1301504}};
  for (const auto& c : cases) {
    CfgEMU.Border = c.border;
    RenderLayout();
    EXPECT_EQ(BorderSize, c.size);
    EXPECT_EQ(PictureWidth, c.width);
    EXPECT_EQ(PictureHeight, c.height);
    EXPECT_EQ(SourceStart, c.start);
    EXPECT_EQ(PictureBytes(), c.bytes);
    EXPECT_EQ(PictureBytes() % 128, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(PresentBits) % 16, 0u);
  }
}

TEST_F(RenderTest, ThePictureIsCutFromTheFrameBufferRowByRow) {
  // Each pixel holds its own index, so a shown value names the frame-buffer pixel it was cut from;
  // the composed picture adds an 0xFF alpha byte.
  for (int i = 0; i < FrameBufferPixels; i++) FrameBuffer[i] = static_cast<uint32_t>(i) & 0xFFFFFF;
  for (uint8_t border : {0, 1}) {
    CfgEMU.Border = border;
    RenderLayout();
    DeliverFrame();
    Compose();
    const int start = border ? 23192 : 29600;
    EXPECT_EQ(Shown(0, 0), 0xFF000000u | start);
    EXPECT_EQ(Shown(PictureWidth - 1, 0), 0xFF000000u | (start + PictureWidth - 1));
    EXPECT_EQ(Shown(5, PictureHeight - 1), 0xFF000000u | (start + (PictureHeight - 1) * 800 + 5));
  }
}

TEST_F(RenderTest, CrtFilterSpreadsAWhitePixelAndReachesOutsideThePicture) {
  CfgEMU.Scans = 1;
  CfgEMU.Border = 0;
  RenderLayout();
  Source(100, 10) = 0xFFFFFFFF;
  // The filter reads one pixel on either side, even where that falls outside the picture's row.
  Source(-1, 20) = 0xFFFFFFFF;   // the last pixel of the line before
  Source(640, 30) = 0x00FFFFFF;  // the first pixel past the picture's row
  DeliverFrame();
  Compose();
  EXPECT_EQ(Shown(99, 10), 0xFF333333u);   // 51
  EXPECT_EQ(Shown(100, 10), 0xFF999999u);  // 153
  EXPECT_EQ(Shown(101, 10), 0xFF333333u);
  EXPECT_EQ(Shown(102, 10), 0xFF000000u);
  EXPECT_EQ(Shown(0, 20), 0xFF333333u);
  EXPECT_EQ(Shown(639, 30), 0xFF333333u);

  struct {
    unsigned l, c, r;
    uint8_t out;
  } bytes[] = {{0, 255, 0, 153}, {255, 0, 0, 51}, {255, 255, 255, 255}, {1, 1, 1, 1},
               {1, 0, 1, 0},     {5, 0, 0, 1},    {10, 20, 30, 20}};
  for (const auto& b : bytes) EXPECT_EQ(CrtByte(b.l, b.c, b.r), b.out) << b.l << " " << b.c << " " << b.r;
  // The vector loop does what the byte rule says, for every byte.
  for (int x = 0; x < 640; x++) Source(x, 40) = 0x01000000u * (x & 255) + 0x010101u * ((x * 37) & 255);
  DeliverFrame();
  Compose();
  for (int x = 1; x < 639; x++)
    for (int k = 0; k < 3; k++) {
      auto byte = [k](uint32_t p) { return (p >> (8 * k)) & 255; };
      ASSERT_EQ(byte(Shown(x, 40)),
                CrtByte(byte(Source(x - 1, 40)), byte(Source(x, 40)), byte(Source(x + 1, 40))))
          << x;
    }
}

TEST_F(RenderTest, PersistenceOneDecaysTowardsANewPictureAndRepaintsDoNotAdvanceIt) {
  CfgEMU.Persistence = 1;
  SeedHistory();  // from the black picture on screen
  Flood(255);
  // From black, each delivered white frame halves the gap: (255 + 0 + 1) >> 1 = 128, then 192,
  // 224, 240.
  const uint32_t expected[] = {128, 192, 224, 240};
  for (uint32_t e : expected) {
    DeliverFrame();
    Compose();
    EXPECT_EQ(Shown(10, 10) & 0xFF, e);
  }
  Compose();  // a repaint shows the next step but keeps the history
  Compose();
  DeliverFrame();
  Compose();
  // 248 is the step after 240, so the two repaints did not move the history.
  EXPECT_EQ(Shown(10, 10) & 0xFF, 248u);
  EXPECT_EQ(NewFrames, 0);
}

TEST_F(RenderTest, PersistenceTwoAndThreeBlendWithEarlierComposedPictures) {
  EXPECT_EQ(Blend3(255, 255, 255), 255);
  EXPECT_EQ(Blend3(1, 1, 1), 1);
  EXPECT_EQ(Blend3(0, 0, 3), 1);
  EXPECT_EQ(Blend4(255, 255, 255, 255), 255);
  EXPECT_EQ(Blend4(3, 0, 0, 0), 0);
  EXPECT_EQ(Blend2(0, 1), 1);

  // From black to white: each new picture blends with the composed ones before.
  for (int m : {2, 3}) {
    CfgEMU.Persistence = 0;
    RenderLayout();
    CfgEMU.Persistence = m;
    SeedHistory();
    Flood(255);
    unsigned h1 = 0, h2 = 0, h3 = 0;
    for (int frame = 0; frame < 6; frame++) {
      DeliverFrame();
      Compose();
      // h1, h2 and h3 are the last three composed values, all 0 after seeding from the black
      // screen.
      unsigned out = m == 2 ? Blend3(255, h1, h2) : Blend4(255, h1, h2, h3);
      ASSERT_EQ(Shown(3, 3) & 0xFF, out) << "persistence " << m << " frame " << frame;
      h3 = h2;
      h2 = h1;
      h1 = out;
    }
  }
}

TEST_F(RenderTest, SeveralPicturesBetweenCompositionsAdvanceTheHistoryOnceAndShowTheLatest) {
  CfgEMU.Persistence = 1;
  SeedHistory();
  Source(0, 0) = 0x10;
  DeliverFrame();
  Source(0, 0) = 0x20;
  DeliverFrame();
  // Two deliveries count two frames, and each composition below takes one off.
  EXPECT_EQ(NewFrames, 2);
  Compose();  // (0x20 + 0 + 1) >> 1
  EXPECT_EQ(Shown(0, 0) & 0xFF, 0x10u);
  EXPECT_EQ(NewFrames, 1);
  CfgEMU.Persistence = 0;
  Compose();
  EXPECT_EQ(Shown(0, 0) & 0xFF, 0x20u);
  EXPECT_EQ(NewFrames, 0);
  CopyFrame();  // a redraw: new picture, no new frame
  EXPECT_EQ(NewFrames, 0);
}

TEST_F(RenderTest, SeedingStartsTheHistoryFromThePictureOnScreen) {
  Flood(200);
  DeliverFrame();
  Compose();
  CfgEMU.Persistence = 3;
  SeedHistory();
  Compose();
  // 200 blended with three seeded copies of 200 stays 200, which is 0xC8.
  EXPECT_EQ(Shown(7, 7), 0xFFC8C8C8u);
}

TEST_F(RenderTest, TheRecorderGetsTheFramesPictureAndTheCaptureTheComposedOne) {
  CfgEMU.Scans = 1;
  Source(1, 2) = 0x123456;
  std::vector<uint32_t> copy(static_cast<size_t>(PictureBytes() / 4));
  CopyPictureTo(copy.data());
  // With Scans 1, the bytes 0x12, 0x34, 0x56 keep three fifths rounded down in the pixel (0x0A,
  // 0x1F, 0x33) and a fifth in its right neighbour (0x03, 0x0A, 0x11). No alpha byte appears in
  // this copy.
  EXPECT_EQ(copy[2 * PictureWidth + 1], 0x0A1F33u);  // through the CRT filter, like the window's
  EXPECT_EQ(copy[2 * PictureWidth + 2], 0x030A11u);
  CfgEMU.Scans = 0;
  CopyPictureTo(copy.data());
  EXPECT_EQ(copy[2 * PictureWidth + 1], 0x123456u);
  DeliverFrame();
  Compose();

  QImage image = CaptureImage();
  EXPECT_EQ(image.width(), PictureWidth);
  EXPECT_EQ(image.height(), PictureHeight);
  EXPECT_FALSE(image.hasAlphaChannel());
  const std::string file = MakeTempDir() + "shot.png";
  SavePNG(image, file);
  QImage back(QString::fromStdString(file));
  ASSERT_FALSE(back.isNull());
  EXPECT_FALSE(back.hasAlphaChannel());
  EXPECT_EQ(back.pixel(1, 2), 0xFF123456u);
  EXPECT_EQ(back.pixel(0, 0), 0xFF000000u);
  // A path under a regular file must throw a runtime_error whose text names that path.
  try {
    SavePNG(image, file + "/inside-a-file.png");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("inside-a-file.png"), std::string::npos) << e.what();
  }
}

}  // namespace
