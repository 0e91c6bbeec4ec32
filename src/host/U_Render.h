// Frame presentation: the copy of each finished picture out of the frame
// buffer the video generator paints (machine/U_Video) (with the "CRT effect" filter), and the
// composition with earlier pictures ("Persistence") into the picture that
// the window shows, the capture saves and the video recorder encodes.
//
// Threads: the emulation thread copies (DeliverFrame, CopyFrame, and
// CopyPictureTo for the video recorder); the main thread
// composes (ComposePicture, SeedHistory) holding PresentLock. The copy hands
// its picture over through three buffers, so a composition never sees a
// half-copied picture and the copy never waits for a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "machine/U_Video.h"

// The machine's 640 x 480 picture starts at this line of FrameBuffer.
constexpr int PictureTopLine = 37;
constexpr int MaxPicturePixels = 656 * 496;

// Geometry, recomputed by RenderLayout from CfgEMU.Border.
extern int BorderSize;     // 8 with the border, else 0
extern int PictureWidth;   // 640 + 2 x BorderSize
extern int PictureHeight;  // 480 + 2 x BorderSize
extern int SourceStart;    // FrameBuffer pixel of picture pixel (0, 0)
int PictureBytes();        // 4 x PictureWidth x PictureHeight, a multiple of 128

// The composed picture: PictureWidth x PictureHeight pixels, top row first,
// no padding, each pixel 0xFFRRGGBB (the top byte set, as 32-bit RGB images
// expect). 16-byte aligned; it never moves.
extern uint32_t* const PresentBits;
// The bitmap lock: taken on the main thread around every reading or writing
// of PresentBits (composition with the blit, seeding, capture, layout).
extern std::mutex PresentLock;

// Pictures delivered since the last composition.
extern std::atomic<int> NewFrames;

// Program start and end; RenderInit also lays out from the configuration.
void RenderInit();
void RenderDone();
// Geometry from CfgEMU.Border; every buffer is cleared to black. With the
// emulation stopped.
void RenderLayout();

// At a frame end when a picture is due: count it, copy it, tell the window.
void DeliverFrame();
// Copies the picture out of FrameBuffer and tells the window (PostNewFrame),
// without counting a new frame: a redraw of a stopped machine, the debugger.
void CopyFrame();

// Blends the latest picture with the history into PresentBits as
// CfgEMU.Persistence (0-3) says, and advances the history when a picture has
// arrived since the last composition. Main thread, holding PresentLock.
void ComposePicture();
// After Persistence has changed: the history starts from the picture on
// screen. Main thread; takes PresentLock.
void SeedHistory();
// The picture of the frame that has just ended, as DeliverFrame hands it to
// the composition: PictureWidth x PictureHeight pixels 0x00RRGGBB cut out of
// FrameBuffer, through the CRT filter when "Scans" is set. The video
// recorder takes its pictures this way on the emulation thread, so it gets
// every frame it records exactly, whenever the window composes.
void CopyPictureTo(uint32_t* dest);

// Persistence: pictures blended with the ones composed before them. The
// window composes with one of these, the video recorder with one of its own.
// History holds three buffers of MaxPicturePixels, 16-byte aligned.
struct TPersistence {
  uint32_t* History[3];
  // out (16-byte aligned) = picture blended with the history as m (0-3)
  // says, each pixel 0xFFRRGGBB; with advance, out becomes the newest
  // history. pixels is a multiple of 4.
  void Compose(int m, const uint32_t* picture, uint32_t* out, int pixels, bool advance);
  // The history starts from this picture.
  void Seed(int m, const uint32_t* picture, int pixels);
};

// The arithmetic of one byte, as the vector loops apply it to every byte.
// The CRT filter: the weighted mean (l + 3c + r) / 5, truncated.
constexpr uint8_t CrtByte(unsigned l, unsigned c, unsigned r) {
  unsigned v = ((l + 3 * c + r) * 13108) >> 16;
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}
// Persistence 1, 2 and 3: the means of two, three and four pictures.
constexpr uint8_t Blend2(unsigned a, unsigned h1) { return static_cast<uint8_t>((a + h1 + 1) >> 1); }
constexpr uint8_t Blend3(unsigned a, unsigned h1, unsigned h2) {
  unsigned v = ((a + h1 + h2) * 21846) >> 16;
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}
constexpr uint8_t Blend4(unsigned a, unsigned h1, unsigned h2, unsigned h3) {
  return static_cast<uint8_t>((a + h1 + h2 + h3) >> 2);
}
