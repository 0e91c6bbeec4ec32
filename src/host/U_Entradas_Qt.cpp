// The window's half of the host input: key codes from Qt key events, and the
// captured pointer (grabbed, hidden and recentred, its movement taken as
// relative motion) with the keyboard grabbed along with it.
//
// Key codes are PC set-1 codes with 0x80 added for the extended keys. On X11
// and Wayland a key event's native scan code is the evdev code + 8, which
// names the physical key whatever the layout; elsewhere (and for keys the
// evdev table lacks) the Qt key is translated as on a US keyboard.
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <cmath>

#include "host/U_Entradas.h"

bool NativeScanCodesAreEvdev = false;

// ---------------------------------------------------------------- key codes

namespace {

// evdev codes 1-88 are the set-1 codes themselves (84 is unused).
// Beyond them: extended keys and a few others, as (evdev, code) pairs.
constexpr uint8_t EvdevExtra[][2] = {
    {89, 0x73},   // KEY_RO (ABNT C1)
    {92, 0x79},   // KEY_HENKAN
    {93, 0x70},   // KEY_KATAKANAHIRAGANA
    {94, 0x7B},   // KEY_MUHENKAN
    {96, 0x9C},   // keypad Enter
    {97, 0x9D},   // right Ctrl
    {98, 0xB5},   // keypad /
    {99, 0xB7},   // PrintScreen (SysRq)
    {100, 0xB8},  // right Alt (AltGr)
    {102, 0xC7},  // Home
    {103, 0xC8},  // Up
    {104, 0xC9},  // PageUp
    {105, 0xCB},  // Left
    {106, 0xCD},  // Right
    {107, 0xCF},  // End
    {108, 0xD0},  // Down
    {109, 0xD1},  // PageDown
    {110, 0xD2},  // Insert
    {111, 0xD3},  // Delete
    {113, 0xA0},  // Mute
    {114, 0xAE},  // Volume down
    {115, 0xB0},  // Volume up
    {117, 0x8D},  // keypad =
    {119, 0xC5},  // Pause
    {121, 0xB3},  // keypad ,
    {124, 0x7D},  // KEY_YEN
    {125, 0xDB},  // left Windows key
    {126, 0xDC},  // right Windows key
    {127, 0xDD},  // Menu
};

struct TQtKey {
  int key;
  uint8_t code;
};

// Keys of the main block as a US keyboard types them (shifted symbols give the
// code of their key).
constexpr TQtKey MainKeys[] = {
    {Qt::Key_Escape, 0x01},
    {Qt::Key_1, 0x02},
    {Qt::Key_Exclam, 0x02},
    {Qt::Key_2, 0x03},
    {Qt::Key_At, 0x03},
    {Qt::Key_3, 0x04},
    {Qt::Key_NumberSign, 0x04},
    {Qt::Key_4, 0x05},
    {Qt::Key_Dollar, 0x05},
    {Qt::Key_5, 0x06},
    {Qt::Key_Percent, 0x06},
    {Qt::Key_6, 0x07},
    {Qt::Key_AsciiCircum, 0x07},
    {Qt::Key_7, 0x08},
    {Qt::Key_Ampersand, 0x08},
    {Qt::Key_8, 0x09},
    {Qt::Key_Asterisk, 0x09},
    {Qt::Key_9, 0x0A},
    {Qt::Key_ParenLeft, 0x0A},
    {Qt::Key_0, 0x0B},
    {Qt::Key_ParenRight, 0x0B},
    {Qt::Key_Minus, 0x0C},
    {Qt::Key_Underscore, 0x0C},
    {Qt::Key_Equal, 0x0D},
    {Qt::Key_Plus, 0x0D},
    {Qt::Key_Backspace, 0x0E},
    {Qt::Key_Tab, 0x0F},
    {Qt::Key_Backtab, 0x0F},
    {Qt::Key_Q, 0x10},
    {Qt::Key_W, 0x11},
    {Qt::Key_E, 0x12},
    {Qt::Key_R, 0x13},
    {Qt::Key_T, 0x14},
    {Qt::Key_Y, 0x15},
    {Qt::Key_U, 0x16},
    {Qt::Key_I, 0x17},
    {Qt::Key_O, 0x18},
    {Qt::Key_P, 0x19},
    {Qt::Key_BracketLeft, 0x1A},
    {Qt::Key_BraceLeft, 0x1A},
    {Qt::Key_BracketRight, 0x1B},
    {Qt::Key_BraceRight, 0x1B},
    {Qt::Key_Return, 0x1C},
    {Qt::Key_Control, 0x1D},
    {Qt::Key_A, 0x1E},
    {Qt::Key_S, 0x1F},
    {Qt::Key_D, 0x20},
    {Qt::Key_F, 0x21},
    {Qt::Key_G, 0x22},
    {Qt::Key_H, 0x23},
    {Qt::Key_J, 0x24},
    {Qt::Key_K, 0x25},
    {Qt::Key_L, 0x26},
    {Qt::Key_Semicolon, 0x27},
    {Qt::Key_Colon, 0x27},
    {Qt::Key_Apostrophe, 0x28},
    {Qt::Key_QuoteDbl, 0x28},
    {Qt::Key_QuoteLeft, 0x29},
    {Qt::Key_AsciiTilde, 0x29},
    {Qt::Key_Shift, 0x2A},
    {Qt::Key_Backslash, 0x2B},
    {Qt::Key_Bar, 0x2B},
    {Qt::Key_Z, 0x2C},
    {Qt::Key_X, 0x2D},
    {Qt::Key_C, 0x2E},
    {Qt::Key_V, 0x2F},
    {Qt::Key_B, 0x30},
    {Qt::Key_N, 0x31},
    {Qt::Key_M, 0x32},
    {Qt::Key_Comma, 0x33},
    {Qt::Key_Less, 0x33},
    {Qt::Key_Period, 0x34},
    {Qt::Key_Greater, 0x34},
    {Qt::Key_Slash, 0x35},
    {Qt::Key_Question, 0x35},
    {Qt::Key_Alt, 0x38},
    {Qt::Key_Space, 0x39},
    {Qt::Key_CapsLock, 0x3A},
    {Qt::Key_F1, 0x3B},
    {Qt::Key_F2, 0x3C},
    {Qt::Key_F3, 0x3D},
    {Qt::Key_F4, 0x3E},
    {Qt::Key_F5, 0x3F},
    {Qt::Key_F6, 0x40},
    {Qt::Key_F7, 0x41},
    {Qt::Key_F8, 0x42},
    {Qt::Key_F9, 0x43},
    {Qt::Key_F10, 0x44},
    {Qt::Key_NumLock, 0x45},
    {Qt::Key_ScrollLock, 0x46},
    {Qt::Key_F11, 0x57},
    {Qt::Key_F12, 0x58},
    {Qt::Key_Enter, 0x9C},
    {Qt::Key_AltGr, 0xB8},
    {Qt::Key_Print, 0xB7},
    {Qt::Key_SysReq, 0xB7},
    {Qt::Key_Pause, 0xC5},
    {Qt::Key_Home, 0xC7},
    {Qt::Key_Up, 0xC8},
    {Qt::Key_PageUp, 0xC9},
    {Qt::Key_Left, 0xCB},
    {Qt::Key_Right, 0xCD},
    {Qt::Key_End, 0xCF},
    {Qt::Key_Down, 0xD0},
    {Qt::Key_PageDown, 0xD1},
    {Qt::Key_Insert, 0xD2},
    {Qt::Key_Delete, 0xD3},
    {Qt::Key_Meta, 0xDB},
    {Qt::Key_Super_L, 0xDB},
    {Qt::Key_Super_R, 0xDC},
    {Qt::Key_Menu, 0xDD},
};

// Keys with the keypad modifier, with NumLock on or off.
constexpr TQtKey KeypadKeys[] = {
    {Qt::Key_7, 0x47},      {Qt::Key_Home, 0x47},     {Qt::Key_8, 0x48},      {Qt::Key_Up, 0x48},
    {Qt::Key_9, 0x49},      {Qt::Key_PageUp, 0x49},   {Qt::Key_Minus, 0x4A},  {Qt::Key_4, 0x4B},
    {Qt::Key_Left, 0x4B},   {Qt::Key_5, 0x4C},        {Qt::Key_Clear, 0x4C},  {Qt::Key_6, 0x4D},
    {Qt::Key_Right, 0x4D},  {Qt::Key_Plus, 0x4E},     {Qt::Key_1, 0x4F},      {Qt::Key_End, 0x4F},
    {Qt::Key_2, 0x50},      {Qt::Key_Down, 0x50},     {Qt::Key_3, 0x51},      {Qt::Key_PageDown, 0x51},
    {Qt::Key_0, 0x52},      {Qt::Key_Insert, 0x52},   {Qt::Key_Period, 0x53}, {Qt::Key_Comma, 0x53},
    {Qt::Key_Delete, 0x53}, {Qt::Key_Asterisk, 0x37}, {Qt::Key_Slash, 0xB5},  {Qt::Key_Enter, 0x9C},
    {Qt::Key_Equal, 0x8D},
};

template <size_t N>
uint8_t Lookup(const TQtKey (&table)[N], int key) {
  for (const TQtKey& k : table)
    if (k.key == key) return k.code;
  return 0;
}

}  // namespace

uint8_t KeyCodeFromEvdev(uint32_t evdev) {
  if (evdev >= 1 && evdev <= 88) return evdev == 84 ? 0 : static_cast<uint8_t>(evdev);
  for (const auto& e : EvdevExtra)
    if (e[0] == evdev) return e[1];
  return 0;
}

uint8_t KeyCodeFromEvent(const QKeyEvent& event) {
  if (NativeScanCodesAreEvdev && event.nativeScanCode() > 8)
    if (uint8_t code = KeyCodeFromEvdev(event.nativeScanCode() - 8)) return code;
  if (event.modifiers() & Qt::KeypadModifier)
    if (uint8_t code = Lookup(KeypadKeys, event.key())) return code;
  return Lookup(MainKeys, event.key());
}

// ---------------------------------------------------------------- the window's events

namespace {

class TInputFilter : public QObject {
 public:
  QPointer<QWidget> Window;
  // Whether QCursor::setPos moves the pointer (not on a Wayland compositor).
  bool Warp = true;

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ShortcutOverride:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        if (Ours(watched)) Key(static_cast<QKeyEvent*>(event));
        return false;
      case QEvent::WindowActivate:
        if (watched == Window) SetInputForeground(true);
        return false;
      case QEvent::WindowDeactivate:
        // Keys held when the focus goes elsewhere would never come up.
        if (watched == Window) {
          SetInputForeground(false);
          SetMouseCapture(false);
        }
        return false;
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        // The captured mouse is the machine's: the window sees none of it.
        if (!MouseCaptured || !Ours(watched)) return false;
        if (event->type() != QEvent::Wheel) Mouse(static_cast<QMouseEvent*>(event));
        return true;
      default:
        return false;
    }
  }

  // Grabs (on) or gives back (off) the pointer. Main thread.
  void Capture(bool on) {
    if (!Window) return;
    if (!on) {
      if (QWidget::mouseGrabber() == Window) Window->releaseMouse();
      if (QWidget::keyboardGrabber() == Window) Window->releaseKeyboard();
      return;
    }
    Remainder = {};
    if (!Window->isVisible()) {
      Last = QCursor::pos();
      return;
    }
    Window->grabMouse(QCursor(Qt::BlankCursor));
    // The keyboard is the machine's too: the window manager's keys (Alt+F4,
    // Alt+Tab) reach the machine, not the desktop.
    Window->grabKeyboard();
    Recentre();
  }

 private:
  QPointF Last;       // the pointer's last global position
  QPointF Remainder;  // fractions of a device pixel not yet passed on

  bool Ours(QObject* watched) const {
    return Window && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == Window;
  }

  static void Key(QKeyEvent* e) {
    if (e->isAutoRepeat()) return;  // the machine's keyboard repeats by itself
    if (uint8_t code = KeyCodeFromEvent(*e)) HostKey(code, e->type() != QEvent::KeyRelease);
  }

  QPoint Centre() const { return Window->mapToGlobal(Window->rect().center()); }

  void Recentre() {
    if (Warp) QCursor::setPos(Window->screen(), Centre());
    Last = QCursor::pos(Window->screen());
  }

  void Mouse(QMouseEvent* e) {
    int button = e->button() == Qt::LeftButton     ? 0
                 : e->button() == Qt::RightButton  ? 1
                 : e->button() == Qt::MiddleButton ? 2
                                                   : -1;
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
      HostMouseButton(button, true);
    else if (e->type() == QEvent::MouseButtonRelease)
      HostMouseButton(button, false);
    // Movement in device pixels, whole ones passed on and the rest kept.
    QPointF p = e->globalPosition();
    QPointF d = (p - Last) * Window->devicePixelRatioF() + Remainder;
    Last = p;
    int32_t dx = static_cast<int32_t>(std::trunc(d.x())), dy = static_cast<int32_t>(std::trunc(d.y()));
    Remainder = QPointF(d.x() - dx, d.y() - dy);
    if (dx || dy) HostMouseMotion(dx, dy);
    // Back to the centre before the pointer can reach the window's edge.
    QPoint c = Centre();
    if (std::abs(p.x() - c.x()) > Window->width() / 4 || std::abs(p.y() - c.y()) > Window->height() / 4)
      Recentre();
  }
};

TInputFilter* Filter = nullptr;

void CaptureQt(bool on) {
  if (!Filter) return;
  if (QThread::currentThread() == Filter->thread())
    Filter->Capture(on);
  else
    QMetaObject::invokeMethod(
        Filter, [on] { Filter->Capture(on); }, Qt::QueuedConnection);
}

}  // namespace

void InputAttachWindow(QWidget* window) {
  if (Filter) {
    qApp->removeEventFilter(Filter);
    delete Filter;
    Filter = nullptr;
  }
  SetInputForeground(true);
  if (!window) {
    SetCaptureHook(nullptr);
    SetJoystickHost(nullptr);
    return;
  }
  QString platform = QGuiApplication::platformName();
  NativeScanCodesAreEvdev = platform == "xcb" || platform.startsWith("wayland");
  Filter = new TInputFilter;
  Filter->Window = window;
  Filter->Warp = !platform.startsWith("wayland");
  qApp->installEventFilter(Filter);
  SetCaptureHook(CaptureQt);
  UseSDLJoystick();
}
