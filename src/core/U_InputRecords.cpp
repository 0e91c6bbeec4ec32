// The input records the machine reads (the host fills them at each frame
// start).
#include "core/U_InputRecords.h"

uint8_t KeyState[256];
TMouseState MouseState;
uint8_t JoyState[6];
std::atomic<bool> MouseCaptured{false};
