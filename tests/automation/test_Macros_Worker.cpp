// The interpreter's worker thread against the main thread: a new text while
// one runs, and a text that waits for the main thread or sleeps.
#include <gtest/gtest.h>

#include <atomic>

#include "automation/U_Macros.h"
#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_Utilidades.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"
#include "support/Watchdog.h"

namespace {

// The window's way: the fast-mode command runs on the main thread while the
// interpreter's worker waits for it.
struct TWindowGUI : TGUI {
  std::atomic<int> FastCalls{0};
  void FastModeCommand(bool on) override {
    RunOnMainThread([this, on] {
      TGUI::FastModeCommand(on);
      FastCalls++;
    });
  }
};

class MacrosWorker : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    SetGUI(&Gui);
  }
  void TearDown() override {
    M.Stop();
    StopEmulation();
    GUI_Rapido(false);
    SetGUI(nullptr);
  }
  static std::string File(const std::string& name) { return ProgramDir + name; }
  void WaitUntilIdle() {
    WaitServing([this] { return !M.Busy(); });
  }
  TMacros M;
  TWindowGUI Gui;
};

TEST_F(MacrosWorker, ANewTextCutsAWaitShortAndServesTheMainThreadMeanwhile) {
  TWatchdog guard;  // a deadlock or a sleep left to run ends the program
  // The first text is past SPEED (run on the main thread) and in its WAIT.
  M.Ejecuta("* SPEED ON WAIT 600000 BINSAVE 0 1 " + File("first.bin"));
  WaitServing([this] { return Gui.FastCalls == 1; });
  M.Ejecuta("* BINSAVE 0 1 " + File("second.bin"));
  WaitUntilIdle();
  EXPECT_FALSE(FileExists(File("first.bin")));  // never reached
  EXPECT_TRUE(FileExists(File("second.bin")));
  EXPECT_TRUE(FastMode);

  // A text that waits for the main thread when the next one comes: the
  // main thread serves it while it waits for the worker to end.
  M.Ejecuta("* SPEED OFF SPEED ON SPEED OFF");
  M.Ejecuta("* BINSAVE 0 1 " + File("third.bin"));
  WaitUntilIdle();
  EXPECT_TRUE(FileExists(File("third.bin")));
}

// A text stopped before its end names the command it did not reach.
TEST_F(MacrosWorker, AStoppedTextNamesTheCommandItDidNotReach) {
  TWatchdog guard;
  M.Ejecuta("* SPEED ON WAIT 600000 BINSAVE 0 1 " + File("x.bin") + " EXIT");
  WaitServing([this] { return Gui.FastCalls == 1; });
  M.Stop();
  EXPECT_EQ(M.Unreached(), "BINSAVE");
  // a text that ends by itself leaves nothing undone
  M.Ejecuta("* BINSAVE 0 1 " + File("y.bin"));
  WaitUntilIdle();
  EXPECT_EQ(M.Unreached(), "");
}

}  // namespace
