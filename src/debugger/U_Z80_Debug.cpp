#include "debugger/U_Z80_Debug.h"

std::atomic<bool> DebuggerVisible{false};

bool CheckBreakpoints(uint16_t) { return false; }
