// The command language in emulated time (the headless runner): the machine
// runs only while a text waits, and stops by itself at the frame start where
// the wait ends, so that what the text does lands at frames decided by the
// text alone, at any speed of the host.
#include "automation/U_Macros.h"
#include "core/U_Emulacion.h"
#include "devices/U_Teclado.h"

namespace {

// The frame count at which a WAIT ends (read on the emulation thread).
std::atomic<uint64_t> TargetFrame{0};

bool FrameReached() {
  return EmulatedFrames.load(std::memory_order_relaxed) >= TargetFrame.load(std::memory_order_relaxed);
}

// The keyboard has taken every key the text typed.
bool KeysTaken() { return TypeFeederIdle() && KeyboardQueued() == 0; }

}  // namespace

void TMacros::SetEmulatedTime(bool running) {
  Emulated = true;
  MachineWanted = running;
}

bool TMacros::RunUntil(bool (*reached)()) {
  if (reached()) return true;
  MachineWanted = true;
  SetPausePoint(reached);
  StartEmulation();
  WaitServing([this] { return !EmulationActive() || Terminate.load(); });
  if (EmulationActive()) return false;  // cancelled: the run is ending
  SetPausePoint(nullptr);
  if (Terminate) return false;
  if (reached()) return true;
  // The frame limit or a failure stopped the machine before: there is no
  // more time. Anything else that stopped it ends the wait there.
  return !FrameLimitReached() && LastEmulationError().empty();
}

bool TMacros::WaitFrames(uint64_t frames) {
  TargetFrame = EmulatedFrames.load() + frames;
  return RunUntil(FrameReached);
}

bool TMacros::WaitKeys() { return RunUntil(KeysTaken); }

void TMacros::StartFreely() {
  SetPausePoint(nullptr);
  StartEmulation();
}
