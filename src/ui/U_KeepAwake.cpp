#include "ui/U_KeepAwake.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <atomic>

#include "core/U_Emulacion.h"

namespace {

// Every command pauses and resumes the machine; the inhibit follows the
// running state only once it has been steady for a moment.
constexpr int SettleMs = 500;

std::atomic<bool> Wanted{false};
QTimer* Settle = nullptr;
bool Held = false;     // an inhibit is in force (Cookie names it)
bool Pending = false;  // a call to the service has not answered yet
uint32_t Cookie = 0;

QDBusMessage ScreenSaverCall(const char* method) {
  return QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                        "org.freedesktop.ScreenSaver", method);
}

void Update() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (Pending || !bus.isConnected() || Wanted.load() == Held) return;
  if (Wanted.load()) {
    QDBusMessage call = ScreenSaverCall("Inhibit");
    call << QStringLiteral("p16") << QStringLiteral("The emulated machine is running");
    Pending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), Settle);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* w) {
      QDBusPendingReply<uint32_t> reply = *w;
      Pending = false;
      if (!reply.isError()) {
        Held = true;
        Cookie = reply.value();
      }
      w->deleteLater();
      if (!reply.isError()) Update();  // the wish may have changed meanwhile
    });
  } else {
    QDBusMessage call = ScreenSaverCall("UnInhibit");
    call << Cookie;
    bus.call(call, QDBus::NoBlock);
    Held = false;
  }
}

// Emulation thread: let the main thread look again once things settle.
void Request(bool on) {
  Wanted = on;
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app,
        [] {
          if (Settle) Settle->start();
        },
        Qt::QueuedConnection);
}

}  // namespace

void InstallKeepAwake() {
  Settle = new QTimer(QCoreApplication::instance());
  Settle->setSingleShot(true);
  Settle->setInterval(SettleMs);
  QObject::connect(Settle, &QTimer::timeout, [] { Update(); });
  KeepAwake.Begin = [] { Request(true); };
  KeepAwake.End = [] { Request(false); };
}

void RemoveKeepAwake() {
  KeepAwake = TKeepAwake{};
  Wanted = false;
  Update();
  delete Settle;
  Settle = nullptr;
}
