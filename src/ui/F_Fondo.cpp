#include "ui/F_Fondo.h"

#include <QActionGroup>
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "automation/U_MacroFiles.h"
#include "automation/U_Macros.h"
#include "core/U_Emulacion.h"
#include "core/U_PCW.h"
#include "core/U_Utilidades.h"
#include "debugger/F_Debug.h"
#include "debugger/U_Z80_Debug.h"
#include "devices/U_Dktronics.h"
#include "devices/U_FDC.h"
#include "devices/U_Ide.h"
#include "devices/U_Serie.h"
#include "devices/U_Teclado.h"
#include "devices/U_Unidad.h"
#include "host/U_Media.h"
#include "host/U_Audio.h"
#include "host/U_StandardHost.h"
#include "host/U_Entradas.h"
#include "host/U_Render.h"
#include "host/U_Render_Qt.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "persist/U_Actions.h"
#include "machine/U_Video.h"
#include "core/U_Cfg.h"
#include "persist/U_Snap.h"
#include "ui/F_Acerca.h"
#include "ui/F_Manual.h"
#include "ui/M_Imagenes.h"
#include "ui/U_Dark.h"
#include "ui/U_GUI_Qt.h"
#include "ui/U_Traducir.h"

TFondo* Fondo = nullptr;

namespace {

constexpr int PanelHeight = 25;
constexpr int LedPanelWidth = 120;
constexpr int AutoHideMs = 2000;
constexpr int PowerPressMs = 20;

// Pictures of the main image list used here.
enum : int {
  PicPlay = 0,
  PicPause = 1,
  PicReset = 2,
  PicOpen = 3,
  PicSave = 4,
  PicHardware = 8,
  PicDriveA = 12,
  PicVolume = 13,
  PicExit = 14,
  PicAbout = 16,
  PicOptions = 17,
  PicDebugger = 18,
  PicDriveB = 19,
  PicManual = 20,
  PicCapture = 21,
  PicMouse = 22,
  PicFast = 23,
  PicPrinter = 26,
  PicButton = 31,
  PicHardDisc = 37,
  PicHardReset = 41,
  PicPersistence = 42,
  // The power button: the machine has switched itself off (power state bit 1
  // set: grey) or is on (green).
  PicSwitchedOff = 46,
  PicSwitchedOn = 47
};

// Frames the machine may run, at most, to see the keys of a shortcut go up
// before its command pauses it.
constexpr int KeysUpFrames = 8;

// Reports of a window state other than the one asked for, in a row, before
// the window takes the window manager's word for it.
constexpr int MaxStateReports = 4;

// The captions of the Scale items and their tags.
constexpr int ScaleTags[5] = {50, 100, 200, 300, 400};

QIcon Pic(int n) { return DataModule1().Picture(n); }

// The panels on the black client area keep the style's window colours.
QPalette WindowPalette() {
  QPalette p = QApplication::palette();
  for (auto role : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText})
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      p.setColor(group, role, p.color(group, role));
  return p;
}

bool IsWithin(QWidget* w, QWidget* ancestor) {
  for (; w; w = w->parentWidget())
    if (w == ancestor) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- layout rules

QRect PictureArea(int clientW, int clientH, int top, bool aspect, int pictureW, int pictureH) {
  const int w0 = clientW, h0 = clientH - top;
  if (!aspect) return QRect(0, top, std::max(w0, 0), std::max(h0, 0));
  const int c = h0 * pictureW / pictureH;
  int w, h;
  if (w0 < c) {
    w = w0;
    h = w0 * pictureH / pictureW;
  } else {
    w = c;
    h = h0;
  }
  return QRect((clientW - w) / 2, (clientH - h + top) / 2, std::max(w, 0), std::max(h, 0));
}

int CheckedScale(int clientW, int clientH, int top, int pictureW, int pictureH) {
  const int k = 2 * clientW, l = 2 * (clientH - top);
  if (k <= 0 || l <= 0) return 0;
  if (k % pictureW == 0 && l % pictureH == 0 && k / pictureW == l / pictureH) return 50 * (k / pictureW);
  return 0;
}

int FirstShowScale(int monitorHeight) {
  return std::max(1, static_cast<int>(std::nearbyint(monitorHeight / 1440.0)));
}

std::string DriveACaptionName() {
  const TUnidad& a = Drives[0];
  if (!a.Present || !a.Disc) return "-";
  const std::string& file = a.Disc->FileName;
  if (file.empty() || !FileExists(file)) return "?";
  return QFileInfo(QString::fromStdString(file)).fileName().toStdString();
}

QString MainCaption() {
  return QString::asprintf("%s   [ %s ]", qPrintable(QGuiApplication::applicationName()),
                           DriveACaptionName().c_str());
}

std::string CommandLineText(const QStringList& arguments) {
  QStringList words;
  for (const QString& a : arguments) {
    const bool blank =
        a.isEmpty() || std::any_of(a.begin(), a.end(), [](QChar c) { return c.unicode() <= 32; });
    words << (blank && !a.contains('"') ? '"' + a + '"' : a);
  }
  return words.join(' ').toStdString();
}

void DrawDebuggerOverlay(QPainter& painter, int w, int h, bool grid) {
  auto mapX = [&](int x) { return x * w / PictureWidth; };
  auto mapY = [&](int y) { return y * h / PictureHeight; };
  painter.save();
  painter.setBrush(Qt::NoBrush);
  if (grid) {
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0, Qt::SolidLine));
    for (int i = 0; i <= 60; i++) {
      const int y = mapY(BorderSize + 8 * i);
      painter.drawLine(mapX(BorderSize), y, mapX(BorderSize + 640), y);
    }
    for (int i = 0; i <= 80; i++) {
      const int x = mapX(BorderSize + 8 * i);
      painter.drawLine(x, mapY(BorderSize), x, mapY(BorderSize + 480));
    }
  }
  const int p = Video.OutputPos;
  int x = p % FrameBufferWidth + BorderSize;
  int y = p / FrameBufferWidth + BorderSize - PictureTopLine;
  if (x > FrameBufferWidth - BorderSize) {
    x -= FrameBufferWidth;
    y += 1;
  }
  int X = mapX(x), Y = mapY(y);
  QPen pen(Qt::red, 0, Qt::SolidLine);
  if (X < 0 || X > w - 1) {
    pen.setStyle(Qt::DotLine);
    X = std::clamp(X, 0, std::max(w - 1, 0));
  }
  painter.setPen(pen);
  painter.drawLine(X, 0, X, h);
  if (Y >= 0 && Y <= h - 1) {
    pen.setStyle(Qt::SolidLine);
  } else {
    pen.setStyle(Qt::DotLine);
    Y = std::clamp(Y, 0, std::max(h - 1, 0));
  }
  painter.setPen(pen);
  painter.drawLine(0, Y, w, Y);
  painter.restore();
}

QRect PlaceCentred(const QRect& frame, const QRect& available) {
  QRect r = frame;
  r.moveCenter(available.center());
  if (r.left() < available.left()) r.moveLeft(available.left());
  if (r.top() < available.top()) r.moveTop(available.top());
  return r;
}

QString RunFileDialog(TDialogoFichero& dialog) {
  const bool accepted = dialog.exec() == QDialog::Accepted;
  // Accepting a typed path with Enter leaves the name completion's popup
  // open over the window: it goes with the dialog.
  for (QCompleter* c : dialog.findChildren<QCompleter*>())
    if (c->popup()) c->popup()->hide();
  if (!accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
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

QStringList FilterToNameFilters(const QString& filter) {
  QStringList parts = filter.split('|');
  QStringList result;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    result << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(' '));
  }
  return result;
}

// ---------------------------------------------------------------- components

TImagen::TImagen(TFondo* fondo, QWidget* parent) : QWidget(parent), Fondo(fondo) {
  setObjectName("Imagen");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void TImagen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!LaidOut) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform, Smooth);
  {
    std::lock_guard<std::mutex> lock(PresentLock);
    ComposePicture();
    painter.drawImage(rect(), PresentImage());
  }
  if (DebuggerVisible.load() && !Running.load())
    DrawDebuggerOverlay(painter, width(), height(), Fondo->OverlayGrid);
}

void TImagen::mouseMoveEvent(QMouseEvent* event) {
  Fondo->ImagenMouseMove(event->position().toPoint());
  if (Fondo->MouseInput) Fondo->MouseInput(*event);
}

void TImagen::mousePressEvent(QMouseEvent* event) {
  if (Fondo->MouseInput) Fondo->MouseInput(*event);
}

void TImagen::mouseReleaseEvent(QMouseEvent* event) {
  if (Fondo->MouseInput) Fondo->MouseInput(*event);
  if (event->button() == Qt::RightButton && rect().contains(event->position().toPoint()))
    Fondo->ImagenRightRelease();
}

TLedWidget::TLedWidget(const QString& name, int picture, std::function<bool()> lit, QWidget* parent)
    : QWidget(parent), Picture(picture), IsLit(std::move(lit)) {
  setObjectName(name);
  setFixedSize(16, 16);
}

void TLedWidget::Invalidate() {
  PostOnce(Pending, this, [this] { update(); });
}

void TLedWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const qreal dpr = devicePixelRatioF();
  QPixmap p = DataModule1().PicturePixmap(Picture, static_cast<int>(std::lround(16 * dpr)), IsLit());
  p.setDevicePixelRatio(dpr);
  painter.drawPixmap(0, 0, p);
}

TDialogoFichero::TDialogoFichero(const QString& name, bool save, const QString& filter,
                                 const QString& extension, QWidget* parent)
    : QFileDialog(parent) {
  setObjectName(name);
  setAcceptMode(save ? AcceptSave : AcceptOpen);
  // Open dialogs want an existing file; save dialogs ask before replacing
  // one (Qt's default) and need an existing folder.
  setFileMode(save ? AnyFile : ExistingFile);
  setDefaultSuffix(extension);
  SetFilter(filter);
}

void TDialogoFichero::SetFilter(const QString& filter) {
  FilterText = filter;
  setNameFilters(FilterToNameFilters(filter));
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
  AVidStp->setEnabled(false);
  connect(AVidRec, &QAction::triggered, this,
          [this] { FileCommand(false, GrabaVideo, [](const std::string& f) { VideoStart(f); }); });
  connect(AVidStp, &QAction::triggered, this, [this] { Command(false, [] { VideoStop(); }); });
  ASalir = NewAction("ASalir", "Exit", PicExit);

  const char* names[5][2] = {{"Insertar1", "Insertar2"},
                             {"Extraer1", "Extraer2"},
                             {"New1", "New2"},
                             {"RO1", "RO2"},
                             {"Dump1", "Dump2"}};
  for (int d = 0; d < 2; d++) {
    Insertar[d] = NewAction(names[0][d], "Insert...", -1,
                            d == 0 ? QKeySequence(Qt::Key_F4) : QKeySequence(Qt::SHIFT | Qt::Key_F4));
    Extraer[d] = NewAction(names[1][d], "Extract", -1);
    New[d] = NewAction(names[2][d], "New...", -1);
    RO[d] = NewAction(names[3][d], "RO", -1);
    Dump[d] = NewAction(names[4][d], "Dump", -1);
    RO[d]->setCheckable(true);
    Dump[d]->setCheckable(true);
    Extraer[d]->setEnabled(false);
    for (QAction* a : {Insertar[d], Extraer[d], New[d], RO[d], Dump[d]}) a->setProperty("Tag", d);
    connect(Insertar[d], &QAction::triggered, this, [this, d] { DriveInsert(d); });
    connect(Extraer[d], &QAction::triggered, this, [this, d] { DriveExtract(d); });
    connect(New[d], &QAction::triggered, this, [this, d] { DriveNew(d); });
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
  for (int tag = 0; tag < SpeedCount; tag++) {
    QString caption = SpeedTable[tag].Caption;
    QString name = "N" + QString(caption).remove('%') + "1";
    QAction* a = NewAction(qPrintable(name), caption, -1);
    a->setCheckable(true);
    a->setProperty("Tag", tag);
    SpeedGroup->addAction(a);
    SpeedItems[tag] = a;
    connect(a, &QAction::triggered, this, [this, tag] {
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
    const int tag = ScaleTags[i];
    QAction* a =
        NewAction(qPrintable(QStringLiteral("N%1").arg(tag) + "2"), QStringLiteral("%1%").arg(tag), -1);
    a->setCheckable(true);
    a->setProperty("Tag", tag);
    ScaleGroup->addAction(a);
    ScaleItems[i] = a;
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
  connect(AAcPa, &QAction::triggered, this, [this] {
    Command(false, [] {
      if (std::string error = StopActions(); !error.empty()) throw std::runtime_error(error);
    });
  });
  connect(ACaptura, &QAction::triggered, this, [this] { Capture(); });
  connect(ACapturaAuto, &QAction::triggered, this, [this] { Capture(true); });
  connect(ASalir, &QAction::triggered, this, &QWidget::close);
  connect(AFrame, &QAction::triggered, this, [this] {
    CfgEMU.Persistence = (CfgEMU.Persistence + 1) % 4;
    SeedHistory();
    SetPersistencePicture();
    Imagen->update();
  });
  connect(APlay, &QAction::triggered, this, [this] {
    if (ShutdownDone || CloseWanted) return;
    if (Running)
      StopEmulation();
    else
      StartEmulation();
    APlay->setChecked(Running);
  });
  connect(ANMI, &QAction::triggered, this, [this] { Command(true, [] {}); });
  connect(AFast, &QAction::triggered, this, [this] { UserFastMode(AFast->isChecked()); });
  connect(AReset, &QAction::triggered, this, [this] { GUI->PostResetMachine(0); });
  connect(AHardRes, &QAction::triggered, this, [this] { GUI->PostResetMachine(1); });
  connect(AHard, &QAction::triggered, this, [this] { ApplyHardware(true); });
  connect(AOpc, &QAction::triggered, this, [this] { ApplyOptions(true); });
  connect(AAyuda, &QAction::triggered, this, [] { ShowManual(); });
  connect(AAcerca, &QAction::triggered, this, [this] {
    Command(false, [] {
      if (Acerca) Acerca->Execute();
    });
  });
}

void TFondo::CreateMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");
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
  Languages1->menuAction()->setEnabled(false);
  Speed1 = menu(Options1, "Speed1", "Speed");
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

void TFondo::CreateToolBars() {
  PanelArriba = new QWidget(Cliente);
  PanelArriba->setObjectName("PanelArriba");
  PanelArriba->setAutoFillBackground(true);
  PanelArriba->setPalette(WindowPalette());
  PanelArriba->setFixedHeight(PanelHeight);
  auto* row = new QHBoxLayout(PanelArriba);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto toolbar = [this](const char* name) {
    auto* t = new QToolBar(PanelArriba);
    t->setObjectName(name);
    t->setMovable(false);
    t->setFloatable(false);
    t->setIconSize(QSize(16, 16));
    t->setContentsMargins(0, 0, 0, 0);
    return t;
  };
  auto button = [](QToolBar* bar, const char* name, QAction* action) {
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setAutoRaise(true);
    if (action) b->setDefaultAction(action);
    b->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(b);
    return b;
  };
  BarraAcciones = toolbar("BarraAcciones");
  ToolButton1 = button(BarraAcciones, "ToolButton1", APlay);
  ToolButton2 = button(BarraAcciones, "ToolButton2", AReset);
  BarraAcciones->addSeparator();
  ToolButton7 = button(BarraAcciones, "ToolButton7", AFast);
  ToolButton6 = button(BarraAcciones, "ToolButton6", nullptr);
  ToolButton6->setIcon(Pic(PicVolume));
  ToolButton6->setProperty("ImageIndex", int(PicVolume));
  ToolButton6->setCheckable(true);
  ToolButton6->setToolTip("Volume");
  connect(ToolButton6, &QToolButton::clicked, this, [this] { ToggleVolumePanel(); });
  BarraAcciones->addSeparator();
  Boton = button(BarraAcciones, "Boton", nullptr);
  Boton->setIcon(Pic(PicSwitchedOn));
  Boton->setProperty("ImageIndex", int(PicSwitchedOn));
  Boton->setToolTip("Power button");
  Boton->setEnabled(false);
  connect(Boton, &QToolButton::clicked, this, &TFondo::PressPowerButton);
  BarraAcciones->addSeparator();
  row->addWidget(BarraAcciones);

  // One button per macro file, made at the first show.
  BarraMacros = toolbar("BarraMacros");
  row->addWidget(BarraMacros, 1);

  PanelLeds = new QWidget(PanelArriba);
  PanelLeds->setObjectName("PanelLeds");
  PanelLeds->setFixedSize(LedPanelWidth, PanelHeight);
  row->addWidget(PanelLeds);
  auto led = [this](const char* name, int left, int picture, std::function<bool()> lit) {
    auto* l = new TLedWidget(name, picture, std::move(lit), PanelLeds);
    l->move(left, (PanelHeight - 16) / 2);
    return l;
  };
  MLed = led("MLed", 96, PicSave, [] { return CfgEMU.Indicator == 1 ? Fdc.ExecLed : DriveMotor; });
  MFla = led("MFla", 74, PicHardware, [] { return FlashActive(); });
  MRat = led("MRat", 52, PicMouse, [] { return MouseCaptured.load(); });
  MPrn = led("MPrn", 30, PicPrinter, [] { return false; });
  MATA = led("MATA", 8, PicHardDisc, [] { return IdeActive(); });
  // The printer and hard-disc LEDs are drawn but never shown.
  MPrn->hide();
  MATA->hide();

  // The volume panel, below the volume button, hidden until it is pressed.
  PanelAudio = new QWidget(Cliente);
  PanelAudio->setObjectName("PanelAudio");
  PanelAudio->setAutoFillBackground(true);
  PanelAudio->setPalette(WindowPalette());
  PanelAudio->setFixedSize(23, 153);
  BarraVol = new QSlider(Qt::Vertical, PanelAudio);
  BarraVol->setObjectName("BarraVol");
  // The slider's value is the volume: the top (15) is loudest and the bar
  // fills from the bottom as the sound gets louder.
  BarraVol->setRange(0, 15);
  BarraVol->setFocusPolicy(Qt::NoFocus);  // the keys stay with the machine
  BarraVol->setGeometry(0, 4, 23, 145);
  PanelAudio->hide();
  connect(BarraVol, &QSlider::valueChanged, this, [](int volume) {
    CfgEMU.Volume = static_cast<uint32_t>(volume);
    AudioSetVolume();
  });
}

void TFondo::CreateDialogs() {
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
  GrabaVideo = new TDialogoFichero("GrabaVideo", true, QString::fromStdString(VideoFilter()),
                                   QString::fromStdString(VideoDefaultExtension()), this);
  // A name without an extension takes the one of the chosen kind of video.
  connect(GrabaVideo, &QFileDialog::filterSelected, GrabaVideo, [this](const QString& filter) {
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

void TFondo::BuildMacroBar() {
  // Every Macros/*.txt with a picture of the same name becomes a button; the
  // button runs "* " and the text, and is enabled only when the text passes
  // the interpreter's check.
  // (files that would hold the start, such as a FIFO, are left out and said)
  std::vector<std::string> problems;
  for (TMacroFile& macro : ReadMacroFolder(ProgramDir + "Macros", problems)) {
    const int picture = DataModule1().AddMacroPicture(QString::fromStdString(macro.Picture));
    if (picture < 0) continue;
    const int index = static_cast<int>(MacroTexts.size());
    MacroTexts.push_back(std::move(macro.Text));
    QAction* button = BarraMacros->addAction(DataModule1().MacroPicture(picture), QString());
    button->setObjectName(QString("Macro%1").arg(index));
    button->setProperty("Tag", index);
    button->setEnabled(Macros->Check("* " + MacroTexts[index]));
    connect(button, &QAction::triggered, this, [this, index] { RunCommands("* " + MacroTexts[index]); });
  }
  for (const std::string& problem : problems) GUI->PostWarning(problem);
  KeepKeysForTheMachine();
}

void TFondo::KeepKeysForTheMachine() {
  // No button of the tool bars takes the keyboard: Tab and Space belong to
  // the machine and never press a button.
  for (QWidget* w : PanelArriba->findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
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

void TFondo::Scale(int percent) {
  if (InFullScreen || (windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized))) LeaveFullScreen();
  const double f = percent / 100.0;
  const int clientH = static_cast<int>(std::nearbyint(f * PictureHeight + PanelArriba->height()));
  const int clientW = static_cast<int>(std::nearbyint(f * PictureWidth));
  if (QLayout* l = layout()) l->activate();
  const QSize extra = size() - Cliente->size();
  resize(clientW + extra.width(), clientH + extra.height());
  if (const QScreen* s = screen()) move(PlaceCentred(frameGeometry(), s->availableGeometry()).topLeft());
  LayoutPicture();
}

void TFondo::LayoutPicture() {
  const int top = PanelArriba->isHidden() ? 0 : PanelArriba->height();
  const int w = Cliente->width(), h = Cliente->height();
  PanelArriba->setGeometry(0, 0, w, PanelArriba->height());
  Imagen->setGeometry(PictureArea(w, h, top, CfgEMU.Aspect, PictureWidth, PictureHeight));
  const int scale = CheckedScale(w, h, top, PictureWidth, PictureHeight);
  for (QAction* a : ScaleItems) a->setChecked(a->property("Tag").toInt() == scale);
  const QPoint below = ToolButton6->mapTo(Cliente, QPoint(0, ToolButton6->height()));
  PanelAudio->move(below);
}

void TFondo::SetWindowStateOwn(Qt::WindowStates state) {
  ChangingState = true;
  setWindowState(state);
  show();
  ChangingState = false;
}

void TFondo::EnterFullScreen() {
  InFullScreen = true;
  menuBar()->hide();
  PanelArriba->hide();
  if (!(windowState() & Qt::WindowFullScreen))
    SetWindowStateOwn((windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) | Qt::WindowFullScreen);
  LayoutPicture();
  SetMouseCapture(true);
  MRat->Invalidate();
}

void TFondo::LeaveFullScreen() {
  // Whatever state the window is in, it comes back as a normal window with
  // its menu and tool bar.
  InFullScreen = false;
  menuBar()->show();
  PanelArriba->show();
  if (windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized))
    SetWindowStateOwn(windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized));
  LayoutPicture();
}

void TFondo::SetFullScreen(int onOff) {
  if (onOff < 0) onOff = !InFullScreen;
  StateReports = 0;
  if (onOff)
    EnterFullScreen();
  else
    LeaveFullScreen();
}

void TFondo::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    // the panels on the black client area follow the theme
    PanelArriba->setPalette(WindowPalette());
    PanelAudio->setPalette(WindowPalette());
  }
  // a new language: the video dialog still offers only the containers there are
  if (event->type() == QEvent::LanguageChange) VideoStateChanged();
  if (event->type() != QEvent::WindowStateChange || ChangingState) return;
  const Qt::WindowStates now = windowState();
  if (now & Qt::WindowMinimized) return;
  const bool full = now & Qt::WindowFullScreen, maximised = now & Qt::WindowMaximized;
  auto later = [this](bool on) {
    QMetaObject::invokeMethod(
        this, [this, on] { on ? EnterFullScreen() : LeaveFullScreen(); }, Qt::QueuedConnection);
  };
  if (!event->spontaneous()) {
    // Asked for by the program: maximised enters full screen, a normal
    // window leaves it.
    StateReports = 0;
    if (full || maximised)
      later(true);
    else if (InFullScreen)
      later(false);
    return;
  }
  // Reported by the window system. A window manager reports a change in
  // steps (from maximised to full screen: a normal window first), and late:
  // a report that differs from the mode the window is in asks for that mode
  // again, a few times, before the window manager's word is taken.
  if (!InFullScreen && maximised && !full) {
    StateReports = 0;
    later(true);  // the user maximised the window
    return;
  }
  if (full == InFullScreen) {
    StateReports = 0;
    return;
  }
  if (++StateReports > MaxStateReports) {
    StateReports = 0;
    if (full)
      EnterFullScreen();
    else
      LeaveFullScreen();
    return;
  }
  later(InFullScreen);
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

void TFondo::Capture(bool automatic) {
  Command(
      false,
      [this, automatic] {
        std::string name;
        if (automatic || F2Held) name = UniqueName("SCR", "png");
        // Every SCR_nnn.png exists, or F2 is not held: the user names the file.
        if (name.empty()) name = Choose(GuardaImg).toStdString();
        if (!name.empty() && !CloseWanted) SavePNG(CaptureImage(), name);
      },
      true);
}

void TFondo::DriveInsert(int drive) {
  if (!Drives[drive].Present) return;  // a drive that is not fitted takes nothing
  AbreDisco->setWindowTitle(AbreDisco->property("Title").toString().arg(QChar('A' + drive)));
  FileCommand(false, AbreDisco, [drive](const std::string& f) { InsertDisc(drive, f); });
}

void TFondo::DriveNew(int drive) {
  if (!Drives[drive].Present) return;
  GrabaDisco->setWindowTitle(GrabaDisco->property("Title").toString().arg(QChar('A' + drive)));
  FileCommand(false, GrabaDisco, [drive](const std::string& f) { NewDisc(drive, f); });
}

void TFondo::DriveExtract(int drive) {
  if (!Drives[drive].Present) return;
  Command(false, [drive] { EjectDisc(drive); });
}

void TFondo::DriveOption(int drive) {
  Command(false, [this, drive] {
    if (RO[drive]->isEnabled()) CfgEMU.Prot(drive) = RO[drive]->isChecked();  // not a read-only file's
    CfgEMU.Sync(drive) = Dump[drive]->isChecked();
    ApplyDriveOptions();
  });
}

void TFondo::PressPowerButton() {
  // The machine sees its button held for 20 ms of real time.
  PowerButton(true);
  QThread::msleep(PowerPressMs);
  PowerButton(false);
}

void TFondo::SetPersistencePicture() {
  const int n = PicPersistence + CfgEMU.Persistence;
  AFrame->setIcon(Pic(n));
  AFrame->setProperty("ImageIndex", n);
}

void TFondo::UpdateCaption() { setWindowTitle(MainCaption()); }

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

void TFondo::PowerStateMessage() {
  const int n = (GA.PowerState & 2) ? PicSwitchedOff : PicSwitchedOn;
  Boton->setIcon(Pic(n));
  Boton->setProperty("ImageIndex", n);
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

void TFondo::DriveChanged(int drive) {
  if (drive < 0 || drive > 1) return;
  Extraer[drive]->setEnabled(Drives[drive].Present && Drives[drive].Disc != nullptr);
  // a disc whose file may not be written holds "RO" on while it is inside
  RO[drive]->setChecked(Drives[drive].Protected);
  RO[drive]->setEnabled(Drives[drive].Present && !(Drives[drive].Disc && Drives[drive].Disc->ReadOnlyFile));
  if (drive == 0) UpdateCaption();
}

void TFondo::UpdateDriveActions() {
  // A drive that is not fitted has its menu grey and its items (and so
  // their shortcuts: Shift+F4 for drive B) disabled.
  for (int d = 0; d < 2; d++) {
    const bool fitted = Drives[d].Present;
    (d == 0 ? DriveA1 : DriveB1)->menuAction()->setEnabled(fitted);
    for (QAction* a : {Insertar[d], New[d], RO[d], Dump[d]}) a->setEnabled(fitted);
    DriveChanged(d);
  }
}

void TFondo::RecordingStateChanged() {
  const bool active = ActionMode() != 0;
  AAcPa->setEnabled(active);
  AAcRe->setEnabled(!active);
  AAcGr->setEnabled(!active);
}

void TFondo::VideoStateChanged() {
  Video1->menuAction()->setVisible(MediaAvailable);
  AVidRec->setEnabled(!VideoRecording());
  AVidStp->setEnabled(VideoRecording());
  // The save dialog offers the containers still available (its texts may
  // have been translated: only the patterns are compared).
  auto patterns = [](const QStringList& filters) {
    QStringList p;
    for (const QString& f : filters) p << f.mid(f.lastIndexOf('('));
    return p;
  };
  const QString filter = QString::fromStdString(VideoFilter());
  if (!filter.isEmpty() && patterns(FilterToNameFilters(filter)) != patterns(GrabaVideo->nameFilters())) {
    GrabaVideo->SetFilter(filter);
    GrabaVideo->setDefaultSuffix(QString::fromStdString(VideoDefaultExtension()));
  }
}

TLedWidget* TFondo::Led(TLed led) const {
  switch (led) {
    case TLed::Drive:
      return MLed;
    case TLed::Flash:
      return MFla;
    case TLed::Mouse:
      return MRat;
    case TLed::Printer:
      return MPrn;
    case TLed::HardDisc:
      return MATA;
  }
  return MLed;
}

// ---------------------------------------------------------------- host events

void TFondo::keyPressEvent(QKeyEvent* event) {
  if (KeyInput) KeyInput(*event, true);
}

void TFondo::keyReleaseEvent(QKeyEvent* event) {
  if (KeyInput) KeyInput(*event, false);
}

void TFondo::ReleaseKeys() {
  SetMouseCapture(false);
  MRat->Invalidate();
  if (InFullScreen || (windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized))) LeaveFullScreen();
  if (Running && DebuggerVisible) StopEmulation();
}

void TFondo::Deactivated() {
  F2Held = false;  // its release goes elsewhere
  ShowPointer();
  ReleaseKeyboard();
  SetMouseCapture(false);
  MRat->Invalidate();
  if (InFullScreen) LeaveFullScreen();
  if (PanelAudio->isVisible()) ToggleVolumePanel();
}

void TFondo::ToggleVolumePanel() {
  if (PanelAudio->isVisible()) {
    PanelAudio->hide();
  } else {
    BarraVol->setValue(static_cast<int>(std::min<uint32_t>(CfgEMU.Volume, 15)));
    LayoutPicture();
    PanelAudio->raise();
    PanelAudio->show();
  }
  ToolButton6->setChecked(PanelAudio->isVisible());
}

void TFondo::ImagenMouseMove(const QPoint& position) {
  if (position == LastMousePos) return;
  LastMousePos = position;
  Timer1->start();
  ShowPointer();
}

void TFondo::ShowPointer() {
  if (!PointerHidden) return;
  PointerHidden = false;
  Imagen->unsetCursor();
}

void TFondo::Timer1Timer() {
  if (!CfgEMU.Hide || PointerHidden) return;
  if (QGuiApplication::applicationState() != Qt::ApplicationActive || !isActiveWindow()) return;
  if (QWidget::mouseGrabber() || PanelAudio->isVisible() || !Running) return;
  if (QApplication::widgetAt(QCursor::pos()) != Imagen) return;
  Timer1->stop();
  // Hidden over the picture only: over a menu, a dialog or the tool bar the
  // pointer shows as usual.
  PointerHidden = true;
  Imagen->setCursor(Qt::BlankCursor);
}

void TFondo::ImagenRightRelease() {
  SetMouseCapture(true);
  MRat->Invalidate();
}

void TFondo::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TFondo::dropEvent(QDropEvent* event) {
  QStringList files;
  for (const QUrl& url : event->mimeData()->urls())
    files << (url.isLocalFile() ? url.toLocalFile() : url.toString());
  event->acceptProposedAction();
  DropFiles(files, event->modifiers());
}

void TFondo::DropFiles(const QStringList& files, Qt::KeyboardModifiers modifiers) {
  if (files.size() != 1 || ShutdownDone || CloseWanted) return;
  raise();
  activateWindow();
  const bool shift = modifiers & Qt::ShiftModifier;
  const bool wasRunning = Running;
  const QString extension = QFileInfo(files[0]).suffix().toUpper();
  const std::string file = files[0].toStdString();
  bool disc = false;
  if (extension == "DSK" || extension == "IMG") {
    disc = true;
    const int drive = (modifiers & Qt::ControlModifier) ? 1 : 0;
    if (!Drives[drive].Present) return;  // a drive that is not fitted takes nothing
    Command(false, [drive, &file] { InsertDisc(drive, file); });
    if (shift) GUI->PostResetMachine(0);
  } else if (extension == "P16" || extension == "A16") {
    StopEmulation();
    try {
      if (extension == "P16")
        LoadSnapshot(file);
      else
        StartPlayback(file);
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
    UpdateDriveActions();  // a snapshot brings its own drives
  }
  if (ShutdownDone || CloseWanted) return;
  if (shift || wasRunning)
    StartEmulation();
  else if (!disc)
    ResumeEmulation(false, true);
}

bool TFondo::eventFilter(QObject* watched, QEvent* event) {
  // Events reach the window object first and then the widget: only the
  // widget's delivery counts.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return QMainWindow::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Resize:
      if (widget == Cliente) LayoutPicture();
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* k = static_cast<QKeyEvent*>(event);
      const bool down = event->type() == QEvent::KeyPress;
      if (k->key() == Qt::Key_F2 && !k->isAutoRepeat()) F2Held = down;
      if (widget->window() != this) break;
      const bool controlAlt = (k->key() == Qt::Key_Control && (k->modifiers() & Qt::AltModifier)) ||
                              (k->key() == Qt::Key_Alt && (k->modifiers() & Qt::ControlModifier));
      if (down && (controlAlt || k->key() == Qt::Key_Menu)) {
        ReleaseKeys();
        break;
      }
      // Alt combinations go to the machine while it runs, never to the menus.
      if (Running && k->key() != Qt::Key_F10 &&
          (k->key() == Qt::Key_Alt || (k->modifiers() & Qt::AltModifier))) {
        if (KeyInput) KeyInput(*k, down);
        return true;
      }
      break;
    }
    case QEvent::ShortcutOverride: {
      // No shortcut while the machine runs with the mouse captured (every
      // key goes to the machine), nor for Alt combinations while it runs.
      if (widget->window() != this) break;
      auto* k = static_cast<QKeyEvent*>(event);
      const bool alt = (k->modifiers() & Qt::AltModifier) && k->key() != Qt::Key_F10;
      if (Running && (MouseCaptured || alt)) {
        event->accept();
        return true;
      }
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() == Qt::LeftButton && PanelAudio->isVisible() && !IsWithin(widget, PanelAudio) &&
          !IsWithin(widget, ToolButton6))
        ToggleVolumePanel();
      break;
    }
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}
