// Helpers for driving the built-in firmware through the machine API: a
// machine powered on with a chosen configuration and a fixed clock, typing
// on the host keyboard, reading the firmware's text screen, and boot-disc
// images.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Where the firmware keeps what scripts and tests read (docs/firmware.md).
namespace Fw {
constexpr uint32_t TextBuffer = 0xD000;  // 30 rows of 80 characters
constexpr int Rows = 30, Cols = 80;
constexpr uint32_t CursorRow = 0xC000, CursorCol = 0xC001;
constexpr uint32_t Prompt = 0xC003;  // 1 while the monitor waits for a command
constexpr uint32_t PointerX = 0xC028, PointerY = 0xC02A;
constexpr uint32_t LineTable = 0xFC00;
constexpr uint16_t AfterFastBoot = 0x472D;
constexpr uint32_t FramesPerSecond = 57;
}  // namespace Fw

// The fixed host time every firmware test starts from: 1996-02-28 12:34:56.
void FixTestClock();

// Powers the machine on (flash and RAM sizes, fast boot as given) in the
// current program directory.
void PowerOnWith(int ramBytes, bool fastBoot, int flashBytes = 1048576);

// Runs whole frames.
void RunFrames(uint32_t n);
// Runs until the monitor waits for a command; false when it does not within
// maxFrames. Returns the frames it took through *frames.
bool RunToPrompt(uint32_t maxFrames, uint32_t* frames = nullptr);
// Steps the processor until PC is at the address; false after maxSteps.
bool RunToPC(uint16_t pc, uint64_t maxSteps);

// Presses and releases a key by its host code (PC set 1), with Shift when
// asked, over a few frames.
void PressKey(uint8_t code, bool shift = false);
// Presses and releases a key by its host code with Ctrl held.
void PressCtrl(uint8_t code, bool shift = false);
// Types the text (letters, digits, space, the punctuation of file names and
// commands: - : . \ / * , ? = $ % ; [ ], \n for Enter, \x1b for Esc).
void TypeText(const std::string& text);
// Puts a command line (and Enter) straight into the firmware's keyboard
// ring as set-2 make codes, as fast as the firmware takes it: lower-case
// letters, digits and " -.:=*?$\\".
void QueueLine(const std::string& line);
// Types a command line and runs until the prompt is back.
void Command(const std::string& line, uint32_t maxFrames = 600);

// The text screen: one row, or all rows joined with newlines.
std::string ScreenRow(int row);
std::string ScreenText();

// A boot sector of the firmware's boot-disc format around the program (run
// at 0xE010), with its signature and check byte.
std::vector<uint8_t> BootSector(const std::vector<uint8_t>& program);
// A raw 1.44 MB (or 720 KB) disc image file holding the sector as
// cylinder 0, head 0, sector 1.
void WriteRawDisc(const std::string& file, const std::vector<uint8_t>& sector, bool highDensity = true);

// A machine with the fixed clock in a private program directory, not yet
// powered on; SetUp leaves the configuration at its defaults.
class FirmwareTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};
