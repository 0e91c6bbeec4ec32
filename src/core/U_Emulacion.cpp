#include "core/U_Emulacion.h"

#include <chrono>

std::atomic<bool> Running{false};
std::atomic<bool> FastMode{false};
int32_t SpeedNumerator = 1;
int32_t SpeedDenominator = 1;

namespace {
uint32_t NextPictureTick = 0;
}

uint32_t HostTickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool PictureDue() {
  if (!FastMode.load(std::memory_order_relaxed)) return true;
  uint32_t t = HostTickCount();
  if (t > NextPictureTick) {
    NextPictureTick = t + 64;
    return true;
  }
  return false;
}
