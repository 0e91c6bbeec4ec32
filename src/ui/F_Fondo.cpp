// The main window itself: its creation, the program's steps (first show,
// settings, closing), the commands that pause the machine around their work,
// and the machine's messages. Its other concerns are in F_Fondo_*.cpp.
#include "ui/F_Fondo.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>

#include "automation/U_Macros.h"
#include "core/U_Emulacion.h"
#include "core/U_PCW.h"
#include "debugger/F_Debug.h"
#include "devices/U_Dktronics.h"
#include "devices/U_Teclado.h"
#include "devices/U_Unidad.h"
#include "host/U_Media.h"
#include "host/U_Audio.h"
#include "host/U_StandardHost.h"
#include "host/U_Entradas.h"
#include "host/U_Render.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "persist/U_Actions.h"
#include "machine/U_Video.h"
#include "core/U_Cfg.h"
#include "ui/F_Fondo_Interno.h"
#include "ui/M_Imagenes.h"
#include "ui/U_Dark.h"
#include "ui/U_GUI_Qt.h"
#include "ui/U_Traducir.h"

TFondo* Fondo = nullptr;

namespace {

constexpr int AutoHideMs = 2000;

// Frames the machine may run, at most, to see the keys of a shortcut go up
// before its command pauses it.
constexpr int KeysUpFrames = 8;

}  // namespace

// ---------------------------------------------------------------- the command line and signals

std::string CommandLineText(const QStringList& arguments) {
  QStringList words;
  for (const QString& a : arguments) {
    const bool blank =
        a.isEmpty() || std::any_of(a.begin(), a.end(), [](QChar c) { return c.unicode() <= 32; });
    words << (blank && !a.contains('"') ? '"' + a + '"' : a);
  }
  return words.join(' ').toStdString();
}

namespace {
// The signal handler only writes a byte to a socket that the event loop
// watches.
int SignalSocket[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(SignalSocket[0], &byte, 1);
}
}  // namespace

void CloseOnSignals(TFondo* window) {
  if (SignalSocket[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalSocket) != 0) return;
  auto* notifier = new QSocketNotifier(SignalSocket[1], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
    char byte;
    [[maybe_unused]] ssize_t n = read(SignalSocket[1], &byte, 1);
    window->RequestClose();
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
}

// ---------------------------------------------------------------- the window

TFondo::TFondo(QWidget* parent) : QMainWindow(parent) {
  Fondo = this;
  setObjectName("Fondo");
  setProperty("NoTranslate", true);  // the caption names the disc in drive A
  setWindowIcon(TDataModule1::ApplicationIcon());
  setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);

  ChooseFile = RunFileDialog;
  ErrorBox = [this](const QString& text) { QMessageBox::critical(this, tr("Error"), text); };
  Macros = std::make_unique<TMacros>();
  Macros->OnFinished = [](bool ok, const std::string& error) {
    if (!ok) std::fprintf(stderr, "p16: %s\n", error.c_str());
    WakeMainThread();  // a closing window may be waiting for the text to end
  };
  RunCommands = [this](const std::string& text) { Macros->Ejecuta(text); };

  // The client area: black, the tool-bar panel on top, the picture below.
  Cliente = new QWidget(this);
  Cliente->setObjectName("Cliente");
  Cliente->setAutoFillBackground(true);
  QPalette black = Cliente->palette();
  black.setColor(QPalette::Window, Qt::black);
  Cliente->setPalette(black);
  setCentralWidget(Cliente);

  Imagen = new TImagen(this, Cliente);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(AutoHideMs);
  connect(Timer1, &QTimer::timeout, this, &TFondo::Timer1Timer);

  CreateActions();
  CreateMenus();
  CreateToolBars();
  CreateDialogs();
  KeepKeysForTheMachine();

  // The machine reaches the window through the bridge from here on.
  Bridge = std::make_unique<TGUIQt>(this);
  SetGUI(Bridge.get());
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) Deactivated();
  });

  // The creation steps of the main window. The host input takes the
  // window's key and mouse events (its filter, installed after the window's,
  // sees them first).
  InputAttachWindow(this);
  InputOpen();
  UseStandardHost();
  MachineInit();
  AudioSetVolume();
  ApplyDriveOptions();
  for (int d = 0; d < 2; d++) {
    RO[d]->setChecked(CfgEMU.Prot(d));
    Dump[d]->setChecked(CfgEMU.Sync(d));
  }
  UpdateCaption();
  RecordingStateChanged();
  VideoStateChanged();
}

TFondo::~TFondo() {
  Shutdown();
  qApp->removeEventFilter(this);
  SetGUI(nullptr);
  if (Fondo == this) Fondo = nullptr;
}

// ---------------------------------------------------------------- program steps

void TFondo::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (Shown) return;
  Shown = true;
  FirstShow();
}

void TFondo::FirstShow() {
  ApplyHardware(false);
  ApplyOptions(false);
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  Scale(100 * FirstShowScale(s ? s->geometry().height() : 0));
  SpeedItems[SpeedNormal]->trigger();
  RedrawFrame();
  BuildMacroBar();
  LoadLanguages();
  BuildLanguagesMenu(Languages1, LanguageGroup, Automatic1);
  SetPersistencePicture();
  RunCommandLine(CommandLine.toStdString());
}

void TFondo::RunCommandLine(const std::string& text) {
  if (RunCommands) RunCommands(text);
}

void TFondo::ApplyHardware(bool withDialog) {
  // The dialog edits a copy; the machine is rebuilt from it, also when
  // nothing was changed.
  TCfgPCW next = CfgPCW;
  if (withDialog && (!HardwareDialog || !SettingsDialog([&] { return HardwareDialog(next); }))) return;
  const bool was = PauseEmulation();
  try {
    if (withDialog) {
      PowerOnWithHardware(next);
      RenderLayout();
      LayoutPicture();
    } else {
      PowerOn();
    }
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
  UpdateDriveActions();
  UpdateCaption();
  ResumeEmulation(was, withDialog);
}

void TFondo::ApplyOptions(bool withDialog) {
  // The dialog edits a copy, taken over while the machine is paused.
  TCfgEMU next = CfgEMU;
  if (withDialog && (!OptionsDialog || !SettingsDialog([&] { return OptionsDialog(next); }))) return;
  const bool was = PauseEmulation();
  if (withDialog) CfgEMU = next;
  LoadColourTable();
  AyApplyLevels();
  RenderLayout();
  Imagen->LaidOut = true;
  Imagen->Smooth = CfgEMU.Scaling == 1;
  LayoutPicture();
  MLed->Invalidate();  // the drive LED may show something else now
  InputClose();
  ApplyTheme();
  InputOpen();
  ResumeEmulation(was, true);
}

bool TFondo::SettingsDialog(const std::function<bool()>& show) {
  if (ShutdownDone || CloseWanted) return false;
  CommandDepth++;
  const bool accepted = show();
  CommandDepth--;
  if (!CloseWanted) return accepted;
  CloseWhenIdle();
  return false;
}

void TFondo::closeEvent(QCloseEvent* event) {
  if (CommandDepth > 0) {
    // A command's dialog is open: it is cancelled, and the window closes
    // when the command has ended.
    event->ignore();
    RequestClose();
    return;
  }
  Shutdown();
  event->accept();
}

void TFondo::RequestClose() {
  CloseWanted = true;
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  // The dialogs and message boxes open now end as if cancelled.
  for (int guard = 0; guard < 16; guard++) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) break;
    if (auto* d = qobject_cast<QDialog*>(modal))
      d->done(QDialog::Rejected);
    else
      modal->close();
  }
  CloseWhenIdle();
}

void TFondo::CloseWhenIdle() {
  if (CommandDepth == 0)
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

void TFondo::Shutdown() {
  if (ShutdownDone) return;
  ShutdownDone = true;
  // A text of commands still running ends first (it may be waiting for the
  // main thread), so that nothing starts the machine again behind the stop.
  Macros->Cancel();
  WaitServing([this] { return !Macros->Busy(); });
  Macros->Stop();
  Closing = true;
  StopEmulation();
  try {
    VideoStop();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
  if (std::string error = StopActions(); !error.empty()) ShowError(QString::fromStdString(error));
  try {
    MachineDone();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
  InputClose();
  InputAttachWindow(nullptr);
  ShowPointer();
}

// ---------------------------------------------------------------- commands

void TFondo::Command(bool refresh, const std::function<void()>& work, bool keysUp) {
  if (ShutdownDone) return;
  ShowPointer();
  const bool was = PauseEmulation();
  if (was && keysUp) ReleaseHeldKeys();
  CommandDepth++;
  try {
    work();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
  CommandDepth--;
  if (CloseWanted) {
    // A close asked for during the command: the machine stays stopped and
    // the window closes now that the command is over.
    CloseWhenIdle();
    return;
  }
  if (!ShutdownDone) ResumeEmulation(was, refresh);
}

void TFondo::ReleaseHeldKeys() {
  // The machine is paused and was running. Keys still down for it (the Shift
  // of Shift+F2) are let go on the host side, and the machine runs on, a
  // frame at a time, until its keyboard has sent their release and the
  // firmware has taken every byte, so that what the command keeps (a
  // snapshot) or leaves behind has no key held.
  ReleaseKeyboard();
  auto keysDown = [] {
    if (KeyboardQueued() > 0) return true;
    for (uint8_t k : Keyboard.PrevKeyState)
      if (k) return true;
    return false;
  };
  for (int i = 0; i < KeysUpFrames && keysDown(); i++) {
    SetFrameLimit(1);
    StartEmulation();
    WaitServing([] { return !EmulationActive(); });
    if (!FrameLimitReached()) break;  // stopped by itself (an error, a breakpoint)
  }
  SetFrameLimit(0);
}

QString TFondo::Choose(TDialogoFichero* dialog) { return ChooseFile(*dialog); }

void TFondo::FileCommand(bool refresh, TDialogoFichero* dialog,
                         const std::function<void(const std::string&)>& work) {
  Command(
      refresh,
      [&] {
        QString f = Choose(dialog);
        if (!f.isEmpty() && !CloseWanted) work(f.toStdString());
      },
      true);
}

void TFondo::ShowError(const QString& text) {
  if (ErrorBox) ErrorBox(text);
}

// ---------------------------------------------------------------- messages and notifications

void TFondo::NewFrameMessage() { Imagen->update(); }

void TFondo::ResetMachineMessage(int wParam) {
  Command(true, [wParam] {
    if (wParam != 0)
      PowerOn();
    else
      MachineReset();
  });
}

void TFondo::StartIndication() {
  APlay->setIcon(Pic(PicPause));
  APlay->setProperty("ImageIndex", int(PicPause));
  APlay->setChecked(true);
  setFocus();
  Boton->setEnabled(true);
  if (Debug) Debug->RunStateChanged(true);
}

void TFondo::StopIndication() {
  ShowPointer();
  APlay->setIcon(Pic(PicPlay));
  APlay->setProperty("ImageIndex", int(PicPlay));
  APlay->setChecked(false);
  Boton->setEnabled(false);
  if (Debug) Debug->RunStateChanged(false);
}

void TFondo::FastModeWanted(bool on) {
  if (Closing) return;
  AFast->setChecked(!on);
  AFast->trigger();
}
