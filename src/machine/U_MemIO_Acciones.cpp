// Input recording and playback: the selector of the ReadPort implementation.
#include "machine/U_MemIO.h"

namespace {
int Mode = 0;
}

void SetActionMode(int mode) {
  if (mode == Mode) return;
  Mode = mode;
  ReadPortHandler = DirectReadPort;
}

int ActionMode() { return Mode; }

void StopActions() {
  if (Mode == 0) return;
  SetActionMode(0);
}
