// The game controller of the sound and joystick expansion: an SDL2 joystick,
// read as a game controller when SDL knows its layout (left stick, D-pad, A
// and B) and as a plain joystick otherwise (axes 0 and 1, the first hat,
// buttons 0 and 1).
//
// CfgEMU.Joy_ID holds the SDL joystick GUID: its 16 bytes in order are the
// 32 hexadecimal digits of the GUID text, so the text reads as SDL's own
// GUID string with braces and hyphens. Identical controllers share a GUID;
// the first one attached is used.
//
// The controller is read on the emulation thread and listed on the window's
// thread; JoyLock serialises every SDL joystick call of this file.
#include <SDL.h>

#include <cstring>
#include <mutex>

#include "core/U_Mensajes.h"
#include "host/U_Entradas.h"
#include "core/U_Cfg.h"

namespace {

std::mutex JoyLock;
bool SubsystemUp = false;
SDL_Joystick* Joystick = nullptr;          // the open device (owned by Controller when there is one)
SDL_GameController* Controller = nullptr;  // the same device when SDL knows its layout

TGUID GUIDFromSDL(const SDL_JoystickGUID& s) {
  const uint8_t* b = s.data;
  TGUID g;
  g.D1 = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
  g.D2 = static_cast<uint16_t>(b[4] << 8 | b[5]);
  g.D3 = static_cast<uint16_t>(b[6] << 8 | b[7]);
  std::memcpy(g.D4, b + 8, 8);
  return g;
}

// Starts SDL's joystick and game controller subsystems once. Their events are
// not wanted (nobody pumps SDL's queue); the state is read directly.
bool SubsystemStart() {
  if (SubsystemUp) return true;
  // Input arrives even though SDL has no window of its own with the focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // SDL's event loop, which comes with its joysticks, would take Ctrl+C and
  // SIGTERM away from the program.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
  SDL_JoystickEventState(SDL_IGNORE);
  SDL_GameControllerEventState(SDL_IGNORE);
  SubsystemUp = true;
  return true;
}

void SubsystemStop() {
  if (!SubsystemUp) return;
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  SubsystemUp = false;
}

void CloseDevice() {
  if (Controller)
    SDL_GameControllerClose(Controller);
  else if (Joystick)
    SDL_JoystickClose(Joystick);
  Controller = nullptr;
  Joystick = nullptr;
}

// The device index of the first attached controller with Joy_ID, or -1.
int FindChosen() {
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; i++)
    if (GUIDFromSDL(SDL_JoystickGetDeviceGUID(i)) == CfgEMU.Joy_ID) return i;
  return -1;
}

bool OpenDevice(int index) {
  if (SDL_IsGameController(index)) {
    Controller = SDL_GameControllerOpen(index);
    if (Controller) Joystick = SDL_GameControllerGetJoystick(Controller);
  } else {
    Joystick = SDL_JoystickOpen(index);
  }
  return Joystick != nullptr;
}

// The chosen controller is gone: it is not used again until chosen anew.
void ForgetChosen() {
  CloseDevice();
  CfgEMU.Joy_ID = TGUID{};
}

void Open() {
  std::lock_guard<std::mutex> lock(JoyLock);
  CloseDevice();
  if (CfgEMU.Joy_ID.IsNull()) return;
  int index = SubsystemStart() ? FindChosen() : -1;
  if (index < 0 || !OpenDevice(index)) ForgetChosen();
}

void Close() {
  std::lock_guard<std::mutex> lock(JoyLock);
  CloseDevice();
  SubsystemStop();
}

bool ReadDevice(uint8_t state[6]) {
  if (Controller) {
    auto button = [](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(Controller, b) != 0; };
    uint8_t hat = (button(SDL_CONTROLLER_BUTTON_DPAD_UP) ? SDL_HAT_UP : 0) |
                  (button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) ? SDL_HAT_RIGHT : 0) |
                  (button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) ? SDL_HAT_DOWN : 0) |
                  (button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) ? SDL_HAT_LEFT : 0);
    JoyStateFrom(SDL_GameControllerGetAxis(Controller, SDL_CONTROLLER_AXIS_LEFTX),
                 SDL_GameControllerGetAxis(Controller, SDL_CONTROLLER_AXIS_LEFTY), hat,
                 button(SDL_CONTROLLER_BUTTON_A), button(SDL_CONTROLLER_BUTTON_B), state);
  } else {
    int axes = SDL_JoystickNumAxes(Joystick);
    JoyStateFrom(axes > 0 ? SDL_JoystickGetAxis(Joystick, 0) : 0,
                 axes > 1 ? SDL_JoystickGetAxis(Joystick, 1) : 0,
                 SDL_JoystickNumHats(Joystick) > 0 ? SDL_JoystickGetHat(Joystick, 0) : SDL_HAT_CENTERED,
                 SDL_JoystickGetButton(Joystick, 0) != 0, SDL_JoystickGetButton(Joystick, 1) != 0, state);
  }
  return true;
}

bool Read(uint8_t state[6]) {
  std::lock_guard<std::mutex> lock(JoyLock);
  if (!Joystick) return false;
  SDL_JoystickUpdate();
  if (SDL_JoystickGetAttached(Joystick)) return ReadDevice(state);
  // The device went away. Still listed (plugged in again): open it anew and
  // read it from the next frame; no longer listed: forget it.
  int index = FindChosen();
  CloseDevice();
  if (index < 0 || !OpenDevice(index)) ForgetChosen();
  return false;
}

const TJoystickHost SDLJoystick = {Open, Close, Read};

}  // namespace

void UseSDLJoystick() { SetJoystickHost(&SDLJoystick); }

void ListControllers(std::vector<std::string>& names, std::vector<std::string>& identifiers) {
  names.assign(1, Mensaje(MsgNone));
  identifiers.assign(1, GUIDToText(TGUID{}));
  std::lock_guard<std::mutex> lock(JoyLock);
  if (!SubsystemStart()) return;
  SDL_JoystickUpdate();  // take in controllers plugged in since the last look
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; i++) {
    std::string id = GUIDToText(GUIDFromSDL(SDL_JoystickGetDeviceGUID(i)));
    bool listed = false;
    for (const auto& known : identifiers) listed = listed || known == id;
    if (listed) continue;
    const char* name =
        SDL_IsGameController(i) ? SDL_GameControllerNameForIndex(i) : SDL_JoystickNameForIndex(i);
    names.push_back(name ? name : id);
    identifiers.push_back(id);
  }
}
