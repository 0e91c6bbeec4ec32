// The main window with the command language and fast mode: macro buttons
// clicked while a macro runs, and the fast-mode command's check mark when
// the disc drive switches fast mode.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QToolBar>
#include <fstream>
#include <memory>
#include <thread>

#include "automation/U_Macros.h"
#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_Utilidades.h"
#include "host/U_Render.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"
#include "support/Watchdog.h"
#include "ui/F_Fondo.h"
#include "ui/QtApp.h"

namespace {

void ProcessEvents() {
  for (int i = 0; i < 3; i++) QCoreApplication::processEvents();
}

class FondoCommands : public ::testing::Test {
 protected:
  std::unique_ptr<TFondo> F;

  void SetUp() override {
    App();
    PrepareMachine();
    RenderInit();
  }
  void TearDown() override {
    F.reset();
    UserFastMode(false);
  }
  void Show() {
    F = std::make_unique<TFondo>();
    F->ErrorBox = [](const QString&) {};
    F->CommandLine = "p16";
    F->show();
    ProcessEvents();
  }
  static std::string File(const std::string& name) { return ProgramDir + name; }
};

// A second macro while the first waits (in WAIT, or for the window thread
// in SPEED) cuts the first short at once and runs.
TEST_F(FondoCommands, AMacroClickedWhileAnotherRunsCutsItShort) {
  const std::string dir = ProgramDir + "Macros/";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
  QImage picture(16, 16, QImage::Format_RGB32);
  picture.fill(Qt::red);
  auto macro = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + name + ".txt") << text;
    picture.save(QString::fromStdString(dir + name + ".png"));
  };
  macro("a", "SPEED ON WAIT 600000 BINSAVE 0 1 " + File("first.bin"));
  macro("b", "SPEED OFF SPEED ON BINSAVE 0 1 " + File("second.bin"));
  macro("c", "BINSAVE 0 1 " + File("third.bin"));
  Show();
  QList<QAction*> buttons = F->BarraMacros->actions();
  ASSERT_EQ(buttons.size(), 3);

  TWatchdog guard;  // a deadlock ends the program
  buttons[0]->trigger();
  WaitServing([] { return FastMode.load(); });  // a is in its WAIT
  buttons[1]->trigger();
  buttons[2]->trigger();  // b may be waiting for the window thread
  WaitServing([this] { return !F->Macros->Busy(); });
  ProcessEvents();
  EXPECT_FALSE(FileExists(File("first.bin")));
  EXPECT_TRUE(FileExists(File("third.bin")));
  EXPECT_EQ(F->AFast->isChecked(), FastMode.load());
  StopEmulation();
}

// The drive's "Fast load" moves the check mark; the user's fast mode
// outlasts the motor.
TEST_F(FondoCommands, TheFastModeCheckMarkFollowsTheDrive) {
  Show();
  std::thread([] { DriveFastLoad(true); }).join();  // as from the emulation thread
  ProcessEvents();
  EXPECT_TRUE(FastMode);
  EXPECT_TRUE(F->AFast->isChecked());
  DriveFastLoad(false);
  ProcessEvents();
  EXPECT_FALSE(FastMode);
  EXPECT_FALSE(F->AFast->isChecked());

  QTest::keyClick(F.get(), Qt::Key_F11);  // the user's
  DriveFastLoad(true);
  DriveFastLoad(false);
  ProcessEvents();
  EXPECT_TRUE(FastMode);
  EXPECT_TRUE(F->AFast->isChecked());
}

}  // namespace
