#include "host/U_Render.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/U_GUI.h"
#include "core/U_Cfg.h"


int BorderSize = 8;
int PictureWidth = 656;
int PictureHeight = 496;
int SourceStart = (PictureTopLine - 8) * FrameBufferWidth - 8;

std::mutex PresentLock;
std::atomic<int> NewFrames{0};

namespace {

// The buffers are sized for the larger geometry once and for all, so a
// layout change never moves them.
alignas(64) uint32_t Present[MaxPicturePixels];
alignas(64) uint32_t Slots[3][MaxPicturePixels];
alignas(64) uint32_t Histories[3][MaxPicturePixels];

// The copied picture goes to the composition through three slots: the copy
// fills Back and publishes it in Latest; the composition takes Latest as its
// CurrentFrame when it is fresh, giving back the slot it held.
constexpr unsigned Fresh = 4;
int Back = 0;                     // the copy's slot (emulation thread, or main while stopped)
int Front = 1;                    // CurrentFrame (main thread)
std::atomic<unsigned> Latest{2};  // slot of the latest picture | Fresh

constexpr uint32_t Opaque = 0xFF000000u;

// ------------------------------------------------------------ the loops
//
// Every loop works on 16-byte vectors: four pixels, each byte on its own.

#if defined(__SSE2__)

inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

// One row through the CRT filter: (l + 3c + r) x 13108 >> 16 in 16-bit lanes.
void CrtRow(const uint32_t* src, uint32_t* dst, int pixels) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i fifth = _mm_set1_epi16(13108);
  for (int x = 0; x < pixels; x += 4) {
    const __m128i l = Load(src + x - 1), c = Load(src + x), r = Load(src + x + 1);
    __m128i lo = _mm_unpacklo_epi8(c, zero), hi = _mm_unpackhi_epi8(c, zero);
    lo = _mm_add_epi16(_mm_add_epi16(lo, lo), lo);
    hi = _mm_add_epi16(_mm_add_epi16(hi, hi), hi);
    lo = _mm_add_epi16(lo, _mm_add_epi16(_mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(r, zero)));
    hi = _mm_add_epi16(hi, _mm_add_epi16(_mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(r, zero)));
    Store(dst + x, _mm_packus_epi16(_mm_mulhi_epu16(lo, fifth), _mm_mulhi_epu16(hi, fifth)));
  }
}

// OUT from A and the history for persistence m, over n pixels.
void Blend(int m, const uint32_t* a, const uint32_t* h1, const uint32_t* h2, const uint32_t* h3,
           uint32_t* out, int n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(Opaque));
  const __m128i third = _mm_set1_epi16(21846);
  for (int i = 0; i < n; i += 4) {
    __m128i v = Load(a + i);
    if (m == 1) {
      v = _mm_avg_epu8(v, Load(h1 + i));
    } else if (m >= 2) {
      const __m128i b = Load(h1 + i), c = Load(h2 + i);
      __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(v, zero),
                                 _mm_add_epi16(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero)));
      __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(v, zero),
                                 _mm_add_epi16(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero)));
      if (m == 2) {
        lo = _mm_mulhi_epu16(lo, third);
        hi = _mm_mulhi_epu16(hi, third);
      } else {
        const __m128i d = Load(h3 + i);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_unpacklo_epi8(d, zero)), 2);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_unpackhi_epi8(d, zero)), 2);
      }
      v = _mm_packus_epi16(lo, hi);
    }
    Store(out + i, _mm_or_si128(v, opaque));
  }
}

#else  // the same arithmetic a byte at a time, for hosts without SSE2

inline const uint8_t* Bytes(const uint32_t* p) { return reinterpret_cast<const uint8_t*>(p); }

void CrtRow(const uint32_t* src, uint32_t* dst, int pixels) {
  const uint8_t* s = Bytes(src);
  uint8_t* d = reinterpret_cast<uint8_t*>(dst);
  for (int i = 0; i < pixels * 4; i++) d[i] = CrtByte(s[i - 4], s[i], s[i + 4]);
}

void Blend(int m, const uint32_t* a, const uint32_t* h1, const uint32_t* h2, const uint32_t* h3,
           uint32_t* out, int n) {
  const uint8_t *pa = Bytes(a), *p1 = Bytes(h1), *p2 = Bytes(h2), *p3 = Bytes(h3);
  uint8_t* o = reinterpret_cast<uint8_t*>(out);
  for (int i = 0; i < n * 4; i++) {
    switch (m) {
      case 0:
        o[i] = pa[i];
        break;
      case 1:
        o[i] = Blend2(pa[i], p1[i]);
        break;
      case 2:
        o[i] = Blend3(pa[i], p1[i], p2[i]);
        break;
      default:
        o[i] = Blend4(pa[i], p1[i], p2[i], p3[i]);
        break;
    }
  }
  for (int i = 0; i < n; i++) out[i] |= Opaque;
}

#endif

// The picture out of FrameBuffer into the copy's slot, then published.
void CopyPicture() {
  CopyPictureTo(Slots[Back]);
  Back = static_cast<int>(Latest.exchange(Back | Fresh, std::memory_order_acq_rel) & 3);
}

// The window's composition.
TPersistence WindowHistory{{Histories[0], Histories[1], Histories[2]}};

}  // namespace

void CopyPictureTo(uint32_t* dst) {
  const uint32_t* src = FrameBuffer + SourceStart;
  for (int r = 0; r < PictureHeight; r++, src += FrameBufferWidth, dst += PictureWidth) {
    if (CfgEMU.Scans)
      CrtRow(src, dst, PictureWidth);
    else
      std::memcpy(dst, src, PictureWidth * 4);
  }
}

void TPersistence::Compose(int m, const uint32_t* picture, uint32_t* out, int pixels, bool advance) {
  m = std::clamp(m, 0, 3);
  Blend(m, picture, History[0], History[1], History[2], out, pixels);
  if (m >= 1 && advance) {
    if (m == 2) {
      std::swap(History[0], History[1]);
    } else if (m == 3) {
      uint32_t* oldest = History[2];
      History[2] = History[1];
      History[1] = History[0];
      History[0] = oldest;
    }
    std::memcpy(History[0], out, static_cast<size_t>(pixels) * 4);
  }
}

void TPersistence::Seed(int m, const uint32_t* picture, int pixels) {
  for (int i = 0; i < std::clamp(m, 0, 3); i++) std::memcpy(History[i], picture, static_cast<size_t>(pixels) * 4);
}

uint32_t* const PresentBits = Present;

int PictureBytes() { return 4 * PictureWidth * PictureHeight; }

void RenderInit() { RenderLayout(); }

void RenderDone() {}

void RenderLayout() {
  std::lock_guard<std::mutex> g(PresentLock);
  BorderSize = CfgEMU.Border ? 8 : 0;
  PictureWidth = 640 + 2 * BorderSize;
  PictureHeight = 480 + 2 * BorderSize;
  SourceStart = (PictureTopLine - BorderSize) * FrameBufferWidth - BorderSize;
  std::fill(std::begin(Present), std::end(Present), Opaque);
  std::memset(Slots, 0, sizeof Slots);
  std::memset(Histories, 0, sizeof Histories);
  Back = 0;
  Front = 1;
  Latest = 2;
  NewFrames = 0;
}

void DeliverFrame() {
  CopyPicture();
  NewFrames.fetch_add(1, std::memory_order_release);
  GUI->PostNewFrame();
}

void CopyFrame() {
  CopyPicture();
  GUI->PostNewFrame();
}

void ComposePicture() {
  if (Latest.load(std::memory_order_acquire) & Fresh)
    Front = static_cast<int>(Latest.exchange(static_cast<unsigned>(Front), std::memory_order_acq_rel) & 3);
  const bool arrived = NewFrames.load(std::memory_order_acquire) > 0;
  WindowHistory.Compose(CfgEMU.Persistence, Slots[Front], Present, PictureWidth * PictureHeight, arrived);
  if (arrived) NewFrames.fetch_sub(1, std::memory_order_relaxed);
}

void SeedHistory() {
  std::lock_guard<std::mutex> g(PresentLock);
  WindowHistory.Seed(CfgEMU.Persistence, Present, PictureWidth * PictureHeight);
}
