// Frame presentation: the frame buffer the video generator paints, and the
// hand-over of each finished picture to the window.
#pragma once

#include <cstdint>

// 32-bit pixels 0x00RRGGBB, 800 per line, 525 lines per frame; room for
// 450,000 pixels so the last catch-up of a frame may run a little past it.
constexpr int FrameBufferWidth = 800;
constexpr int FrameBufferPixels = 450000;
extern uint32_t FrameBuffer[FrameBufferPixels];

// At a frame end when a picture is due: count it and copy it for the window.
void DeliverFrame();
// Copies the picture out of FrameBuffer for the window without counting it as
// a new frame (a redraw of a stopped machine).
void CopyFrame();
