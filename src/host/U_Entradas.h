// Host input: the window's side that fills the input records the machine's
// keyboard, mouse and joystick read (core/U_InputRecords), refreshed once per
// frame by InputPoll on the emulation thread.
//
// The window's events go into a host state that any thread may write:
// HostKey for keys, HostMouseMotion and HostMouseButton for the captured
// mouse. InputPoll copies that state into the records at every frame start.
// This half needs no host library; the window's half (Qt key codes, the
// pointer grab) and the game controller (SDL2) live in U_Entradas_Qt.cpp and
// U_Entradas_SDL.cpp and are declared at the end of this header.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/U_InputRecords.h"

// The function keys of the main window's shortcuts (F2, F4, F6, F8, F9, F10,
// F11, F12): they reach the machine only while the mouse is captured.
inline constexpr uint8_t ReservedKeys[8] = {0x3C, 0x3E, 0x40, 0x42, 0x43, 0x44, 0x57, 0x58};

// Copies the host's input into the records (emulation thread, frame start).
void InputPoll();

// The window's side (main thread): open and close the host devices, capture
// or release the mouse, give up the keyboard when the application is
// deactivated.
void InputOpen();
void InputClose();
void SetMouseCapture(bool on);
void ReleaseKeyboard();

// ---------------------------------------------------------------- host state
// Written from the window's events (any thread), read by InputPoll.

// A key went down or up (a key code as in KeyState; auto-repeats are not
// passed on). A key pressed and released between two polls still reads as
// down at the next poll and as up at the one after, so no tap is lost.
void HostKey(uint8_t code, bool down);
// Movement of the captured mouse, summed until the next poll. Ignored while
// the mouse is free.
void HostMouseMotion(int32_t dx, int32_t dy);
// A button of the captured mouse: 0 left, 1 right, 2 middle. A press while
// the mouse is free is ignored; a release is always taken.
void HostMouseButton(int button, bool down);
// Whether a host key is down now (for the window and tests).
bool HostKeyDown(uint8_t code);
// The main window is (or is no longer) the active window. In the background
// the keys are released and the game controller reads zero.
void SetInputForeground(bool active);

// ---------------------------------------------------------------- backends
// The window's pointer grab and the game controller are installed by the host
// library; without them (the headless runner, the machine's tests) the mouse
// capture is a flag only and the joystick reads zero.

// Called by SetMouseCapture after the state changed: grab, hide and recentre
// the pointer (on) or give it back (off). May be called on any thread.
using TCaptureHook = void (*)(bool on);
void SetCaptureHook(TCaptureHook hook);

struct TJoystickHost {
  void (*Open)();                  // InputOpen: open the controller chosen by CfgEMU.Joy_ID
  void (*Close)();                 // InputClose
  bool (*Read)(uint8_t state[6]);  // InputPoll: false when nothing could be read
};
void SetJoystickHost(const TJoystickHost* host);

// The joystick record from a controller's readings: x and y from -32768 (left,
// up) to 32767 (right, down), with a dead zone of half the range on each side;
// hat as SDL's bits (1 up, 2 right, 4 down, 8 left; diagonals set two).
constexpr int32_t JoyDeadZone = 16384;
void JoyStateFrom(int32_t x, int32_t y, uint8_t hat, bool fire1, bool fire2, uint8_t state[6]);

// ---------------------------------------------------------------- the host library's half

class QKeyEvent;
class QWidget;

// U_Entradas_Qt.cpp. The key code of a Qt key event: the native scan code
// (evdev code + 8 on X11 and Wayland) when the platform gives one, else the
// Qt key with the keypad modifier; 0 when the key has no code.
uint8_t KeyCodeFromEvent(const QKeyEvent& event);
// Whether native scan codes are evdev codes + 8 (set from the platform by
// InputAttachWindow; tests set it).
extern bool NativeScanCodesAreEvdev;
// The key code of an evdev key code (0 when none).
uint8_t KeyCodeFromEvdev(uint32_t evdev);
// Attaches the host input to the main window: key events to it and its
// children fill the host key state; while the mouse is captured its pointer
// is grabbed, hidden and recentred and its movement and buttons go to the
// machine; InputOpen opens the game controller through SDL. nullptr detaches.
void InputAttachWindow(QWidget* window);

// U_Entradas_SDL.cpp. Game controllers through SDL2.
// Fills two parallel lists: "None" with the all-zero identifier, then every
// attached controller (one entry per identifier) with its name and its
// identifier as GUID text.
void ListControllers(std::vector<std::string>& names, std::vector<std::string>& identifiers);
// Makes InputOpen, InputPoll and InputClose use the SDL2 game controller.
void UseSDLJoystick();
