// Host input: the records the machine's keyboard, mouse and joystick read,
// refreshed once per frame by InputPoll on the emulation thread, and the
// window's side that fills them.
#pragma once

#include <atomic>
#include <cstdint>

// 0x80 when the key is down, indexed by key code (PC set 1; 0x80 + code for
// extended keys).
extern uint8_t KeyState[256];

struct TMouseState {
  int32_t dx, dy;               // movement since the last poll
  uint8_t left, right, middle;  // 1 = pressed
};
extern TMouseState MouseState;

// up, down, right, left, fire 1, fire 2 (1 = active)
extern uint8_t JoyState[6];

extern std::atomic<bool> MouseCaptured;

// Copies the host's input into the records (emulation thread, frame start).
void InputPoll();

// The window's side (main thread): open and close the host devices, capture
// or release the mouse, give up the keyboard when the application is
// deactivated.
void InputOpen();
void InputClose();
void SetMouseCapture(bool on);
void ReleaseKeyboard();
