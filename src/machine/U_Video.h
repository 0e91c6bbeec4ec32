// The video generator: turns RAM, the palette and the video control into
// pixels of FrameBuffer, racing the beam, lazily up to TStates.
#pragma once

#include <cstdint>

void VideoCatchUp();
void VideoReset();
uint32_t DisplayOffset();
void RedrawFrame();
