// The main window's File > Video submenu: shown when FFmpeg has encoders, the
// save dialog's kinds of video, start and stop, and closing while recording.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <memory>

#include "core/U_Utilidades.h"
#include "host/U_Media.h"
#include "host/U_Render.h"
#include "persist/U_Config.h"
#include "support/TestMachine.h"
#include "ui/F_Fondo.h"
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

}  // namespace
