// The main window on Qt's offscreen platform: its components and their
// names, the layout rules, the commands and the machine's messages.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QAbstractItemView>
#include <QCompleter>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>

#include "automation/U_Macros.h"
#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_Utilidades.h"
#include "debugger/U_Z80_Debug.h"
#include "devices/U_Teclado.h"
#include "devices/U_Unidad.h"
#include "host/U_Audio.h"
#include "host/U_Entradas.h"
#include "host/U_Render.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "machine/U_Video.h"
#include "core/U_Cfg.h"
#include "persist/U_Snap.h"
#include "support/TestMachine.h"
#include "ui/F_Fondo.h"
#include "ui/M_Imagenes.h"
#include "ui/QtApp.h"

namespace {

// Runs three passes of the event loop, so that events posted while earlier ones were being
// handled, such as queued calls, layout and show work, also get their turn before a check reads
// the window.
void ProcessEvents() {
  for (int i = 0; i < 3; i++) QCoreApplication::processEvents();
}

// Each test gets a fresh TFondo whose file dialogs and error boxes are replaced by recorders.
// Answers feeds the dialogs, and Dialogs, Errors and Commands record what the window asked for.
// Globals such as CfgEMU, CfgPCW, Running and Drives are not reset by the fixture, so a test that
// changes them sees them changed across its own F.reset() calls.
class FondoTest : public ::testing::Test {
 protected:
  std::unique_ptr<TFondo> F;
  std::deque<QString> Answers;  // what the file dialogs answer, in order
  QStringList Dialogs;          // the dialogs shown, by name
  QStringList Errors;           // the texts of the error boxes
  // Each entry is one text handed to RunCommands while the interpreter is replaced by the recorder
  // in Create.
  std::vector<std::string> Commands;

  // App() is called before the machine, the renderer or any widget is made, and the window comes
  // last, after the machine it drives exists.
  void SetUp() override {
    App();
    PrepareMachine();
    RenderInit();
    Create();
  }

  // The replaced ChooseFile records the dialog's object name and pops the next queued answer. With
  // no answer left it returns an empty string, which the window treats as a cancel (see
  // CancelledDialogsDoNothing). With show false a test can change CommandLine or the config before
  // the first show.
  void Create(bool show = true, bool interpreter = false) {
    F = std::make_unique<TFondo>();
    F->ChooseFile = [this](TDialogoFichero& d) {
      Dialogs << d.objectName();
      // An empty deque answers every further dialog with an empty string, so a test that queues
      // one path gets cancels afterwards.
      if (Answers.empty()) return QString();
      QString a = Answers.front();
      Answers.pop_front();
      return a;
    };
    F->ErrorBox = [this](const QString& text) { Errors << text; };
    // With interpreter true, RunCommands keeps the window's own handler, so command-line texts
    // really run through the macro interpreter.
    if (!interpreter) F->RunCommands = [this](const std::string& text) { Commands.push_back(text); };
    F->CommandLine = "p16";
    // Processing events after show lets the first-show work finish before the test body runs:
    // building the machine, sizing the window and passing CommandLine on.
    if (show) {
      F->show();
      ProcessEvents();
    }
  }

  // The window is destroyed first, then the capture and debugger flags are cleared, so the next
  // test does not start with the mouse held or the debugger taken as visible.
  void TearDown() override {
    F.reset();
    MouseCaptured = false;
    DebuggerVisible = false;
  }

  // Looks the child up by object name anywhere under the window. A missing name records a
  // non-fatal failure naming it and returns nullptr.
  template <typename T>
  T* Find(const char* name) {
    T* o = F->findChild<T*>(name);
    EXPECT_NE(o, nullptr) << name;
    return o;
  }

  // Resizes the window so that its client area is w x h.
  void SetClientSize(int w, int h) {
    // extra is what the frame adds around the client area (menu bar and so on). For example, if
    // the window is 656x560 with a 656x521 client, extra is 0x39, and asking for 1312x1017 resizes
    // the window to 1312x1056.
    const QSize extra = F->size() - F->Cliente->size();
    F->resize(w + extra.width(), h + extra.height());
    ProcessEvents();
    // Later geometry checks compare exact pixels, so the test stops here if the platform did not
    // honour the size.
    ASSERT_EQ(F->Cliente->size(), QSize(w, h));
  }

  // Returns the Tag (a percentage such as 100, 200 or 300) of the checked scale item, or 0 when
  // none is checked. This is the case when the client size is no exact multiple of the picture.
  int CheckedScaleItem() {
    int checked = 0;
    for (QAction* a : F->ScaleItems)
      if (a->isChecked()) checked = a->property("Tag").toInt();
    return checked;
  }

  // Writes a blank image from NewDiscImage into ProgramDir, which these tests use as their scratch
  // folder, and returns the full path for the answer queue.
  std::string NewDiscFile(const std::string& name) {
    std::string file = ProgramDir + name;
    std::vector<uint8_t> image = NewDiscImage();
    WriteFileAtomic(file, image.data(), image.size());
    return file;
  }
};

// ---------------------------------------------------------------- components

TEST_F(FondoTest, ComponentsCarryTheirNames) {
  // Find reports each missing name on its own, so one run lists every child that lost its name.
  for (const char* name : {"Imagen", "PanelArriba", "BarraMacros", "PanelLeds", "PanelAudio", "Cliente"})
    Find<QWidget>(name);
  Find<QToolBar>("BarraAcciones");
  Find<QSlider>("BarraVol");
  Find<QTimer>("Timer1");
  for (const char* name : {"ToolButton1", "ToolButton2", "ToolButton6", "ToolButton7", "Boton"})
    Find<QToolButton>(name);
  for (const char* name : {"File1", "Snapshot1", "Actions1", "Video1", "DriveA1", "DriveB1", "Options1",
                           "Languages1", "Speed1", "Scale1", "Help1"})
    Find<QMenu>(name);
  for (const char* name : {"AbreDisco", "GrabaDisco", "CargaSnap", "GrabaSnap", "CargaAccs", "GrabaAccs",
                           "GrabaVideo", "GuardaImg"})
    Find<TDialogoFichero>(name);
  for (const char* name :
       {"AAcRe",   "AAcGr",    "AAcPa",  "AVidRec", "AVidStp", "ASalir", "Extraer1", "New1",       "RO1",
        "Dump1",   "Extraer2", "New2",   "RO2",     "Dump2",   "AHard",  "AOpc",     "Automatic1", "AAyuda",
        "AAcerca", "N101",     "N251",   "N331",    "N501",    "N661",   "N1001",    "N1501",      "N2001",
        "N3001",   "N4001",    "N10001", "N502",    "N1002",   "N2002",  "N3002",    "N4002"})
    Find<QAction>(name);

  // The tool bar in its order, with its actions.
  EXPECT_EQ(F->ToolButton1->defaultAction(), F->APlay);
  EXPECT_EQ(F->ToolButton2->defaultAction(), F->AReset);
  EXPECT_EQ(F->ToolButton7->defaultAction(), F->AFast);
  // The buttons sit left to right as 1, 2, 7, 6, then Boton, which is not their numeric order.
  EXPECT_LT(F->ToolButton1->x(), F->ToolButton2->x());
  EXPECT_LT(F->ToolButton2->x(), F->ToolButton7->x());
  EXPECT_LT(F->ToolButton7->x(), F->ToolButton6->x());
  EXPECT_LT(F->ToolButton6->x(), F->Boton->x());

  // The panel's 25-pixel height is the top offset that the layout checks below add to the client
  // height.
  EXPECT_EQ(F->PanelArriba->height(), 25);
  EXPECT_EQ(F->PanelLeds->width(), 120);
  // The volume panel exists from the start but stays hidden until the volume button is clicked
  // (see VolumePanel).
  EXPECT_EQ(F->PanelAudio->size(), QSize(23, 153));
  EXPECT_TRUE(F->PanelAudio->isHidden());
  // left is the x position inside PanelLeds. The lefts step by 22 (16 wide plus a 6-pixel gap)
  // from 8 to 96, and 96 + 16 = 112 still fits in the 120-pixel panel.
  struct {
    TLedWidget* led;
    int left, picture;
    bool shown;
  } leds[] = {{F->MLed, 96, 4, true},
              {F->MFla, 74, 8, true},
              {F->MRat, 52, 22, true},
              {F->MPrn, 30, 26, false},
              {F->MATA, 8, 37, false}};
  // All five leds are 16x16, but only the first three in the table are visible after the first
  // show.
  for (auto& l : leds) {
    EXPECT_EQ(l.led->x(), l.left) << l.led->objectName().toStdString();
    EXPECT_EQ(l.led->size(), QSize(16, 16));
    EXPECT_EQ(l.led->PictureNumber(), l.picture);
    EXPECT_EQ(l.led->isVisible(), l.shown) << l.led->objectName().toStdString();
  }
}

// picture is the expected ImageIndex property, with -1 for an action that has none. An empty {}
// key means no shortcut.
TEST_F(FondoTest, ShortcutsPicturesAndChecks) {
  struct {
    const char* name;
    QKeySequence key;
    int picture;
  } table[] = {
      {"AASnap", Qt::Key_F2, 3},
      {"AGSnap", Qt::SHIFT | Qt::Key_F2, 4},
      {"ACaptura", Qt::Key_F8, 21},
      {"Insertar1", Qt::Key_F4, -1},
      {"Insertar2", Qt::SHIFT | Qt::Key_F4, -1},
      {"ADebug", Qt::SHIFT | Qt::Key_F10, 18},
      {"AFrame", Qt::Key_F6, 42},
      {"APlay", Qt::Key_F9, 0},
      {"ANMI", Qt::Key_F10, 31},
      {"AFast", Qt::Key_F11, 23},
      {"AReset", Qt::Key_F12, 2},
      {"AHardRes", Qt::SHIFT | Qt::Key_F12, 41},
      {"ASalir", {}, 14},
      {"AHard", {}, 8},
      {"AOpc", {}, 17},
      {"AAyuda", {}, 20},
      {"AAcerca", {}, 16},
  };
  for (auto& t : table) {
    QAction* a = Find<QAction>(t.name);
    EXPECT_EQ(a->shortcut(), t.key) << t.name;
    // An action without an ImageIndex property reads as -1 here, which matches the -1 rows of the
    // table.
    EXPECT_EQ(a->property("ImageIndex").isValid() ? a->property("ImageIndex").toInt() : -1, t.picture)
        << t.name;
  }
  // Check-style commands, radio groups, drive tags.
  EXPECT_TRUE(F->APlay->isCheckable());
  EXPECT_TRUE(F->AFast->isCheckable());
  EXPECT_TRUE(F->RO[1]->isCheckable());
  EXPECT_EQ(F->Insertar[1]->property("Tag").toInt(), 1);
  EXPECT_TRUE(F->SpeedGroup->isExclusive());
  // Each speed item's Tag equals its index in SpeedItems, from 0 to SpeedCount - 1.
  // SpeedItemsAreRadioItems relies on index 10 meaning a factor of 10.
  for (int tag = 0; tag < SpeedCount; tag++) EXPECT_EQ(F->SpeedItems[tag]->property("Tag").toInt(), tag);
  // Items of parts still to come are there, and none of them pretends to work.
  for (QAction* a : {F->AHard, F->AOpc, F->ADebug, F->ANMI}) EXPECT_FALSE(a->isEnabled());
  // The languages, the manual and the about box work from the first show.
  for (QAction* a : {F->AAyuda, F->AAcerca, F->Automatic1}) EXPECT_TRUE(a->isEnabled());
  EXPECT_TRUE(F->Languages1->menuAction()->isEnabled());
  // The Video menu is hidden, and Boton stays disabled until the machine has reported that it
  // started (see StartStopKeepsTheButtonsInStep).
  EXPECT_FALSE(F->Video1->menuAction()->isVisible());
  EXPECT_FALSE(F->Boton->isEnabled());
}

// ---------------------------------------------------------------- start

TEST_F(FondoTest, FirstShowBuildsTheMachineAndLeavesItStopped) {
  // After the first show: the machine is stopped, normal speed is checked with a factor of 1/1,
  // RAM is allocated, and CommandLine has gone to RunCommands exactly once, unchanged.
  EXPECT_FALSE(Running);
  EXPECT_TRUE(F->SpeedItems[SpeedNormal]->isChecked());
  EXPECT_EQ(SpeedNumerator, 1);
  EXPECT_EQ(SpeedDenominator, 1);
  EXPECT_FALSE(RAM.empty());
  ASSERT_EQ(Commands.size(), 1u);
  EXPECT_EQ(Commands[0], "p16");
  EXPECT_EQ(F->AFrame->property("ImageIndex").toInt(), 42);
  // sized to 100 % of the picture on a monitor below 2160 pixels
  EXPECT_EQ(F->Cliente->size(), QSize(PictureWidth, PictureHeight + 25));
  EXPECT_EQ(CheckedScaleItem(), 100);
  // The command count stays at one, so the first-show work does not run again on a second show.
  F->show();  // a second show does nothing more
  EXPECT_EQ(Commands.size(), 1u);
}

// The window is made unshown and with the real interpreter, so the command line really loads a
// disc and switches to full screen. WaitServing keeps the event loop turning until the interpreter
// is idle. Afterwards the title names only the file, the disc dialog's folder has moved to the
// disc's folder, and the machine is still stopped.
TEST_F(FondoTest, TheCommandLineRunsThroughTheInterpreter) {
  F.reset();
  const std::string disc = NewDiscFile("boot.dsk");
  Create(false, true);
  F->CommandLine = QString::fromStdString("/usr/bin/p16 DISKA " + disc + " FULL ON");
  F->show();
  WaitServing([this] { return !F->Macros->Busy(); });
  ProcessEvents();
  EXPECT_TRUE(Drives[0].Disc);
  EXPECT_EQ(F->windowTitle(), "p16   [ boot.dsk ]");
  EXPECT_EQ(QDir(F->AbreDisco->directory()).absolutePath() + "/", QString::fromStdString(ProgramDir));
  EXPECT_TRUE(F->FullScreen());
  EXPECT_FALSE(Running);
}

// Each .txt in Macros/ with a .png of the same name becomes a button on BarraMacros. Without the
// picture there is no button. A macro whose check fails (here a disc path that does not exist)
// gets a disabled button. Triggering a button hands its text, prefixed with "* ", to RunCommands.
TEST_F(FondoTest, MacroFilesWithAPictureBecomeButtons) {
  F.reset();
  const std::string dir = ProgramDir + "Macros/";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
  QImage picture(16, 16, QImage::Format_RGB32);
  picture.fill(Qt::red);
  auto macro = [&](const std::string& name, const std::string& text, bool withPicture) {
    // The temporary stream is flushed and closed at the end of the statement, so each file is
    // complete before Create reads the folder.
    std::ofstream(dir + name + ".txt") << text;
    if (withPicture) picture.save(QString::fromStdString(dir + name + ".png"));
  };
  macro("a", "POKE 10 AB", true);
  macro("b", "POKE 10 CD", false);            // no picture: no button
  macro("c", "DISKA /no/such/disc.dsk", true);  // fails its check: disabled
  Create(true, false);
  QList<QAction*> buttons = F->BarraMacros->actions();
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_TRUE(buttons[0]->isEnabled());
  EXPECT_FALSE(buttons[1]->isEnabled());
  // Cleared because the first show already pushed the command line.
  Commands.clear();
  buttons[0]->trigger();
  EXPECT_EQ(Commands, (std::vector<std::string>{"* POKE 10 AB"}));
}

// WAIT 600000 keeps the interpreter busy. Closing must end it rather than wait for it, and leave
// the machine stopped.
TEST_F(FondoTest, ClosingEndsATextStillRunning) {
  F.reset();
  Create(false, true);
  F->CommandLine = "p16 WAIT 600000";
  F->show();
  F->close();  // returns at once, the machine stopped
  EXPECT_FALSE(F->Macros->Busy());
  EXPECT_FALSE(Running);
}

// The expected values fit the screen height divided by 1440, rounded half to even: 2160 gives 1.5,
// which rounds to 2; 3600 gives 2.5, which also rounds to 2; 1080 gives 0.75, which rounds to 1; 0
// still gives 1.
TEST(FondoRules, FirstShowScaleRoundsHalvesToEven) {
  EXPECT_EQ(FirstShowScale(1080), 1);
  EXPECT_EQ(FirstShowScale(0), 1);
  EXPECT_EQ(FirstShowScale(2160), 2);  // 1.5
  EXPECT_EQ(FirstShowScale(3600), 2);  // 2.5
  EXPECT_EQ(FirstShowScale(4320), 3);
}

// Arguments are joined by single spaces, and only those containing a blank are wrapped in double
// quotes.
TEST(FondoRules, CommandLineTextQuotesArgumentsWithBlanks) {
  EXPECT_EQ(CommandLineText({"/usr/bin/p16"}), "/usr/bin/p16");
  EXPECT_EQ(CommandLineText({"/opt/my p16/p16", "DISKA", "/tmp/my disc.dsk", "F"}),
            "\"/opt/my p16/p16\" DISKA \"/tmp/my disc.dsk\" F");
}

// ---------------------------------------------------------------- layout

TEST(FondoRules, PictureArea) {
  struct {
    int w, h, top;
    bool aspect;
    int pw, ph;
    QRect area;
  } table[] = {
      {1000, 505, 25, true, 640, 480, QRect(180, 25, 640, 480)},  // wide: centred horizontally
      {640, 1025, 25, true, 640, 480, QRect(0, 285, 640, 480)},   // tall: centred vertically
      {1000, 480, 0, true, 656, 496, QRect(183, 0, 634, 480)},    // no panel (full screen)
      {1000, 505, 25, false, 640, 480, QRect(0, 25, 1000, 480)},  // any shape
  };
  for (auto& t : table) EXPECT_EQ(PictureArea(t.w, t.h, t.top, t.aspect, t.pw, t.ph), t.area);
}

// The percentage is returned only when the area below the panel is the same exact multiple of the
// picture in both directions. 1312x992 is 2 x 656x496, giving 200; one pixel more in either
// direction gives 0. 328x248 gives 50. Mixed factors (2 wide, 1 high) and a zero width give 0.
TEST(FondoRules, CheckedScale) {
  EXPECT_EQ(CheckedScale(1312, 992 + 25, 25, 656, 496), 200);
  EXPECT_EQ(CheckedScale(1313, 992 + 25, 25, 656, 496), 0);
  EXPECT_EQ(CheckedScale(1312, 992 + 26, 25, 656, 496), 0);
  EXPECT_EQ(CheckedScale(328, 248 + 25, 25, 656, 496), 50);
  EXPECT_EQ(CheckedScale(1920, 1440, 0, 640, 480), 300);
  EXPECT_EQ(CheckedScale(1312, 496 + 25, 25, 656, 496), 0);  // different factors
  EXPECT_EQ(CheckedScale(0, 25, 25, 656, 496), 0);
}

// An exact 200 % client checks the 200 item and lets Imagen fill the area under the panel. One
// pixel wider unchecks everything. ScaleItems[3] then resizes the client to 3 x 656 by 3 x 496 +
// 25, which is 1968x1513.
TEST_F(FondoTest, ResizingChecksTheScaleItem) {
  SetClientSize(1312, 992 + 25);
  EXPECT_EQ(CheckedScaleItem(), 200);
  EXPECT_EQ(F->Imagen->geometry(), QRect(0, 25, 1312, 992));
  SetClientSize(1313, 992 + 25);
  EXPECT_EQ(CheckedScaleItem(), 0);
  F->ScaleItems[3]->trigger();  // 300 %
  ProcessEvents();
  EXPECT_EQ(F->Cliente->size(), QSize(3 * 656, 3 * 496 + 25));
  EXPECT_EQ(CheckedScaleItem(), 300);
}

// With fixed aspect and no border the picture is 640x480, placed as in PictureArea's first row.
// The client's background is black, so the side margins show black.
TEST_F(FondoTest, FixedAspectLeavesBlackMargins) {
  CfgEMU.Aspect = true;
  CfgEMU.Border = 0;
  F->ApplyOptions(false);
  SetClientSize(1000, 480 + 25);
  EXPECT_EQ(F->Imagen->geometry(), QRect(180, 25, 640, 480));
  EXPECT_EQ(F->Cliente->palette().color(QPalette::Window), QColor(Qt::black));
}

// Maximising means the program's full screen: the bars are hidden, the mouse is captured and
// Imagen fills the whole client from (0, 0). Restoring puts Imagen back below the 25-pixel panel.
TEST_F(FondoTest, MaximiseEntersFullScreenAndRestoreBringsTheBarsBack) {
  F->showMaximized();
  ProcessEvents();
  EXPECT_TRUE(F->FullScreen());
  EXPECT_TRUE(F->isFullScreen());
  EXPECT_FALSE(F->menuBar()->isVisible());
  EXPECT_FALSE(F->PanelArriba->isVisible());
  EXPECT_TRUE(MouseCaptured);
  EXPECT_EQ(F->Imagen->geometry(), QRect(QPoint(0, 0), F->Cliente->size()));

  F->showNormal();
  ProcessEvents();
  EXPECT_FALSE(F->FullScreen());
  EXPECT_TRUE(F->menuBar()->isVisible());
  EXPECT_TRUE(F->PanelArriba->isVisible());
  EXPECT_EQ(F->Imagen->y(), 25);

  // The release keys leave full screen and release the mouse.
  F->showMaximized();
  ProcessEvents();
  ASSERT_TRUE(F->FullScreen());
  QTest::keyPress(F.get(), Qt::Key_Control, Qt::AltModifier);
  ProcessEvents();
  EXPECT_FALSE(F->FullScreen());
  EXPECT_FALSE(MouseCaptured);
  EXPECT_TRUE(F->menuBar()->isVisible());
}

// ---------------------------------------------------------------- caption

TEST_F(FondoTest, CaptionNamesTheDiscInDriveA) {
  // The title shows "-" for an empty drive A, the file name once a disc is in, and "?" once
  // DriveChanged finds the disc's file gone. Ejecting returns it to "-" and disables Extraer.
  EXPECT_EQ(F->windowTitle(), "p16   [ - ]");
  std::string file = NewDiscFile("game.dsk");
  Answers = {QString::fromStdString(file)};
  F->Insertar[0]->trigger();
  EXPECT_EQ(F->windowTitle(), "p16   [ game.dsk ]");
  EXPECT_TRUE(F->Extraer[0]->isEnabled());
  std::filesystem::remove(file);
  F->DriveChanged(0);
  EXPECT_EQ(F->windowTitle(), "p16   [ ? ]");
  F->Extraer[0]->trigger();
  EXPECT_EQ(F->windowTitle(), "p16   [ - ]");
  EXPECT_FALSE(F->Extraer[0]->isEnabled());
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

// Drive B is fitted so that its items work. The check marks write CfgEMU and trigger toggles it.
// The second window still sees Prot_B set by the first window, and Dump[1] is unchecked because
// Sync_B was never set.
TEST_F(FondoTest, DriveOptionsFollowTheirCheckMarks) {
  F.reset();
  CfgPCW.Drv_B = 1;
  Create();
  F->RO[1]->trigger();
  EXPECT_TRUE(CfgEMU.Prot_B);
  EXPECT_TRUE(F->RO[1]->isChecked());
  F->Dump[0]->trigger();
  EXPECT_TRUE(CfgEMU.Sync_A);
  F->Dump[0]->trigger();
  EXPECT_FALSE(CfgEMU.Sync_A);
  // a window made with the options set shows them checked
  F.reset();
  CfgEMU.Prot_A = true;
  Create(false);
  EXPECT_TRUE(F->RO[0]->isChecked());
  EXPECT_TRUE(F->RO[1]->isChecked());
  EXPECT_FALSE(F->Dump[1]->isChecked());
}

// Insert keeps the disc in the drive when the new file does not load; a
// read-only image holds "RO" on while it is inside; a damaged one goes in
// with an error box that says what is missing.
TEST_F(FondoTest, InsertShowsWhatTheDriveMadeOfTheFile) {
  // The second answer is a file that is not a disc image: one error box appears, and the disc
  // already in the drive stays there.
  std::string good = NewDiscFile("good.dsk"), bad = ProgramDir + "bad.dsk";
  std::ofstream(bad) << "not a disc";
  Answers = {QString::fromStdString(good), QString::fromStdString(bad)};
  F->Insertar[0]->trigger();
  F->Insertar[0]->trigger();
  ASSERT_EQ(Errors.size(), 1);
  ASSERT_TRUE(Drives[0].Disc);
  EXPECT_EQ(Drives[0].Disc->FileName, good);

  // An owner-read-only file goes in as read-only. RO shows checked and is locked while the disc is
  // in, but CfgEMU.Prot_A keeps the user's value. After ejecting, RO returns to the setting and
  // can be changed again.
  std::filesystem::permissions(good, std::filesystem::perms::owner_read);
  F->Extraer[0]->trigger();
  Answers = {QString::fromStdString(good)};
  F->Insertar[0]->trigger();
  EXPECT_TRUE(F->RO[0]->isChecked());
  EXPECT_FALSE(F->RO[0]->isEnabled());
  F->Dump[0]->trigger();
  EXPECT_FALSE(CfgEMU.Prot_A);  // the setting is the user's
  F->Extraer[0]->trigger();
  EXPECT_FALSE(F->RO[0]->isChecked());
  EXPECT_TRUE(F->RO[0]->isEnabled());

  // The header claims one track of 19 sectors of 256 bytes but supplies none of them: 19 x 256 =
  // 4864, the count the error box must name.
  std::vector<uint8_t> cut(256, 0);
  std::memcpy(cut.data(), "EXTENDED CPC DSK File\r\nDisk-Info\r\n", 34);
  cut[48] = 1, cut[49] = 1, cut[52] = 19;  // one track of 19 x 256 bytes, none there
  std::string damaged = ProgramDir + "cut.dsk";
  WriteFileAtomic(damaged, cut.data(), cut.size());
  Errors.clear();
  Answers = {QString::fromStdString(damaged)};
  F->Insertar[0]->trigger();
  ProcessEvents();
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_NE(Errors[0].indexOf("4864 bytes are missing"), -1) << Errors[0].toStdString();
  // The damaged image is still inserted; the error box only reports it.
  EXPECT_TRUE(Drives[0].Disc);
}

// By default only drive A is fitted. With the drives swapped, the menus follow, and the title
// still shows "-" because drive A holds no disc.
TEST_F(FondoTest, DriveMenusFollowTheFittedDrives) {
  EXPECT_TRUE(F->DriveA1->menuAction()->isEnabled());
  EXPECT_FALSE(F->DriveB1->menuAction()->isEnabled());
  F.reset();
  CfgPCW.Drv_A = 0;
  CfgPCW.Drv_B = 1;
  Create();
  EXPECT_FALSE(F->DriveA1->menuAction()->isEnabled());
  EXPECT_TRUE(F->DriveB1->menuAction()->isEnabled());
  EXPECT_EQ(F->windowTitle(), "p16   [ - ]");
}

// ---------------------------------------------------------------- commands

TEST_F(FondoTest, StartStopKeepsTheButtonsInStep) {
  // Running is set at once, but the window learns of the start through a queued message.
  // WaitServing turns the event loop until Boton is enabled. ToolButton1 shares APlay, so its
  // check follows. The ImageIndex is 1 while running and 0 when stopped, and the stop updates
  // everything at once.
  F->APlay->trigger();
  EXPECT_TRUE(Running);
  // the start indication reaches the window through the main thread's queue
  WaitServing([this] { return F->Boton->isEnabled(); });
  EXPECT_TRUE(F->APlay->isChecked());
  EXPECT_TRUE(F->ToolButton1->isChecked());
  EXPECT_TRUE(F->Boton->isEnabled());
  EXPECT_EQ(F->APlay->property("ImageIndex").toInt(), 1);
  F->APlay->trigger();
  EXPECT_FALSE(Running);
  EXPECT_FALSE(F->APlay->isChecked());
  EXPECT_FALSE(F->Boton->isEnabled());
  EXPECT_EQ(F->APlay->property("ImageIndex").toInt(), 0);
}

// Run once stopped and once running: a broken snapshot gives one error box that names the file,
// and the machine goes back to the state it had before the command.
TEST_F(FondoTest, AFailedCommandShowsItsErrorAndResumesTheMachine) {
  std::string bad = ProgramDir + "broken.p16";
  { std::ofstream(bad) << "not a snapshot"; }
  for (bool running : {false, true}) {
    if (running) F->APlay->trigger();
    Errors.clear();
    Answers = {QString::fromStdString(bad)};
    F->AASnap->trigger();
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_NE(Errors[0].indexOf("broken.p16"), -1) << Errors[0].toStdString();
    EXPECT_EQ(Running.load(), running);
  }
  // the same for a disc image that is not one
  Answers = {QString::fromStdString(bad)};
  F->Insertar[0]->trigger();
  EXPECT_EQ(Errors.size(), 2);
  EXPECT_TRUE(Running);
  EXPECT_EQ(F->windowTitle(), "p16   [ - ]");
}

// Each empty answer acts as a cancel. The dialogs opened are listed in trigger order, and New[0]
// opens GrabaDisco. No error, no new file in ProgramDir and no start follow.
TEST_F(FondoTest, CancelledDialogsDoNothing) {
  const QStringList before = QDir(QString::fromStdString(ProgramDir)).entryList(QDir::Files);
  for (QAction* a : {F->AASnap, F->AGSnap, F->AAcRe, F->AAcGr, F->ACaptura, F->Insertar[0], F->New[0]})
    a->trigger();
  EXPECT_EQ(Dialogs, QStringList({"CargaSnap", "GrabaSnap", "CargaAccs", "GrabaAccs", "GuardaImg",
                                  "AbreDisco", "GrabaDisco"}));
  EXPECT_TRUE(Errors.isEmpty());
  EXPECT_EQ(QDir(QString::fromStdString(ProgramDir)).entryList(QDir::Files), before);
  EXPECT_FALSE(Running);
}

// The two queued answers are used in order: the first by the save, the second by the load of the
// same file.
TEST_F(FondoTest, SnapshotSavedAndLoadedThroughTheMenu) {
  const QString file = QString::fromStdString(ProgramDir + "state.p16");
  Answers = {file, file};
  F->AGSnap->trigger();
  ASSERT_TRUE(QFile::exists(file));
  F->AASnap->trigger();
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
  EXPECT_FALSE(Running);
}

// At rest AAcRe is enabled and AAcPa disabled. While recording, both AAcRe and AAcGr are off and
// AAcPa is on. Triggering AAcPa ends the recording, writes the file and restores the items.
TEST_F(FondoTest, ActionRecordingCommandsFollowTheRecorder) {
  EXPECT_TRUE(F->AAcRe->isEnabled());
  EXPECT_FALSE(F->AAcPa->isEnabled());
  Answers = {QString::fromStdString(ProgramDir + "run.a16")};
  F->AAcGr->trigger();
  ProcessEvents();
  EXPECT_FALSE(F->AAcRe->isEnabled());
  EXPECT_FALSE(F->AAcGr->isEnabled());
  EXPECT_TRUE(F->AAcPa->isEnabled());
  F->AAcPa->trigger();
  ProcessEvents();
  EXPECT_TRUE(F->AAcRe->isEnabled());
  EXPECT_FALSE(F->AAcPa->isEnabled());
  EXPECT_TRUE(FileExists(ProgramDir + "run.a16"));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

// With F2Held the capture skips the dialog and takes the first free SCR_nnn.png. Since 000 to 004
// exist, it writes SCR_005. The image is picture-sized with no alpha channel.
TEST_F(FondoTest, CaptureWithF2HeldTakesTheNextFreeName) {
  for (int i = 0; i < 5; i++) std::ofstream(ProgramDir + "SCR_00" + std::to_string(i) + ".png") << "x";
  F->F2Held = true;
  F->ACaptura->trigger();
  EXPECT_TRUE(Dialogs.isEmpty());
  QImage shot(QString::fromStdString(ProgramDir + "SCR_005.png"));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), QSize(PictureWidth, PictureHeight));
  EXPECT_FALSE(shot.hasAlphaChannel());
}

// %.3d zero-pads, so the loop takes every name from SCR_000 to SCR_999. With none free, the
// capture falls back to the dialog and writes the chosen file, leaving the existing ones
// untouched.
TEST_F(FondoTest, CaptureWithEveryNameTakenAsksForOne) {
  char name[32];
  for (int i = 0; i < 1000; i++) {
    std::snprintf(name, sizeof name, "SCR_%.3d.png", i);
    std::ofstream(ProgramDir + name) << "x";
  }
  const QString chosen = QString::fromStdString(ProgramDir + "mine.png");
  Answers = {chosen};
  F->F2Held = true;
  F->ACaptura->trigger();
  EXPECT_EQ(Dialogs, QStringList({"GuardaImg"}));
  EXPECT_FALSE(QImage(chosen).isNull());
  std::ifstream last(ProgramDir + "SCR_999.png");
  std::string content;
  last >> content;
  EXPECT_EQ(content, "x");  // left alone
}

// Each F6 steps Persistence 0 → 1 → 2 → 3 → 0, and the AFrame picture moves with it as 42 + level,
// starting from the 42 seen at the first show.
TEST_F(FondoTest, PersistenceCyclesThroughFourLevels) {
  const int levels[] = {1, 2, 3, 0};
  for (int level : levels) {
    QTest::keyClick(F.get(), Qt::Key_F6);
    EXPECT_EQ(CfgEMU.Persistence, level);
    EXPECT_EQ(F->AFrame->property("ImageIndex").toInt(), 42 + level);
  }
}

// SpeedItems[10] sets the factor 10/1 and the audio's samples per frame. The group keeps exactly
// one item checked.
TEST_F(FondoTest, SpeedItemsAreRadioItems) {
  F->SpeedItems[10]->trigger();
  EXPECT_EQ(SpeedNumerator, 10);
  EXPECT_EQ(SpeedDenominator, 1);
  EXPECT_EQ(SamplesPerFrame, 77);
  int checked = 0;
  for (QAction* a : F->SpeedItems) checked += a->isChecked();
  EXPECT_EQ(checked, 1);
  EXPECT_TRUE(F->SpeedItems[10]->isChecked());
}

// F11 and GUI_Rapido both drive FastMode and the check mark. A repeated GUI_Rapido(true) leaves it
// on. FastMode is a global, so it is cleared before the next test.
TEST_F(FondoTest, FastModeFollowsTheCommandAndItsCheckMark) {
  QTest::keyClick(F.get(), Qt::Key_F11);
  EXPECT_TRUE(FastMode);
  EXPECT_TRUE(F->AFast->isChecked());
  GUI_Rapido(false);
  EXPECT_FALSE(FastMode);
  EXPECT_FALSE(F->AFast->isChecked());
  GUI_Rapido(true);
  GUI_Rapido(true);
  EXPECT_TRUE(FastMode);
  EXPECT_TRUE(F->AFast->isChecked());
  FastMode = false;
}

// The button opens the panel just below itself in client coordinates, with the slider showing
// CfgEMU.Volume. The appearance is not inverted, so larger values sit at the top. The slider's
// maximum writes 15. A click on the bar keeps the panel open; a click on the picture or
// Deactivated closes it and unchecks the button.
TEST_F(FondoTest, VolumePanel) {
  CfgEMU.Volume = 12;
  QTest::mouseClick(F->ToolButton6, Qt::LeftButton);
  EXPECT_TRUE(F->PanelAudio->isVisible());
  EXPECT_TRUE(F->ToolButton6->isChecked());
  // The slider shows the volume: the top is loudest, and the bar fills from
  // the bottom as the sound gets louder.
  EXPECT_EQ(F->BarraVol->value(), 12);
  EXPECT_FALSE(F->BarraVol->invertedAppearance());
  EXPECT_EQ(F->PanelAudio->pos(), F->ToolButton6->mapTo(F->Cliente, QPoint(0, F->ToolButton6->height())));
  F->BarraVol->setValue(F->BarraVol->maximum());
  EXPECT_EQ(CfgEMU.Volume, 15u);
  F->BarraVol->setValue(2);
  EXPECT_EQ(CfgEMU.Volume, 2u);
  QTest::mouseClick(F->BarraVol, Qt::LeftButton);  // a click on the bar keeps it open
  EXPECT_TRUE(F->PanelAudio->isVisible());
  QTest::mouseClick(F->Imagen, Qt::LeftButton);  // elsewhere hides it
  EXPECT_FALSE(F->PanelAudio->isVisible());
  EXPECT_FALSE(F->ToolButton6->isChecked());
  QTest::mouseClick(F->ToolButton6, Qt::LeftButton);
  F->Deactivated();
  EXPECT_FALSE(F->PanelAudio->isVisible());
}

// ---------------------------------------------------------------- keys

TEST_F(FondoTest, ShortcutsGoToTheMachineWhileItRunsWithTheMouseCaptured) {
  // While running with the mouse captured, F2 goes to KeyInput as a machine key and opens no
  // dialog. Once Control with Alt releases the capture, F2 is the snapshot shortcut again. The
  // cancelled dialog leaves the machine running.
  F->APlay->trigger();
  ASSERT_TRUE(Running);
  F->ImagenRightRelease();
  EXPECT_TRUE(MouseCaptured);
  int keys = 0;
  F->KeyInput = [&keys](const QKeyEvent& e, bool down) { keys += down && e.key() == Qt::Key_F2; };
  QTest::keyClick(F.get(), Qt::Key_F2);
  EXPECT_TRUE(Dialogs.isEmpty());
  EXPECT_EQ(keys, 1);
  EXPECT_TRUE(Running);
  // Control with Alt releases the mouse; then F2 opens the snapshot dialog.
  QTest::keyPress(F.get(), Qt::Key_Control, Qt::AltModifier);
  QTest::keyRelease(F.get(), Qt::Key_Control, Qt::AltModifier);
  EXPECT_FALSE(MouseCaptured);
  QTest::keyClick(F.get(), Qt::Key_F2);
  EXPECT_EQ(Dialogs, QStringList({"CargaSnap"}));
  EXPECT_TRUE(Running);
}

// Even without capture, a running machine takes Alt+F4: KeyInput sees it, and the window neither
// closes nor opens a dialog.
TEST_F(FondoTest, AltCombinationsGoToTheMachineWhileItRuns) {
  int alt = 0, f10 = 0;
  F->KeyInput = [&](const QKeyEvent& e, bool down) {
    if (!down) return;
    alt += e.key() == Qt::Key_F4 && (e.modifiers() & Qt::AltModifier);
    f10 += e.key() == Qt::Key_F10;
  };
  F->APlay->trigger();
  QTest::keyClick(F.get(), Qt::Key_F4, Qt::AltModifier);
  EXPECT_EQ(alt, 1);
  EXPECT_TRUE(Dialogs.isEmpty());
  EXPECT_TRUE(F->isVisible());
  QTest::keyClick(F.get(), Qt::Key_F10);  // F10 is dispatched as usual
  EXPECT_EQ(f10, 1);
  EXPECT_TRUE(Running);
}

// The Menu key stops the machine only while DebuggerVisible is set, and the APlay check mark
// follows the stop.
TEST_F(FondoTest, ContextMenuKeyStopsAMachineRunningUnderTheDebugger) {
  F->APlay->trigger();
  QTest::keyClick(F.get(), Qt::Key_Menu);
  EXPECT_TRUE(Running);  // no debugger: it runs on
  DebuggerVisible = true;
  QTest::keyClick(F.get(), Qt::Key_Menu);
  EXPECT_FALSE(Running);
  EXPECT_FALSE(F->APlay->isChecked());
}

// ---------------------------------------------------------------- dropping files

TEST_F(FondoTest, DropOfTwoFilesIsIgnored) {
  // Only a drop of exactly one file acts. Two files change nothing, whatever the modifiers.
  std::string a = NewDiscFile("a.dsk"), b = NewDiscFile("b.dsk");
  F->DropFiles({QString::fromStdString(a), QString::fromStdString(b)}, Qt::ShiftModifier);
  ProcessEvents();
  EXPECT_FALSE(Drives[0].Disc);
  EXPECT_FALSE(Running);
  EXPECT_EQ(F->windowTitle(), "p16   [ - ]");
  EXPECT_TRUE(Errors.isEmpty());
}

// An upper-case extension still counts as a disc image. A plain drop goes to drive A without
// starting. Control selects drive B, and an unfitted B ignores the drop.
TEST_F(FondoTest, DropOfADiscImage) {
  std::string a = NewDiscFile("game.DSK");
  F->DropFiles({QString::fromStdString(a)}, Qt::NoModifier);
  ASSERT_TRUE(Drives[0].Disc);
  EXPECT_EQ(F->windowTitle(), "p16   [ game.DSK ]");
  EXPECT_FALSE(Running);
  // Control chooses drive B, which is not fitted: nothing happens.
  std::string b = NewDiscFile("other.img");
  F->DropFiles({QString::fromStdString(b)}, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(Drives[1].Disc);
  EXPECT_FALSE(Running);
}

// With B fitted, Control+Shift inserts into B only, then resets and starts the machine, so Running
// is true.
TEST_F(FondoTest, DropWithControlAndShiftInsertsIntoBResetsAndStarts) {
  F.reset();
  CfgPCW.Drv_B = 1;
  Create();
  std::string b = NewDiscFile("other.dsk");
  F->DropFiles({QString::fromStdString(b)}, Qt::ControlModifier | Qt::ShiftModifier);
  ProcessEvents();
  EXPECT_TRUE(Drives[1].Disc);
  EXPECT_FALSE(Drives[0].Disc);
  EXPECT_TRUE(Running);
}

// A dropped snapshot loads without starting a stopped machine. A broken one with an upper-case
// extension gives one error box.
TEST_F(FondoTest, DropOfASnapshotWhileStoppedLoadsItWithoutStarting) {
  Answers = {QString::fromStdString(ProgramDir + "state.p16")};
  F->AGSnap->trigger();
  F->DropFiles({QString::fromStdString(ProgramDir + "state.p16")}, Qt::NoModifier);
  EXPECT_FALSE(Running);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
  // a broken one is reported
  std::ofstream(ProgramDir + "bad.P16") << "nothing";
  F->DropFiles({QString::fromStdString(ProgramDir + "bad.P16")}, Qt::NoModifier);
  EXPECT_EQ(Errors.size(), 1);
  EXPECT_FALSE(Running);
}

// ---------------------------------------------------------------- messages

TEST_F(FondoTest, PowerStateShowsOnTheButton) {
  // The power state reaches the window as a posted message, so events must be processed before
  // Boton's ImageIndex changes: 46 for state 2, 47 for state 1.
  GA.PowerState = 2;
  GUI->PostPowerState();
  ProcessEvents();
  EXPECT_EQ(F->Boton->property("ImageIndex").toInt(), 46);
  GA.PowerState = 1;
  GUI->PostPowerState();
  ProcessEvents();
  EXPECT_EQ(F->Boton->property("ImageIndex").toInt(), 47);
}

// FrameCount set to 7 and read back as 0 shows the reset happened. Neither F12 nor Shift+F12
// starts a stopped machine, and neither shows an error.
TEST_F(FondoTest, ResetWhileStoppedStaysStopped) {
  FrameCount = 7;
  QTest::keyClick(F.get(), Qt::Key_F12);
  ProcessEvents();
  EXPECT_EQ(FrameCount, 0u);
  EXPECT_FALSE(Running);
  QTest::keyClick(F.get(), Qt::Key_F12, Qt::ShiftModifier);
  ProcessEvents();
  EXPECT_FALSE(Running);
  EXPECT_TRUE(Errors.isEmpty());
}

// A program that resets the machine in a loop posts a reset per loop: the
// window answers a burst with one call, not one per request.
TEST_F(FondoTest, ABurstOfResetRequestsMakesOneCall) {
  // Counts the MetaCall events, that is queued method calls, that reach the window and passes
  // every event on. The first ProcessEvents flushes what setup left queued, so only the resets'
  // calls are counted. 1000 posted resets must cost as many calls as one.
  struct TCounter : QObject {
    int Calls = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      Calls += e->type() == QEvent::MetaCall;
      return false;
    }
  } counter;
  ProcessEvents();
  F->installEventFilter(&counter);
  auto callsFor = [&](int requests) {
    counter.Calls = 0;
    FrameCount = 7;
    for (int i = 0; i < requests; i++) GUI->PostResetMachine(0);
    ProcessEvents();
    EXPECT_EQ(FrameCount, 0u);
    return counter.Calls;
  };
  const int one = callsFor(1);  // the reset, and what it posts itself
  EXPECT_EQ(callsFor(1000), one);
  F->removeEventFilter(&counter);
  EXPECT_TRUE(Errors.isEmpty());
}

// MRat lights with the capture and goes out when the window deactivates. InvalidateLed is expected
// only to mark the led, and the pass that follows lets any repaint it asks for run.
TEST_F(FondoTest, TheMouseLedFollowsTheCapture) {
  EXPECT_FALSE(F->MRat->Lit());
  F->ImagenRightRelease();
  EXPECT_TRUE(F->MRat->Lit());
  F->Deactivated();
  EXPECT_FALSE(F->MRat->Lit());
  GUI->InvalidateLed(TLed::HardDisc);  // from any thread; marks only
  ProcessEvents();
}

TEST_F(FondoTest, AutoHideHidesThePointerOverTheRunningMachine) {
  QApplication::setActiveWindow(F.get());
  QCursor::setPos(F->Imagen->mapToGlobal(F->Imagen->rect().center()));
  ProcessEvents();
  ASSERT_TRUE(F->isActiveWindow());
  auto hidden = [this] { return F->Imagen->cursor().shape() == Qt::BlankCursor; };
  F->ImagenMouseMove(QPoint(5, 5));
  EXPECT_TRUE(F->Timer1->isActive());
  F->Timer1Timer();  // stopped: the pointer stays
  EXPECT_FALSE(hidden());
  F->APlay->trigger();
  CfgEMU.Hide = false;
  F->Timer1Timer();
  EXPECT_FALSE(hidden());
  CfgEMU.Hide = true;
  F->Timer1Timer();
  EXPECT_TRUE(hidden());
  EXPECT_FALSE(F->Timer1->isActive());
  // Hidden over the picture only: never for the whole application, so a
  // menu, a dialog or the tool bar shows the pointer.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_NE(F->cursor().shape(), Qt::BlankCursor);
  F->ImagenMouseMove(QPoint(5, 5));  // the same place: no move
  EXPECT_TRUE(hidden());
  F->ImagenMouseMove(QPoint(6, 5));
  EXPECT_FALSE(hidden());
  EXPECT_TRUE(F->Timer1->isActive());

  // A command that pauses the machine (its dialog opens) shows it, and so
  // does the machine stopping.
  F->Timer1Timer();
  ASSERT_TRUE(hidden());
  bool hiddenAtDialog = true;
  F->ChooseFile = [&](TDialogoFichero&) {
    hiddenAtDialog = hidden();
    return QString();
  };
  F->AASnap->trigger();
  EXPECT_FALSE(hiddenAtDialog);
  F->Timer1Timer();
  ASSERT_TRUE(hidden());
  F->APlay->trigger();
  EXPECT_FALSE(Running);
  EXPECT_FALSE(hidden());
}

// Closing writes the flash file, whose name comes from the flash size, and marks the GUI as
// shutting down.
TEST_F(FondoTest, ClosingWritesTheFlashBack) {
  const std::string flash = FlashFileName(FlashMemory.size());
  std::filesystem::remove(flash);
  F->close();
  EXPECT_TRUE(FileExists(flash));
  EXPECT_TRUE(GUI->ShuttingDown());
}

// OutputPos is a global and is restored before the checks. The overlay draws red lines across the
// whole image through the beam, offset by BorderSize: x = 200 + BorderSize and y = 100 +
// BorderSize. Grey grid pixels sit at BorderSize + 8, with black between them at BorderSize + 4.
TEST(FondoRules, DebuggerOverlayCrossesAtTheBeam) {
  App();
  RenderLayout();
  QImage image(PictureWidth, PictureHeight, QImage::Format_RGB32);
  image.fill(Qt::black);
  const int saved = Video.OutputPos;
  Video.OutputPos = 800 * (37 + 100) + 200;  // machine pixel (200, 100)
  {
    QPainter p(&image);
    DrawDebuggerOverlay(p, image.width(), image.height(), true);
  }
  Video.OutputPos = saved;
  const int x = 200 + BorderSize, y = 100 + BorderSize;
  EXPECT_EQ(image.pixel(x, 3), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(3, y), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(BorderSize + 8, BorderSize + 3), qRgb(0x80, 0x80, 0x80));  // grid
  EXPECT_EQ(image.pixel(BorderSize + 4, BorderSize + 3), qRgb(0, 0, 0));
}

// The filter text alternates description and patterns, separated by '|'. Patterns separated by ';'
// become space-separated inside parentheses. Empty patterns give "()", and an empty text gives an
// empty list.
TEST(FondoRules, FilterToNameFilters) {
  EXPECT_EQ(FilterToNameFilters("All disk images|*.dsk;*.img|CPCEmu disk images|*.dsk"),
            QStringList({"All disk images (*.dsk *.img)", "CPCEmu disk images (*.dsk)"}));
  EXPECT_EQ(FilterToNameFilters("odd|"), QStringList({"odd ()"}));
  EXPECT_TRUE(FilterToNameFilters("").isEmpty());
}

// ---------------------------------------------------------------- the window as a user meets it

// Lets the running machine emulate n more frames (each presented frame
// wakes the event loop).
void RunFrames(int n) {
  // WaitForMoreEvents blocks until something arrives, and each presented frame wakes the loop. The
  // loop also ends when the machine stops, so it cannot wait for frames that will never come.
  const uint64_t until = EmulatedFrames.load() + n;
  while (Running && EmulatedFrames.load() < until) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Ends whatever modal dialog is still open when the guard fires: a test
// that goes wrong fails instead of waiting for ever.
void GuardAgainstOpenDialogs() {
  // After ten seconds it closes modal widgets one after another until none is left.
  QTimer::singleShot(10000, [] {
    while (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
}

// The real dialog runs its own event loop, so the zero-delay shot fires while the dialog is open
// and raises SIGTERM there. Afterwards the window must be closed with everything a close does
// (machine stopped, flash written, shutting down, no modal left), and a later APlay must not start
// the machine.
TEST_F(FondoTest, ASignalDuringADialogClosesTheWindowWithoutStartingTheMachineAgain) {
  F->ChooseFile = RunFileDialog;  // the real dialog, with its own event loop
  CloseOnSignals(F.get());
  F->APlay->trigger();
  ASSERT_TRUE(Running);
  const std::string flash = FlashFileName(FlashMemory.size());
  std::filesystem::remove(flash);
  bool dialogOpen = false;
  QTimer::singleShot(0, [&] {
    dialogOpen = QApplication::activeModalWidget() == F->CargaSnap;
    std::raise(SIGTERM);
  });
  GuardAgainstOpenDialogs();
  F->AASnap->trigger();  // returns when the dialog has gone
  EXPECT_TRUE(dialogOpen);
  ProcessEvents();
  EXPECT_FALSE(Running);
  EXPECT_FALSE(EmulationActive());
  EXPECT_FALSE(F->isVisible());
  EXPECT_TRUE(GUI->ShuttingDown());
  EXPECT_TRUE(FileExists(flash));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // Nothing starts the machine after the end.
  F->APlay->trigger();
  EXPECT_FALSE(Running);
}

// Every widget on the top panel, the macro button included, must refuse focus. After F9 starts the
// machine, three Tabs and a Space are sent to whatever has focus. None may land on a button, so
// Space presses nothing, and fast mode stays off.
TEST_F(FondoTest, ToolAndMacroButtonsNeverTakeTheKeyboard) {
  F.reset();
  const std::string dir = ProgramDir + "Macros/";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
  std::ofstream(dir + "a.txt") << "POKE 10 AB";
  QImage picture(16, 16, QImage::Format_RGB32);
  picture.fill(Qt::red);
  picture.save(QString::fromStdString(dir + "a.png"));
  Create();
  ASSERT_EQ(F->BarraMacros->actions().size(), 1);
  for (QWidget* w : F->PanelArriba->findChildren<QWidget*>())
    EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->objectName().toStdString();

  // F9, then Tab and Space as a program in the machine would read them:
  // they go to the machine, never to a button.
  QApplication::setActiveWindow(F.get());
  ProcessEvents();
  QTest::keyClick(F.get(), Qt::Key_F9);
  ASSERT_TRUE(Running);
  for (int i = 0; i < 4; i++) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : F.get();
    QTest::keyClick(to, i < 3 ? Qt::Key_Tab : Qt::Key_Space);
    EXPECT_FALSE(qobject_cast<QAbstractButton*>(QApplication::focusWidget()));
  }
  EXPECT_TRUE(Running);
  EXPECT_FALSE(FastMode);
  EXPECT_FALSE(F->AFast->isChecked());
}

// The two checks spell out both states in full, the capture included. Each round goes through a
// maximise that the window manager reports in steps, then Control with Alt, twice over so that
// leaving once does not spoil the next entry.
TEST_F(FondoTest, MaximiseHoldsFullScreenThroughTheWindowManagersSteps) {
  F->APlay->trigger();
  ASSERT_TRUE(Running);
  auto fullScreenAsSpecified = [this] {
    return F->FullScreen() && F->isFullScreen() && !F->menuBar()->isVisible() &&
           !F->PanelArriba->isVisible() && MouseCaptured;
  };
  auto windowedAsSpecified = [this] {
    return !F->FullScreen() && !(F->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)) &&
           F->menuBar()->isVisible() && F->PanelArriba->isVisible() && !MouseCaptured;
  };
  for (int attempt = 0; attempt < 2; attempt++) {
    F->showMaximized();
    ProcessEvents();
    // A window manager reports the change from maximised to full screen in
    // steps: first a normal window, then the full screen.
    F->windowHandle()->setWindowStates(Qt::WindowNoState);
    ProcessEvents();
    F->windowHandle()->setWindowStates(Qt::WindowFullScreen);
    ProcessEvents();
    EXPECT_TRUE(fullScreenAsSpecified()) << attempt;
    // Control with Alt gives the window back, whatever state it is in.
    QTest::keyPress(F.get(), Qt::Key_Control, Qt::AltModifier);
    QTest::keyRelease(F.get(), Qt::Key_Control, Qt::AltModifier);
    ProcessEvents();
    EXPECT_TRUE(windowedAsSpecified()) << attempt;
  }
  // Late reports of the window manager do not undo a change either.
  F->showMaximized();
  ProcessEvents();
  ASSERT_TRUE(fullScreenAsSpecified());
  F->windowHandle()->setWindowStates(Qt::WindowNoState);
  ProcessEvents();
  EXPECT_TRUE(fullScreenAsSpecified());
  F->showNormal();  // a restore asked for by the program
  ProcessEvents();
  EXPECT_TRUE(F->menuBar()->isVisible());
  SetMouseCapture(false);
  EXPECT_TRUE(windowedAsSpecified());
  // FULL from the command language, on and off, the machine running or not.
  for (bool running : {true, false}) {
    if (Running != running) F->APlay->trigger();
    F->SetFullScreen(1);
    ProcessEvents();
    EXPECT_TRUE(fullScreenAsSpecified()) << running;
    F->SetFullScreen(0);
    SetMouseCapture(false);
    ProcessEvents();
    EXPECT_TRUE(windowedAsSpecified()) << running;
  }
}

// With drive B unfitted, all five of its items are disabled. Neither Shift+F4 nor triggering the
// item opens a dialog or inserts a disc. A snapshot saved by a window with B fitted and then
// loaded into a window without it enables drive B's menu and insert item.
TEST_F(FondoTest, ADriveThatIsNotFittedTakesNoDiscFromAnyShortcutOrMenu) {
  ASSERT_FALSE(Drives[1].Present);
  for (QAction* a : {F->Insertar[1], F->New[1], F->Extraer[1], F->RO[1], F->Dump[1]})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  Answers = {QString::fromStdString(NewDiscFile("b.dsk"))};
  QTest::keyClick(F.get(), Qt::Key_F4, Qt::ShiftModifier);
  F->Insertar[1]->trigger();
  EXPECT_TRUE(Dialogs.isEmpty());
  EXPECT_FALSE(Drives[1].Disc);
  // A snapshot that fits drive B brings its menu and shortcut back.
  F.reset();
  CfgPCW.Drv_B = 1;
  Create();
  Answers = {QString::fromStdString(ProgramDir + "two.p16")};
  F->AGSnap->trigger();
  F.reset();
  CfgPCW.Drv_B = 0;
  Create();
  ASSERT_FALSE(F->Insertar[1]->isEnabled());
  Dialogs.clear();
  Answers = {QString::fromStdString(ProgramDir + "two.p16")};
  F->AASnap->trigger();
  ProcessEvents();
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
  EXPECT_TRUE(F->DriveB1->menuAction()->isEnabled());
  EXPECT_TRUE(F->Insertar[1]->isEnabled());
}

TEST_F(FondoTest, TheShiftOfAShortcutIsUpForTheMachineBeforeItsCommand) {
  F->APlay->trigger();
  ASSERT_TRUE(Running);
  QTest::keyPress(F.get(), Qt::Key_Shift);
  RunFrames(3);
  uint8_t shiftAtDialog = 0xFF;
  int queuedAtDialog = -1;
  F->ChooseFile = [&](TDialogoFichero& d) {
    Dialogs << d.objectName();
    shiftAtDialog = Keyboard.PrevKeyState[0x2A];
    queuedAtDialog = KeyboardQueued();
    return QString::fromStdString(ProgramDir + "shift.p16");
  };
  QTest::keyClick(F.get(), Qt::Key_F2, Qt::ShiftModifier);
  ASSERT_EQ(Dialogs, QStringList({"GrabaSnap"}));
  EXPECT_EQ(shiftAtDialog, 0);  // the snapshot holds no Shift down
  EXPECT_EQ(queuedAtDialog, 0);
  EXPECT_TRUE(FileExists(ProgramDir + "shift.p16"));
  EXPECT_TRUE(Running);
  QTest::keyRelease(F.get(), Qt::Key_Shift);
}

// Shift+F8 and ACapturaAuto capture without a dialog, taking SCR_000 and then SCR_001. No action
// repeats on auto-repeat, so an auto-repeated F2 press and release opens nothing.
TEST_F(FondoTest, QuickCaptureAndNoRepeatedDialogShortcuts) {
  QTest::keyClick(F.get(), Qt::Key_F8, Qt::ShiftModifier);
  EXPECT_TRUE(Dialogs.isEmpty());
  EXPECT_FALSE(QImage(QString::fromStdString(ProgramDir + "SCR_000.png")).isNull());
  F->ACapturaAuto->trigger();
  EXPECT_TRUE(FileExists(ProgramDir + "SCR_001.png"));
  EXPECT_TRUE(Dialogs.isEmpty());
  // A held key's repeats run no command: F2 held for the capture does not
  // open the snapshot dialog afterwards.
  for (QAction* a : F->actions()) EXPECT_FALSE(a->autoRepeat()) << a->objectName().toStdString();
  QTest::simulateEvent(F.get(), true, Qt::Key_F2, Qt::NoModifier, QString(), true);
  QTest::simulateEvent(F.get(), false, Qt::Key_F2, Qt::NoModifier, QString(), true);
  EXPECT_TRUE(Dialogs.isEmpty());
}

// The zero-delay shot runs inside the real dialog's loop: it types a full path, opens every
// completer popup and accepts the dialog. The dialog must return the path and leave no popup
// shown.
TEST_F(FondoTest, NothingOfAFileDialogStaysOnTheScreen) {
  const std::string file = NewDiscFile("typed.dsk");
  bool popupShown = false;
  QTimer::singleShot(0, [&] {
    // A full path typed into the name field: its completion popup is open
    // when Enter accepts the dialog.
    F->AbreDisco->selectFile(QString::fromStdString(file));
    for (QCompleter* c : F->AbreDisco->findChildren<QCompleter*>()) {
      c->popup()->show();
      popupShown = popupShown || c->popup()->isVisible();
    }
    static_cast<QDialog*>(F->AbreDisco)->accept();
  });
  GuardAgainstOpenDialogs();
  EXPECT_EQ(RunFileDialog(*F->AbreDisco), QString::fromStdString(file));
  EXPECT_TRUE(popupShown);
  for (QCompleter* c : F->AbreDisco->findChildren<QCompleter*>()) EXPECT_FALSE(c->popup()->isVisible());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// With B fitted, each command's dialog has a title naming its purpose and, for the disc commands,
// the drive.
TEST_F(FondoTest, FileDialogsSayWhatTheyAreFor) {
  F.reset();
  CfgPCW.Drv_B = 1;
  Create();
  QStringList titles;
  F->ChooseFile = [&](TDialogoFichero& d) {
    titles << d.windowTitle();
    return QString();
  };
  for (QAction* a : {F->AASnap, F->AGSnap, F->AAcRe, F->AAcGr, F->ACaptura, F->Insertar[0], F->Insertar[1],
                     F->New[0], F->New[1]})
    a->trigger();
  EXPECT_EQ(titles, QStringList({"Load snapshot", "Save snapshot", "Play actions", "Record actions",
                                 "Save screen capture", "Insert disc in drive A", "Insert disc in drive B",
                                 "New disc in drive A", "New disc in drive B"}));
}

// Samples pixel (3, 11) of the 16x16 icon. Off means grey, with channels within 24 of each other;
// on means green exceeding red and blue by more than 40. State 0 gives 47, the same as state 1
// earlier.
TEST_F(FondoTest, ThePowerButtonShowsWhetherTheMachineIsOn) {
  // Power state bit 1 set: the firmware has switched the machine off.
  auto colour = [this] {
    return F->Boton->icon().pixmap(16, 16).toImage().pixelColor(3, 11);
  };
  GA.PowerState = 2;
  GUI->PostPowerState();
  ProcessEvents();
  EXPECT_EQ(F->Boton->property("ImageIndex").toInt(), 46);
  QColor off = colour();
  EXPECT_LT(std::abs(off.red() - off.green()), 24);  // grey
  EXPECT_LT(std::abs(off.green() - off.blue()), 24);
  GA.PowerState = 0;
  GUI->PostPowerState();
  ProcessEvents();
  EXPECT_EQ(F->Boton->property("ImageIndex").toInt(), 47);
  QColor on = colour();
  EXPECT_GT(on.green(), on.red() + 40);  // green
  EXPECT_GT(on.green(), on.blue() + 40);
}

// The capture also grabs the keyboard, so Alt+F4 reaches KeyInput and the window stays open.
// Control with Alt releases both the mouse and the keyboard grab.
TEST_F(FondoTest, TheCapturedMouseTakesTheKeyboardToo) {
  F->APlay->trigger();
  F->ImagenRightRelease();
  ASSERT_TRUE(MouseCaptured);
  // Window-manager keys (Alt+F4) go to the machine while it has the mouse.
  EXPECT_EQ(QWidget::keyboardGrabber(), F.get());
  int altF4 = 0;
  F->KeyInput = [&](const QKeyEvent& e, bool down) {
    altF4 += down && e.key() == Qt::Key_F4 && (e.modifiers() & Qt::AltModifier);
  };
  QTest::keyClick(F.get(), Qt::Key_F4, Qt::AltModifier);
  EXPECT_EQ(altF4, 1);
  EXPECT_TRUE(F->isVisible());
  QTest::keyPress(F.get(), Qt::Key_Control, Qt::AltModifier);
  EXPECT_FALSE(MouseCaptured);
  EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

// Every scale item belongs to an exclusive group, so a trigger leaves exactly one checked.
TEST_F(FondoTest, ScaleItemsAreExclusiveChoices) {
  for (QAction* a : F->ScaleItems) {
    ASSERT_NE(a->actionGroup(), nullptr);
    EXPECT_TRUE(a->actionGroup()->isExclusive());
  }
  F->ScaleItems[2]->trigger();
  ProcessEvents();
  int checked = 0;
  for (QAction* a : F->ScaleItems) checked += a->isChecked();
  EXPECT_EQ(checked, 1);
}

// Centred: (1280 - 656) / 2 = 312 and (1024 - 540) / 2 = 242. A rectangle bigger than the screen
// clamps to its top-left corner, (0, 0). On a screen at (100, 30): x = 100 + (1280 - 1000) / 2 =
// 240, while the 1060 height keeps y at the screen's top, 30.
TEST(FondoRules, PlaceCentredKeepsTheTopLeftOnTheScreen) {
  const QRect screen(0, 0, 1280, 1024);
  EXPECT_EQ(PlaceCentred(QRect(0, 0, 656, 540), screen).topLeft(), QPoint(312, 242));
  // 200 % on a 1024-line screen: taller than the screen, its top stays on it
  EXPECT_EQ(PlaceCentred(QRect(0, 0, 1312, 1060), screen).topLeft(), QPoint(0, 0));
  EXPECT_EQ(PlaceCentred(QRect(0, 0, 1000, 1060), QRect(100, 30, 1280, 1024)).topLeft(), QPoint(240, 30));
}

// Scale(400) makes the client four pictures wide, yet the frame's top and left must stay inside
// the available screen area.
TEST_F(FondoTest, ALargeScaleLeavesTheTitleAndMenuOnTheScreen) {
  const QRect available = F->screen()->availableGeometry();
  F->Scale(400);
  ProcessEvents();
  EXPECT_GE(F->frameGeometry().top(), available.top());
  EXPECT_GE(F->frameGeometry().left(), available.left());
  EXPECT_EQ(F->Cliente->width(), 4 * PictureWidth);
}

}  // namespace
