// The host input records: the host state the window fills, copied once per
// poll, the reserved keys, the mouse capture and its mutex, the joystick
// record from a controller's readings.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "core/U_GUI.h"
#include "host/U_Entradas.h"

namespace {

constexpr uint8_t KeyA = 0x1E, KeyUp = 0xC8, KeyF9 = 0x43, KeyF1 = 0x3B;

// Counts the MRat repaints and the pointer grabs.
struct TCountingGUI : TGUI {
  int MouseLeds = 0;
  void InvalidateLed(TLed led) override { MouseLeds += led == TLed::Mouse; }
};
std::vector<bool> Grabs;
void RecordGrab(bool on) { Grabs.push_back(on); }

class InputTest : public ::testing::Test {
 protected:
  TCountingGUI Gui;
  void SetUp() override {
    SetMouseCapture(false);
    ReleaseKeyboard();
    SetInputForeground(true);
    Grabs.clear();
    SetGUI(&Gui);
    SetCaptureHook(RecordGrab);
    SetJoystickHost(nullptr);
    InputPoll();
  }
  void TearDown() override {
    SetMouseCapture(false);
    ReleaseKeyboard();
    SetCaptureHook(nullptr);
    SetJoystickHost(nullptr);
    SetGUI(nullptr);
  }
};

TEST_F(InputTest, KeysAreCopiedAtThePollAndAQuickTapIsNotLost) {
  HostKey(KeyA, true);
  HostKey(KeyUp, true);
  EXPECT_EQ(KeyState[KeyA], 0);  // nothing changes between polls
  InputPoll();
  EXPECT_EQ(KeyState[KeyA], 0x80);
  EXPECT_EQ(KeyState[KeyUp], 0x80);
  HostKey(KeyA, false);
  InputPoll();
  EXPECT_EQ(KeyState[KeyA], 0);
  EXPECT_EQ(KeyState[KeyUp], 0x80);

  // Down and up again between two polls: down for one poll, then up.
  HostKey(KeyA, true);
  HostKey(KeyA, false);
  InputPoll();
  EXPECT_EQ(KeyState[KeyA], 0x80);
  InputPoll();
  EXPECT_EQ(KeyState[KeyA], 0);
}

TEST_F(InputTest, ReservedKeysReachTheMachineOnlyWhileTheMouseIsCaptured) {
  for (uint8_t k : ReservedKeys) HostKey(k, true);
  HostKey(KeyF1, true);
  InputPoll();
  for (uint8_t k : ReservedKeys) EXPECT_EQ(KeyState[k], 0) << int(k);
  EXPECT_EQ(KeyState[KeyF1], 0x80);  // F1 is no shortcut
  SetMouseCapture(true);
  InputPoll();
  for (uint8_t k : ReservedKeys) EXPECT_EQ(KeyState[k], 0x80) << int(k);
  SetMouseCapture(false);
  InputPoll();
  EXPECT_EQ(KeyState[KeyF9], 0);
}

TEST_F(InputTest, ReleasingTheKeyboardLetsEveryKeyUp) {
  HostKey(KeyA, true);
  HostKey(0xC5, true);  // Pause
  InputPoll();
  ReleaseKeyboard();
  EXPECT_FALSE(HostKeyDown(KeyA));
  InputPoll();
  uint8_t none[256] = {};
  EXPECT_EQ(std::memcmp(KeyState, none, 256), 0);
}

TEST_F(InputTest, TheCapturedMouseSumsItsMovementPerPoll) {
  HostMouseMotion(5, 5);  // free: not the machine's
  HostMouseButton(0, true);
  InputPoll();
  EXPECT_EQ(MouseState.dx, 0);
  EXPECT_EQ(MouseState.left, 0);

  SetMouseCapture(true);
  HostMouseMotion(3, -1);
  HostMouseMotion(4, -2);
  HostMouseButton(2, true);
  InputPoll();
  EXPECT_EQ(MouseState.dx, 7);
  EXPECT_EQ(MouseState.dy, -3);
  EXPECT_EQ(MouseState.left, 0);  // pressed before the capture
  EXPECT_EQ(MouseState.middle, 1);
  InputPoll();
  EXPECT_EQ(MouseState.dx, 0);  // movement is per poll, buttons stay
  EXPECT_EQ(MouseState.middle, 1);

  // A click between two polls is seen for one poll.
  HostMouseButton(1, true);
  HostMouseButton(1, false);
  InputPoll();
  EXPECT_EQ(MouseState.right, 1);
  InputPoll();
  EXPECT_EQ(MouseState.right, 0);

  // Releasing the capture drops what was left and zeroes the record.
  HostMouseMotion(9, 9);
  SetMouseCapture(false);
  SetMouseCapture(true);
  InputPoll();
  EXPECT_EQ(MouseState.dx, 0);
  EXPECT_EQ(MouseState.middle, 0);
  SetMouseCapture(false);
  InputPoll();
  EXPECT_EQ(MouseState.dx, 0);
  EXPECT_EQ(MouseState.dy, 0);
}

TEST_F(InputTest, CapturingTwiceOrReleasingWhenFreeDoesNothing) {
  SetMouseCapture(false);
  EXPECT_EQ(Gui.MouseLeds, 0);
  SetMouseCapture(true);
  SetMouseCapture(true);
  EXPECT_TRUE(MouseCaptured);
  EXPECT_EQ(Gui.MouseLeds, 1);
  SetMouseCapture(false);
  SetMouseCapture(false);
  EXPECT_FALSE(MouseCaptured);
  EXPECT_EQ(Gui.MouseLeds, 2);
  EXPECT_EQ(Grabs, (std::vector<bool>{true, false}));
}

TEST_F(InputTest, MovementFromAnotherThreadIsNeitherLostNorCountedTwice) {
  SetMouseCapture(true);
  constexpr int Moves = 20000;
  std::atomic<bool> finished{false};
  std::thread window([&] {
    for (int i = 0; i < Moves; i++) HostMouseMotion(1, -2);
    finished = true;
  });
  int64_t dx = 0, dy = 0;
  auto poll = [&] {
    InputPoll();
    dx += MouseState.dx;
    dy += MouseState.dy;
  };
  while (!finished) poll();
  window.join();
  poll();
  EXPECT_EQ(dx, Moves);
  EXPECT_EQ(dy, -2 * Moves);
}

// A game controller that reads as told.
bool JoyReads = true;
int JoyOpens = 0, JoyCloses = 0;
const TJoystickHost FakeJoystick = {[] { JoyOpens++; }, [] { JoyCloses++; },
                                    [](uint8_t s[6]) {
                                      if (!JoyReads) return false;
                                      JoyStateFrom(0, -32768, 0, true, false, s);
                                      return true;
                                    }};

TEST_F(InputTest, TheControllerIsOpenedClosedAndReadAsZeroWhenUnreadableOrInTheBackground) {
  JoyReads = true;
  JoyOpens = JoyCloses = 0;
  SetJoystickHost(&FakeJoystick);
  InputOpen();
  EXPECT_EQ(JoyOpens, 1);
  InputPoll();
  EXPECT_EQ(JoyState[JoyUp], 1);
  EXPECT_EQ(JoyState[JoyFire1], 1);
  JoyReads = false;
  InputPoll();
  for (uint8_t v : JoyState) EXPECT_EQ(v, 0);

  // In the background the controller reads zero and the keys are up.
  JoyReads = true;
  HostKey(KeyA, true);
  SetInputForeground(false);
  InputPoll();
  for (uint8_t v : JoyState) EXPECT_EQ(v, 0);
  EXPECT_EQ(KeyState[KeyA], 0);
  SetInputForeground(true);
  InputPoll();
  EXPECT_EQ(JoyState[JoyUp], 1);

  // Closing also gives up the mouse and the keys.
  SetMouseCapture(true);
  HostKey(KeyA, true);
  InputClose();
  EXPECT_EQ(JoyCloses, 1);
  EXPECT_FALSE(MouseCaptured);
  EXPECT_FALSE(HostKeyDown(KeyA));
}

TEST(JoyStateFrom, DeadZoneHatAndButtons) {
  struct {
    int32_t x, y;
    uint8_t hat;
    bool f1, f2;
    uint8_t want[6];  // up, down, right, left, fire 1, fire 2
  } cases[] = {
      {0, 0, 0, false, false, {0, 0, 0, 0, 0, 0}},
      {16384, -16384, 0, false, false, {0, 0, 0, 0, 0, 0}},  // at the dead zone's edge
      {16385, 0, 0, false, false, {0, 0, 1, 0, 0, 0}},
      {-32768, 32767, 0, false, false, {0, 1, 0, 1, 0, 0}},
      {-10000, 12000, 0, false, false, {0, 0, 0, 0, 0, 0}},  // inside the dead zone
      {0, 0, 1 | 2, false, false, {1, 0, 1, 0, 0, 0}},       // hat up-right
      {0, 0, 4 | 8, false, false, {0, 1, 0, 1, 0, 0}},       // hat down-left
      {0, 0, 4, true, true, {0, 1, 0, 0, 1, 1}},
      {20000, 0, 8, false, true, {0, 0, 1, 1, 0, 1}},  // stick and hat apart: both
  };
  for (const auto& c : cases) {
    uint8_t s[6];
    JoyStateFrom(c.x, c.y, c.hat, c.f1, c.f2, s);
    EXPECT_EQ(std::memcmp(s, c.want, 6), 0) << c.x << "," << c.y << " hat " << int(c.hat);
  }
}

}  // namespace
