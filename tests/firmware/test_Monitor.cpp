// The firmware's monitor driven through the keyboard, and its mouse pointer,
// settings record, MODES picture and machine commands.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>

#include "FirmwareMachine.h"
#include "core/U_GUI.h"
#include "core/U_PCW.h"
#include "devices/U_Serie.h"
#include "host/U_Entradas.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "resources/ROM.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A booted machine at its prompt, its keyboard answering.
class Monitor : public FirmwareTest {
 protected:
  void Boot(int ram = 1048576) {
    PowerOnWith(ram, true);
    ASSERT_TRUE(RunToPrompt(Fw::FramesPerSecond)) << ScreenText();
    // The firmware's keyboard start-up leaves the keyboard's last reply,
    // 0xFA, at 0xC012; without a keyboard nothing can be typed.
    if (RAM[0xC012] != 0xFA) GTEST_SKIP() << "the keyboard does not answer";
  }
};

TEST_F(Monitor, HelpListsTheCommands) {
  Boot();
  Command("help");
  std::string screen = ScreenText();
  for (const char* c : {"HELP", "INFO", "TIME", "MEM", "POKE", "GO", "BEEP", "MODES", "KEYS", "COLOUR",
                        "BOOT", "CLS", "RESET", "OFF"})
    EXPECT_TRUE(Contains(screen, std::string("\n") + c + " ")) << c << "\n" << screen;
}

TEST_F(Monitor, InfoShowsTheConfiguredRam) {
  for (int ram : {1048576, 2097152}) {
    Boot(ram);
    Command("info");
    EXPECT_TRUE(Contains(ScreenText(), "Memory  RAM " + std::to_string(ram / 1024) + " KB")) << ScreenText();
  }
}

// Bad input gets one clear line and the prompt back.
TEST_F(Monitor, BadInputGetsAMessage) {
  Boot();
  const std::pair<const char*, const char*> cases[] = {
      {"frob 1", "Unknown command: frob"},
      {"mem", "An address is missing"},
      {"mem 12345", "Number too large"},
      {"mem 12g4", "Not a hexadecimal number"},
      {"mem c000 0", "The count must be 1 or more"},
      {"help me", "Too much on the line"},
      {"time 25:00", "Not a time"},
      {"time 12:60", "Not a time"},
      {"time 1997-02-29", "Not a date"},
      {"time 1979-12-31", "Not a date"},
      {"colour 40 1", "A colour is a number from 0 to 31"},
      {"colour 3", "Give the text colour and the background colour"},
      {"colour 5 5", "Text and background must have different colours"},
      {"poke 4000 1", "0000-7FFF is the firmware in flash"},
      {"poke c800 100", "A byte is 00-FF"},
      {"poke fffe 1 2 3", "The bytes would run past FFFF"},
      {"beep 0", "The beep lasts 1 to 5000 milliseconds"},
      {"beep 9999", "The beep lasts 1 to 5000 milliseconds"},
  };
  for (auto [line, message] : cases) {
    Command("cls");
    Command(line);
    EXPECT_TRUE(Contains(ScreenText(), message)) << line << "\n" << ScreenText();
  }
}

// Lines of commands with arguments made of anything the parsers might trip
// over: each one ends in the prompt, never in a hang.
TEST_F(Monitor, RandomArgumentsNeverHang) {
  Boot();
  std::mt19937 random(16);
  const char* words[] = {"help", "info", "time", "mem", "beep", "colour", "cls", "frob", ""};
  const std::string alphabet = "0123456789abcdefgx:- ";
  for (int i = 0; i < 100; i++) {
    std::string line = words[random() % 9];
    int n = static_cast<int>(random() % 24);
    for (int k = 0; k < n; k++) line += alphabet[random() % alphabet.size()];
    if (line.rfind("beep", 0) == 0) line = "beep " + std::to_string(random() % 9000);
    ASSERT_TRUE(RunToPrompt(60)) << ScreenText();
    QueueLine(line);
    RunFrames(2);
    ASSERT_TRUE(RunToPrompt(10 * Fw::FramesPerSecond)) << line << "\n" << ScreenText();
    std::string echo = "> " + line.substr(0, line.find_last_not_of(' ') + 1);
    if (line.rfind("cls", 0) != 0 && line.rfind("mem", 0) != 0) {
      EXPECT_TRUE(Contains(ScreenText(), echo + "\n")) << echo << "\n" << ScreenText();
    }
  }
}

TEST_F(Monitor, PokeMemAndGo) {
  Boot();
  // LD A,42h; LD (C900h),A; RET
  Command("poke c800 3e 42 32 00 c9 c9");
  Command("mem c800 6");
  EXPECT_TRUE(Contains(ScreenText(), "C800  3E 42 32 00 C9 C9")) << ScreenText();
  Command("go c800");
  EXPECT_EQ(RAM[0xC900], 0x42);
}

TEST_F(Monitor, TimeSetsTheClock) {
  Boot();
  Command("time 2001-09-09 01:46:40");
  EXPECT_EQ(GA.Reg[0xA], 40);
  EXPECT_EQ(GA.Reg[0xB], 46);
  EXPECT_EQ(GA.Reg[0xC], 1);
  EXPECT_EQ(GA.Reg[0xD], 9);
  EXPECT_EQ(GA.Reg[0xE], 9);
  EXPECT_EQ(GA.Reg[0xF], 21);
  Command("time 23:59");
  Command("time");
  EXPECT_TRUE(Contains(ScreenText(), "The date and time: 2001-09-09 23:59:0")) << ScreenText();
  Command("time 2000-02-29");  // a leap day: kept, the time of day too
  EXPECT_EQ(GA.Reg[0xD], 29);
  EXPECT_EQ(GA.Reg[0xC], 23);
}

// Shift and Caps Lock reach the console; KEYS shows the set-2 bytes.
TEST_F(Monitor, KeyboardDecodingAndKeys) {
  Boot();
  TypeText("Ab");
  PressKey(0x3A);  // Caps Lock
  TypeText("cD");
  RunFrames(5);
  EXPECT_TRUE(Contains(ScreenText(), "> AbCd")) << ScreenText();
  EXPECT_TRUE(Contains(ScreenRow(0), "Caps")) << ScreenRow(0);
  PressKey(0x3A);
  PressKey(0x01);  // Esc clears the line
  RunFrames(5);
  EXPECT_FALSE(Contains(ScreenText(), "> AbCd")) << ScreenText();
  EXPECT_FALSE(Contains(ScreenRow(0), "Caps")) << ScreenRow(0);
}

TEST_F(Monitor, KeysShowsTheBytesOfAKey) {
  Boot();
  ASSERT_TRUE(RunToPrompt(60));
  TypeText("keys\n");
  RunFrames(10);
  PressKey(0x1E);  // A
  PressKey(0xC8);  // Up (E0 75)
  PressKey(0x01);  // Esc ends it
  ASSERT_TRUE(RunToPrompt(60)) << ScreenText();
  std::string screen = ScreenText();
  EXPECT_TRUE(Contains(screen, "\n1C\nF0 1C\n")) << screen;
  EXPECT_TRUE(Contains(screen, "\nE0 75\nE0 F0 75\n")) << screen;
  EXPECT_TRUE(Contains(screen, "End of KEYS.")) << screen;
}

TEST_F(Monitor, MousePacketsMoveThePointer) {
  Boot();
  if (DirectReadPort(0x0021) != 0x01) GTEST_SKIP() << "serial port 0 is not there";
  SetMouseCapture(true);
  HostMouseMotion(30, -20);  // right and up, left button held
  HostMouseButton(0, true);
  RunFrames(1);
  RunFrames(10);
  EXPECT_EQ(RAM[Fw::PointerX] | RAM[Fw::PointerX + 1] << 8, 350);
  EXPECT_EQ(RAM[Fw::PointerY] | RAM[Fw::PointerY + 1] << 8, 220);
  EXPECT_TRUE(Contains(ScreenRow(0), "Mouse 350,220 L--")) << ScreenRow(0);
  HostMouseButton(0, false);
  for (int i = 0; i < 7; i++) {  // far off the picture: held at its edge
    HostMouseMotion(-100, 100);
    RunFrames(1);
  }
  RunFrames(10);
  EXPECT_TRUE(Contains(ScreenRow(0), "Mouse 000,479 ---")) << ScreenRow(0);
}

TEST_F(Monitor, ColoursSurviveAPowerOn) {
  Boot();
  Command("colour 21 12 9");
  EXPECT_TRUE(Contains(ScreenText(), "The colours are kept in flash.")) << ScreenText();
  EXPECT_EQ(GA.Palette[0], 12);
  EXPECT_EQ(GA.Palette[1], 21);
  Boot();  // saves the flash to its file and loads it again
  EXPECT_EQ(GA.Palette[0], 12);
  EXPECT_EQ(GA.Palette[1], 21);
  EXPECT_EQ(GA.Reg[7] & 0x1F, 9);
  Command("colour");
  EXPECT_TRUE(Contains(ScreenText(), "Colours text 21, background 12, border 9")) << ScreenText();
}

// A full settings block is erased and the new record written at its start.
TEST_F(Monitor, FullSettingsBlockStartsAgain) {
  std::vector<uint8_t> flash(1048576, 0xFF);
  std::memcpy(flash.data(), FirmwareROM, FirmwareROMSize);
  for (int k = 0; k < 4096; k++) {
    uint8_t* r = &flash[0x10000 + 16 * k];
    r[0] = 'S';
    r[1] = 1;
    r[2] = 23;
    r[3] = 8;
    r[4] = static_cast<uint8_t>(k % 32);
    uint8_t sum = 0;
    for (int i = 0; i < 15; i++) sum = static_cast<uint8_t>(sum + r[i]);
    r[15] = static_cast<uint8_t>(-sum);
  }
  // a record cut short by a power cut is passed over
  flash[0x10000 + 16 * 4095 + 15] ^= 1;
  std::ofstream(ProgramDir + "1024.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(flash.data()), static_cast<std::streamsize>(flash.size()));
  Boot();
  EXPECT_EQ(GA.Reg[7] & 0x1F, 4094 % 32);  // the last valid record
  Command("colour 1 2 3");
  EXPECT_TRUE(Contains(ScreenText(), "kept in flash")) << ScreenText();
  EXPECT_EQ(FlashMemory[0x10000], 'S');
  EXPECT_EQ(FlashMemory[0x10004], 3);
  EXPECT_TRUE(std::all_of(FlashMemory.begin() + 0x10010, FlashMemory.begin() + 0x20000,
                          [](uint8_t b) { return b == 0xFF; }));
  Boot();
  EXPECT_EQ(GA.Palette[1], 1);
  EXPECT_EQ(GA.Palette[0], 2);
}

TEST_F(Monitor, ModesShowsTheLineModesAndComesBack) {
  Boot();
  std::vector<uint8_t> console(RAM.begin() + Fw::LineTable, RAM.begin() + Fw::LineTable + 960);
  TypeText("modes\n");
  RunFrames(20);
  std::string text = ScreenText();  // the text screen keeps the console's text
  EXPECT_TRUE(Contains(text, "\n> modes\n")) << text;
  int modes[4] = {};
  for (int y = 0; y < 480; y++) modes[RAM[Fw::LineTable + 2 * y + 1] >> 6]++;
  EXPECT_EQ(modes[1], 32);
  EXPECT_EQ(modes[2], 32);
  EXPECT_EQ(RAM[Fw::LineTable + 1] & 0x3F, 7 * 4);  // the picture's own pages
  PressKey(0x39);
  ASSERT_TRUE(RunToPrompt(60));
  EXPECT_TRUE(std::equal(console.begin(), console.end(), RAM.begin() + Fw::LineTable));
  std::string after = ScreenText();  // (row 0 has the clock)
  auto console_text = [](const std::string& t) {
    return t.substr(t.find('\n'), t.find("> modes\n") - t.find('\n'));
  };
  EXPECT_EQ(console_text(after), console_text(text));
}

struct TRecordingGUI : TGUI {
  int Resets = 0, PowerStates = 0;
  void PostResetMachine(int wParam) override {
    if (wParam == 0) Resets++;
  }
  void PostPowerState() override { PowerStates++; }
};

TEST_F(Monitor, ResetAsksForTheMachineResetAndOffWaitsForThePowerButton) {
  TRecordingGUI gui;
  SetGUI(&gui);
  Boot();
  int powerStates = gui.PowerStates;
  TypeText("reset\n");
  RunFrames(10);
  EXPECT_EQ(gui.Resets, 1);
  // nobody resets the machine here: the firmware starts again by itself
  EXPECT_TRUE(RunToPrompt(2 * Fw::FramesPerSecond)) << ScreenText();
  TypeText("off\n");
  RunFrames(Fw::FramesPerSecond);
  EXPECT_GT(gui.PowerStates, powerStates);
  EXPECT_EQ(RAM[Fw::Prompt], 0);
  RunFrames(Fw::FramesPerSecond);
  EXPECT_EQ(RAM[Fw::Prompt], 0);  // off until the power button
  PowerButton(true);
  RunFrames(2);
  PowerButton(false);
  EXPECT_TRUE(RunToPrompt(2 * Fw::FramesPerSecond)) << ScreenText();
  SetGUI(nullptr);
}

}  // namespace
