#include "host/U_Entradas.h"

uint8_t KeyState[256];
TMouseState MouseState;
uint8_t JoyState[6];
std::atomic<bool> MouseCaptured{false};

void InputPoll() {}
void InputOpen() {}
void InputClose() {}
void SetMouseCapture(bool on) { MouseCaptured = on; }
void ReleaseKeyboard() {}
