// Helpers for tests of the machine: a private program directory, a default
// configuration and a freshly powered-on machine.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

// Folder of the optional test data, or empty when it is absent.
std::string TestDataDir();
