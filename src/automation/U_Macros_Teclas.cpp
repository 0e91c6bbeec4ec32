// Typing on the machine's keyboard for the TYPE command.
//
// The keyboard compares the key state with the previous frame's at every
// frame start, so the feeder changes the keys at most once per frame: Shift
// goes down a frame before the key it modifies (the keyboard sends the codes
// of a frame in key-code order, and Shift's code is higher than a letter's).
#include <deque>
#include <mutex>

#include "automation/U_Macros.h"

namespace {

// Key codes (PC set 1) of the printable characters 0x20-0x7E on a US keyboard;
// bit 7 of an entry means Shift.
constexpr uint8_t S = 0x80;
const uint8_t Printable[95] = {
    0x39,      0x02 | S, 0x28 | S, 0x04 | S, 0x05 | S, 0x06 | S, 0x08 | S, 0x28,      // space ! " # $ % & '
    0x0A | S,  0x0B | S, 0x09 | S, 0x0D | S, 0x33,     0x0C,     0x34,     0x35,      // ( ) * + , - . /
    0x0B,      0x02,     0x03,     0x04,     0x05,     0x06,     0x07,     0x08,      // 0-7
    0x09,      0x0A,     0x27 | S, 0x27,     0x33 | S, 0x0D,     0x34 | S, 0x35 | S,  // 8 9 : ; < = > ?
    0x03 | S,  0x1E | S, 0x30 | S, 0x2E | S, 0x20 | S, 0x12 | S, 0x21 | S, 0x22 | S,  // @ A-G
    0x23 | S,  0x17 | S, 0x24 | S, 0x25 | S, 0x26 | S, 0x32 | S, 0x31 | S, 0x18 | S,  // H-O
    0x19 | S,  0x10 | S, 0x13 | S, 0x1F | S, 0x14 | S, 0x16 | S, 0x2F | S, 0x11 | S,  // P-W
    0x2D | S,  0x15 | S, 0x2C | S, 0x1A,     0x2B,     0x1B,     0x07 | S, 0x0C | S,  // X Y Z [ \ ] ^ _
    0x29,      0x1E,     0x30,     0x2E,     0x20,     0x12,     0x21,     0x22,      // ` a-g
    0x23,      0x17,     0x24,     0x25,     0x26,     0x32,     0x31,     0x18,      // h-o
    0x19,      0x10,     0x13,     0x1F,     0x14,     0x16,     0x2F,     0x11,      // p-w
    0x2D,      0x15,     0x2C,     0x1A | S, 0x2B | S, 0x1B | S, 0x29 | S,            // x y z { | } ~
};

constexpr uint8_t LeftShift = 0x2A;

// One entry per frame: the keys held during that frame (0 = none).
struct TChord {
  uint8_t Key;
  bool Shift;
};

std::mutex Lock;
std::deque<TChord> Frames;
TChord Held = {0, false};  // what the feeder holds down since the last frame

}  // namespace

bool KeyForChar(char16_t c, uint8_t& code, bool& shift) {
  shift = false;
  switch (c) {
    case 0x0D: code = 0x1C; return true;  // Enter
    case 0x08: code = 0x0E; return true;  // Backspace
    case 0x09: code = 0x0F; return true;  // Tab
    case 0x1B: code = 0x01; return true;  // Esc
    default: break;
  }
  if (c < 0x20 || c > 0x7E) return false;
  uint8_t e = Printable[c - 0x20];
  code = e & 0x7F;
  shift = e & S;
  return true;
}

void TypeText(const std::u16string& text) {
  std::lock_guard<std::mutex> lock(Lock);
  for (char16_t c : text) {
    uint8_t code;
    bool shift;
    if (!KeyForChar(c, code, shift)) continue;  // the placeholder and codes without a key
    if (shift) Frames.push_back({0, true});
    Frames.push_back({code, shift});
    Frames.push_back({0, shift});
    if (shift) Frames.push_back({0, false});
  }
}

void TypeFeederFrame(uint8_t* keyState) {
  std::lock_guard<std::mutex> lock(Lock);
  // the keys pressed last frame go up, unless they stay held
  if (Held.Shift) keyState[LeftShift] = 0;
  if (Held.Key) keyState[Held.Key] = 0;
  Held = {0, false};
  if (Frames.empty()) return;
  Held = Frames.front();
  Frames.pop_front();
  if (Held.Shift) keyState[LeftShift] = 0x80;
  if (Held.Key) keyState[Held.Key] = 0x80;
}

bool TypeFeederIdle() {
  std::lock_guard<std::mutex> lock(Lock);
  return Frames.empty() && !Held.Key && !Held.Shift;
}

void TypeFeederClear() {
  std::lock_guard<std::mutex> lock(Lock);
  Frames.clear();
}
