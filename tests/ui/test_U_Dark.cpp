// The theme: light, dark, and the desktop's colour scheme read from a fake
// desktop portal on a private session bus, followed while it changes.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>
#include <QThread>
#include <QToolTip>
#include <atomic>

#include "WindowsTest.h"
#include "ui/U_Dark.h"

namespace {

// The desktop portal's Settings interface, answering the colour scheme.
class TFakePortal : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  std::atomic<uint> Scheme{0};
  std::atomic<bool> HasReadOne{true};  // version 2 of the portal; older ones only Read
  std::atomic<bool> HasKey{true};

  void Change(uint scheme) {
    Scheme = scheme;
    emit SettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(scheme));
  }

 public slots:
  QDBusVariant ReadOne(const QString& space, const QString& key) {
    if (!HasReadOne) return Fail("org.freedesktop.DBus.Error.UnknownMethod");
    if (!Known(space, key)) return Fail("org.freedesktop.portal.Error.NotFound");
    return QDBusVariant(Scheme.load());
  }
  QDBusVariant Read(const QString& space, const QString& key) {
    if (!Known(space, key)) return Fail("org.freedesktop.portal.Error.NotFound");
    return QDBusVariant(QVariant::fromValue(QDBusVariant(Scheme.load())));  // a variant in a variant
  }

 signals:
  void SettingChanged(const QString& space, const QString& key, const QDBusVariant& value);

 private:
  bool Known(const QString& space, const QString& key) const {
    return HasKey && space == "org.freedesktop.appearance" && key == "color-scheme";
  }
  QDBusVariant Fail(const QString& error) {
    sendErrorReply(error, "not here");
    return QDBusVariant(0u);
  }
};

// Counts the portal's signals as the window's connection receives them.
class TSignals : public QObject {
  Q_OBJECT
 public:
  int Count = 0;
 public slots:
  void SettingChanged(const QString&, const QString&, const QDBusVariant&) { Count++; }
};

class ThemeTest : public WindowsTest {
 protected:
  QProcess Daemon;
  QThread PortalThread;
  TFakePortal* Portal = nullptr;
  TSignals Received;

  void SetUp() override {
    WindowsTest::SetUp();
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) GTEST_SKIP() << "needs dbus-daemon";
    // A session bus of the test's own.
    Daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    ASSERT_TRUE(Daemon.waitForStarted());
    ASSERT_TRUE(Daemon.waitForReadyRead(10000));
    const QString address = QString::fromUtf8(Daemon.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
    // The portal, on a connection and a thread of its own, as another
    // program would be.
    QDBusConnection portalBus = QDBusConnection::connectToBus(address, "p16-fake-portal");
    Portal = new TFakePortal;
    ASSERT_TRUE(
        portalBus.registerObject("/org/freedesktop/portal/desktop", Portal,
                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    Portal->moveToThread(&PortalThread);
    PortalThread.start();
    ASSERT_TRUE(portalBus.registerService("org.freedesktop.portal.Desktop"));
    // The window's connection, and one that counts the signals it sees.
    QDBusConnection bus = QDBusConnection::connectToBus(address, "p16-theme");
    SetThemeBus(bus);
    bus.connect("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                "org.freedesktop.portal.Settings", "SettingChanged", &Received,
                SLOT(SettingChanged(QString, QString, QDBusVariant)));
  }

  void TearDown() override {
    if (Portal) {
      QDBusConnection::disconnectFromBus("p16-fake-portal");
      Portal->deleteLater();  // in its own thread
      PortalThread.quit();
      PortalThread.wait();
    }
    SetThemeBus(QDBusConnection::sessionBus());
    QDBusConnection::disconnectFromBus("p16-theme");
    if (Daemon.state() != QProcess::NotRunning) {
      Daemon.terminate();
      Daemon.waitForFinished();
    }
    CfgEMU.Dark = 2;
    ThemeInit();
    ApplyTheme();
    WindowsTest::TearDown();
  }

  // The desktop changes its scheme; true once the window's connection has
  // seen the change.
  bool Change(uint scheme) {
    const int before = Received.Count;
    QMetaObject::invokeMethod(Portal, [this, scheme] { Portal->Change(scheme); });
    const bool seen = QTest::qWaitFor([&] { return Received.Count > before; }, 10000);
    QCoreApplication::processEvents();
    return seen;
  }
};

QColor WindowColour() { return QApplication::palette().color(QPalette::Window); }

TEST_F(ThemeTest, LightAndDarkAreFusionWithTheirPalettes) {
  Create();
  CfgEMU.Dark = 1;
  ApplyTheme();
  ProcessEvents();
  EXPECT_TRUE(ThemeDark);
  EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
  EXPECT_EQ(WindowColour(), DarkPalette().color(QPalette::Window));
  EXPECT_LT(WindowColour().lightness(), 80);
  EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 200);
  EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), DarkPalette().color(QPalette::ToolTipBase));
  // the debugger's colours follow
  EXPECT_EQ(ThemeText, QApplication::palette().color(QPalette::WindowText));
  EXPECT_EQ(ThemeWindow, QApplication::palette().color(QPalette::Base));
  EXPECT_EQ(ThemeHighlight, QColor(0xF0, 0x80, 0x80));
  EXPECT_EQ(ThemeLineBack, QColor(0xA5, 0x2A, 0x2A));
  EXPECT_NE(ThemeGrid, ThemeWindow);
  // the panels over the black picture area and the menus too
  EXPECT_EQ(F->PanelArriba->palette().color(QPalette::Window), WindowColour());
  EXPECT_EQ(F->File1->palette().color(QPalette::Window), WindowColour());

  CfgEMU.Dark = 0;
  ApplyTheme();
  ProcessEvents();
  EXPECT_FALSE(ThemeDark);
  EXPECT_EQ(WindowColour(), LightPalette().color(QPalette::Window));
  EXPECT_GT(WindowColour().lightness(), 180);
  EXPECT_EQ(F->PanelArriba->palette().color(QPalette::Window), WindowColour());
  EXPECT_EQ(ThemeHighlight, QColor(0xFF, 0x00, 0x00));
  EXPECT_EQ(ThemeLineBack, QColor(0xFF, 0xE4, 0xC4));
}

TEST_F(ThemeTest, SystemFollowsTheDesktopBothWays) {
  Portal->Scheme = 1;
  CfgEMU.Dark = 2;
  Create();  // the first show applies the options, the theme among them
  EXPECT_EQ(DesktopColourScheme(), 1);
  EXPECT_TRUE(ThemeDark);
  int changes = 0;
  QObject listening;
  QObject::connect(&ThemeNotifier(), &TThemeNotifier::Changed, &listening, [&] { changes++; });
  ASSERT_TRUE(Change(2));  // the desktop turns light
  EXPECT_FALSE(ThemeDark);
  EXPECT_GT(WindowColour().lightness(), 180);
  ASSERT_TRUE(Change(1));  // and dark again
  EXPECT_TRUE(ThemeDark);
  EXPECT_LT(WindowColour().lightness(), 80);
  EXPECT_EQ(changes, 2);
  ASSERT_TRUE(Change(0));  // no preference: light
  EXPECT_FALSE(ThemeDark);

  // An older portal answers Read only, its value wrapped twice.
  Portal->HasReadOne = false;
  Portal->Scheme = 1;
  ApplyTheme();
  EXPECT_TRUE(ThemeDark);
  // A portal without the key: light.
  Portal->HasKey = false;
  EXPECT_EQ(DesktopColourScheme(), -1);
  ApplyTheme();
  EXPECT_FALSE(ThemeDark);
}

TEST_F(ThemeTest, LightOrDarkChosenStaysWhateverTheDesktopSays) {
  Portal->Scheme = 1;
  CfgEMU.Dark = 0;
  Create();
  ASSERT_TRUE(Change(1));
  EXPECT_FALSE(ThemeDark);
  CfgEMU.Dark = 1;
  ApplyTheme();
  ASSERT_TRUE(Change(2));  // the desktop turns light: still dark
  EXPECT_TRUE(ThemeDark);
}

TEST_F(ThemeTest, WithoutAPortalSystemIsLight) {
  QDBusConnection::disconnectFromBus("p16-fake-portal");  // the portal goes
  CfgEMU.Dark = 2;
  Create();
  EXPECT_EQ(DesktopColourScheme(), -1);
  EXPECT_FALSE(ThemeDark);
}

}  // namespace

#include "test_U_Dark.moc"
