// The main window's File > Video submenu: shown when FFmpeg has encoders, the
// save dialog's kinds of video, start and stop, and closing while recording.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>

#include "automation/U_Macros.h"
#include "core/U_Emulacion.h"
#include "core/U_Utilidades.h"
#include "host/U_Media.h"
#include "host/U_Render.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"
#include "ui/F_Fondo.h"
#include "support/Watchdog.h"
#include "ui/QtApp.h"

namespace {

class FondoVideoTest : public ::testing::Test {
 protected:
  std::unique_ptr<TFondo> F;
  QString Answer;
  QStringList Errors;

  void SetUp() override {
    App();
    PrepareMachine();
    RenderInit();
    MediaInit();
    F = std::make_unique<TFondo>();
    F->ChooseFile = [this](TDialogoFichero&) { return Answer; };
    F->ErrorBox = [this](const QString& text) { Errors << text; };
    F->RunCommands = [](const std::string&) {};
    F->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    F.reset();
    MediaAvailable = false;
  }
  // Records into file with the machine running.
  void RecordRunning(const std::string& file) {
    Answer = QString::fromStdString(file);
    F->APlay->trigger();
    F->AVidRec->trigger();
    ASSERT_TRUE(VideoRecording());
    ASSERT_TRUE(Running);
  }
  // The recording ended with p16: the file is finished under its name and
  // nothing is left beside it.
  void ExpectFinished(const std::string& file) {
    EXPECT_FALSE(VideoRecording());
    EXPECT_FALSE(F->isVisible());
    EXPECT_TRUE(FileExists(file));
    for (const auto& e : std::filesystem::directory_iterator(ProgramDir))
      EXPECT_EQ(e.path().string().find(".p16tmp-"), std::string::npos) << e.path();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  }
};

TEST_F(FondoVideoTest, TheSubmenuRecordsAndStopsAndClosingFinishesTheFile) {
  ASSERT_TRUE(MediaAvailable);
  EXPECT_TRUE(F->Video1->menuAction()->isVisible());
  // the kinds of video this computer can make, in their order
  const char* kinds[VideoContainerCount] = {"Windows Media Video (*.wmv)", "MPEG-4 video (*.mp4)",
                                            "WebM video (*.webm)", "Matroska video, lossless (*.mkv)"};
  QStringList expected;
  for (int i = 0; i < VideoContainerCount; i++)
    if (VideoContainers[i].Available) expected << kinds[i];
  EXPECT_EQ(F->GrabaVideo->nameFilters(), expected);
  EXPECT_TRUE(F->AVidRec->isEnabled());
  EXPECT_FALSE(F->AVidStp->isEnabled());

  Answer = QString::fromStdString(ProgramDir + "one.mkv");
  F->AVidRec->trigger();
  EXPECT_TRUE(VideoRecording());
  EXPECT_FALSE(F->AVidRec->isEnabled());
  EXPECT_TRUE(F->AVidStp->isEnabled());
  F->AVidStp->trigger();
  EXPECT_FALSE(VideoRecording());
  EXPECT_TRUE(F->AVidRec->isEnabled());
  EXPECT_TRUE(FileExists(ProgramDir + "one.mkv"));

  // a file that cannot be made: the error, and recording stays offered
  Answer = QString::fromStdString(ProgramDir + "no/such/folder/two.mkv");
  F->AVidRec->trigger();
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].startsWith("Cannot create")) << Errors[0].toStdString();
  EXPECT_TRUE(F->Video1->menuAction()->isVisible());
  EXPECT_TRUE(F->AVidRec->isEnabled());

  Answer = QString::fromStdString(ProgramDir + "three.mkv");
  F->AVidRec->trigger();
  EXPECT_TRUE(VideoRecording());
  F->close();
  EXPECT_FALSE(VideoRecording());
  EXPECT_TRUE(FileExists(ProgramDir + "three.mkv"));
  EXPECT_EQ(Errors.size(), 1);
}

// Without encoders for any container (a reduced FFmpeg) the submenu is never
// shown.
TEST_F(FondoVideoTest, WithoutEncodersTheSubmenuIsNotShown) {
  F.reset();
  TVideoContainer saved[VideoContainerCount];
  std::copy(std::begin(VideoContainers), std::end(VideoContainers), saved);
  for (TVideoContainer& c : VideoContainers) c.Available = false;
  MediaAvailable = false;
  F = std::make_unique<TFondo>();
  F->show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(F->Video1->menuAction()->isVisible());
  std::copy(std::begin(saved), std::end(saved), VideoContainers);
}

// Ending p16 by a signal (SIGTERM, Ctrl+C in its terminal, the session's
// end) or by the command language's EXIT finishes the recording, as closing
// the window does.
TEST_F(FondoVideoTest, ASignalWhileRecordingFinishesTheFile) {
  CloseOnSignals(F.get());
  RecordRunning(ProgramDir + "signal.mkv");
  std::raise(SIGTERM);
  for (int i = 0; i < 5; i++) QCoreApplication::processEvents();
  ExpectFinished(ProgramDir + "signal.mkv");
}

TEST_F(FondoVideoTest, ExitWhileRecordingFinishesTheFile) {
  RecordRunning(ProgramDir + "exit.mkv");
  TWatchdog guard;  // a deadlock ends the program
  F->Macros->Ejecuta("* EXIT");  // the first word stands for the program
  WaitServing([this] { return !F->Macros->Busy(); });
  for (int i = 0; i < 5; i++) QCoreApplication::processEvents();
  ExpectFinished(ProgramDir + "exit.mkv");
}

}  // namespace
