/*
 * Keeps the application's theme. It switches the Fusion style between a light and a dark palette,
 * derives the debugger's drawing colours from the palette and, for "System", asks the desktop
 * portal over D-Bus for its colour scheme and listens for changes to it. ApplyTheme is the path
 * that reads CfgEMU.Dark, decides between dark and light, switches the style only when needed,
 * recomputes the colours and emits ThemeNotifier's Changed. The portal watcher is made lazily on
 * the session bus, or replaced through SetThemeBus, and is a child of qApp; its signal calls
 * ApplyTheme again only while Dark is 2.
 */
#include "ui/U_Dark.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <memory>

#include "core/U_Cfg.h"

bool ThemeDark = false;

// These starting values are the light theme's colours; they hold until ThemeColours first runs.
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
  // Each channel is the mean of the two colours: a mid of 160 and a window of 255 give (160+255)/2
  // = 207.
  ThemeGrid = QColor((mid.red() + ThemeWindow.red()) / 2, (mid.green() + ThemeWindow.green()) / 2,
                     (mid.blue() + ThemeWindow.blue()) / 2);
  // These two colours are fixed per theme and do not come from the palette.
  ThemeHighlight = ThemeDark ? QColor(0xF0, 0x80, 0x80) : QColor(0xFF, 0x00, 0x00);
  ThemeLineBack = ThemeDark ? QColor(0xA5, 0x2A, 0x2A) : QColor(0xFF, 0xE4, 0xC4);
}

namespace {

const char* const PortalService = "org.freedesktop.portal.Desktop";
const char* const PortalPath = "/org/freedesktop/portal/desktop";
const char* const PortalInterface = "org.freedesktop.portal.Settings";
const char* const AppearanceNamespace = "org.freedesktop.appearance";
const char* const SchemeKey = "color-scheme";
constexpr int PortalTimeoutMs = 1000;

// The style has been set once (by ThemeInit or the first ApplyTheme).
bool Styled = false;

// Watches the portal's SettingChanged signal on one bus.
class TPortalWatcher : public QObject {
  Q_OBJECT
 public:
  TPortalWatcher(const QDBusConnection& bus, QObject* parent) : QObject(parent), Bus(bus) {
    qRegisterMetaType<QDBusVariant>();  // or the signal's slot cannot be connected
    Bus.connect(PortalService, PortalPath, PortalInterface, "SettingChanged", this,
                SLOT(SettingChanged(QString, QString, QDBusVariant)));
  }
  ~TPortalWatcher() override {
    // Removes the bus connection, so the bus no longer calls this object once it is destroyed.
    Bus.disconnect(PortalService, PortalPath, PortalInterface, "SettingChanged", this,
                   SLOT(SettingChanged(QString, QString, QDBusVariant)));
  }
  QDBusConnection Bus;

 public slots:
  void SettingChanged(const QString& space, const QString& key, const QDBusVariant&) {
    // The signal's value is ignored; ApplyTheme reads the scheme from the portal again. Other keys
    // are ignored, and so are changes while Light or Dark is chosen.
    if (space == AppearanceNamespace && key == SchemeKey && CfgEMU.Dark == 2) ApplyTheme();
  }
};

// It belongs to the application and goes with it.
QPointer<TPortalWatcher> Watcher;

TPortalWatcher& Watch() {
  // The QPointer becomes null when the watcher is destroyed, so a later call makes a new one.
  if (!Watcher) Watcher = new TPortalWatcher(QDBusConnection::sessionBus(), qApp);
  return *Watcher;
}

// The value of a reply, inside however many variants the portal wraps it
// (Read wraps it twice, ReadOne once).
QVariant Unwrap(QVariant v) {
  // At most four layers are unwrapped, which keeps the loop finite; a Read reply of
  // variant(variant(1)) takes two passes and yields 1.
  for (int i = 0; i < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); i++)
    v = v.value<QDBusVariant>().variant();
  return v;
}

int AskPortal(const QDBusConnection& bus, const char* method) {
  QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, PortalInterface, method);
  call << QString(AppearanceNamespace) << QString(SchemeKey);
  // This blocks the caller for up to 1000 ms; an error reply or a timeout is not a ReplyMessage
  // and gives -1.
  const QDBusMessage reply = bus.call(call, QDBus::Block, PortalTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return -1;
  bool ok = false;
  const uint scheme = Unwrap(reply.arguments().constFirst()).toUInt(&ok);
  // A value that is not numeric, or is above 2, counts as unreadable.
  return ok && scheme <= 2 ? static_cast<int>(scheme) : -1;
}

bool SwitchStyle(bool dark) {
  QStyle* fusion = QStyleFactory::create("Fusion");
  if (!fusion) return false;
  QApplication::setStyle(fusion);
  const QPalette palette = dark ? DarkPalette() : LightPalette();
  QApplication::setPalette(palette);
  // Tool tips keep a palette of their own, so it is set too or they would stay in the old colours.
  QToolTip::setPalette(palette);
  // Once set, this lets ThemeInit skip switching and makes ApplyTheme switch even when dark
  // already matches ThemeDark.
  Styled = true;
  return true;
}

}  // namespace

QPalette LightPalette() {
  // This style instance is only read for its palette and is then deleted; without Fusion the
  // current palette is returned.
  std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
  return fusion ? fusion->standardPalette() : QApplication::palette();
}

QPalette DarkPalette() {
  // Dark greys for surfaces, light grey text, a clear blue accent.
  const QColor window(0x30, 0x30, 0x30), base(0x21, 0x21, 0x21), button(0x3A, 0x3A, 0x3A);
  const QColor text(0xE8, 0xE8, 0xE8), disabled(0x80, 0x80, 0x80), accent(0x42, 0x9B, 0xF5);
  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(0x2A, 0x2A, 0x2A));
  p.setColor(QPalette::ToolTipBase, QColor(0x42, 0x42, 0x42));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, QColor(0xFF, 0x6E, 0x6E));
  p.setColor(QPalette::Light, QColor(0x55, 0x55, 0x55));
  p.setColor(QPalette::Midlight, QColor(0x46, 0x46, 0x46));
  p.setColor(QPalette::Mid, QColor(0x28, 0x28, 0x28));
  p.setColor(QPalette::Dark, QColor(0x1C, 0x1C, 0x1C));
  p.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
  p.setColor(QPalette::Highlight, accent);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(0x6C, 0xB4, 0xFF));
  p.setColor(QPalette::LinkVisited, QColor(0xB3, 0x9D, 0xDB));
  // Disabled text of all three roles shares one grey.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
  p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabled);
  return p;
}

int DesktopColourScheme() {
  const QDBusConnection& bus = Watch().Bus;
  // With no bus the result is -1, which ApplyTheme treats as light.
  if (!bus.isConnected()) return -1;
  // On failure this falls back to the older Read method, so an absent portal can cost two
  // timeouts, up to 2000 ms.
  const int scheme = AskPortal(bus, "ReadOne");  // version 2 of the portal
  return scheme >= 0 ? scheme : AskPortal(bus, "Read");
}

void SetThemeBus(const QDBusConnection& bus) {
  // The old watcher's destructor disconnects it from its bus before the new bus is watched.
  delete Watcher;
  Watcher = new TPortalWatcher(bus, qApp);
}

void ThemeInit() {
  // Runs only before any styling; if Fusion cannot be made, ThemeDark is left as it was.
  if (!Styled && SwitchStyle(false)) ThemeDark = false;
  ThemeColours();
}

void ApplyTheme() {
  // With "System", only scheme 1 gives dark; scheme 0, scheme 2 and an unreadable scheme (-1) all
  // give light.
  const bool dark = CfgEMU.Dark == 1 || (CfgEMU.Dark == 2 && DesktopColourScheme() == 1);
  // A style that cannot be set leaves the one before.
  if ((dark != ThemeDark || !Styled) && SwitchStyle(dark)) ThemeDark = dark;
  // The colours and the signal are refreshed on every call, even when the style did not change.
  ThemeColours();
  emit ThemeNotifier().Changed();
}

TThemeNotifier& ThemeNotifier() {
  // Made on the first call and shared by every later caller.
  static TThemeNotifier notifier;
  return notifier;
}

#include "U_Dark.moc"
