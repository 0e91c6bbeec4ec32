// The theme: light, dark, or following the desktop's colour scheme
// (TCfgEMU.Dark: 0 "Light", 1 "Dark", 2 "System"), whether the dark style is
// active, and the colours the debugger window draws with. ThemeColours
// recomputes them from the active style; the light values stand until a dark
// style exists.
#pragma once

#include <QColor>

extern bool ThemeDark;  // the dark style is active

extern QColor ThemeText;       // the style's window-text colour
extern QColor ThemeShadow;     // its button-shadow colour (inactive labels)
extern QColor ThemeWindow;     // its window (list and edit background) colour
extern QColor ThemeGrid;       // grid lines of the debugger's lists
extern QColor ThemeHighlight;  // changed values, breakpoints: red, or a light red on dark
extern QColor ThemeLineBack;   // background of the line at PC

// Recomputes the colours from the application's palette and ThemeDark.
void ThemeColours();

// Applies the theme chosen in TCfgEMU.Dark to the whole application.
void ApplyTheme();
