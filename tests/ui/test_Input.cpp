// The main window's key and mouse events reaching the host input: key codes
// from native scan codes and from Qt keys, auto-repeat, focus loss, and the
// mouse captured by a right click on the picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <memory>

#include "host/U_Entradas.h"
#include "support/TestMachine.h"
#include "test_Input.h"

namespace {

// Shows the main window, counts the mouse events that reach the picture, and releases and polls
// the keyboard so each test starts with no key held. TearDown releases the keys again and clears
// NativeScanCodesAreEvdev, a global that tests set, so it does not carry into other tests.
class InputWindowTest : public ::testing::Test {
 protected:
  std::unique_ptr<TFondo> F;
  QWidget* Window = nullptr;
  QWidget* Child = nullptr;  // a component of the window
  int PictureEvents = 0;     // mouse events that reach the picture itself

  void SetUp() override {
    PrepareMachine();
    F = ShowMainWindow();
    F->MouseInput = [this](const QMouseEvent&) { PictureEvents++; };
    Window = F.get();
    Child = F->Imagen;
    ReleaseKeyboard();
    InputPoll();
  }
  void TearDown() override {
    F.reset();
    ReleaseKeyboard();
    NativeScanCodesAreEvdev = false;
  }

  static void Key(QWidget* to, bool press, int key, Qt::KeyboardModifiers mods, quint32 scan,
                  bool autoRepeat = false) {
    SendKey(to, press, key, mods, scan, autoRepeat);
  }
  // The window centre is the reference for captured movement.
  QPoint Centre() const { return WindowCentre(*Window); }
  void Mouse(QEvent::Type type, QPoint global, Qt::MouseButton button = Qt::NoButton) {
    SendMouse(*F, type, global, button);
  }
};

// One key event and the machine key code that HostKeyDown must report while the key is held.
struct TKeyCase {
  const char* what;
  int key;
  Qt::KeyboardModifiers mods;
  quint32 scan;  // native scan code: evdev + 8, or 0 for none
  uint8_t code;
};

// Each case presses the key on the picture, then releases it, and the code must be down in between
// and up after. With evdev codes, A (30) gives 0x1E, while keypad Enter (96) gives 0x9C, Enter's
// 0x1C with 0x80 set.
TEST_F(InputWindowTest, KeyEventsGiveTheMachinesKeyCodes) {
  const TKeyCase cases[] = {
      // from the native scan code
      {"A", Qt::Key_A, Qt::NoModifier, 30 + 8, 0x1E},
      {"Q on a French layout types A", Qt::Key_A, Qt::NoModifier, 16 + 8, 0x10},
      {"Enter", Qt::Key_Return, Qt::NoModifier, 28 + 8, 0x1C},
      {"left Shift", Qt::Key_Shift, Qt::ShiftModifier, 42 + 8, 0x2A},
      {"right Shift", Qt::Key_Shift, Qt::ShiftModifier, 54 + 8, 0x36},
      {"F12", Qt::Key_F12, Qt::NoModifier, 88 + 8, 0x58},
      {"keypad 7", Qt::Key_7, Qt::KeypadModifier, 71 + 8, 0x47},
      {"keypad . without NumLock", Qt::Key_Delete, Qt::KeypadModifier, 83 + 8, 0x53},
      {"keypad *", Qt::Key_Asterisk, Qt::KeypadModifier, 55 + 8, 0x37},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 96 + 8, 0x9C},
      {"keypad /", Qt::Key_Slash, Qt::KeypadModifier, 98 + 8, 0xB5},
      {"right Ctrl", Qt::Key_Control, Qt::ControlModifier, 97 + 8, 0x9D},
      {"right Alt", Qt::Key_AltGr, Qt::NoModifier, 100 + 8, 0xB8},
      {"PrintScreen", Qt::Key_Print, Qt::NoModifier, 99 + 8, 0xB7},
      {"Pause", Qt::Key_Pause, Qt::NoModifier, 119 + 8, 0xC5},
      {"Up", Qt::Key_Up, Qt::NoModifier, 103 + 8, 0xC8},
      {"Delete", Qt::Key_Delete, Qt::NoModifier, 111 + 8, 0xD3},
      {"Page Down", Qt::Key_PageDown, Qt::NoModifier, 109 + 8, 0xD1},
      // without a native scan code: the Qt key as on a US keyboard
      {"Qt A", Qt::Key_A, Qt::NoModifier, 0, 0x1E},
      {"Qt !", Qt::Key_Exclam, Qt::ShiftModifier, 0, 0x02},
      {"Qt ?", Qt::Key_Question, Qt::ShiftModifier, 0, 0x35},
      {"Qt Return", Qt::Key_Return, Qt::NoModifier, 0, 0x1C},
      {"Qt keypad 7", Qt::Key_7, Qt::KeypadModifier, 0, 0x47},
      {"Qt keypad Home", Qt::Key_Home, Qt::KeypadModifier, 0, 0x47},
      {"Qt keypad -", Qt::Key_Minus, Qt::KeypadModifier, 0, 0x4A},
      {"Qt keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 0, 0x9C},
      {"Qt Home", Qt::Key_Home, Qt::NoModifier, 0, 0xC7},
      {"Qt Right", Qt::Key_Right, Qt::NoModifier, 0, 0xCD},
      {"Qt Pause", Qt::Key_Pause, Qt::NoModifier, 0, 0xC5},
      {"Qt F9", Qt::Key_F9, Qt::NoModifier, 0, 0x43},
  };
  // Set once so the native scan codes are used. The Qt-only cases pass 0 and fall back to the key.
  NativeScanCodesAreEvdev = true;
  for (const TKeyCase& c : cases) {
    Key(Child, true, c.key, c.mods, c.scan);
    EXPECT_TRUE(HostKeyDown(c.code)) << c.what;
    Key(Child, false, c.key, c.mods, c.scan);
    EXPECT_FALSE(HostKeyDown(c.code)) << c.what;
  }
}

TEST_F(InputWindowTest, AKeyTypedInTheWindowIsInKeyStateAtTheNextPoll) {
  NativeScanCodesAreEvdev = true;
  Key(Window, true, Qt::Key_Up, Qt::NoModifier, 103 + 8);
  InputPoll();
  // Key events reach KeyState only at a poll, as 0x80 while held and 0 once released.
  EXPECT_EQ(KeyState[0xC8], 0x80);
  Key(Window, false, Qt::Key_Up, Qt::NoModifier, 103 + 8);
  InputPoll();
  EXPECT_EQ(KeyState[0xC8], 0);
}

// With the flag off the scan code is ignored and the Qt key decides: B gives 0x30, not the 0x1E
// that scan 38 would give.
TEST_F(InputWindowTest, ScanCodesAreNotTakenFromPlatformsWithoutEvdevCodes) {
  NativeScanCodesAreEvdev = false;
  Key(Child, true, Qt::Key_B, Qt::NoModifier, 30 + 8);  // 38 is no evdev code here
  EXPECT_TRUE(HostKeyDown(0x30));
  EXPECT_FALSE(HostKeyDown(0x1E));
}

TEST_F(InputWindowTest, AutoRepeatsAndOtherWindowsLeaveTheKeysAlone) {
  Key(Child, true, Qt::Key_A, Qt::NoModifier, 0);
  // A release marked as auto-repeat does not lift the key; only the real release does.
  Key(Child, false, Qt::Key_A, Qt::NoModifier, 0, true);  // X11 sends repeats as release + press
  EXPECT_TRUE(HostKeyDown(0x1E));
  Key(Child, true, Qt::Key_A, Qt::NoModifier, 0, true);
  Key(Child, false, Qt::Key_A, Qt::NoModifier, 0);
  EXPECT_FALSE(HostKeyDown(0x1E));

  // Keys sent to another top-level window never reach the machine.
  QWidget other;  // another top-level window (a dialog, the debugger)
  Key(&other, true, Qt::Key_A, Qt::NoModifier, 0);
  EXPECT_FALSE(HostKeyDown(0x1E));
}

// Deactivating the window releases held keys and the captured mouse. After reactivation, keys
// register again.
TEST_F(InputWindowTest, LosingTheFocusReleasesKeysAndMouse) {
  Key(Child, true, Qt::Key_A, Qt::NoModifier, 0);
  SetMouseCapture(true);
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(Window, &deactivate);
  EXPECT_FALSE(HostKeyDown(0x1E));
  EXPECT_FALSE(MouseCaptured);
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(Window, &activate);
  Key(Child, true, Qt::Key_A, Qt::NoModifier, 0);
  EXPECT_TRUE(HostKeyDown(0x1E));
}

TEST_F(InputWindowTest, ARightClickOnThePictureCapturesTheMouseForTheMachine) {
  QPoint c = F->Imagen->mapToGlobal(F->Imagen->rect().center());
  // Capture happens on the release, not on the press.
  Mouse(QEvent::MouseButtonPress, c, Qt::RightButton);
  EXPECT_FALSE(MouseCaptured);
  Mouse(QEvent::MouseButtonRelease, c, Qt::RightButton);
  ASSERT_TRUE(MouseCaptured);
  EXPECT_EQ(QWidget::mouseGrabber(), Window);
  EXPECT_TRUE(F->MRat->Lit());
  InputPoll();
  EXPECT_EQ(MouseState.right, 0);  // the click that captured is not the machine's

  int before = PictureEvents;
  QPoint centre = Centre();
  Mouse(QEvent::MouseMove, centre + QPoint(3, 2));
  Mouse(QEvent::MouseMove, centre + QPoint(5, -1));
  Mouse(QEvent::MouseButtonPress, centre + QPoint(5, -1), Qt::LeftButton);
  InputPoll();
  // Movement is measured from the window centre. Moves to +3,+2 and then +5,-1 give 5,-1 at the
  // poll, not their sum 8,1.
  EXPECT_EQ(MouseState.dx, 5);
  EXPECT_EQ(MouseState.dy, -1);
  EXPECT_EQ(MouseState.left, 1);
  EXPECT_EQ(PictureEvents, before);  // captured: the machine's only

  // Control with Alt gives the mouse back.
  Key(Window, true, Qt::Key_Control, Qt::AltModifier, 0);
  EXPECT_FALSE(MouseCaptured);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  EXPECT_FALSE(F->MRat->Lit());
  InputPoll();
  EXPECT_EQ(MouseState.left, 0);
}

}  // namespace
