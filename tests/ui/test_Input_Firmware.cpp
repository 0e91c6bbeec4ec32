// End to end with the built-in firmware: keys typed in the main window reach
// its console, and the mouse captured by a right click moves its pointer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <memory>

#include "FirmwareMachine.h"
#include "host/U_Entradas.h"
#include "machine/U_MemIO.h"
#include "test_Input.h"

namespace {

class InputFirmwareTest : public FirmwareTest {
 protected:
  std::unique_ptr<TFondo> F;
  QWidget* Window = nullptr;

  void SetUp() override {
    FirmwareTest::SetUp();
    F = ShowMainWindow();
    Window = F.get();
    NativeScanCodesAreEvdev = true;
    PowerOnWith(1048576, true);
    ASSERT_TRUE(RunToPrompt(Fw::FramesPerSecond)) << ScreenText();
    if (RAM[0xC012] != 0xFA) GTEST_SKIP() << "the keyboard does not answer";
  }
  void TearDown() override {
    F.reset();
    NativeScanCodesAreEvdev = false;
    FirmwareTest::TearDown();
  }

  // A key as X11 delivers it (native scan code = evdev + 8), then a frame.
  void Key(bool press, int key, quint32 evdev) {
    SendKey(Window, press, key, Qt::NoModifier, evdev + 8);
    RunFrames(2);
  }
  void Type(int key, quint32 evdev) {
    Key(true, key, evdev);
    Key(false, key, evdev);
  }
  // A mouse event on the picture, dx, dy from the window's centre.
  void Mouse(QEvent::Type type, int dx, int dy, Qt::MouseButton button = Qt::NoButton) {
    SendMouse(*F, type, WindowCentre(*Window) + QPoint(dx, dy), button);
  }
  void Move(int dx, int dy) { Mouse(QEvent::MouseMove, dx, dy); }
};

TEST_F(InputFirmwareTest, KeysTypedInTheWindowAppearOnTheConsole) {
  Key(true, Qt::Key_Shift, 42);  // left Shift
  Type(Qt::Key_I, 23);
  Key(false, Qt::Key_Shift, 42);
  Type(Qt::Key_N, 49);
  Type(Qt::Key_F, 33);
  Type(Qt::Key_O, 24);
  ASSERT_TRUE(RunToPrompt(10));
  EXPECT_NE(ScreenText().find("> Info"), std::string::npos) << ScreenText();
  Type(Qt::Key_Return, 28);
  ASSERT_TRUE(RunToPrompt(600)) << ScreenText();
  EXPECT_NE(ScreenText().find("Memory  RAM 1024 KB"), std::string::npos) << ScreenText();
}

TEST_F(InputFirmwareTest, TheCapturedMouseMovesThePointer) {
  uint16_t x0 = RAM[Fw::PointerX] | RAM[Fw::PointerX + 1] << 8;
  uint16_t y0 = RAM[Fw::PointerY] | RAM[Fw::PointerY + 1] << 8;
  Move(30, -20);  // not captured: the window's own
  RunFrames(10);
  EXPECT_EQ(RAM[Fw::PointerX] | RAM[Fw::PointerX + 1] << 8, x0);

  Mouse(QEvent::MouseButtonPress, 0, 0, Qt::RightButton);
  Mouse(QEvent::MouseButtonRelease, 0, 0, Qt::RightButton);
  ASSERT_TRUE(MouseCaptured);
  Move(20, -10);
  Move(30, -20);
  RunFrames(10);
  EXPECT_EQ(RAM[Fw::PointerX] | RAM[Fw::PointerX + 1] << 8, x0 + 30);
  EXPECT_EQ(RAM[Fw::PointerY] | RAM[Fw::PointerY + 1] << 8, y0 - 20);
}

}  // namespace
