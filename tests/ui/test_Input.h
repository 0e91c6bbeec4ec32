// The main window for the input tests: shown, with its dialogs and its
// command interpreter stood in for, on the current machine.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>

#include "host/U_Render.h"
#include "ui/F_Fondo.h"
#include "ui/QtApp.h"

inline std::unique_ptr<TFondo> ShowMainWindow() {
  App();
  RenderInit();
  auto f = std::make_unique<TFondo>();
  f->ChooseFile = [](TDialogoFichero&) { return QString(); };
  f->ErrorBox = [](const QString&) {};
  f->RunCommands = [](const std::string&) {};
  f->CommandLine = "p16";
  f->show();
  for (int i = 0; i < 3; i++) QCoreApplication::processEvents();
  return f;
}

// A key event as the platform delivers it (scan: the native scan code).
inline void SendKey(QWidget* to, bool press, int key, Qt::KeyboardModifiers mods, quint32 scan,
                    bool autoRepeat = false) {
  QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, key, mods, scan, 0, 0, QString(), autoRepeat);
  QApplication::sendEvent(to, &e);
}

// A mouse event on the window's picture at a global position.
inline void SendMouse(TFondo& f, QEvent::Type type, QPoint global, Qt::MouseButton button = Qt::NoButton) {
  QPointF local = f.Imagen->mapFromGlobal(global);
  QMouseEvent e(type, local, local, global, button,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
  QApplication::sendEvent(f.Imagen, &e);
}

// The centre of the window in global coordinates.
inline QPoint WindowCentre(const QWidget& w) { return w.mapToGlobal(w.rect().center()); }
