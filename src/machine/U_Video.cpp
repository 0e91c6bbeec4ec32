#include "machine/U_Video.h"

#include <algorithm>
#include <cstring>

#include "core/U_Host.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"

TVideo Video;
alignas(64) uint32_t FrameBuffer[FrameBufferPixels];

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

// Every mode turns a byte into 8 pixels nibble by nibble: each nibble gives 4
// pixels (four 1-bit pixels, two doubled 2-bit pixels or one 4-bit pixel
// four times). A table per mode holds the 4 pixels of each nibble for the
// palette colours it was built from, and is rebuilt when they change.
struct TNibbleTable {
  int Colours;       // palette entries the mode uses: 2, 4 or 16
  uint32_t Key[16];  // the colours it was built for
  bool Built;
  alignas(16) uint32_t Pixels[16][4];
};
TNibbleTable Tables[3] = {{2, {}, false, {}}, {4, {}, false, {}}, {16, {}, false, {}}};

const TNibbleTable& TableFor(int mode) {
  const int m = mode < 2 ? mode : 2;  // modes 2 and 3 are the same
  TNibbleTable& t = Tables[m];
  const uint32_t* pal = GA.PaletteColour;
  if (t.Built && std::equal(pal, pal + t.Colours, t.Key)) return t;
  for (int v = 0; v < 16; v++)
    for (int k = 0; k < 4; k++) {
      const int index = m == 0 ? (v >> (3 - k)) & 1 : m == 1 ? (v >> (k < 2 ? 2 : 0)) & 3 : v;
      t.Pixels[v][k] = pal[index];
    }
  std::copy_n(pal, t.Colours, t.Key);
  t.Built = true;
  return t;
}

// n bytes of screen memory to 8 pixels apiece.
void DrawBytes(uint32_t* out, const uint8_t* src, int n, int mode) {
  const TNibbleTable& t = TableFor(mode);
  const uint8_t invert = mode == 0 ? GA.InvertMask : 0;  // only 1-bit pixels are inverted
  for (int i = 0; i < n; i++, out += 8) {
    const unsigned b = src[i] ^ invert;
    std::memcpy(out, t.Pixels[b >> 4], 16);
    std::memcpy(out + 4, t.Pixels[b & 15], 16);
  }
}

bool Drawing = true;  // the pixels of this frame are drawn
TVideo SkippedFrom;   // where the beam stood when drawing stopped

// The beam up to TStates: the line table read, the display address and the
// output position advance exactly alike whether the pixels are drawn or not.
template <bool Draw>
void Generate() {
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
        if constexpr (Draw) DrawBytes(out, ram + v.DisplayAddress, n, v.LineMode);
        v.DisplayAddress += static_cast<uint32_t>(n);
      } else if constexpr (Draw) {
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

}  // namespace

void VideoGenerate() {
  if (Drawing)
    Generate<true>();
  else
    Generate<false>();
}

void VideoReset() {
  Video.VideoTime = 0;
  Video.BeamCell = 0;
  Video.BeamLine = 0;
  Video.OutputPos = 0;
  Drawing = true;
}

void VideoSkipFrame() {
  Drawing = false;
  SkippedFrom = Video;
}

bool VideoDrawing() { return Drawing; }

void VideoWantPicture() {
  if (Drawing) return;
  Drawing = true;
  if (Video.VideoTime == SkippedFrom.VideoTime) return;
  // The beam has passed part of the frame without drawing it: draw that part
  // now, from the present memory and gate array, and go on from where the
  // beam really is.
  const TVideo now = Video;
  const int32_t t = TStates;
  Video = SkippedFrom;
  TStates = now.VideoTime;
  Generate<true>();
  Video = now;
  TStates = t;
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
    bool SavedDrawing = Drawing;
    ~TRestore() {
      Video = SavedVideo;
      TStates = SavedTStates;
      Drawing = SavedDrawing;
    }
  } restore;
  VideoReset();
  TStates = FrameTStates;
  VideoCatchUp();
  Host->PresentAgain();
}
