// The main window's menus and actions: every command of the menu bar and the
// action tool bar as an action of the window (its shortcut works with the menu
// bar hidden), the menus that hold them, and the commands' file dialogs.
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <exception>
#include <stdexcept>

#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "host/U_Media.h"
#include "host/U_Render.h"
#include "machine/U_MemIO.h"
#include "persist/U_Actions.h"
#include "core/U_Cfg.h"
#include "persist/U_Snap.h"
#include "ui/F_Acerca.h"
#include "ui/F_Fondo.h"
#include "ui/F_Fondo_Interno.h"
#include "ui/F_Manual.h"

namespace {

// The captions of the Scale items and their tags.
constexpr int ScaleTags[5] = {50, 100, 200, 300, 400};

}  // namespace

// Creates each command as an action owned by the window; a negative picture, as the commands
// without icons pass, leaves it with no icon and no "ImageIndex" property, and an empty key
// sequence leaves it with no shortcut.
QAction* TFondo::NewAction(const char* name, const QString& caption, int picture,
                           const QKeySequence& shortcut) {
  auto* a = new QAction(caption, this);
  a->setObjectName(name);
  if (picture >= 0) {
    a->setIcon(Pic(picture));
    a->setProperty("ImageIndex", picture);
  }
  if (!shortcut.isEmpty()) a->setShortcut(shortcut);
  // A held key does not run its command again (F2 held for the capture
  // would open the snapshot dialog afterwards).
  a->setAutoRepeat(false);
  // The actions belong to the window, so their shortcuts work with the menu
  // bar hidden (full screen).
  addAction(a);
  return a;
}

// CreateToolBars takes APlay, AReset and AFast for its buttons and skips a null action, and
// CreateMenus adds these actions by pointer, so this has to run before both or the buttons and
// menus come out empty.
void TFondo::CreateActions() {
  AASnap = NewAction("AASnap", "Open...", PicOpen, Qt::Key_F2);
  AGSnap = NewAction("AGSnap", "Save...", PicSave, Qt::SHIFT | Qt::Key_F2);
  AAcRe = NewAction("AAcRe", "Play...", -1);
  AAcGr = NewAction("AAcGr", "Record...", -1);
  AAcPa = NewAction("AAcPa", "Stop", -1);
  ACaptura = NewAction("ACaptura", "Capture", PicCapture, Qt::Key_F8);
  ACapturaAuto = NewAction("ACapturaAuto", "Quick capture", PicCapture, Qt::SHIFT | Qt::Key_F8);
  AVidRec = NewAction("AVidRec", "Record...", -1);
  AVidStp = NewAction("AVidStp", "Stop", -1);
  // Both video items start as if nothing were recording; VideoStateChanged sets them from
  // VideoRecording() whenever the recorder changes.
  AVidStp->setEnabled(false);
  connect(AVidRec, &QAction::triggered, this,
          [this] { FileCommand(false, GrabaVideo, [](const std::string& f) { VideoStart(f); }); });
  connect(AVidStp, &QAction::triggered, this, [this] { Command(false, [] { VideoStop(); }); });
  ASalir = NewAction("ASalir", "Exit", PicExit);

  // One row per kind of drive item and one column per drive, so the object names end in 1 for
  // drive A and 2 for drive B.
  const char* names[5][2] = {{"Insertar1", "Insertar2"},
                             {"Extraer1", "Extraer2"},
                             {"New1", "New2"},
                             {"RO1", "RO2"},
                             {"Dump1", "Dump2"}};
  for (int d = 0; d < 2; d++) {
    // Drive A gets F4 and drive B Shift+F4; UpdateDriveActions disables these items, and so their
    // shortcuts, for a drive that is not fitted.
    Insertar[d] = NewAction(names[0][d], "Insert...", -1,
                            d == 0 ? QKeySequence(Qt::Key_F4) : QKeySequence(Qt::SHIFT | Qt::Key_F4));
    Extraer[d] = NewAction(names[1][d], "Extract", -1);
    New[d] = NewAction(names[2][d], "New...", -1);
    RO[d] = NewAction(names[3][d], "RO", -1);
    Dump[d] = NewAction(names[4][d], "Dump", -1);
    RO[d]->setCheckable(true);
    Dump[d]->setCheckable(true);
    // Extract stays disabled until DriveChanged finds a disc in a fitted drive.
    Extraer[d]->setEnabled(false);
    // The "Tag" property holds the drive index, 0 or 1, of every drive item.
    for (QAction* a : {Insertar[d], Extraer[d], New[d], RO[d], Dump[d]}) a->setProperty("Tag", d);
    connect(Insertar[d], &QAction::triggered, this, [this, d] { DriveInsert(d); });
    connect(Extraer[d], &QAction::triggered, this, [this, d] { DriveExtract(d); });
    connect(New[d], &QAction::triggered, this, [this, d] { DriveNew(d); });
    // RO and Dump both go to DriveOption, which reads both check marks and writes both settings,
    // so toggling either applies the pair together.
    connect(RO[d], &QAction::triggered, this, [this, d] { DriveOption(d); });
    connect(Dump[d], &QAction::triggered, this, [this, d] { DriveOption(d); });
  }

  AHard = NewAction("AHard", "Hardware...", PicHardware);
  AOpc = NewAction("AOpc", "Emulation...", PicOptions);
  Automatic1 = NewAction("Automatic1", "Automatic", -1);
  Automatic1->setCheckable(true);
  Automatic1->setProperty("Tag", -1);
  ADebug = NewAction("ADebug", "Debugger...", PicDebugger, Qt::SHIFT | Qt::Key_F10);
  AFrame = NewAction("AFrame", "Persistence", PicPersistence, Qt::Key_F6);
  APlay = NewAction("APlay", "Start/Stop", PicPlay, Qt::Key_F9);
  APlay->setCheckable(true);
  ANMI = NewAction("ANMI", "Button", PicButton, Qt::Key_F10);
  AFast = NewAction("AFast", "Fast mode", PicFast, Qt::Key_F11);
  AFast->setCheckable(true);
  AReset = NewAction("AReset", "Reset", PicReset, Qt::Key_F12);
  AHardRes = NewAction("AHardRes", "Hard reset", PicHardReset, Qt::SHIFT | Qt::Key_F12);
  AAyuda = NewAction("AAyuda", "Manual", PicManual);
  AAcerca = NewAction("AAcerca", "About", PicAbout);

  // Parts still to come: the dialogs and the debugger. Their items exist,
  // disabled. The languages come at the first show.
  for (QAction* a : {AHard, AOpc, Automatic1, ADebug}) a->setEnabled(false);
  ANMI->setEnabled(false);  // every power-on disables it

  SpeedGroup = new QActionGroup(this);
  SpeedGroup->setObjectName("SpeedGroup");
  // Each speed item's object name is "N", its caption without '%', then "1": a caption such as
  // "200%" gives "N2001". Its "Tag" is its index in SpeedTable.
  for (int tag = 0; tag < SpeedCount; tag++) {
    QString caption = SpeedTable[tag].Caption;
    QString name = "N" + QString(caption).remove('%') + "1";
    QAction* a = NewAction(qPrintable(name), caption, -1);
    a->setCheckable(true);
    a->setProperty("Tag", tag);
    SpeedGroup->addAction(a);
    SpeedItems[tag] = a;
    connect(a, &QAction::triggered, this, [this, tag] {
      // A failing SetSpeed is reported with ShowError instead of letting the exception leave the
      // slot.
      try {
        SetSpeed(tag);
      } catch (const std::exception& e) {
        ShowError(e.what());
      }
    });
  }
  // Exclusive choices, of which none is checked when the window has been
  // resized freely.
  ScaleGroup = new QActionGroup(this);
  ScaleGroup->setObjectName("ScaleGroup");
  ScaleGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (int i = 0; i < 5; i++) {
    // Each scale item's tag is its percentage, and LayoutPicture checks the item whose tag equals
    // CheckedScale's result: a client area exactly twice the picture gives 2 * 2 = 4 halves, 50 *
    // 4 = 200, and the "200%" item is checked. Any other size gives 0, or a value with no item,
    // and none is checked.
    const int tag = ScaleTags[i];
    QAction* a =
        NewAction(qPrintable(QStringLiteral("N%1").arg(tag) + "2"), QStringLiteral("%1%").arg(tag), -1);
    a->setCheckable(true);
    a->setProperty("Tag", tag);
    ScaleGroup->addAction(a);
    ScaleItems[i] = a;
    // Scale resizes the window so the picture area is the tag's percentage of the picture, leaving
    // full screen or maximised first.
    connect(a, &QAction::triggered, this, [this, tag] { Scale(tag); });
  }
  LanguageGroup = new QActionGroup(this);
  LanguageGroup->setObjectName("LanguageGroup");
  LanguageGroup->addAction(Automatic1);

  connect(AASnap, &QAction::triggered, this,
          [this] { FileCommand(true, CargaSnap, [](const std::string& f) { LoadSnapshot(f); }); });
  connect(AGSnap, &QAction::triggered, this,
          [this] { FileCommand(false, GrabaSnap, [](const std::string& f) { SaveSnapshot(f, true); }); });
  connect(AAcRe, &QAction::triggered, this,
          [this] { FileCommand(true, CargaAccs, [](const std::string& f) { StartPlayback(f); }); });
  connect(AAcGr, &QAction::triggered, this,
          [this] { FileCommand(false, GrabaAccs, [](const std::string& f) { StartRecording(f); }); });
  // StopActions reports failure as a non-empty message; throwing it inside the Command body makes
  // it leave the command the way a throwing loader would.
  connect(AAcPa, &QAction::triggered, this, [this] {
    Command(false, [] {
      if (std::string error = StopActions(); !error.empty()) throw std::runtime_error(error);
    });
  });
  connect(ACaptura, &QAction::triggered, this, [this] { Capture(); });
  connect(ACapturaAuto, &QAction::triggered, this, [this] { Capture(true); });
  connect(ASalir, &QAction::triggered, this, &QWidget::close);
  connect(AFrame, &QAction::triggered, this, [this] {
    // Persistence cycles 0, 1, 2, 3 and back to 0; SeedHistory runs before the repaint so the
    // picture shows the new setting at once.
    CfgEMU.Persistence = (CfgEMU.Persistence + 1) % 4;
    SeedHistory();
    SetPersistencePicture();
    Imagen->update();
  });
  connect(APlay, &QAction::triggered, this, [this] {
    // Once shutdown is done or a close is wanted, the machine is neither started nor stopped.
    if (ShutdownDone || CloseWanted) return;
    if (Running)
      StopEmulation();
    else
      StartEmulation();
    // Qt has already toggled the check mark before the signal; setting it from Running makes it
    // show the state the machine actually reached.
    APlay->setChecked(Running);
  });
  // The body is empty, so what this command does rests entirely on Command's first argument being
  // true.
  connect(ANMI, &QAction::triggered, this, [this] { Command(true, [] {}); });
  // The action is checkable, so isChecked() already holds the new state when triggered fires.
  connect(AFast, &QAction::triggered, this, [this] { UserFastMode(AFast->isChecked()); });
  // Argument 0 is the plain reset, the same one a disc dropped with Shift asks for; 1 is the hard
  // reset.
  connect(AReset, &QAction::triggered, this, [this] { GUI->PostResetMachine(0); });
  connect(AHardRes, &QAction::triggered, this, [this] { GUI->PostResetMachine(1); });
  connect(AHard, &QAction::triggered, this, [this] { ApplyHardware(true); });
  connect(AOpc, &QAction::triggered, this, [this] { ApplyOptions(true); });
  connect(AAyuda, &QAction::triggered, this, [] { ShowManual(); });
  connect(AAcerca, &QAction::triggered, this, [this] {
    Command(false, [] {
      // Acerca may be null, and then the command does nothing.
      if (Acerca) Acerca->Execute();
    });
  });
}

void TFondo::CreateMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");
  // Submenus are parented to the menu that holds them; a picture of -1 leaves the menu without an
  // icon.
  auto menu = [](QWidget* parent, const char* name, const QString& caption, int picture = -1) {
    auto* m = new QMenu(caption, parent);
    m->setObjectName(name);
    if (picture >= 0) m->setIcon(Pic(picture));
    return m;
  };

  File1 = menu(this, "File1", "File");
  Snapshot1 = menu(File1, "Snapshot1", "Snapshot");
  Snapshot1->addActions({AASnap, AGSnap});
  Actions1 = menu(File1, "Actions1", "Actions");
  Actions1->addActions({AAcRe, AAcGr, AAcPa});
  Video1 = menu(File1, "Video1", "Video");
  Video1->addActions({AVidRec, AVidStp});
  DriveA1 = menu(File1, "DriveA1", "Drive A", PicDriveA);
  DriveB1 = menu(File1, "DriveB1", "Drive B", PicDriveB);
  // Both drive menus have the same layout: Insert, Extract, New, a separator, then the RO and Dump
  // check items.
  for (int d = 0; d < 2; d++) {
    QMenu* m = d == 0 ? DriveA1 : DriveB1;
    m->addActions({Insertar[d], Extraer[d], New[d]});
    m->addSeparator();
    m->addActions({RO[d], Dump[d]});
  }
  File1->addMenu(Snapshot1);
  File1->addMenu(Actions1);
  File1->addSeparator();
  File1->addActions({ACaptura, ACapturaAuto});
  File1->addMenu(Video1);
  File1->addSeparator();
  File1->addMenu(DriveA1);
  File1->addMenu(DriveB1);
  File1->addSeparator();
  File1->addAction(ASalir);

  Options1 = menu(this, "Options1", "Options");
  Languages1 = menu(Options1, "Languages1", "Languages");
  Languages1->addAction(Automatic1);
  Languages1->addSeparator();
  // The Languages submenu starts disabled and holds only Automatic until the languages are added.
  Languages1->menuAction()->setEnabled(false);
  Speed1 = menu(Options1, "Speed1", "Speed");
  // The group keeps its actions in the order they were added, so the menu follows SpeedTable's
  // order.
  Speed1->addActions(SpeedGroup->actions());
  Scale1 = menu(Options1, "Scale1", "Scale");
  for (QAction* a : ScaleItems) Scale1->addAction(a);
  Options1->addActions({AHard, AOpc});
  Options1->addMenu(Languages1);
  Options1->addSeparator();
  Options1->addAction(ADebug);
  Options1->addSeparator();
  Options1->addAction(AFrame);
  Options1->addMenu(Speed1);
  Options1->addMenu(Scale1);
  Options1->addSeparator();
  Options1->addActions({APlay, ANMI, AFast, AReset, AHardRes});

  Help1 = menu(this, "Help1", "Help");
  Help1->addActions({AAyuda, AAcerca});

  bar->addMenu(File1);
  bar->addMenu(Options1);
  bar->addMenu(Help1);
  // A menu command hides the volume panel.
  connect(bar, &QMenuBar::triggered, this, [this] {
    if (PanelAudio->isVisible()) ToggleVolumePanel();
  });
}

void TFondo::CreateDialogs() {
  // Filters are "caption|patterns" pairs separated by '|', with several patterns in one pair
  // separated by ';'.
  auto dialog = [this](const char* name, bool save, const char* filter, const char* extension) {
    return new TDialogoFichero(name, save, filter, extension, this);
  };
  AbreDisco = dialog("AbreDisco", false,
                     "All disk images|*.dsk;*.img|CPCEmu disk images|*.dsk|RAW disk images|*.img", "dsk");
  GrabaDisco = dialog("GrabaDisco", true, "CPCEmu disk images|*.dsk", "dsk");
  CargaSnap = dialog("CargaSnap", false, "Snapshots|*.p16", "p16");
  GrabaSnap = dialog("GrabaSnap", true, "Snapshots|*.p16", "p16");
  CargaAccs = dialog("CargaAccs", false, "Actions|*.a16", "a16");
  GrabaAccs = dialog("GrabaAccs", true, "Actions|*.a16", "a16");
  // The video dialog's filter and extension come from the recorder at run time, and
  // VideoStateChanged replaces them when the containers on offer change.
  GrabaVideo = new TDialogoFichero("GrabaVideo", true, QString::fromStdString(VideoFilter()),
                                   QString::fromStdString(VideoDefaultExtension()), this);
  // A name without an extension takes the one of the chosen kind of video.
  connect(GrabaVideo, &QFileDialog::filterSelected, GrabaVideo, [this](const QString& filter) {
    // The extension is taken after the last "*." of the chosen filter: "Video (*.mp4 *.m4v)" gives
    // "m4v)", and removing ')' leaves "m4v".
    const qsizetype at = filter.lastIndexOf("*.");
    if (at >= 0) GrabaVideo->setDefaultSuffix(filter.mid(at + 2).remove(')').trimmed());
  });
  GuardaImg = dialog("GuardaImg", true, "PNG files|*.png", "png");
  // Each dialog says what it is for (the disc dialogs name their drive when
  // they open).
  CargaSnap->setWindowTitle("Load snapshot");
  GrabaSnap->setWindowTitle("Save snapshot");
  CargaAccs->setWindowTitle("Play actions");
  GrabaAccs->setWindowTitle("Record actions");
  GrabaVideo->setWindowTitle("Record video");
  GuardaImg->setWindowTitle("Save screen capture");
  // the disc dialogs' titles name the drive (%1) when they open
  AbreDisco->setProperty("Title", "Insert disc in drive %1");
  GrabaDisco->setProperty("Title", "New disc in drive %1");
}

void TFondo::SetPersistencePicture() {
  // Persistence runs from 0 to 3, so the icon is one of the four pictures from PicPersistence (42)
  // to 45, which must lie next to each other in the image list.
  const int n = PicPersistence + CfgEMU.Persistence;
  AFrame->setIcon(Pic(n));
  AFrame->setProperty("ImageIndex", n);
}
