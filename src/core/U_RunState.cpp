// The run flags shared between threads, and fast mode's two owners.
#include "core/U_RunState.h"

#include <mutex>

#include "core/U_GUI.h"

std::atomic<bool> Running{false};
std::atomic<bool> FastMode{false};
std::atomic<bool> DebuggerVisible{false};
std::atomic<bool> EveryFrameRecorded{false};
std::atomic<bool> ExactRun{false};
std::atomic<bool> EveryFrameDrawn{false};
int32_t SpeedNumerator = 1;
int32_t SpeedDenominator = 1;

namespace {
// Fast mode's owner: true while the fast mode on is the one the drive's
// "Fast load" switched on.
std::mutex FastLock;
bool DriveOwnsFast = false;  // guarded by FastLock
}  // namespace

void UserFastMode(bool on) {
  std::lock_guard<std::mutex> g(FastLock);
  FastMode = on;
  DriveOwnsFast = false;
}

void DriveFastLoad(bool on) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> g(FastLock);
    if (on && !FastMode) {
      FastMode = true;
      DriveOwnsFast = changed = true;
    } else if (!on && DriveOwnsFast) {
      FastMode = DriveOwnsFast = false;
      changed = true;
    }
  }
  if (changed && !GUI->ShuttingDown()) GUI->FastModeChanged();
}
