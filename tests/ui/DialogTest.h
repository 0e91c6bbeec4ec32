// The main window with its Hardware and Emulation dialogs on Qt's offscreen
// platform, a made-up list of game controllers, and a way to act on a dialog
// while it is shown modally.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/U_Mensajes.h"
#include "core/U_Utilidades.h"
#include "host/U_Entradas.h"
#include "host/U_Render.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"
#include "ui/F_Fondo.h"
#include "ui/F_Hardware.h"
#include "ui/F_Opciones.h"
#include "ui/QtApp.h"

// Two controllers that are "attached" in every test.
inline const std::string PadA = "{03000000-5E04-0000-8E02-000000000001}";
inline const std::string PadB = "{03000000-6D04-0000-18C2-000000000002}";

// The host's controllers as the window sees them: opening one that is not
// attached forgets the choice, as the SDL controller does.
inline const TJoystickHost FakeJoysticks = {[] {
                                              const std::string id = GUIDToText(CfgEMU.Joy_ID);
                                              if (id != PadA && id != PadB) CfgEMU.Joy_ID = TGUID{};
                                            },
                                            [] {}, [](uint8_t*) { return false; }};

class DialogTest : public ::testing::Test {
 protected:
  std::unique_ptr<TFondo> F;
  THardware* H = nullptr;
  TOpciones* O = nullptr;
  QStringList Errors;  // the texts of the error boxes

  void SetUp() override {
    App();
    PrepareMachine();
    RenderInit();
    Create();
  }

  void TearDown() override {
    F.reset();
    SetJoystickHost(nullptr);
  }

  // The main window, its dialogs, and its first show.
  void Create() {
    F = std::make_unique<TFondo>();
    F->ErrorBox = [this](const QString& text) { Errors << text; };
    F->RunCommands = [](const std::string&) {};
    F->CommandLine = "p16";
    H = CreateHardwareDialog(*F);
    O = CreateOptionsDialog(*F);
    O->ListJoysticks = [](std::vector<std::string>& names, std::vector<std::string>& ids) {
      names = {Mensaje(MsgNone), "Pad A", "Pad B"};
      ids = {GUIDToText(TGUID{}), PadA, PadB};
    };
    SetJoystickHost(&FakeJoysticks);
    F->show();
    ProcessEvents();
  }

  static void ProcessEvents() {
    for (int i = 0; i < 3; i++) QCoreApplication::processEvents();
  }

  // Runs act on the dialog once it is shown by what comes next (a command of
  // the window or Execute); a dialog that act leaves open is cancelled.
  static void WhileShown(QDialog* dialog, std::function<void()> act) {
    QTimer::singleShot(0, dialog, [dialog, act] {
      EXPECT_TRUE(dialog->isVisible());
      act();
      if (dialog->isVisible()) dialog->reject();
    });
  }
};
