#include "devices/U_Teclado.h"

#include <array>
#include <bit>
#include <cstring>

#include "core/U_Clock.h"
#include "core/U_InputRecords.h"
#include "machine/U_GA.h"

TKbdRegs KbdRegs;
TKeyboard Keyboard;

namespace {

constexpr uint32_t E0(uint8_t code) { return 0xE0u | (uint32_t{code} << 8); }

constexpr std::array<uint32_t, 256> BuildScanCodes() {
  std::array<uint32_t, 256> t{};
  // host codes from `first` on take the one-byte codes in order
  auto run = [&t](int first, std::initializer_list<uint8_t> codes) {
    for (uint8_t c : codes) t[first++] = c;
  };
  run(0x01, {0x76});                                                        // Esc
  run(0x02, {0x16, 0x1E, 0x26, 0x25, 0x2E, 0x36, 0x3D, 0x3E, 0x46, 0x45});  // 1 ... 0
  run(0x0C, {0x4E, 0x55, 0x66, 0x0D});                                      // - = Backspace Tab
  run(0x10, {0x15, 0x1D, 0x24, 0x2D, 0x2C, 0x35, 0x3C, 0x43, 0x44, 0x4D});  // Q ... P
  run(0x1A, {0x54, 0x5B, 0x5A, 0x14});                                      // [ ] Enter left Ctrl
  run(0x1E, {0x1C, 0x1B, 0x23, 0x2B, 0x34, 0x33, 0x3B, 0x42, 0x4B});        // A ... L
  run(0x27, {0x4C, 0x52, 0x0E, 0x12, 0x61});                                // ; ' ` left Shift backslash
  run(0x2C, {0x1A, 0x22, 0x21, 0x2A, 0x32, 0x31, 0x3A});                    // Z ... M
  run(0x33, {0x41, 0x49, 0x4A, 0x59, 0x37, 0x11, 0x29, 0x58});  // , . / right Shift kp* Alt Space Caps
  run(0x3B, {0x05, 0x06, 0x04, 0x0C, 0x03, 0x0B, 0x83, 0x0A, 0x01, 0x09});  // F1 ... F10
  run(0x45, {0x77, 0x7E});                                                  // NumLock ScrollLock
  // keypad 7 8 9 - 4 5 6 + 1 2 3 0 .
  run(0x47, {0x6C, 0x75, 0x7D, 0x7B, 0x6B, 0x73, 0x74, 0x79, 0x69, 0x72, 0x7A, 0x70, 0x71});
  run(0x57, {0x78, 0x07});  // F11 F12

  // extended keys
  t[0x9C] = E0(0x5A);                          // keypad Enter
  t[0x9D] = E0(0x14);                          // right Ctrl
  t[0xB5] = E0(0x4A);                          // keypad /
  t[0xB7] = E0(0x7C);                          // PrintScreen
  t[0xB8] = E0(0x11);                          // right Alt
  t[0xC5] = 0xE1u | 0x14u << 8 | 0x77u << 16;  // Pause
  t[0xC7] = E0(0x6C);                          // Home
  t[0xC8] = E0(0x75);                          // Up
  t[0xC9] = E0(0x7D);                          // PageUp
  t[0xCB] = E0(0x6B);                          // Left
  t[0xCD] = E0(0x74);                          // Right
  t[0xCF] = E0(0x69);                          // End
  t[0xD0] = E0(0x72);                          // Down
  t[0xD1] = E0(0x7A);                          // PageDown
  t[0xD2] = E0(0x70);                          // Insert
  t[0xD3] = E0(0x71);                          // Delete
  return t;
}

// The make code of a key: its bytes, low byte first.
void SendMake(uint32_t v) {
  for (; v != 0; v >>= 8) KeyboardSend(static_cast<uint8_t>(v));
}

// Replies of the keyboard to the PcW16.
constexpr uint8_t Ack = 0xFA;
constexpr uint8_t Resend = 0xFE;
constexpr uint8_t SelfTestPassed = 0xAA;

}  // namespace

const std::array<uint32_t, 256> ScanCodes = BuildScanCodes();

void KeyboardInit() { RegisterEvent("Ev_Tec_Rep", KeyboardRepeat); }

void KeyboardReset() {
  Keyboard.PendingCommand = 0;
  Keyboard.ParamCount = 0;
  Keyboard.RepeatDelay = DefaultRepeatDelay;
  Keyboard.RepeatPeriod = DefaultRepeatPeriod;
  Keyboard.ReadIndex = Keyboard.WriteIndex = 0;
}

void KeyboardScan() {
  if (std::memcmp(KeyState, Keyboard.PrevKeyState, sizeof KeyState) == 0) return;
  for (int i = 0; i < 256; i++) {
    uint32_t v = ScanCodes[i];
    if (KeyState[i] == Keyboard.PrevKeyState[i] || v == 0) continue;
    // Any key change, a release too, restarts the repeat for that key; a
    // released key then finds itself up and stops.
    CancelEvent(KeyboardRepeat);
    ScheduleEvent(TStates + Keyboard.RepeatDelay, KeyboardRepeat);
    Keyboard.RepeatKey = static_cast<uint8_t>(i);
    bool up = (KeyState[i] & 0x80) == 0;
    for (; v != 0; v >>= 8) {
      uint8_t b = static_cast<uint8_t>(v);
      if (up && b != 0xE0) KeyboardSend(0xF0);
      KeyboardSend(b);
    }
  }
  std::memcpy(Keyboard.PrevKeyState, KeyState, sizeof KeyState);
}

void KeyboardRepeat() {
  if ((KeyState[Keyboard.RepeatKey] & 0x80) == 0) return;
  SendMake(ScanCodes[Keyboard.RepeatKey]);
  ScheduleEvent(EventDueTime + Keyboard.RepeatPeriod, KeyboardRepeat);
}

int KeyboardQueued() { return static_cast<uint8_t>(Keyboard.WriteIndex - Keyboard.ReadIndex); }

void KeyboardSend(uint8_t byte) {
  // With 255 bytes unread a 256th would make the ring look empty: the new
  // byte is dropped instead.
  if (KeyboardQueued() < 255) Keyboard.Queue[Keyboard.WriteIndex++] = byte;
  KeyboardDeliver();
}

void KeyboardDeliver() {
  if ((KbdRegs.Control & 0x02) || (KbdRegs.Status & 0x10) || KeyboardQueued() == 0) return;
  uint8_t b = Keyboard.Queue[Keyboard.ReadIndex];
  KbdRegs.Data = b;
  // bit 7 makes the parity of the byte odd
  KbdRegs.Status = (KbdRegs.Status & 0x0F) | 0x50 | (std::popcount(b) % 2 == 0 ? 0x80 : 0);
  SetInterruptSource(1, true);
}

void KeyboardDataRead(bool byteWasWaiting) {
  // The waiting flag survives a machine reset while the ring is emptied:
  // only a byte that is still queued can leave it.
  if (byteWasWaiting && KeyboardQueued() > 0) Keyboard.ReadIndex++;
  SetInterruptSource(1, false);
  KeyboardDeliver();
}

void KeyboardCommand() {
  uint8_t d = KbdRegs.Data;
  if (Keyboard.PendingCommand == 0) {
    Keyboard.PendingCommand = d;
    Keyboard.ParamCount = 0;
  } else {
    Keyboard.ParamCount++;
  }
  switch (Keyboard.PendingCommand) {
    case 0xED:  // set indicators: the parameter has nothing to light
      if (Keyboard.ParamCount == 1) Keyboard.PendingCommand = 0;
      KeyboardSend(Ack);
      break;
    case 0xF3:  // set typematic rate and delay
      if (Keyboard.ParamCount == 1) {
        Keyboard.RepeatDelay = (((d >> 5) & 3) + 1) * 4000000;
        Keyboard.RepeatPeriod = 16000000 / ((((31 - (d & 0x1F)) * 28) >> 5) + 2);
        Keyboard.PendingCommand = 0;
      }
      KeyboardSend(Ack);
      break;
    case 0xFF:  // reset
      KeyboardReset();
      KeyboardSend(Ack);
      KeyboardSend(SelfTestPassed);
      break;
    default:
      // Unknown: refused and forgotten, so the next byte is a new command.
      Keyboard.PendingCommand = 0;
      KeyboardSend(Resend);
      break;
  }
}
