// The video generator: line table, pixel modes, border, racing the beam.
#include <array>
#include <cstring>

#include "host/U_Render.h"
#include "machine/U_Video.h"
#include "test_U_GA.h"

namespace {

// Palette numbers giving 16 different colours, and the colours.
constexpr uint8_t TestPalette[16] = {9, 23, 13, 17, 11, 19, 15, 2, 8, 10, 12, 14, 16, 18, 20, 22};
constexpr uint32_t P[16] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0x800080,
                            0x000080, 0x8000FF, 0x800000, 0xFF0080, 0x00FF80, 0x80FFFF, 0x80FF00, 0xFFFF80};
constexpr uint32_t Border = 0xFFFF00;  // colour 21
constexpr uint8_t VideoOn = 0x40 | 21;

using TCell = std::array<uint32_t, 8>;

class VideoTest : public GateArrayTest {
 protected:
  void SetUp() override {
    GateArrayTest::SetUp();
    for (int i = 0; i < 16; i++) Out(static_cast<uint8_t>(0xE0 + i), TestPalette[i]);
    Out(0xF8, 0x07);  // screen-off command cleared
    Out(0xF7, VideoOn);
  }
  // Line-table entry of displayed line n (0-479).
  static void SetEntry(int n, uint16_t entry) {
    RAM[LineTableStart + 2 * n] = static_cast<uint8_t>(entry);
    RAM[LineTableStart + 2 * n + 1] = static_cast<uint8_t>(entry >> 8);
  }
  // The 8 pixels from pixel x of frame line y.
  static TCell CellAt(int y, int x) {
    TCell c;
    for (int i = 0; i < 8; i++) c[i] = FrameBuffer[y * 800 + x + i];
    return c;
  }
  static TCell Cell(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g,
                    uint32_t h) {
    return {a, b, c, d, e, f, g, h};
  }
  static void CatchUpTo(int32_t t) {
    TStates = t;
    VideoCatchUp();
  }
  // The first T-state of cell c of frame line y, as the generator's steps fall.
  static int32_t TimeOf(int y, int c) { return (y * 100 + c) * 16 / 3; }
  static void FinishFrame() { CatchUpTo(FrameTStates); }
};

TEST_F(VideoTest, LineTableEntriesChooseModeAndAddress) {
  SetEntry(0, 0x4123);  // mode 1 from 0x1230
  SetEntry(1, 0x8040);  // mode 2 from 0x0400
  SetEntry(2, 0xC040);  // mode 3 from 0x0400
  SetEntry(3, 0x0040);  // mode 0 from 0x0400
  SetEntry(4, 0xFFFF);  // mode 3 from 0x3FFF0, running past 256 KB
  RAM[0x1230] = 0x1B;
  RAM[0x0400] = 0x5A;
  RAM[0x3FFF0] = 0x12;
  RAM[0x4003F] = 0x34;
  FinishFrame();
  EXPECT_EQ(CellAt(37, 0), Cell(P[0], P[0], P[1], P[1], P[2], P[2], P[3], P[3]));
  EXPECT_EQ(CellAt(38, 0), Cell(P[5], P[5], P[5], P[5], P[10], P[10], P[10], P[10]));
  EXPECT_EQ(CellAt(39, 0), CellAt(38, 0));
  EXPECT_EQ(CellAt(40, 0), Cell(P[0], P[1], P[0], P[1], P[1], P[0], P[1], P[0]));
  EXPECT_EQ(CellAt(41, 0), Cell(P[1], P[1], P[1], P[1], P[2], P[2], P[2], P[2]));
  EXPECT_EQ(CellAt(41, 632), Cell(P[3], P[3], P[3], P[3], P[4], P[4], P[4], P[4]));
  // every line's cells 80-99 and every line outside 37-516 are border
  TCell border;
  border.fill(Border);
  for (int y : {0, 36, 37, 300, 516}) EXPECT_EQ(CellAt(y, 640), border) << y;
  for (int y : {0, 36, 517, 524}) EXPECT_EQ(CellAt(y, 0)[0], Border) << y;
  EXPECT_EQ(Video.LineTablePos, LineTableStart + 960);
  EXPECT_EQ(Video.OutputPos, 420000);
}

TEST_F(VideoTest, BorderWhenTheScreenIsDisabledOrOff) {
  RAM[0] = 0xFF;
  Out(0xF7, 0x05);  // screen not enabled: border colour 5 everywhere
  FinishFrame();
  for (int i = 0; i < 420000; i++) ASSERT_EQ(FrameBuffer[i], 0x808080u) << i;
  // The off command: colour 9 (black) whatever 0xF7 says; cancelling it mid-frame
  // changes only the lines after it.
  TStates = 0;
  VideoReset();
  Out(0xF7, VideoOn);
  Out(0xF8, 0x08);
  CatchUpTo(TimeOf(300, 0));
  Out(0xF8, 0x07);
  FinishFrame();
  for (int i = 0; i < 300 * 800; i++) ASSERT_EQ(FrameBuffer[i], 0u) << i;
  EXPECT_EQ(CellAt(300, 0)[0], P[1]);
  EXPECT_EQ(CellAt(300, 640)[0], Border);
}

TEST_F(VideoTest, InvertedModeInvertsOnlyOneBitPixels) {
  SetEntry(0, 0x0040);  // mode 0 from 0x400
  SetEntry(1, 0x4040);  // mode 1 from 0x400
  RAM[0x400] = 0xA5;
  Out(0xF7, 0xC0);  // inverted, enabled, border from palette register 1
  FinishFrame();
  EXPECT_EQ(CellAt(37, 0), Cell(P[0], P[1], P[0], P[1], P[1], P[0], P[1], P[0]));
  EXPECT_EQ(CellAt(38, 0), Cell(P[2], P[2], P[2], P[2], P[1], P[1], P[1], P[1]));
  EXPECT_EQ(CellAt(0, 0)[0], P[1]);
}

TEST_F(VideoTest, PaletteWriteChangesOnlyLaterPixels) {
  // In each mode, screen bytes showing one palette entry, changed to red at
  // T-state 100,000 (beam position 150,000: line 187, pixel 400).
  const struct {
    uint16_t Mode;
    uint8_t Byte;
    int Entry;
  } cases[] = {{0, 0x00, 0}, {0, 0xFF, 1}, {1, 0xFF, 3}, {1, 0x55, 1}, {2, 0xFF, 15}, {3, 0x77, 7}};
  for (const auto& c : cases) {
    for (int n = 0; n < 480; n++) SetEntry(n, static_cast<uint16_t>(c.Mode << 14));
    std::memset(RAM.data(), c.Byte, 80);
    Out(static_cast<uint8_t>(0xE0 + c.Entry), TestPalette[c.Entry]);
    TStates = 0;
    VideoReset();
    CatchUpTo(100000);
    Out(static_cast<uint8_t>(0xE0 + c.Entry), 13);
    FinishFrame();
    EXPECT_EQ(FrameBuffer[149999], P[c.Entry]) << c.Mode << " " << c.Entry;
    EXPECT_EQ(FrameBuffer[150000], 0xFF0000u) << c.Mode << " " << c.Entry;
    EXPECT_EQ(CellAt(37, 0)[0], P[c.Entry]);
    EXPECT_EQ(CellAt(516, 632)[7], 0xFF0000u);
  }
}

TEST_F(VideoTest, ScreenMemoryWritesThroughTheBusReachOnlyLinesNotYetDrawn) {
  GA.Reg[1] = 0x80;  // RAM page 0 at 0x4000
  RebuildMemoryMap();
  SetEntry(50, 0x0100);
  SetEntry(300, 0x0200);
  CatchUpTo(TimeOf(200, 40));
  WriteMem(0x4000 + 0x1000, 0xFF);  // drawn already
  WriteMem(0x4000 + 0x2000, 0xFF);
  // the line table too: entries are read a line ahead
  SetEntry(100, 0x0200);
  SetEntry(400, 0x0200);
  FinishFrame();
  EXPECT_EQ(CellAt(37 + 50, 0)[0], P[0]);
  EXPECT_EQ(CellAt(37 + 300, 0)[0], P[1]);
  EXPECT_EQ(CellAt(37 + 100, 0)[0], P[0]);
  EXPECT_EQ(CellAt(37 + 400, 0)[0], P[1]);
}

TEST_F(VideoTest, Port0xF5ShowsBits8And9OfTheNextDisplayByte) {
  SetEntry(10, 0x001F);  // line from 0x1F0: 0x200 is reached after 16 bytes
  SetEntry(11, 0x0030);  // from 0x300
  SetEntry(12, 0x0000);
  const struct {
    int Line, Cell;
    uint8_t Bits;
  } cases[] = {{47, 2, 0x04}, {47, 20, 0x08}, {48, 40, 0x0C}, {49, 40, 0x00}};
  for (const auto& c : cases) {
    TStates = TimeOf(c.Line, c.Cell);
    EXPECT_EQ(In(0xF5) & 0x0C, c.Bits) << c.Line << ":" << c.Cell;
  }
}

TEST_F(VideoTest, RedrawInTheMiddleOfAFrameLeavesTheFrameToContinue) {
  SetEntry(10, 0x0100);   // from 0x1000
  SetEntry(163, 0x4300);  // frame line 200: mode 1 from 0x3000
  SetEntry(479, 0x8380);  // the last line: mode 2 from 0x3800
  RAM[0x3000 + 79] = 0x1B;
  CatchUpTo(TimeOf(200, 40));
  const TVideo before = Video;
  RAM[0x1000] = 0xFF;  // changed while stopped
  const int frames = Gui.NewFrames;
  RedrawFrame();
  EXPECT_EQ(Gui.NewFrames, frames + 1);
  EXPECT_EQ(CellAt(47, 0)[0], P[1]);  // the whole frame, with present memory
  EXPECT_EQ(CellAt(524, 792)[0], Border);
  EXPECT_EQ(TStates, TimeOf(200, 40));
  EXPECT_EQ(0, std::memcmp(&Video, &before, sizeof Video));
  // resumed: line 200 goes on in mode 1 from where it stopped
  FinishFrame();
  EXPECT_EQ(CellAt(200, 632), Cell(P[0], P[0], P[1], P[1], P[2], P[2], P[3], P[3]));
}

TEST_F(VideoTest, AdvancesThreeCellsPer16TStatesAndStaysInsideTheBuffer) {
  CatchUpTo(1);
  EXPECT_EQ(Video.VideoTime, 16);
  EXPECT_EQ(Video.OutputPos, 24);
  EXPECT_EQ(Video.BeamCell, 3);
  CatchUpTo(16);  // nothing to do
  EXPECT_EQ(Video.OutputPos, 24);
  CatchUpTo(TimeOf(3, 0));  // three lines are exactly 100 steps
  EXPECT_EQ(Video.BeamLine, 3);
  EXPECT_EQ(Video.BeamCell, 0);
  // a clock far past the frame (the last instruction's overrun, or worse)
  CatchUpTo(280000 + 23);
  EXPECT_EQ(Video.OutputPos, 420000 + 24 * 2);
  CatchUpTo(50000000);
  EXPECT_LE(Video.OutputPos, FrameBufferPixels);
  EXPECT_EQ(Video.VideoTime, 50000000);
  VideoReset();
  EXPECT_EQ(Video.VideoTime, 0);
  EXPECT_EQ(Video.OutputPos, 0);
}

}  // namespace
