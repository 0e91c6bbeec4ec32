// p16: the desktop program. The start-up steps run before any window
// exists; the windows are made in a fixed order; the configuration is
// written once the windows are gone.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "core/U_Emulacion.h"
#include "debugger/F_Debug.h"
#include "host/U_Audio.h"
#include "host/U_Media.h"
#include "host/U_Render.h"
#include "persist/U_Config.h"
#include "ui/F_Acerca.h"
#include "ui/F_Fondo.h"
#include "ui/F_Hardware.h"
#include "ui/F_Manual.h"
#include "ui/F_Opciones.h"
#include "ui/M_Imagenes.h"
#include "ui/U_Dark.h"
#include "ui/U_KeepAwake.h"
#include "ui/U_Traducir.h"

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

// Set once the program has ended normally: the settings are written.
bool Ended = false;

// Qt ends the process with exit() when the connection to the display breaks
// (the X server or the Wayland compositor went away). The machine is stopped
// and the flash file, the discs and the settings are written all the same;
// errors go to standard error, as there is no screen for a message box.
void SaveOnLostDisplay() {
  if (Ended) return;
  Ended = true;
  std::fprintf(stderr, "p16: the display is gone; saving and ending\n");
  if (!IsMainThread()) return;  // the window's thread alone may stop the machine
  if (Fondo) {
    Fondo->ErrorBox = [](const QString& text) { std::fprintf(stderr, "p16: %s\n", qPrintable(text)); };
    Fondo->Shutdown();
  }
  try {
    SaveConfig();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "p16: %s\n", e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("p16");
  QApplication::setDesktopFileName("p16");
  QApplication::setWindowIcon(TDataModule1::ApplicationIcon());
  ThemeInit();

  try {
    SetProgramDir();
    // another p16 uses the program directory: this one runs on a private
    // copy of its settings and flash, or not at all
    if (const long holder = ClaimProgramDir()) {
      const QString text = QString::fromStdString(ProgramDirInUseText(holder)) +
                           QStringLiteral("\n\nRun with the private copy?");
      std::fprintf(stderr, "p16: %s\n", qPrintable(text));
      if (QMessageBox::question(nullptr, QStringLiteral("p16"), text) != QMessageBox::Yes) return 0;
      UsePrivateSettings();
    }
    LoadConfig();
    PrepareLanguage();  // the messages of start-up in the user's language
    AudioOpen();
    RenderInit();
    MediaInit();
  } catch (const std::exception& e) {
    FatalError(e.what());
  }
  InstallKeepAwake();
  std::atexit(SaveOnLostDisplay);

  int result;
  {
    // The windows, in their order of creation; only the main window is shown.
    auto fondo = std::make_unique<TFondo>();
    CreateHardwareDialog(*fondo);
    CreateOptionsDialog(*fondo);
    auto acerca = std::make_unique<TAcerca>(fondo.get());
    auto manual = std::make_unique<TManual>();
    fondo->CommandLine = QString::fromStdString(CommandLineText(QApplication::arguments()));
    // the debugger window, with its breakpoint dialog and search window
    auto debug = std::make_unique<TDebug>(fondo.get());
    CloseOnSignals(fondo.get());
    fondo->show();
    result = QApplication::exec();
  }

  MediaDone();
  RemoveKeepAwake();
  Ended = true;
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
