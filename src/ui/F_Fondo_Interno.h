// What the main window's files (F_Fondo*.cpp) share and no other file uses:
// the numbers of the pictures they show from the main image list, and the
// palette of the panels on the black client area.
#pragma once

#include <QApplication>
#include <QIcon>
#include <QPalette>

#include "ui/M_Imagenes.h"

// Pictures of the main image list used by the main window.
enum : int {
  PicPlay = 0,
  PicPause = 1,
  PicReset = 2,
  PicOpen = 3,
  PicSave = 4,
  PicHardware = 8,
  PicDriveA = 12,
  PicVolume = 13,
  PicExit = 14,
  PicAbout = 16,
  PicOptions = 17,
  PicDebugger = 18,
  PicDriveB = 19,
  PicManual = 20,
  PicCapture = 21,
  PicMouse = 22,
  PicFast = 23,
  PicPrinter = 26,
  PicButton = 31,
  PicHardDisc = 37,
  PicHardReset = 41,
  PicPersistence = 42,
  // The power button: the machine has switched itself off (power state bit 1
  // set: grey) or is on (green).
  PicSwitchedOff = 46,
  PicSwitchedOn = 47
};

inline QIcon Pic(int n) { return DataModule1().Picture(n); }

// The panels on the black client area keep the style's window colours.
inline QPalette WindowPalette() {
  QPalette p = QApplication::palette();
  for (auto role : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText})
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      p.setColor(group, role, p.color(group, role));
  return p;
}
