/*
 * Sets up and inspects the emulated machine for tests. PrepareMachine resets global state before
 * each test: a new program directory, default configurations, gate array and colour table, with
 * MachineInit and the standard host run only on the first call. MachineTest::SetUp then powers on
 * and prepares audio. TMachineState::Now snapshots memory, configuration, clock, event queue,
 * processor, devices and discs, and ExpectUnchanged compares a later snapshot with it field by
 * field.
 */
#include "support/TestMachine.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_PCW.h"
#include "cpu/U_Z80.h"
#include "devices/U_ATA.h"
#include "devices/U_FDC.h"
#include "devices/U_Serie.h"
#include "devices/U_Unidad.h"
#include "host/U_Audio.h"
#include "host/U_StandardHost.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "persist/U_Config.h"
#include "core/U_Lista.h"
#include "support/ScratchDir.h"

namespace {
// The tests' temporary directories, removed when the program ends.
std::vector<std::unique_ptr<TScratchDir>> TempDirs;
}  // namespace

// Each directory stays alive in TempDirs until the program ends; the trailing slash lets callers
// append file names directly.
std::string MakeTempDir() {
  TempDirs.push_back(std::make_unique<TScratchDir>("p16test"));
  return TempDirs.back()->Path() + "/";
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
  // This must follow the reset of CfgEMU, which would otherwise clear it.
  CfgEMU.Mount_Dir = ProgramDir;
  if (!initialised) {
    MachineInit();
    UseStandardHost();  // the host input, presentation and sound of the programs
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
  // An unset, empty or non-directory value all give an empty string.
  if (!d || !*d || !std::filesystem::is_directory(d)) return {};
  return d;
}

TMachineState TMachineState::Now() {
  TMachineState s;
  s.Ram = RAM;
  s.Flash = FlashMemory;
  TLista l;
  CfgPCW.WriteTo(l);
  s.Config = l.SaveToText();
  s.Time = TStates;
  s.Frames = FrameCount;
  // Due times and callbacks are kept in queue order, so any reordering also counts as a change.
  for (int i = 0; i < EventQueue.Count; i++)
    s.Queue.emplace_back(EventQueue.Entries[i].Due, EventQueue.Entries[i].Callback);
  s.PC = Z80.PC;
  TLista devices;
  GateArraySaveState(devices);
  FdcSaveState(devices);
  SerialSaveState(devices);
  Z80SaveState(devices);
  s.Devices = devices.SaveToText();
  s.FdcDOR = Fdc.DOR;
  // Only the disc objects' addresses are kept, so a later comparison checks that the same discs
  // are inserted, not their contents.
  for (int d = 0; d < 2; d++) s.Discs[d] = Drives[d].Disc.get();
  s.HardDiscFile = HardDisc.FileName;
  return s;
}

void ExpectUnchanged(const TMachineState& before, const std::string& what) {
  TMachineState now = TMachineState::Now();
  EXPECT_TRUE(now.Ram == before.Ram) << what << ": RAM changed";
  EXPECT_TRUE(now.Flash == before.Flash) << what << ": flash changed";
  EXPECT_EQ(now.Config, before.Config) << what;
  EXPECT_EQ(now.Time, before.Time) << what;
  EXPECT_EQ(now.Frames, before.Frames) << what;
  EXPECT_TRUE(now.Queue == before.Queue) << what << ": event queue changed";
  EXPECT_EQ(now.PC, before.PC) << what;
  EXPECT_EQ(now.Devices, before.Devices) << what;
  EXPECT_EQ(now.FdcDOR, before.FdcDOR) << what << ": the disc controller's digital output register";
  EXPECT_EQ(now.Discs[0], before.Discs[0]) << what << ": drive A";
  EXPECT_EQ(now.Discs[1], before.Discs[1]) << what << ": drive B";
  EXPECT_EQ(now.HardDiscFile, before.HardDiscFile) << what;
  // and every slot shows the page its bank register names, in the arrays
  // that exist
  for (int i = 0; i < 4; i++) {
    uint8_t r = GA.Reg[i];
    // Bit 7 picks RAM over flash and the low seven bits the 16 KB page. For example, r = 0x83
    // expects RAM[0xC123] at slot address i*0x4000+0x123, and a page past the array's end is
    // expected to read 0xFF.
    const std::vector<uint8_t>& array = (r & 0x80) ? RAM : FlashMemory;
    std::size_t at = static_cast<std::size_t>(r & 0x7F) * 0x4000 + 0x123;
    uint8_t want = at < array.size() ? array[at] : 0xFF;
    EXPECT_EQ(PeekMem(TView::Read, static_cast<uint16_t>(i * 0x4000 + 0x123)), want) << what << ": slot " << i;
  }
}
