// The main window: the emulated screen in its picture area, the menus, the
// action tool bar, the macro tool bar, the activity LEDs and the volume
// control. It turns every user command into calls on the emulation and shows
// what the machine tells it through the bridge (U_GUI_Qt).
//
// Every component carries the name of the window's definition as its
// objectName (Imagen, PanelArriba, BarraAcciones, APlay, N1001, AbreDisco,
// ...), so that the language texts and the other windows find them.
//
// The window's code is split by concern, every file a part of TFondo:
//   F_Fondo.cpp            creation, the program's steps, commands, closing,
//                          the machine's messages, the command line, signals
//   F_Fondo_Menus.cpp      the actions, the menus, the commands' file dialogs
//   F_Fondo_Barras.cpp     the tool-bar panel: action and macro tool bars,
//                          the activity LEDs (TLedWidget), the volume panel
//   F_Fondo_Discos.cpp     drives and discs, the caption, dropped files
//   F_Fondo_Grabacion.cpp  screen capture, action and video recording
//   F_Fondo_Imagen.cpp     the picture (TImagen, the layout rules), scale,
//                          full screen and the window states, the pointer
//   F_Fondo_Eventos.cpp    the keyboard, the event filter, deactivation
// F_Fondo_Interno.h holds what only these files share. The file dialog is
// ui/U_DialogoFichero; the debugger reaches this window through ui/U_Principal.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/U_GUI.h"
#include "core/U_Cfg.h"
#include "ui/U_DialogoFichero.h"

class QAction;
class QKeyEvent;
class QMouseEvent;
class QActionGroup;
class QMenu;
class QPainter;
class QSlider;
class QTimer;
class QToolBar;
class QToolButton;
class TFondo;
class TGUIQt;
class TMacros;

// ---------------------------------------------------------------- layout rules

// Where the picture goes in a client area of clientW x clientH whose top
// `top` pixels hold the tool-bar panel: the whole area below the panel, or
// with fixed aspect the largest centred rectangle of the picture's shape.
QRect PictureArea(int clientW, int clientH, int top, bool aspect, int pictureW, int pictureH);
// The scale (per cent) whose "Scale" item is checked for that client area:
// 50 x n when the area below the panel is exactly n halves of the picture in
// both directions, else 0 (no item checked).
int CheckedScale(int clientW, int clientH, int top, int pictureW, int pictureH);
// The scale factor chosen at the first show: max(1, round(height / 1440)),
// halves rounded to even.
int FirstShowScale(int monitorHeight);

// The name in the caption: the image file of drive A without its folder, "?"
// when its file does not exist (any more), "-" when drive A is not fitted or
// empty.
std::string DriveACaptionName();
// The whole caption: "p16   [ name ]".
QString MainCaption();

// The command line of the process as one text of the command language:
// the arguments separated by blanks, each one holding a blank in double
// quotes (the first word, the program, is skipped by the interpreter).
std::string CommandLineText(const QStringList& arguments);

// The debugger's overlay over a picture area of w x h: the 8 x 8 cell grid
// (when grid is set) and the beam cross at the video generator's position.
void DrawDebuggerOverlay(QPainter& painter, int w, int h, bool grid);

// Moves a window frame so that it is centred in the available area, but
// never with its top-left corner outside it (a window larger than the area
// keeps its title bar and menu on the screen).
QRect PlaceCentred(const QRect& frame, const QRect& available);

// SIGTERM, SIGINT and SIGHUP close the window like its Exit command (a
// command's dialog open at that moment is cancelled first).
void CloseOnSignals(TFondo* window);

// ---------------------------------------------------------------- components

// The picture area: every paint composes the latest picture with the
// history and stretches it, in one blit, over the whole area.
class TImagen : public QWidget {
  Q_OBJECT
 public:
  explicit TImagen(TFondo* fondo, QWidget* parent);
  bool Smooth = false;   // stretch mode 4 (smoothing) rather than 3
  bool LaidOut = false;  // the presentation has been laid out: there is a picture

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TFondo* Fondo;
};

// One 16 x 16 activity LED: its picture, lit or grey at opacity 64.
class TLedWidget : public QWidget {
  Q_OBJECT
 public:
  TLedWidget(const QString& name, int picture, std::function<bool()> lit, QWidget* parent);
  // Marks the LED for repainting; safe from any thread, several requests
  // before the repaint make one.
  void Invalidate();
  bool Lit() const { return IsLit(); }
  int PictureNumber() const { return Picture; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int Picture;
  std::function<bool()> IsLit;
  std::atomic<bool> Pending{false};
};

// ---------------------------------------------------------------- the window

class TFondo : public QMainWindow {
  Q_OBJECT
 public:
  explicit TFondo(QWidget* parent = nullptr);
  ~TFondo() override;

  // The components, by the names of the window's definition.
  QWidget* Cliente;  // the client area below the menu bar (black)
  TImagen* Imagen;
  QWidget* PanelArriba;
  QToolBar* BarraAcciones;
  QToolBar* BarraMacros;
  QWidget* PanelLeds;
  TLedWidget *MLed, *MFla, *MRat, *MPrn, *MATA;
  QWidget* PanelAudio;
  QSlider* BarraVol;
  QToolButton *ToolButton1, *ToolButton2, *ToolButton7, *ToolButton6, *Boton;
  QTimer* Timer1;

  QMenu *File1, *Snapshot1, *Actions1, *Video1, *DriveA1, *DriveB1;
  QMenu *Options1, *Languages1, *Speed1, *Scale1, *Help1;
  QAction *AASnap, *AGSnap, *AAcRe, *AAcGr, *AAcPa, *ACaptura, *AVidRec, *AVidStp, *ASalir;
  QAction* ACapturaAuto;  // capture under the next free SCR_nnn.png name (Shift+F8)
  QAction *Insertar[2], *Extraer[2], *New[2], *RO[2], *Dump[2];
  QAction *AHard, *AOpc, *Automatic1, *ADebug, *AFrame, *APlay, *ANMI, *AFast, *AReset, *AHardRes;
  QAction *AAyuda, *AAcerca;
  QAction* SpeedItems[11];  // N101 ... N10001, tags 0-10
  QAction* ScaleItems[5];   // N502 ... N4002, tags 50-400
  QActionGroup *SpeedGroup, *LanguageGroup, *ScaleGroup;
  TDialogoFichero *AbreDisco, *GrabaDisco, *CargaSnap, *GrabaSnap, *CargaAccs, *GrabaAccs, *GrabaVideo,
      *GuardaImg;

  // ------------------------------------------------------------ seams
  // Shows a file dialog and returns the chosen file (empty when cancelled).
  std::function<QString(TDialogoFichero& dialog)> ChooseFile;
  // Shows the error box with a text.
  std::function<void(const QString& text)> ErrorBox;
  // The Hardware and Emulation dialogs, on a copy of the record: true when
  // accepted (the record then holds the edited values). Empty until the
  // dialogs exist; the menu items stay disabled while they are.
  std::function<bool(TCfgPCW& record)> HardwareDialog;
  std::function<bool(TCfgEMU& record)> OptionsDialog;
  // Runs a text of commands (the command line, a macro) in the background:
  // by default through the window's interpreter, Macros.
  std::function<void(const std::string& text)> RunCommands;
  // The debugger window's grid option for the overlay.
  bool OverlayGrid = false;
  // The host input: every key event of the window (including the keys
  // swallowed while the machine runs) and every mouse event of the picture.
  std::function<void(const QKeyEvent& event, bool down)> KeyInput;
  std::function<void(const QMouseEvent& event)> MouseInput;

  // The command interpreter of the command line and the macros. A text that
  // fails is reported on standard error; closing the window ends a text still
  // running before anything else.
  std::unique_ptr<TMacros> Macros;

  // ------------------------------------------------------------ the program's steps
  // The command line of the process as one text, handed to the interpreter
  // at the first show.
  QString CommandLine;
  // Runs a text of commands through the interpreter (nothing without one).
  void RunCommandLine(const std::string& text);
  // Builds the macro tool bar (at the first show): one button per macro file,
  // each handing its text to RunCommands. To come with the macro buttons.
  void BuildMacroBar();
  // Apply hardware / options, with or without their dialog.
  void ApplyHardware(bool withDialog);
  void ApplyOptions(bool withDialog);
  // Resizes the window to percent of the picture (50-400) and centres it.
  void Scale(int percent);
  void EnterFullScreen();
  void LeaveFullScreen();
  // The command language's FULL: 1 full screen, 0 normal, -1 the other one.
  void SetFullScreen(int onOff);
  bool FullScreen() const { return InFullScreen; }
  // The steps of the closing, once.
  void Shutdown();
  // Closes the window as soon as it can: a dialog or menu of a command is
  // cancelled first and the window closes once the command has ended
  // (signals, a close while a command runs).
  void RequestClose();

  // ------------------------------------------------------------ messages and notifications
  void NewFrameMessage();
  void ResetMachineMessage(int wParam);
  void PowerStateMessage();
  void StartIndication();
  void StopIndication();
  void FastModeWanted(bool on);
  void DriveChanged(int drive);
  void RecordingStateChanged();
  // The video recorder started or stopped, or lost a container: the "Video"
  // submenu, its items and the save dialog's filter follow.
  void VideoStateChanged();
  // The drive menus and their items follow the fitted drives (after every
  // power-on: new hardware, a snapshot, a machine file).
  void UpdateDriveActions();
  void ShowError(const QString& text);
  TLedWidget* Led(TLed led) const;
  std::atomic<bool> Closing{false};

  // ------------------------------------------------------------ host events
  // Release keys (Control with Alt, the context-menu key): the mouse is
  // released, full screen left, and a machine running under the debugger stopped.
  void ReleaseKeys();
  void Deactivated();
  void ToggleVolumePanel();
  void ImagenMouseMove(const QPoint& position);
  void ImagenRightRelease();
  void Timer1Timer();
  // A list of dropped files with the keyboard modifiers at the drop.
  void DropFiles(const QStringList& files, Qt::KeyboardModifiers modifiers);
  // The F2 key is held down (the automatic capture name).
  bool F2Held = false;

  // Lays out the picture area and the Scale check marks (every resize).
  void LayoutPicture();
  // Pause, the work, resume: an error shows the error box, and the machine
  // is resumed as it was before the command either way (unless the window is
  // closing). With keysUp, keys held on the host (a shortcut's Shift) are
  // released and the running machine sees them go up before it is paused.
  void Command(bool refresh, const std::function<void()>& work, bool keysUp = false);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Shown = false;
  bool ShutdownDone = false;
  bool InFullScreen = false;
  // Reports of the window system, in a row, of a window state other than
  // the one the window is in (the steps of a change, or a refusal).
  int StateReports = 0;
  bool ChangingState = false;  // the window's own change of state is under way
  int CommandDepth = 0;        // commands under way (their dialogs open)
  bool CloseWanted = false;
  QPoint LastMousePos{-1, -1};
  bool PointerHidden = false;
  std::vector<std::string> MacroTexts;  // one per BarraMacros button (its tag)
  std::unique_ptr<TGUIQt> Bridge;

  // Shows a settings dialog as a command's dialog: a close asked for while it
  // is open cancels it and the window closes once it has gone. False when it
  // was not accepted, and whenever the window is closing.
  bool SettingsDialog(const std::function<bool()>& show);
  // The window closes once no command is under way any more.
  void CloseWhenIdle();
  void CreateActions();
  void CreateMenus();
  void CreateToolBars();
  void CreateDialogs();
  QAction* NewAction(const char* name, const QString& caption, int picture,
                     const QKeySequence& shortcut = {});
  void FirstShow();
  void UpdateCaption();
  void SetPersistencePicture();
  void ShowPointer();
  QString Choose(TDialogoFichero* dialog);
  // A command on a file the user chooses: pause, the dialog, the work on the
  // chosen file (nothing when cancelled), resume.
  void FileCommand(bool refresh, TDialogoFichero* dialog,
                   const std::function<void(const std::string&)>& work);
  // Saves the picture as PNG: under the next free SCR_nnn.png name when
  // automatic or F2 is held, else under a name the user chooses.
  void Capture(bool automatic = false);
  void DriveInsert(int drive);
  void DriveNew(int drive);
  void DriveExtract(int drive);
  void DriveOption(int drive);
  void PressPowerButton();
  void KeepKeysForTheMachine();
  void ReleaseHeldKeys();
  void SetWindowStateOwn(Qt::WindowStates state);
};

// The one main window of the program (nullptr before it exists).
extern TFondo* Fondo;
