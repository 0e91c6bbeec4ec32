#include "host/U_Entradas.h"

#include "automation/U_Macros.h"

uint8_t KeyState[256];
TMouseState MouseState;
uint8_t JoyState[6];
std::atomic<bool> MouseCaptured{false};

void InputPoll() {
  // the keys of text typed by the command language come on top of the host's
  TypeFeederFrame(KeyState);
}
void InputOpen() {}
void InputClose() {}
void SetMouseCapture(bool on) { MouseCaptured = on; }
void ReleaseKeyboard() {}
