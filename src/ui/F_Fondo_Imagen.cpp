// The main window's picture and full screen: where the picture goes and at
// which scale, the picture area (with the debugger's overlay), full screen and
// the window states, and the pointer hidden over the picture.
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/U_Emulacion.h"
#include "debugger/U_Z80_Debug.h"
#include "host/U_Entradas.h"
#include "host/U_Render.h"
#include "host/U_Render_Qt.h"
#include "machine/U_Video.h"
#include "core/U_Cfg.h"
#include "ui/F_Fondo.h"
#include "ui/F_Fondo_Interno.h"

namespace {

// Reports of a window state other than the one asked for, in a row, before
// the window takes the window manager's word for it.
constexpr int MaxStateReports = 4;

}  // namespace

QRect PictureArea(int clientW, int clientH, int top, bool aspect, int pictureW, int pictureH) {
  const int w0 = clientW, h0 = clientH - top;
  if (!aspect) return QRect(0, top, std::max(w0, 0), std::max(h0, 0));
  const int c = h0 * pictureW / pictureH;
  int w, h;
  if (w0 < c) {
    w = w0;
    h = w0 * pictureH / pictureW;
  } else {
    w = c;
    h = h0;
  }
  return QRect((clientW - w) / 2, (clientH - h + top) / 2, std::max(w, 0), std::max(h, 0));
}

int CheckedScale(int clientW, int clientH, int top, int pictureW, int pictureH) {
  const int k = 2 * clientW, l = 2 * (clientH - top);
  if (k <= 0 || l <= 0) return 0;
  if (k % pictureW == 0 && l % pictureH == 0 && k / pictureW == l / pictureH) return 50 * (k / pictureW);
  return 0;
}

int FirstShowScale(int monitorHeight) {
  return std::max(1, static_cast<int>(std::nearbyint(monitorHeight / 1440.0)));
}

void DrawDebuggerOverlay(QPainter& painter, int w, int h, bool grid) {
  auto mapX = [&](int x) { return x * w / PictureWidth; };
  auto mapY = [&](int y) { return y * h / PictureHeight; };
  painter.save();
  painter.setBrush(Qt::NoBrush);
  if (grid) {
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0, Qt::SolidLine));
    for (int i = 0; i <= 60; i++) {
      const int y = mapY(BorderSize + 8 * i);
      painter.drawLine(mapX(BorderSize), y, mapX(BorderSize + 640), y);
    }
    for (int i = 0; i <= 80; i++) {
      const int x = mapX(BorderSize + 8 * i);
      painter.drawLine(x, mapY(BorderSize), x, mapY(BorderSize + 480));
    }
  }
  const int p = Video.OutputPos;
  int x = p % FrameBufferWidth + BorderSize;
  int y = p / FrameBufferWidth + BorderSize - PictureTopLine;
  if (x > FrameBufferWidth - BorderSize) {
    x -= FrameBufferWidth;
    y += 1;
  }
  int X = mapX(x), Y = mapY(y);
  QPen pen(Qt::red, 0, Qt::SolidLine);
  if (X < 0 || X > w - 1) {
    pen.setStyle(Qt::DotLine);
    X = std::clamp(X, 0, std::max(w - 1, 0));
  }
  painter.setPen(pen);
  painter.drawLine(X, 0, X, h);
  if (Y >= 0 && Y <= h - 1) {
    pen.setStyle(Qt::SolidLine);
  } else {
    pen.setStyle(Qt::DotLine);
    Y = std::clamp(Y, 0, std::max(h - 1, 0));
  }
  painter.setPen(pen);
  painter.drawLine(0, Y, w, Y);
  painter.restore();
}

QRect PlaceCentred(const QRect& frame, const QRect& available) {
  QRect r = frame;
  r.moveCenter(available.center());
  if (r.left() < available.left()) r.moveLeft(available.left());
  if (r.top() < available.top()) r.moveTop(available.top());
  return r;
}

TImagen::TImagen(TFondo* fondo, QWidget* parent) : QWidget(parent), Fondo(fondo) {
  setObjectName("Imagen");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void TImagen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!LaidOut) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform, Smooth);
  {
    std::lock_guard<std::mutex> lock(PresentLock);
    ComposePicture();
    painter.drawImage(rect(), PresentImage());
  }
  if (DebuggerVisible.load() && !Running.load())
    DrawDebuggerOverlay(painter, width(), height(), Fondo->OverlayGrid);
}

void TImagen::mouseMoveEvent(QMouseEvent* event) {
  Fondo->ImagenMouseMove(event->position().toPoint());
  if (Fondo->MouseInput) Fondo->MouseInput(*event);
}

void TImagen::mousePressEvent(QMouseEvent* event) {
  if (Fondo->MouseInput) Fondo->MouseInput(*event);
}

void TImagen::mouseReleaseEvent(QMouseEvent* event) {
  if (Fondo->MouseInput) Fondo->MouseInput(*event);
  if (event->button() == Qt::RightButton && rect().contains(event->position().toPoint()))
    Fondo->ImagenRightRelease();
}

void TFondo::Scale(int percent) {
  if (InFullScreen || (windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized))) LeaveFullScreen();
  const double f = percent / 100.0;
  const int clientH = static_cast<int>(std::nearbyint(f * PictureHeight + PanelArriba->height()));
  const int clientW = static_cast<int>(std::nearbyint(f * PictureWidth));
  if (QLayout* l = layout()) l->activate();
  const QSize extra = size() - Cliente->size();
  resize(clientW + extra.width(), clientH + extra.height());
  if (const QScreen* s = screen()) move(PlaceCentred(frameGeometry(), s->availableGeometry()).topLeft());
  LayoutPicture();
}

void TFondo::LayoutPicture() {
  const int top = PanelArriba->isHidden() ? 0 : PanelArriba->height();
  const int w = Cliente->width(), h = Cliente->height();
  PanelArriba->setGeometry(0, 0, w, PanelArriba->height());
  Imagen->setGeometry(PictureArea(w, h, top, CfgEMU.Aspect, PictureWidth, PictureHeight));
  const int scale = CheckedScale(w, h, top, PictureWidth, PictureHeight);
  for (QAction* a : ScaleItems) a->setChecked(a->property("Tag").toInt() == scale);
  const QPoint below = ToolButton6->mapTo(Cliente, QPoint(0, ToolButton6->height()));
  PanelAudio->move(below);
}

void TFondo::SetWindowStateOwn(Qt::WindowStates state) {
  ChangingState = true;
  setWindowState(state);
  show();
  ChangingState = false;
}

void TFondo::EnterFullScreen() {
  InFullScreen = true;
  menuBar()->hide();
  PanelArriba->hide();
  if (!(windowState() & Qt::WindowFullScreen))
    SetWindowStateOwn((windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) | Qt::WindowFullScreen);
  LayoutPicture();
  SetMouseCapture(true);
  MRat->Invalidate();
}

void TFondo::LeaveFullScreen() {
  // Whatever state the window is in, it comes back as a normal window with
  // its menu and tool bar.
  InFullScreen = false;
  menuBar()->show();
  PanelArriba->show();
  if (windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized))
    SetWindowStateOwn(windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized));
  LayoutPicture();
}

void TFondo::SetFullScreen(int onOff) {
  if (onOff < 0) onOff = !InFullScreen;
  StateReports = 0;
  if (onOff)
    EnterFullScreen();
  else
    LeaveFullScreen();
}

void TFondo::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    // the panels on the black client area follow the theme
    PanelArriba->setPalette(WindowPalette());
    PanelAudio->setPalette(WindowPalette());
  }
  // a new language: the video dialog still offers only the containers there are
  if (event->type() == QEvent::LanguageChange) VideoStateChanged();
  if (event->type() != QEvent::WindowStateChange || ChangingState) return;
  const Qt::WindowStates now = windowState();
  if (now & Qt::WindowMinimized) return;
  const bool full = now & Qt::WindowFullScreen, maximised = now & Qt::WindowMaximized;
  auto later = [this](bool on) {
    QMetaObject::invokeMethod(
        this, [this, on] { on ? EnterFullScreen() : LeaveFullScreen(); }, Qt::QueuedConnection);
  };
  if (!event->spontaneous()) {
    // Asked for by the program: maximised enters full screen, a normal
    // window leaves it.
    StateReports = 0;
    if (full || maximised)
      later(true);
    else if (InFullScreen)
      later(false);
    return;
  }
  // Reported by the window system. A window manager reports a change in
  // steps (from maximised to full screen: a normal window first), and late:
  // a report that differs from the mode the window is in asks for that mode
  // again, a few times, before the window manager's word is taken.
  if (!InFullScreen && maximised && !full) {
    StateReports = 0;
    later(true);  // the user maximised the window
    return;
  }
  if (full == InFullScreen) {
    StateReports = 0;
    return;
  }
  if (++StateReports > MaxStateReports) {
    StateReports = 0;
    if (full)
      EnterFullScreen();
    else
      LeaveFullScreen();
    return;
  }
  later(InFullScreen);
}

void TFondo::ImagenMouseMove(const QPoint& position) {
  if (position == LastMousePos) return;
  LastMousePos = position;
  Timer1->start();
  ShowPointer();
}

void TFondo::ShowPointer() {
  if (!PointerHidden) return;
  PointerHidden = false;
  Imagen->unsetCursor();
}

void TFondo::Timer1Timer() {
  if (!CfgEMU.Hide || PointerHidden) return;
  if (QGuiApplication::applicationState() != Qt::ApplicationActive || !isActiveWindow()) return;
  if (QWidget::mouseGrabber() || PanelAudio->isVisible() || !Running) return;
  if (QApplication::widgetAt(QCursor::pos()) != Imagen) return;
  Timer1->stop();
  // Hidden over the picture only: over a menu, a dialog or the tool bar the
  // pointer shows as usual.
  PointerHidden = true;
  Imagen->setCursor(Qt::BlankCursor);
}

void TFondo::ImagenRightRelease() {
  SetMouseCapture(true);
  MRat->Invalidate();
}
