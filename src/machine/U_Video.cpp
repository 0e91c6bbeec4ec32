#include "machine/U_Video.h"

#include <algorithm>
#include <cstring>

#include "host/U_Render.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"

TVideo Video;

namespace {

// The frame buffer holds the pixels of this many T-states (450,000 pixels at
// 24 pixels per 16 T-states): a catch-up never runs past it, whatever TStates
// says.
constexpr int32_t VideoMaxTime = FrameBufferPixels / 24 * 16;
static_assert(VideoMaxTime % 16 == 0);
// RAM the generator may read: the line table and 256 KB of line starts with
// the 80 bytes of the last line. Always there once the machine is powered on.
constexpr std::size_t VideoRamNeeded = 0x40000 + VideoActiveCells;

constexpr int CellLineTable = 96;       // the cell whose blanking reads the next entry
constexpr int LineTableLatchLine = 28;  // the line at which the table position is latched

// Each of these turns n bytes of screen memory into 8 pixels apiece. The
// palette is copied into locals so the compiler need not reload it after
// every store into the frame buffer.

// Mode 0: four pixels for each nibble, built for the present colours 0 and
// 1 and rebuilt only when they change.
struct TNibbles {
  uint32_t Colour0 = ~0u, Colour1 = ~0u;  // no colour has the top byte set: built at first use
  alignas(16) uint32_t Pixels[16][4];
} Nibbles;

void DrawMode0(uint32_t* out, const uint8_t* src, int n) {
  const uint32_t c0 = GA.PaletteColour[0], c1 = GA.PaletteColour[1];
  if (c0 != Nibbles.Colour0 || c1 != Nibbles.Colour1) {
    for (int v = 0; v < 16; v++)
      for (int k = 0; k < 4; k++) Nibbles.Pixels[v][k] = (v >> (3 - k)) & 1 ? c1 : c0;
    Nibbles.Colour0 = c0;
    Nibbles.Colour1 = c1;
  }
  const uint8_t invert = GA.InvertMask;
  for (int i = 0; i < n; i++, out += 8) {
    const unsigned b = src[i] ^ invert;
    std::memcpy(out, Nibbles.Pixels[b >> 4], 16);
    std::memcpy(out + 4, Nibbles.Pixels[b & 15], 16);
  }
}

void DrawMode1(uint32_t* out, const uint8_t* src, int n) {
  const uint32_t pal[4] = {GA.PaletteColour[0], GA.PaletteColour[1], GA.PaletteColour[2],
                           GA.PaletteColour[3]};
  for (int i = 0; i < n; i++, out += 8) {
    unsigned b = src[i];
    for (int k = 0; k < 4; k++) out[2 * k] = out[2 * k + 1] = pal[(b >> (6 - 2 * k)) & 3];
  }
}

void DrawMode2(uint32_t* out, const uint8_t* src, int n) {
  uint32_t pal[16];
  std::copy_n(GA.PaletteColour, 16, pal);
  for (int i = 0; i < n; i++, out += 8) {
    unsigned b = src[i];
    const uint32_t left = pal[b >> 4], right = pal[b & 15];
    out[0] = out[1] = out[2] = out[3] = left;
    out[4] = out[5] = out[6] = out[7] = right;
  }
}

}  // namespace

void VideoGenerate() {
  TVideo v = Video;
  int32_t limit = std::min(TStates, VideoMaxTime);
  if (RAM.size() < VideoRamNeeded) limit = v.VideoTime;  // not powered on: nothing to show
  if (v.VideoTime < limit) {
    const int32_t steps = (limit - v.VideoTime + 15) >> 4;
    const uint8_t* ram = RAM.data();
    int cells = std::min(steps * 3, (FrameBufferPixels - v.OutputPos) / 8);
    uint32_t* out = FrameBuffer + v.OutputPos;
    while (cells > 0) {
      if (v.BeamCell == CellLineTable) {
        if (v.BeamLine == LineTableLatchLine) {
          v.LineTablePos = LineTableStart;
        } else if (v.BeamLine >= VideoFirstLine - 1 && v.BeamLine <= VideoLastLine - 1) {
          // the entry of the next line, read in this line's blanking
          const uint32_t entry = ram[v.LineTablePos] | ram[v.LineTablePos + 1] << 8;
          v.LineTablePos += 2;
          v.DisplayAddress = (entry & 0x3FFF) * 16;
          v.LineMode = static_cast<int32_t>(entry >> 14);
        }
      }
      // Cells run in segments that end at the active area's end, at the
      // line-table cell and at the line's end.
      const int end = v.BeamCell < VideoActiveCells ? VideoActiveCells
                      : v.BeamCell < CellLineTable  ? CellLineTable
                                                    : VideoCellsPerLine;
      const int n = std::min(cells, end - v.BeamCell);
      if (v.BeamCell < VideoActiveCells && GA.ScreenEnable && v.BeamLine >= VideoFirstLine &&
          v.BeamLine <= VideoLastLine) {
        const uint8_t* src = ram + v.DisplayAddress;
        switch (v.LineMode) {
          case 0:
            DrawMode0(out, src, n);
            break;
          case 1:
            DrawMode1(out, src, n);
            break;
          default:
            DrawMode2(out, src, n);
            break;
        }
        v.DisplayAddress += static_cast<uint32_t>(n);
      } else {
        std::fill_n(out, n * 8, GA.BorderColour);
      }
      out += n * 8;
      cells -= n;
      v.BeamCell += n;
      if (v.BeamCell == VideoCellsPerLine) {
        v.BeamCell = 0;
        v.BeamLine++;
      }
    }
    v.OutputPos = static_cast<int32_t>(out - FrameBuffer);
    v.VideoTime += steps * 16;
  }
  // Past the end of the frame buffer there is nothing more to draw.
  if (v.VideoTime < TStates) v.VideoTime = TStates;
  Video = v;
}

void VideoReset() {
  Video.VideoTime = 0;
  Video.BeamCell = 0;
  Video.BeamLine = 0;
  Video.OutputPos = 0;
}

uint32_t DisplayOffset() {
  VideoCatchUp();
  return Video.DisplayAddress;
}

void RedrawFrame() {
  // Everything the redraw moves, put back however it ends.
  struct TRestore {
    TVideo SavedVideo = Video;
    int32_t SavedTStates = TStates;
    ~TRestore() {
      Video = SavedVideo;
      TStates = SavedTStates;
    }
  } restore;
  VideoReset();
  TStates = FrameTStates;
  VideoCatchUp();
  CopyFrame();
}
