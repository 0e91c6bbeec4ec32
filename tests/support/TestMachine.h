// Helpers for tests of the machine: a private program directory, a default
// configuration and a freshly powered-on machine.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/U_GUI.h"
#include "core/U_PCW.h"

// A new empty directory under the system's temporary directory.
std::string MakeTempDir();

// Makes ProgramDir a new temporary directory and resets both configuration
// records to their defaults. Runs MachineInit once per test program.
void PrepareMachine();

// A powered-on machine with the default configuration (built-in firmware,
// 1 MB RAM and flash), stopped, in a private program directory.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

// A bridge that keeps what the machine tells the window, and answers the
// hard-disc question of a snapshot with Attach, its flash question with
// LoadFlash.
struct TMessagesGUI : TGUI {
  std::vector<std::string> Errors, Warnings, Questions, FlashQuestions;
  bool Attach = false;
  bool LoadFlash = true;
  bool ReplaceFlash(const std::string& snapshot, const std::string& flashFile) override {
    FlashQuestions.push_back(snapshot + " -> " + flashFile);
    return LoadFlash;
  }
  void PostError(const std::string& text) override { Errors.push_back(text); }
  void PostWarning(const std::string& text) override { Warnings.push_back(text); }
  bool AttachHardDisc(const std::string& image, const std::string&) override {
    Questions.push_back(image);
    return Attach;
  }
};

// What a failed power-on or snapshot load must leave as it was: memory,
// configuration, clock, queue, processor, the devices' state, discs and
// hard disc.
struct TMachineState {
  std::vector<uint8_t> Ram, Flash;
  std::string Config;  // TCfgPCW as its key=value text
  int32_t Time = 0;
  uint32_t Frames = 0;
  std::vector<std::pair<int32_t, TEvento>> Queue;
  uint16_t PC = 0;
  std::string Devices;  // the gate array's, disc controller's, serial ports' and processor's keys
  uint8_t FdcDOR = 0;   // the disc controller's digital output register (not a key)
  const void* Discs[2] = {};
  std::string HardDiscFile;
  static TMachineState Now();
};
// Expects every part of the machine to be as in before.
void ExpectUnchanged(const TMachineState& before, const std::string& what);

// Folder of the optional test data, or empty when it is absent.
std::string TestDataDir();
