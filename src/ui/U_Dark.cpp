#include "ui/U_Dark.h"

#include <QApplication>
#include <QPalette>

bool ThemeDark = false;

QColor ThemeText(0x00, 0x00, 0x00);
QColor ThemeShadow(0xA0, 0xA0, 0xA0);
QColor ThemeWindow(0xFF, 0xFF, 0xFF);
QColor ThemeGrid(0xD0, 0xD0, 0xD0);
QColor ThemeHighlight(0xFF, 0x00, 0x00);
QColor ThemeLineBack(0xFF, 0xE4, 0xC4);

void ThemeColours() {
  const QPalette p = QApplication::palette();
  ThemeText = p.color(QPalette::Active, QPalette::WindowText);
  ThemeShadow = p.color(QPalette::Active, QPalette::Dark);
  ThemeWindow = p.color(QPalette::Active, QPalette::Base);
  // half way between the style's mid tone and the window: visible, not loud
  const QColor mid = p.color(QPalette::Active, QPalette::Mid);
  ThemeGrid = QColor((mid.red() + ThemeWindow.red()) / 2, (mid.green() + ThemeWindow.green()) / 2,
                     (mid.blue() + ThemeWindow.blue()) / 2);
  ThemeHighlight = ThemeDark ? QColor(0xF0, 0x80, 0x80) : QColor(0xFF, 0x00, 0x00);
  ThemeLineBack = ThemeDark ? QColor(0xA5, 0x2A, 0x2A) : QColor(0xFF, 0xE4, 0xC4);
}

void ApplyTheme() {
  // The themes themselves are still to come: every choice shows the style's
  // own colours for now.
  ThemeColours();
}
