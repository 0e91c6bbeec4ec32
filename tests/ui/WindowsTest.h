// The program's windows on Qt's offscreen platform, made in their order as
// the program makes them, the main window shown (its first show builds the
// machine and the language list). The main window's commands that would run
// the command line or show a file dialog are replaced.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "core/U_Mensajes.h"
#include "host/U_Render.h"
#include "persist/U_Config.h"
#include "support/TestMachine.h"
#include "ui/F_Acerca.h"
#include "ui/F_Fondo.h"
#include "ui/F_Manual.h"
#include "ui/QtApp.h"
#include "ui/U_Traducir.h"

class WindowsTest : public ::testing::Test {
 protected:
  std::unique_ptr<TFondo> F;
  std::unique_ptr<TAcerca> About;
  std::unique_ptr<TManual> Help;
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
    About = std::make_unique<TAcerca>(F.get());
    Help = std::make_unique<TManual>();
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
    Help.reset();
    About.reset();
    F.reset();
    CfgEMU.Locale.clear();
    SetMessageTable({});
  }
};
