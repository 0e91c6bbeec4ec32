// The video generator: turns RAM, the palette and the video control into
// pixels of FrameBuffer, racing the beam, lazily up to TStates.
//
// A line is 100 cells of 8 pixels (cells 0-79 active, 80-99 border and
// blanking); the generator advances 16 T-states at a time, 3 cells per step,
// so 525 lines take exactly one frame of 280,000 T-states. Lines 37-516 are
// displayed, each from a 16-bit entry of the line table at RAM 0xFC00: bits
// 0-13 the start address in 16-byte units, bits 14-15 the pixel mode.
#pragma once

#include <cstdint>

#include "core/U_Clock.h"

// 32-bit pixels 0x00RRGGBB, 800 per line, 525 lines per frame; room for
// 450,000 pixels so the last catch-up of a frame may run a little past it.
constexpr int FrameBufferWidth = 800;
constexpr int FrameBufferPixels = 450000;
extern uint32_t FrameBuffer[FrameBufferPixels];

constexpr int VideoCellsPerLine = 100;
constexpr int VideoActiveCells = 80;
constexpr int VideoLines = 525;
constexpr int VideoFirstLine = 37;  // first displayed line
constexpr int VideoLastLine = 516;  // last displayed line
constexpr uint32_t LineTableStart = 0xFC00;

struct TVideo {
  int32_t VideoTime;        // T-state up to which pixels exist (a multiple of 16)
  int32_t BeamCell;         // next cell to generate, 0-99
  int32_t BeamLine;         // its line, 0-524 (a little more past the frame end)
  int32_t OutputPos;        // FrameBuffer index of the next pixel
  uint32_t LineTablePos;    // RAM offset of the next line-table entry
  uint32_t DisplayAddress;  // RAM offset of the next byte to display
  int32_t LineMode;         // pixel mode of the current line, 0-3
};
extern TVideo Video;

// Generates pixels up to TStates (out of line; call VideoCatchUp); in a
// frame that is not drawn, only the beam advances.
void VideoGenerate();

// Brings the picture up to TStates; costs one comparison when it already is.
inline void VideoCatchUp() {
  if (Video.VideoTime < TStates) VideoGenerate();
}
// Beam to line 0, cell 0, time 0, start of the frame buffer; the frame is
// drawn.
void VideoReset();

// A frame whose picture nobody will see (fast mode, between the pictures it
// shows) is not drawn: after VideoSkipFrame at its start the beam, the line
// table, the display address and the output position advance exactly as
// ever, only no pixel is written. Anything that needs the picture of the
// frame in progress (a presentation, a recording, a screenshot of the frame
// buffer, the debugger) calls VideoWantPicture first: the part the beam has
// passed is drawn at once from the present memory and gate array, and the
// rest as the beam goes.
void VideoSkipFrame();
void VideoWantPicture();
bool VideoDrawing();  // false while the frame in progress is not drawn
// VideoCatchUp, then the RAM offset of the next byte to display.
uint32_t DisplayOffset();
// Regenerates the whole frame from the present RAM and gate array, hands it
// to the presentation (through the host bridge, as a picture again, not a
// new frame) and leaves the emulation exactly as it was.
void RedrawFrame();
