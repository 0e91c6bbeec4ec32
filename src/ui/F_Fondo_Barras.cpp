// The main window's tool-bar panel above the picture: the action tool bar
// (start/stop, reset, fast mode, the volume and power buttons), the macro
// tool bar (one button per macro file), the activity LEDs and the volume panel.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QSlider>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

#include "automation/U_MacroFiles.h"
#include "automation/U_Macros.h"
#include "devices/U_FDC.h"
#include "devices/U_Ide.h"
#include "devices/U_Serie.h"
#include "devices/U_Unidad.h"
#include "host/U_Audio.h"
#include "host/U_Entradas.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "ui/F_Fondo.h"
#include "ui/F_Fondo_Interno.h"
#include "ui/U_GUI_Qt.h"

namespace {

constexpr int PanelHeight = 25;
constexpr int LedPanelWidth = 120;
constexpr int PowerPressMs = 20;

}  // namespace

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

void TFondo::PressPowerButton() {
  // The machine sees its button held for 20 ms of real time.
  PowerButton(true);
  QThread::msleep(PowerPressMs);
  PowerButton(false);
}

void TFondo::PowerStateMessage() {
  const int n = (GA.PowerState & 2) ? PicSwitchedOff : PicSwitchedOn;
  Boton->setIcon(Pic(n));
  Boton->setProperty("ImageIndex", n);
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
