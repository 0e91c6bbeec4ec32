// The one application object of a window test program, on Qt's offscreen
// platform.
#pragma once

#include <QApplication>
#include <QString>

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "p16";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // The offscreen platform tells of every window feature it lacks.
    static QtMessageHandler standard = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
      if (!text.startsWith("This plugin does not support")) standard(type, context, text);
    });
    // Never a real display, whatever the environment says.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* a = new QApplication(argc, argv);
    QApplication::setApplicationName("p16");
    return a;
  }();
  return *app;
}
