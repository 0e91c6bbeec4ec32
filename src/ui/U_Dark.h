// The window theme: light, dark, or following the desktop's colour scheme
// (TCfgEMU.Dark: 0 "Light", 1 "Dark", 2 "System"), and the colours the
// debugger window draws with.
//
// Light is Qt's Fusion style with its own light palette; dark is Fusion with
// p16's dark palette (dark greys, light text, a clear blue accent). Every
// window, menu and tool tip follows. "System" asks the desktop through the
// XDG desktop portal (org.freedesktop.appearance color-scheme on the session
// bus: 1 prefers dark); without a portal, or without the key, it is light.
// A change of the desktop's scheme is followed at once while "System" is
// chosen.
#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>

class QDBusConnection;

extern bool ThemeDark;  // the dark style is active

extern QColor ThemeText;       // the style's window-text colour
extern QColor ThemeShadow;     // its button-shadow colour (inactive labels)
extern QColor ThemeWindow;     // its window (list and edit background) colour
extern QColor ThemeGrid;       // grid lines of the debugger's lists
extern QColor ThemeHighlight;  // changed values, breakpoints: red, or a light red on dark
extern QColor ThemeLineBack;   // background of the line at PC

// Recomputes the colours from the application's palette and ThemeDark.
void ThemeColours();

// At program start, before any window: the light theme (Fusion), so that
// nothing is drawn in another style first.
void ThemeInit();

// Applies the theme chosen in TCfgEMU.Dark to the whole application and
// recomputes the theme colours.
void ApplyTheme();

// The palettes of the two themes.
QPalette LightPalette();
QPalette DarkPalette();

// The desktop's colour scheme as the portal tells it: 0 no preference,
// 1 dark, 2 light; -1 when it cannot be read (no session bus, no portal,
// no such key).
int DesktopColourScheme();

// The bus on which the portal is asked and watched: the session bus unless
// a test gives another connection.
void SetThemeBus(const QDBusConnection& bus);

// Tells who draws with the theme colours that they have changed.
class TThemeNotifier : public QObject {
  Q_OBJECT
 signals:
  void Changed();
};
TThemeNotifier& ThemeNotifier();
