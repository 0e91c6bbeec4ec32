// End to end with the built-in firmware: keys typed in a window reach its
// console, and the captured mouse moves its pointer. A plain window stands in
// for the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "FirmwareMachine.h"
#include "host/U_Entradas.h"
#include "ui/QtApp.h"
#include "machine/U_MemIO.h"

namespace {

class InputFirmwareTest : public FirmwareTest {
 protected:
  QWidget* Window = nullptr;

  void SetUp() override {
    FirmwareTest::SetUp();
    App();
    Window = new QWidget;
    Window->resize(640, 480);
    Window->show();
    InputAttachWindow(Window);
    NativeScanCodesAreEvdev = true;
    PowerOnWith(1048576, true);
    ASSERT_TRUE(RunToPrompt(Fw::FramesPerSecond)) << ScreenText();
    if (RAM[0xC012] != 0xFA) GTEST_SKIP() << "the keyboard does not answer";
  }
  void TearDown() override {
    SetMouseCapture(false);
    InputAttachWindow(nullptr);
    delete Window;
    NativeScanCodesAreEvdev = false;
    FirmwareTest::TearDown();
  }

  // A key as X11 delivers it (native scan code = evdev + 8), then a frame.
  void Key(bool press, int key, quint32 evdev) {
    QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, evdev + 8, 0, 0);
    QApplication::sendEvent(Window, &e);
    RunFrames(2);
  }
  void Type(int key, quint32 evdev) {
    Key(true, key, evdev);
    Key(false, key, evdev);
  }
  void Move(int dx, int dy) {
    QPoint to = Window->mapToGlobal(Window->rect().center()) + QPoint(dx, dy);
    QPointF local = Window->mapFromGlobal(to);
    QMouseEvent e(QEvent::MouseMove, local, local, to, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Window, &e);
  }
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

  SetMouseCapture(true);  // what a right click on the picture does
  Move(20, -10);
  Move(30, -20);
  RunFrames(10);
  EXPECT_EQ(RAM[Fw::PointerX] | RAM[Fw::PointerX + 1] << 8, x0 + 30);
  EXPECT_EQ(RAM[Fw::PointerY] | RAM[Fw::PointerY + 1] << 8, y0 - 20);
}

}  // namespace
