/*
 * Drives the emulated machine for firmware tests by calling its global step, key and configuration
 * functions and reading its RAM directly. Keys reach the firmware in two ways: as host key events
 * held across frames (PressKey, and TypeText through KeyFor), or as set-2 codes written straight
 * into the firmware's keyboard ring in RAM (QueueLine). RunToPrompt and Command pace a script on
 * the firmware's prompt flag, and ScreenRow reads the text buffer to check results. BootSector and
 * WriteRawDisc build boot-disc images on the host. The fixed clock is set before PowerOn so that
 * the firmware boots with TestTime.
 */
#include "FirmwareMachine.h"

#include <cctype>
#include <fstream>
#include <stdexcept>

#include "core/U_PCW.h"
#include "cpu/U_Z80.h"
#include "host/U_Audio.h"
#include "host/U_Entradas.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"

namespace {
const THostTime TestTime = {1996, 2, 28, 12, 34, 56, 0};

struct TKey {
  uint8_t code;
  bool shift;
};

// Host key (PC set 1) of a character the tests type.
TKey KeyFor(char c) {
  static const char* letters = "qwertyuiopasdfghjklzxcvbnm";
  static const uint8_t letterCodes[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                        0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                        0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  // Upper-case letters share the lower-case code and set shift, because c differs from its
  // lower-case form.
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int i = 0; letters[i]; i++)
    if (letters[i] == lower) return {letterCodes[i], c != lower};
  // Digits 1 to 9 have consecutive codes: '1' gives 0x02 and '9' gives 0x0A; '0' is handled
  // separately below.
  if (c >= '1' && c <= '9') return {static_cast<uint8_t>(0x02 + (c - '1')), false};
  switch (c) {
    case '0':
      return {0x0B, false};
    case '-':
      return {0x0C, false};
    case ' ':
      return {0x39, false};
    case '\n':
      return {0x1C, false};
    case ':':
      return {0x27, true};
    case '.':
      return {0x34, false};
    case '\x1b':
      return {0x01, false};
    case '/':
      return {0x35, false};
    case '\\':
      return {0x2B, false};
    case '*':
      return {0x09, true};
    case ',':
      return {0x33, false};
    case '?':
      return {0x35, true};
    case '=':
      return {0x0D, false};
    case '$':
      return {0x05, true};
    case '%':
      return {0x06, true};
    case ';':
      return {0x27, false};
    case '[':
      return {0x1A, false};
    case ']':
      return {0x1B, false};
    default:
      // Unsupported characters throw, so a test that types an unknown character fails at once.
      throw std::runtime_error(std::string("no key for '") + c + "'");
  }
}
}  // namespace

void FixTestClock() { SetFixedHostTime(&TestTime); }

void PowerOnWith(int ramBytes, bool fastBoot, int flashBytes) {
  // The configuration is written before PowerOn so that the new sizes and boot mode take effect at
  // this power-on.
  CfgPCW.Memory = ramBytes;
  CfgPCW.Flash = flashBytes;
  CfgEMU.Fast_Boot = fastBoot;
  FixTestClock();
  PowerOn();
  AudioPrepare();
}

void RunFrames(uint32_t n) {
  uint32_t end = FrameCount + n;
  while (FrameCount < end) MachineStep();
}

bool RunToPrompt(uint32_t maxFrames, uint32_t* frames) {
  uint32_t start = FrameCount;
  // Unsigned subtraction keeps the frame count correct even if FrameCount wraps.
  while (FrameCount - start < maxFrames) {
    uint32_t next = FrameCount + 1;
    while (FrameCount < next) {
      MachineStep();
      // The flag is checked after every step, not only at frame ends, so the prompt is caught as
      // soon as it is set; *frames counts frames since start.
      if (RAM[Fw::Prompt] == 1) {
        if (frames) *frames = FrameCount - start;
        return true;
      }
    }
  }
  return false;
}

bool RunToPC(uint16_t pc, uint64_t maxSteps) {
  for (uint64_t i = 0; i < maxSteps; i++) {
    if (Z80.PC == pc) return true;
    MachineStep();
  }
  // After maxSteps the PC is checked once more; with maxSteps 0 this only tests the current PC.
  return Z80.PC == pc;
}

void PressKey(uint8_t code, bool shift) {
  // The keyboard sees the host state at frame starts: hold each change for
  // two frames.
  if (shift) {
    // Shift is pressed first and released last, so it is held through the whole key press.
    HostKey(0x2A, true);
    RunFrames(2);
  }
  HostKey(code, true);
  RunFrames(2);
  HostKey(code, false);
  RunFrames(2);
  if (shift) {
    HostKey(0x2A, false);
    RunFrames(2);
  }
}

void PressCtrl(uint8_t code, bool shift) {
  HostKey(0x1D, true);
  RunFrames(2);
  PressKey(code, shift);
  HostKey(0x1D, false);
  RunFrames(2);
}

void QueueLine(const std::string& line) {
  static const std::string chars = "abcdefghijklmnopqrstuvwxyz0123456789 -.=\\\n";
  static const uint8_t codes[] = {0x1C, 0x32, 0x21, 0x23, 0x24, 0x2B, 0x34, 0x33, 0x43, 0x3B, 0x42, 0x4B,
                                  0x3A, 0x31, 0x44, 0x4D, 0x15, 0x2D, 0x1B, 0x2C, 0x3C, 0x2A, 0x1D, 0x22,
                                  0x35, 0x1A, 0x45, 0x16, 0x1E, 0x26, 0x25, 0x2E, 0x36, 0x3D, 0x3E, 0x46,
                                  0x29, 0x4E, 0x49, 0x55, 0x5D, 0x5A};
  static const std::string shifted = ":*?$";  // with Shift: ; 8 / 4
  static const uint8_t shiftedCodes[] = {0x4C, 0x3E, 0x4A, 0x25};
  std::vector<uint8_t> bytes;
  char last = 0;
  for (char c : line + "\n") {
    const std::size_t s = shifted.find(c);
    const uint8_t code = s != std::string::npos ? shiftedCodes[s] : codes[chars.find(c)];
    // A repeated character needs its key released in between, or it is seen as one held key.
    if (c == last) bytes.insert(bytes.end(), {0xF0, code});  // released between: not the keyboard's repeat
    if (s != std::string::npos)
      bytes.insert(bytes.end(), {0x12, code, 0xF0, 0x12});
    else
      bytes.push_back(code);
    last = c;
  }
  // The ring holds 64 bytes, so one line must stay under that.
  ASSERT_LT(bytes.size(), 64u);
  uint8_t head = RAM[0xC010];
  for (uint8_t b : bytes) {
    RAM[0xC200 + head] = b;
    // The head wraps modulo 64: starting at 62, three bytes land at 62, 63 and 0, and the head
    // ends at 1.
    head = (head + 1) & 63;
  }
  RAM[0xC010] = head;
}

void TypeText(const std::string& text) {
  for (char c : text) {
    TKey k = KeyFor(c);
    PressKey(k.code, k.shift);
  }
}

void Command(const std::string& line, uint32_t maxFrames) {
  // A failed ASSERT returns from this function, so nothing is typed after a missing prompt.
  ASSERT_TRUE(RunToPrompt(maxFrames)) << "no prompt before \"" << line << "\":\n" << ScreenText();
  TypeText(line + "\n");
  ASSERT_TRUE(RunToPrompt(maxFrames)) << "no prompt after \"" << line << "\":\n" << ScreenText();
}

std::string ScreenRow(int row) {
  const char* p = reinterpret_cast<const char*>(RAM.data()) + Fw::TextBuffer + row * Fw::Cols;
  std::string s(p, Fw::Cols);
  // Trailing spaces are trimmed; an all-space row gives npos + 1 = 0, so the result is an empty
  // string.
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

std::string ScreenText() {
  std::string s;
  for (int r = 0; r < Fw::Rows; r++) s += ScreenRow(r) + "\n";
  return s;
}

std::vector<uint8_t> BootSector(const std::vector<uint8_t>& program) {
  // The program starts at offset 16, and 16 + 496 fills the 512-byte sector exactly.
  if (program.size() > 496) throw std::runtime_error("a boot program has at most 496 bytes");
  std::vector<uint8_t> s(512, 0);
  const char* sig = "P16BOOT";
  for (int i = 0; i < 7; i++) s[i] = static_cast<uint8_t>(sig[i]);
  s[7] = 1;
  for (size_t i = 0; i < program.size(); i++) s[16 + i] = program[i];
  uint8_t sum = 0;
  for (uint8_t b : s) sum = static_cast<uint8_t>(sum + b);
  // The check byte makes all 512 bytes sum to zero mod 256: if the other bytes sum to 0x37, it is
  // 0xC9.
  s[8] = static_cast<uint8_t>(-sum);
  return s;
}

void WriteRawDisc(const std::string& file, const std::vector<uint8_t>& sector, bool highDensity) {
  // The two sizes are 2880 and 1440 sectors of 512 bytes; the sector is copied to the image's
  // start, which is its first sector.
  std::vector<uint8_t> image(highDensity ? 1474560 : 737280, 0xE5);
  std::copy(sector.begin(), sector.end(), image.begin());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (!out) throw std::runtime_error("cannot write " + file);
}

void FirmwareTest::SetUp() {
  PrepareMachine();
  ReleaseKeyboard();
  SetMouseCapture(false);
  FixTestClock();
}

void FirmwareTest::TearDown() {
  // Passing nullptr clears the fixed host time set in SetUp.
  SetFixedHostTime(nullptr);
  ReleaseKeyboard();
  SetMouseCapture(false);
}
