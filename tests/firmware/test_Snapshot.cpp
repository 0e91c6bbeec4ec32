// A snapshot of the running firmware, and a recording of its port input,
// take a machine up exactly where it was.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FirmwareMachine.h"
#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_PCW.h"
#include "cpu/U_Z80.h"
#include "host/U_Entradas.h"
#include "host/U_Render.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "persist/U_Actions.h"
#include "core/U_Cfg.h"
#include "persist/U_Snap.h"
#include "support/TestMachine.h"

namespace {

class SnapshotRun : public FirmwareTest {};

struct TState {
  std::vector<uint8_t> Ram;
  std::vector<uint32_t> Picture;
  uint16_t PC;
  int32_t T;
};

TState Now() {
  return {RAM, std::vector<uint32_t>(FrameBuffer, FrameBuffer + 420000), Z80.PC, TStates};
}

// After the snapshot: Enter on the typed command, then 200 frames.
TState Continue() {
  PressKey(0x1C);
  RunFrames(200);
  return Now();
}

TEST_F(SnapshotRun, ASnapshotTakenMidRunContinuesIdentically) {
  PowerOnWith(1048576, true);
  ASSERT_TRUE(RunToPrompt(200));
  TypeText("mem 0");
  RunFrames(13);  // mid-frame, mid-run
  for (int i = 0; i < 1234; i++) MachineStep();
  std::string file = ProgramDir + "mid.p16";
  SaveSnapshot(file, true);
  TState first = Continue();
  ASSERT_NE(ScreenText().find("0000  F3"), std::string::npos) << ScreenText();

  // another machine: a new program directory, another clock, powered on afresh
  PrepareMachine();
  THostTime other = {2031, 7, 4, 1, 2, 3, 0};
  SetFixedHostTime(&other);
  PowerOnWith(1048576, false);
  RunFrames(50);
  LoadSnapshot(file);
  TState second = Continue();

  EXPECT_EQ(second.PC, first.PC);
  EXPECT_EQ(second.T, first.T);
  EXPECT_TRUE(second.Ram == first.Ram);
  EXPECT_TRUE(second.Picture == first.Picture);
}

// ---------------------------------------------------------------- input recording

uint8_t Live = 0;
uint8_t LivePort(uint16_t) { return Live++; }

struct TPlaybackGUI : TGUI {
  int StateChanges = 0;
  void RecordingStateChanged() override { StateChanges++; }
};

// At 0x4000 (RAM page 0 in slot 1): 20,000 reads of port 0x40 stored from
// 0x8000 on (RAM pages 1 and 2 in slots 2 and 3), then one more read and HALT.
const uint8_t Reader[] = {
    0x21, 0x00, 0x80,  // LD HL,8000
    0x01, 0x20, 0x4E,  // LD BC,20000
    0xDB, 0x40,        // loop: IN A,(40)
    0x77,              // LD (HL),A
    0x23,              // INC HL
    0x0B,              // DEC BC
    0x78,              // LD A,B
    0xB1,              // OR C
    0x20, 0xF7,        // JR NZ,loop
    0xDB, 0x40,        // IN A,(40)   (0x400F: the 20,001st read)
    0x76,              // HALT
};
constexpr uint16_t LastRead = 0x400F;

void LoadReader() {
  GA.Reg[1] = 0x80;
  GA.Reg[2] = 0x81;
  GA.Reg[3] = 0x82;
  RebuildMemoryMap();
  std::memcpy(&RAM[0], Reader, sizeof Reader);
  Z80.PC = 0x4000;
  Z80.IFF1 = Z80.IFF2 = false;
  InPorts[0x40] = LivePort;
}

TEST_F(SnapshotRun, PlayingARecordingBackFeedsTheSameReadsAndStopsAfterTheLast) {
  TPlaybackGUI gui;
  SetGUI(&gui);
  PowerOnWith(1048576, true);
  RunFrames(10);
  LoadReader();
  std::string file = ProgramDir + "reads.a16";
  Live = 0;
  StartRecording(file);
  ASSERT_TRUE(RunToPC(LastRead, 2000000));
  EXPECT_EQ(StopActions(), "");
  std::vector<uint8_t> recorded(RAM.begin() + 0x4000, RAM.begin() + 0x4000 + 20000);

  Live = 100;  // the port now answers something else
  StartPlayback(file);
  InPorts[0x40] = LivePort;  // the power-on gave the port back its default
  EXPECT_EQ(ActionMode(), 2);
  Running = true;
  uint64_t steps = 0;
  while (Running && steps++ < 2000000) MachineStep();
  EXPECT_FALSE(Running);  // the 20,001st read ended the playback
  EXPECT_EQ(Z80.PC, LastRead + 2);
  EXPECT_EQ(ActionMode(), 0);
  EXPECT_GE(gui.StateChanges, 4);  // on and off, twice: the commands follow
  EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), RAM.begin() + 0x4000));
  // the device saw every read; the last one gave its live value
  EXPECT_EQ(Z80.AF.b.h, static_cast<uint8_t>(100 + 20000));
  SetGUI(nullptr);
}

}  // namespace
