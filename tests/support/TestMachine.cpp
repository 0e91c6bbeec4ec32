#include "support/TestMachine.h"

#include <cstdlib>
#include <filesystem>

#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_PCW.h"
#include "host/U_Audio.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "persist/U_Config.h"

namespace {
// Removes the test's temporary directories when the program ends.
struct TTempDirs {
  std::vector<std::string> Dirs;
  ~TTempDirs() {
    std::error_code ec;
    for (const auto& d : Dirs) std::filesystem::remove_all(d, ec);
  }
};
TTempDirs TempDirs;
}  // namespace

std::string MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "p16test-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("cannot create a temporary directory");
  TempDirs.Dirs.push_back(buf.data());
  return std::string(buf.data()) + "/";
}

void PrepareMachine() {
  static bool initialised = false;
  SetGUI(nullptr);
  // No flash of an earlier test may be saved into the new directory.
  FlashMemory.clear();
  Running = false;
  UserFastMode(false);
  SpeedNumerator = SpeedDenominator = 1;
  SetProgramDir(MakeTempDir());
  CfgPCW = TCfgPCW{};
  CfgEMU = TCfgEMU{};
  CfgEMU.Mount_Dir = ProgramDir;
  if (!initialised) {
    MachineInit();
    initialised = true;
  }
  // a fresh program start: no bank register or palette kept from another test
  GA = TGateArray{};
  LoadColourTable();
}

void MachineTest::SetUp() {
  PrepareMachine();
  PowerOn();
  AudioPrepare();
}

std::string TestDataDir() {
  const char* d = std::getenv("P16_TESTDATA_DIR");
  if (!d || !*d || !std::filesystem::is_directory(d)) return {};
  return d;
}
