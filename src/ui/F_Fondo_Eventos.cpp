// The main window's keyboard and activation: its key events for the host
// input, the keys it keeps for itself (release keys, Alt while the machine
// runs, no shortcut while the mouse is captured), and losing the focus.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>

#include "core/U_Emulacion.h"
#include "debugger/U_Z80_Debug.h"
#include "host/U_Entradas.h"
#include "ui/F_Fondo.h"

namespace {

bool IsWithin(QWidget* w, QWidget* ancestor) {
  for (; w; w = w->parentWidget())
    if (w == ancestor) return true;
  return false;
}

}  // namespace

void TFondo::keyPressEvent(QKeyEvent* event) {
  if (KeyInput) KeyInput(*event, true);
}

void TFondo::keyReleaseEvent(QKeyEvent* event) {
  if (KeyInput) KeyInput(*event, false);
}

void TFondo::ReleaseKeys() {
  SetMouseCapture(false);
  MRat->Invalidate();
  if (InFullScreen || (windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized))) LeaveFullScreen();
  if (Running && DebuggerVisible) StopEmulation();
}

void TFondo::Deactivated() {
  F2Held = false;  // its release goes elsewhere
  ShowPointer();
  ReleaseKeyboard();
  SetMouseCapture(false);
  MRat->Invalidate();
  if (InFullScreen) LeaveFullScreen();
  if (PanelAudio->isVisible()) ToggleVolumePanel();
}

bool TFondo::eventFilter(QObject* watched, QEvent* event) {
  // Events reach the window object first and then the widget: only the
  // widget's delivery counts.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return QMainWindow::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Resize:
      if (widget == Cliente) LayoutPicture();
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* k = static_cast<QKeyEvent*>(event);
      const bool down = event->type() == QEvent::KeyPress;
      if (k->key() == Qt::Key_F2 && !k->isAutoRepeat()) F2Held = down;
      if (widget->window() != this) break;
      const bool controlAlt = (k->key() == Qt::Key_Control && (k->modifiers() & Qt::AltModifier)) ||
                              (k->key() == Qt::Key_Alt && (k->modifiers() & Qt::ControlModifier));
      if (down && (controlAlt || k->key() == Qt::Key_Menu)) {
        ReleaseKeys();
        break;
      }
      // Alt combinations go to the machine while it runs, never to the menus.
      if (Running && k->key() != Qt::Key_F10 &&
          (k->key() == Qt::Key_Alt || (k->modifiers() & Qt::AltModifier))) {
        if (KeyInput) KeyInput(*k, down);
        return true;
      }
      break;
    }
    case QEvent::ShortcutOverride: {
      // No shortcut while the machine runs with the mouse captured (every
      // key goes to the machine), nor for Alt combinations while it runs.
      if (widget->window() != this) break;
      auto* k = static_cast<QKeyEvent*>(event);
      const bool alt = (k->modifiers() & Qt::AltModifier) && k->key() != Qt::Key_F10;
      if (Running && (MouseCaptured || alt)) {
        event->accept();
        return true;
      }
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() == Qt::LeftButton && PanelAudio->isVisible() && !IsWithin(widget, PanelAudio) &&
          !IsWithin(widget, ToolButton6))
        ToggleVolumePanel();
      break;
    }
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}
