// The program's windows on Qt's offscreen platform, made in their order as
// the program makes them, the main window shown (its first show builds the
// machine and the language list). The main window's commands that would run
// the command line or show a file dialog are replaced.
//
// The settings dialogs and the debugger window are made whenever they are
// part of the build, so that the language texts are checked against every
// window there is.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "core/U_Mensajes.h"
#include "host/U_Render.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"
#include "ui/F_Acerca.h"
#if __has_include("ui/F_Hardware.h") && __has_include("ui/F_Opciones.h")
#include "ui/F_Hardware.h"
#include "ui/F_Opciones.h"
#define P16_TEST_SETTINGS_DIALOGS 1
#endif
#if __has_include("debugger/F_Debug.h")
#include "debugger/F_Debug.h"
#define P16_TEST_DEBUGGER 1
#endif
#include "ui/F_Fondo.h"
#include "ui/F_Manual.h"
#include "ui/QtApp.h"
#include "ui/U_Traducir.h"

class WindowsTest : public ::testing::Test {
 protected:
  std::unique_ptr<TFondo> F;
  std::unique_ptr<TAcerca> About;
  std::unique_ptr<TManual> Help;
#ifdef P16_TEST_DEBUGGER
  std::unique_ptr<TDebug> Debugger;  // with its breakpoint dialog and search window
#endif
  QStringList Errors;

  void SetUp() override {
    App();
    PrepareMachine();
    RenderInit();
    CfgEMU.Locale.clear();
  }

  // The windows; with show, the main window's first show.
  void Create(bool show = true) {
    F = std::make_unique<TFondo>();
    F->ChooseFile = [](TDialogoFichero&) { return QString(); };
    F->ErrorBox = [this](const QString& text) { Errors << text; };
    F->RunCommands = [](const std::string&) {};
    F->CommandLine = "p16";
#ifdef P16_TEST_SETTINGS_DIALOGS
    CreateHardwareDialog(*F);  // owned by the main window
    CreateOptionsDialog(*F);
#endif
    About = std::make_unique<TAcerca>(F.get());
    Help = std::make_unique<TManual>();
#ifdef P16_TEST_DEBUGGER
    Debugger = std::make_unique<TDebug>(F.get());
#endif
    if (show) {
      F->show();
      ProcessEvents();
    }
  }

  static void ProcessEvents() {
    for (int i = 0; i < 3; i++) QCoreApplication::processEvents();
  }

  void TearDown() override {
    Tr_PonLng("ENUS");  // English again for the tests that follow
#ifdef P16_TEST_DEBUGGER
    Debugger.reset();
#endif
    Help.reset();
    About.reset();
    F.reset();
    CfgEMU.Locale.clear();
    SetMessageTable({});
  }
};
