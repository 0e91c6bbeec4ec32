// p16: the desktop program. The start-up steps run before any window
// exists; the windows are made in a fixed order; the configuration is
// written once the windows are gone.
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>

#include "host/U_Audio.h"
#include "host/U_Render.h"
#include "persist/U_Config.h"
#include "ui/F_Fondo.h"
#include "ui/F_Hardware.h"
#include "ui/F_Opciones.h"
#include "ui/M_Imagenes.h"
#include "ui/U_KeepAwake.h"

namespace {

void ErrorMessage(const QString& text) {
  std::fprintf(stderr, "p16: %s\n", qPrintable(text));
  QMessageBox::critical(nullptr, QStringLiteral("Error"), text);
}

// The error box, then the end of the program.
[[noreturn]] void FatalError(const QString& text) {
  ErrorMessage(text);
  std::exit(1);
}

// SIGTERM, SIGINT and SIGHUP (the session ending, Control+C in a terminal)
// close the main window like its Exit command, so the flash file and the
// discs are written back. The handler only writes a byte to a socket that
// the event loop watches.
int SignalSocket[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(SignalSocket[0], &byte, 1);
}

void CloseOnSignals(QWidget* window) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalSocket) != 0) return;
  auto* notifier = new QSocketNotifier(SignalSocket[1], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
    char byte;
    [[maybe_unused]] ssize_t n = read(SignalSocket[1], &byte, 1);
    window->close();
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("p16");
  QApplication::setDesktopFileName("p16");
  QApplication::setWindowIcon(TDataModule1::ApplicationIcon());

  try {
    SetProgramDir();
    LoadConfig();
    AudioOpen();
    RenderInit();
  } catch (const std::exception& e) {
    FatalError(e.what());
  }
  InstallKeepAwake();

  int result;
  {
    // The windows, in their order of creation; only the main window is shown.
    auto fondo = std::make_unique<TFondo>();
    CreateHardwareDialog(*fondo);
    CreateOptionsDialog(*fondo);
    fondo->CommandLine = QString::fromStdString(CommandLineText(QApplication::arguments()));
    CloseOnSignals(fondo.get());
    fondo->show();
    result = QApplication::exec();
  }

  RemoveKeepAwake();
  try {
    SaveConfig();
  } catch (const std::exception& e) {
    ErrorMessage(e.what());
    result = 1;
  }
  AudioClose();
  RenderDone();
  return result;
}
