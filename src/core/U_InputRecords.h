// What the machine reads of the host's keyboard, mouse and joystick: the
// input records, refreshed once per frame at the frame start by the host
// (host/U_Entradas through the host bridge), read by the keyboard, the
// mouse and the joystick interface.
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
enum TJoyIndex : int { JoyUp = 0, JoyDown = 1, JoyRight = 2, JoyLeft = 3, JoyFire1 = 4, JoyFire2 = 5 };

// The host mouse drives the machine's mouse (shown by the MRat LED).
extern std::atomic<bool> MouseCaptured;
