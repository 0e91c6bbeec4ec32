// A powered-on machine driven through the gate array's ports and the event
// queue (never through processor instructions), with a bridge that counts
// what the machine asks of the window.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "core/U_GUI.h"
#include "core/U_PCW.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "support/TestMachine.h"

struct TCountingGUI : TGUI {
  int Resets = 0, PowerStates = 0, NewFrames = 0;
  void PostResetMachine(int wParam) override { Resets += wParam == 0; }
  void PostPowerState() override { PowerStates++; }
  void PostNewFrame() override { NewFrames++; }
};

// 2024-03-05 13:45:30.500, the clock every reset of these tests loads.
constexpr THostTime TestHostTime = {2024, 3, 5, 13, 45, 30, 500};

class GateArrayTest : public MachineTest {
 protected:
  TCountingGUI Gui;

  void SetUp() override {
    SetFixedHostTime(&TestHostTime);
    MachineTest::SetUp();
    SetGUI(&Gui);
  }
  void TearDown() override {
    SetGUI(nullptr);
    SetFixedHostTime(nullptr);
    // Registers survive power-ons: leave them as a fresh program has them
    // for the tests that follow in this program.
    GA = TGateArray{};
  }

  static void Out(uint8_t port, uint8_t v) { WritePort(port, v); }
  static uint8_t In(uint8_t port) { return ReadPort(port); }

  // Serves every queued entry due up to frame time t, the clock following
  // them; a frame end on the way rebases t with the clock. Ends at t.
  static void RunTo(int32_t t) {
    while (EventQueue.Entries[0].Due <= t) {
      const TEventEntry head = EventQueue.Entries[0];
      TStates = std::max(TStates, head.Due);
      ServiceHeadEvent();
      if (head.Callback == FrameEnd) t -= FrameTStates;
    }
    TStates = std::max(TStates, t);
  }
  static void RunFrames(int n) {
    for (int i = 0; i < n; i++) RunTo(FrameTStates);
  }
  // The due time of the first queued entry of a named event, or -1.
  static int32_t DueOf(const char* name) {
    const TEvento cb = FindEvent(name);
    for (int i = 0; i < EventQueue.Count; i++)
      if (EventQueue.Entries[i].Callback == cb) return EventQueue.Entries[i].Due;
    return -1;
  }
};
