// The emulation thread: start and stop, the pause protocol, the calls it
// makes on the main thread, errors inside the machine, the speed table.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_PCW.h"
#include "host/U_Audio.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"
#include "support/Watchdog.h"

namespace {

// A window stand-in. With Marshal set, the synchronous calls run on the
// main thread and the emulation thread waits for them, as with the window.
class TTestGUI : public TGUI {
 public:
  bool Marshal = false;
  std::atomic<int> Starts{0}, Stops{0}, Updates{0}, Resets{0}, OffMain{0};

  void StartIndication() override { Call(Starts); }
  void StopIndication() override { Call(Stops); }
  void DebuggerUpdate() override { Call(Updates); }
  // The main window's answer: at a safe point on the main thread.
  void PostResetMachine(int wParam) override {
    Resets++;
    PostToMainThread([wParam] { ResetMachineMessage(wParam != 0); });
  }

 private:
  void Call(std::atomic<int>& count) {
    auto body = [this, &count] {
      if (!IsMainThread()) OffMain++;
      count++;
    };
    if (Marshal)
      RunOnMainThread(body);
    else
      count++;
  }
};

std::atomic<int> AwakeBegins{0}, AwakeEnds{0};

class EmulationTest : public MachineTest {
 protected:
  TTestGUI Gui;
  void SetUp() override {
    MachineTest::SetUp();
    SetGUI(&Gui);
    SetFrameLimit(0);
    AwakeBegins = AwakeEnds = 0;
    KeepAwake.Begin = [] { AwakeBegins++; };
    KeepAwake.End = [] { AwakeEnds++; };
  }
  void TearDown() override {
    StopEmulation();
    KeepAwake = {};
    SetFrameLimit(0);
    SetGUI(nullptr);
  }
  // Runs the machine on its thread for exactly n frames.
  static void RunFrames(uint64_t n) {
    SetFrameLimit(n);
    StartEmulation();
    WaitServing([] { return !EmulationActive(); });
  }
};

void Boom() { throw std::runtime_error("the device broke"); }

void StopFromInside() {
  // On the emulation thread a pause only clears Running; it never waits for itself.
  EXPECT_TRUE(PauseEmulation());
}

TEST_F(EmulationTest, RunsExactlyTheFramesAskedForAndIndicatesStartAndStop) {
  const uint64_t before = EmulatedFrames;
  RunFrames(5);
  EXPECT_EQ(EmulatedFrames - before, 5u);
  EXPECT_EQ(FrameCount, 5u);
  EXPECT_TRUE(FrameLimitReached());
  EXPECT_FALSE(Running);
  EXPECT_EQ(Gui.Starts, 1);
  EXPECT_EQ(Gui.Stops, 1);
  EXPECT_EQ(Gui.Updates, 1);
  EXPECT_EQ(AwakeBegins, 1);
  EXPECT_EQ(AwakeEnds, 1);
}

// A command that pauses and resumes the machine at its last frame starts it
// again once the limit is reached: that start runs no further frame.
TEST_F(EmulationTest, AStartAfterTheFrameLimitRunsNoFurtherFrame) {
  RunFrames(3);
  const uint64_t frames = EmulatedFrames;
  {
    TWatchdog guard([] {
      Running = false;
      WakeMainThread();
    });
    StartEmulation();
    WaitServing([] { return !EmulationActive(); });
  }
  EXPECT_EQ(EmulatedFrames, frames);
  EXPECT_EQ(FrameCount, 3u);
  EXPECT_TRUE(FrameLimitReached());
  EXPECT_EQ(Gui.Stops, 2);
}

TEST_F(EmulationTest, StartWhileRunningDoesNothingAndStopEndsTheThread) {
  StartEmulation();
  EXPECT_TRUE(Running);
  EXPECT_TRUE(EmulationActive());
  StartEmulation();
  StopEmulation();
  EXPECT_FALSE(Running);
  EXPECT_FALSE(EmulationActive());
  StopEmulation();  // stopped already: nothing to wait for
  EXPECT_EQ(AwakeBegins, 1);
  EXPECT_EQ(AwakeEnds, 1);
  EXPECT_EQ(Gui.Stops, 1);
}

TEST_F(EmulationTest, StopWhileTheThreadWaitsOnTheMainThreadDoesNotHang) {
  Gui.Marshal = true;
  // The start indication cannot run before the main thread serves it, so the
  // emulation thread is waiting on it (or about to) when the stop comes.
  StartEmulation();
  StopEmulation();
  EXPECT_FALSE(EmulationActive());
  EXPECT_EQ(Gui.Starts, 1);
  EXPECT_EQ(Gui.Stops, 1);
  EXPECT_EQ(Gui.Updates, 1);
  EXPECT_EQ(Gui.OffMain, 0);
}

TEST_F(EmulationTest, AnotherThreadMayStartAndStopWhileTheMainThreadServes) {
  Gui.Marshal = true;
  std::atomic<bool> done{false};
  std::thread worker([&done] {
    for (int i = 0; i < 3; i++) {
      StartEmulation();
      bool was = PauseEmulation();
      EXPECT_TRUE(was);
    }
    done = true;
    WakeMainThread();
  });
  WaitServing([&done] { return done.load(); });
  worker.join();
  EXPECT_FALSE(EmulationActive());
  EXPECT_EQ(Gui.Starts, 3);
  EXPECT_EQ(Gui.Stops, 3);
  EXPECT_EQ(Gui.OffMain, 0);
}

TEST_F(EmulationTest, PauseProtocolKeepsAStoppedMachineStoppedAndARunningOneRunning) {
  RunFrames(3);
  ASSERT_EQ(FrameCount, 3u);
  ResetMachineMessage(false);  // reset while stopped
  EXPECT_EQ(FrameCount, 0u);
  EXPECT_FALSE(Running);
  EXPECT_FALSE(EmulationActive());

  SetFrameLimit(0);
  StartEmulation();
  ResetMachineMessage(true);  // power-on while running
  EXPECT_TRUE(Running);
  EXPECT_TRUE(EmulationActive());
  StopEmulation();
  EXPECT_EQ(Gui.Starts, 3);
  EXPECT_EQ(Gui.Stops, 3);
}

// The Hardware dialog's power-on: a configuration that cannot be built leaves
// the running machine running where it was, with its memory and settings; one
// that can is taken, and the machine runs on with it.
TEST_F(EmulationTest, ANewHardwareConfigurationThatFailsLeavesTheMachineRunningAsItWas) {
  RunFrames(3);
  RAM[0x4000] = 0x5A;
  std::filesystem::create_symlink("/proc/self/mem", ProgramDir + "2048.bin");  // cannot be read
  TCfgPCW bigger = CfgPCW;
  bigger.Flash = 2097152;
  SetFrameLimit(0);
  StartEmulation();
  try {
    PowerOnWithHardware(bigger);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("2048.bin"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(Running);
  EXPECT_TRUE(EmulationActive());
  StopEmulation();
  EXPECT_GE(FrameCount, 3u);  // never powered on afresh (that counts from 0)
  EXPECT_EQ(RAM[0x4000], 0x5A);
  EXPECT_EQ(CfgPCW.Flash, 1048576);
  EXPECT_EQ(FlashMemory.size(), 1048576u);

  TCfgPCW moreRam = CfgPCW;
  moreRam.Memory = 2097152;
  StartEmulation();
  PowerOnWithHardware(moreRam);
  EXPECT_TRUE(Running);
  StopEmulation();
  EXPECT_EQ(CfgPCW.Memory, 2097152);
  EXPECT_EQ(RAM.size(), 2097152u);
}

TEST_F(EmulationTest, AnErrorInADeviceStopsAndPowersOnAfresh) {
  RegisterEvent("Test_Boom", Boom);
  ScheduleEvent(1000, Boom);
  StartEmulation();
  WaitServing([] { return !EmulationActive(); });
  ServeMainThreadCalls();
  EXPECT_FALSE(Running);
  EXPECT_EQ(Gui.Resets, 1);
  EXPECT_EQ(LastEmulationError(), "the device broke");
  EXPECT_EQ(Gui.Stops, 1);
  // Powered on afresh: the failing event is gone, and the machine stays stopped.
  for (int i = 0; i < EventQueue.Count; i++) EXPECT_NE(EventQueue.Entries[i].Callback, Boom);
  EXPECT_EQ(FrameCount, 0u);
  EXPECT_FALSE(EmulationActive());
  RunFrames(1);
  EXPECT_EQ(FrameCount, 1u);
}

TEST_F(EmulationTest, APauseOnTheEmulationThreadOnlyStopsIt) {
  RegisterEvent("Test_Stop", StopFromInside);
  ScheduleEvent(1000, StopFromInside);
  StartEmulation();
  WaitServing([] { return !EmulationActive(); });
  EXPECT_FALSE(Running);
  EXPECT_EQ(Gui.Stops, 1);
}

TEST_F(EmulationTest, MainThreadCallsRunThereAndCarryTheirErrorsBack) {
  std::atomic<bool> done{false}, posted{false}, onMain{false};
  std::thread t([&] {
    RunOnMainThread([&onMain] { onMain = IsMainThread(); });
    EXPECT_THROW(RunOnMainThread([] { throw std::runtime_error("no"); }), std::runtime_error);
    PostToMainThread([&posted] { posted = true; });
    done = true;
    WakeMainThread();
  });
  WaitServing([&] { return done && posted; });
  t.join();
  EXPECT_TRUE(onMain);
}

TEST_F(EmulationTest, SpeedTableGivesTheSamplesPerFrame) {
  const int32_t samples[SpeedCount] = {7717, 3087, 2315, 1543, 1157, 771, 514, 385, 257, 192, 77};
  const char* captions[SpeedCount] = {"10%",  "25%",  "33%",  "50%",  "66%",  "100%",
                                      "150%", "200%", "300%", "400%", "1000%"};
  for (int tag = 0; tag < SpeedCount; tag++) {
    SetSpeed(tag);
    EXPECT_EQ(SamplesPerFrame, samples[tag]) << captions[tag];
    EXPECT_STREQ(SpeedTable[tag].Caption, captions[tag]);
    EXPECT_LE(ClearBytes, AudioBufferBytes);
  }
  EXPECT_THROW(SetSpeed(11), std::runtime_error);
  EXPECT_THROW(SetSpeed(-1), std::runtime_error);
  SetSpeed(SpeedNormal);
  EXPECT_EQ(SpeedNumerator, 1);
  EXPECT_EQ(SpeedDenominator, 1);
}

TEST_F(EmulationTest, SpeedChangeResumesARunningMachine) {
  StartEmulation();
  SetSpeed(9);
  EXPECT_TRUE(Running);
  EXPECT_EQ(SamplesPerFrame, 192);
  StopEmulation();
  SetSpeed(SpeedNormal);
  EXPECT_FALSE(Running);
}

TEST_F(EmulationTest, FastModeCommandWithoutAWindowSetsTheFlag) {
  SetGUI(nullptr);
  GUI_Rapido(true);
  EXPECT_TRUE(FastMode);
  GUI_Rapido(false);
  EXPECT_FALSE(FastMode);
  EXPECT_TRUE(PictureDue());
}

// The user's fast mode is never ended by the drive's motor; the drive's own
// "Fast load" ends with it. Steps: u = the user's command on / off, m = the
// motor (with "Fast load") starting / stopping; then whether fast mode is on.
TEST_F(EmulationTest, TheDrivesMotorEndsOnlyTheFastModeItSwitchedOn) {
  struct TFastGUI : TGUI {
    int Changes = 0;
    void FastModeChanged() override { Changes++; }
  } gui;
  SetGUI(&gui);
  struct {
    const char* steps;
    bool fast;
    int changes;  // check-mark updates the drive asked for
  } cases[] = {
      {"m+ m-", false, 2},        // fast load alone
      {"u+ m+ m-", true, 0},      // --fast, then a disc read
      {"m-", false, 0},           // a disc inserted with the motor off
      {"m+ u+ m-", true, 1},      // SPEED ON while the drive's is on: the user's now
      {"m+ u- m-", false, 1},     // the user ends the drive's fast mode
      {"m+ u- u+ m- m+", true, 1},
      {"u+ u- m+ m-", false, 2},
  };
  for (const auto& c : cases) {
    UserFastMode(false);
    gui.Changes = 0;
    std::string steps = c.steps;
    for (size_t i = 0; i + 1 < steps.size(); i += 3) {
      const bool on = steps[i + 1] == '+';
      if (steps[i] == 'u')
        GUI_Rapido(on);
      else
        DriveFastLoad(on);
    }
    EXPECT_EQ(FastMode, c.fast) << c.steps;
    EXPECT_EQ(gui.Changes, c.changes) << c.steps;
  }
  UserFastMode(false);
}

}  // namespace

// A burst of reset requests before the main thread answers makes one call,
// and a power-on among them wins.
TEST(ResetRequests, ABurstMakesOneCallAndAPowerOnOutranksAReset) {
  struct Case {
    std::vector<int> requests;
    int posts;
    bool powerOn;
  };
  const Case cases[] = {
      {{0}, 1, false},
      {{1}, 1, true},
      {{0, 0, 0}, 1, false},
      {{0, 1, 0}, 1, true},
      {{1, 0, 1}, 1, true},
  };
  for (const Case& c : cases) {
    TResetRequests r;
    int posts = 0;
    for (int w : c.requests) posts += r.Request(w);
    EXPECT_EQ(posts, c.posts);
    EXPECT_EQ(r.Take(), c.powerOn);
    EXPECT_TRUE(r.Request(0)) << "answered requests are forgotten";
  }
}
