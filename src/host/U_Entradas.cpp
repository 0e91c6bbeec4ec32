#include "host/U_Entradas.h"

#include <cstring>
#include <mutex>

#include "automation/U_Macros.h"
#include "core/U_GUI.h"


namespace {

// Per host key: bit 0 down now, bit 1 pressed since the last poll.
constexpr uint8_t KeyDown = 1, KeyPressed = 2;
std::atomic<uint8_t> HostKeys[256];

// The captured mouse between two polls. MouseLock serialises it and the
// change of MouseCaptured between the window's thread and the emulation
// thread.
struct THostMouse {
  int32_t dx = 0, dy = 0;
  uint8_t down = 0;     // bit n: button n is down now
  uint8_t pressed = 0;  // bit n: button n went down since the last poll
};
std::mutex MouseLock;
THostMouse HostMouse;

std::atomic<bool> Foreground{true};

TCaptureHook CaptureHook = nullptr;
const TJoystickHost* JoystickHost = nullptr;

void PollKeys() {
  for (int i = 0; i < 256; i++) {
    uint8_t v = HostKeys[i].load(std::memory_order_relaxed);
    if (v & KeyPressed) v = HostKeys[i].fetch_and(KeyDown, std::memory_order_relaxed);
    KeyState[i] = v ? 0x80 : 0;
  }
  // The emulator's shortcut keys reach the machine only while it has the mouse.
  if (!MouseCaptured)
    for (uint8_t k : ReservedKeys) KeyState[k] = 0;
}

void PollMouse() {
  std::lock_guard<std::mutex> lock(MouseLock);
  if (!MouseCaptured) {
    MouseState = {};
    return;
  }
  uint8_t b = HostMouse.down | HostMouse.pressed;
  MouseState = {HostMouse.dx, HostMouse.dy, uint8_t(b & 1), uint8_t(b >> 1 & 1), uint8_t(b >> 2 & 1)};
  HostMouse.dx = HostMouse.dy = 0;
  HostMouse.pressed = 0;
}

void PollJoystick() {
  if (!Foreground || !JoystickHost || !JoystickHost->Read(JoyState))
    std::memset(JoyState, 0, sizeof JoyState);
}

}  // namespace

void InputPoll() {
  PollKeys();
  PollMouse();
  PollJoystick();
  // The keys of text typed by the command language come on top of the host's.
  TypeFeederFrame(KeyState);
}

void InputOpen() {
  if (JoystickHost) JoystickHost->Open();
}

void InputClose() {
  SetMouseCapture(false);
  ReleaseKeyboard();
  if (JoystickHost) JoystickHost->Close();
}

void SetMouseCapture(bool on) {
  {
    std::lock_guard<std::mutex> lock(MouseLock);
    if (MouseCaptured == on) return;
    MouseCaptured = on;
    HostMouse = {};
  }
  GUI->InvalidateLed(TLed::Mouse);
  if (CaptureHook) CaptureHook(on);
}

void ReleaseKeyboard() {
  for (auto& k : HostKeys) k.store(0, std::memory_order_relaxed);
}

void SetInputForeground(bool active) {
  Foreground = active;
  if (!active) ReleaseKeyboard();
}

void HostKey(uint8_t code, bool down) {
  if (down)
    HostKeys[code].fetch_or(KeyDown | KeyPressed, std::memory_order_relaxed);
  else
    HostKeys[code].fetch_and(static_cast<uint8_t>(~KeyDown), std::memory_order_relaxed);
}

bool HostKeyDown(uint8_t code) { return HostKeys[code].load(std::memory_order_relaxed) & KeyDown; }

void HostMouseMotion(int32_t dx, int32_t dy) {
  std::lock_guard<std::mutex> lock(MouseLock);
  if (!MouseCaptured) return;
  HostMouse.dx += dx;
  HostMouse.dy += dy;
}

void HostMouseButton(int button, bool down) {
  if (button < 0 || button > 2) return;
  uint8_t bit = static_cast<uint8_t>(1 << button);
  std::lock_guard<std::mutex> lock(MouseLock);
  if (!down) {
    HostMouse.down &= static_cast<uint8_t>(~bit);
  } else if (MouseCaptured) {
    HostMouse.down |= bit;
    HostMouse.pressed |= bit;
  }
}

void SetCaptureHook(TCaptureHook hook) { CaptureHook = hook; }

void SetJoystickHost(const TJoystickHost* host) { JoystickHost = host; }

void JoyStateFrom(int32_t x, int32_t y, uint8_t hat, bool fire1, bool fire2, uint8_t state[6]) {
  state[JoyUp] = y < -JoyDeadZone || (hat & 1);
  state[JoyDown] = y > JoyDeadZone || (hat & 4);
  state[JoyRight] = x > JoyDeadZone || (hat & 2);
  state[JoyLeft] = x < -JoyDeadZone || (hat & 8);
  state[JoyFire1] = fire1;
  state[JoyFire2] = fire2;
}
