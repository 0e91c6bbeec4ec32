// The breakpoint gate's run control and the check the debugger installs.
#include "cpu/U_Z80_Gate.h"

int32_t StepCount = 0;
std::atomic<int32_t> RunTo{RunToNone};
bool SkipOnce = false;
uint8_t WatchedKinds = 0;
TBreakpointCheck BreakpointCheck = nullptr;

void SetBreakpointCheck(TBreakpointCheck check) { BreakpointCheck = check; }
