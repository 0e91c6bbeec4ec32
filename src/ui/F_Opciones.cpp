/*
 * Builds the Emulation options dialog, which edits a TCfgEMU record on a working copy, Work.
 * Execute copies the record in and loads the controls with Updating raised, so their change
 * signals write nothing back. It then runs the dialog modally and copies Work out only on Accept.
 * Each control is wired once in the constructor to write its own field of Work as soon as it
 * changes. The joystick list is rebuilt on every Execute, the lister and folder chooser are
 * replaceable members, and CreateOptionsDialog hands Execute to the main window as a callback.
 */
#include "ui/F_Opciones.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <type_traits>

#include "core/U_Mensajes.h"
#include "host/U_Entradas.h"
#include "ui/F_Fondo.h"
#include "ui/F_Hardware.h"
#include "ui/M_Imagenes.h"

namespace {

// The smallest client area of the dialog.
constexpr int ClientWidth = 281, ClientHeight = 257;
// Pictures of the page tabs.
constexpr int PicOpen = 3, PicOptions = 17, PicMonitor = 25;
// The mouse sensitivity steps.
constexpr int MouseSteps = 4;

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

QComboBox* NewList(const char* name, const QStringList& items, QWidget* parent) {
  auto* box = Named(new QComboBox(parent), name);
  box->addItems(items);
  return box;
}

QLabel* NewLabel(const char* name, const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = Named(new QLabel(text, parent), name);
  label->setBuddy(buddy);
  return label;
}

// Selects the item of a value, or no item when the list has none for it.
void SelectItem(QComboBox* box, unsigned value) {
  // The value is compared unsigned, so any value at or above the item count leaves no selection:
  // with the three theme items, a Dark of 3 shows none.
  box->setCurrentIndex(value < static_cast<unsigned>(box->count()) ? static_cast<int>(value) : -1);
}

}  // namespace

TOpciones::TOpciones(QWidget* parent) : QDialog(parent) {
  setObjectName("Opciones");
  setWindowTitle("Emulation");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);

  // The controller lister and the folder chooser are members so tests can replace them; the
  // default lister is ListControllers.
  ListJoysticks = ListControllers;
  ChooseFolder = [this](const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(this, title, start, QFileDialog::ShowDirsOnly);
  };

  PageControl1 = Named(new QTabWidget(this), "PageControl1");

  // Page "Video": the picture and the window.
  TabSheet1 = Named(new QWidget(PageControl1), "TabSheet1");
  GroupBox1 = Named(new QGroupBox("Visual", TabSheet1), "GroupBox1");
  ComboBox1 = NewList("ComboBox1", {"Color", "Green -> Luma"}, GroupBox1);
  CheckBox4 = Named(new QCheckBox("Border", GroupBox1), "CheckBox4");
  CheckBox3 = Named(new QCheckBox("CRT effect", GroupBox1), "CheckBox3");
  auto* visual = new QGridLayout(GroupBox1);
  visual->addWidget(NewLabel("Label1", "Monitor", ComboBox1, GroupBox1), 0, 0);
  visual->addWidget(ComboBox1, 0, 1);
  visual->addWidget(CheckBox4, 1, 0, 1, 2);
  visual->addWidget(CheckBox3, 2, 0, 1, 2);
  visual->setColumnStretch(1, 1);
  GroupBox2 = Named(new QGroupBox("Window", TabSheet1), "GroupBox2");
  CheckBox6 = Named(new QCheckBox("Fixed aspect", GroupBox2), "CheckBox6");
  ComboBox5 = NewList("ComboBox5", {"Light", "Dark", "System"}, GroupBox2);
  auto* window = new QGridLayout(GroupBox2);
  window->addWidget(CheckBox6, 0, 0, 1, 2);
  window->addWidget(NewLabel("Label2", "Theme", ComboBox5, GroupBox2), 1, 0);
  window->addWidget(ComboBox5, 1, 1);
  window->setColumnStretch(1, 1);
  CheckBox5 = Named(new QCheckBox("Quality", TabSheet1), "CheckBox5");
  CheckBox5->hide();  // not offered
  auto* video = new QVBoxLayout(TabSheet1);
  video->addWidget(GroupBox1);
  video->addWidget(GroupBox2);
  video->addWidget(CheckBox5);
  video->addStretch();
  PageControl1->addTab(TabSheet1, DataModule1().Picture(PicMonitor), "Video");

  // Page "Others": mouse, sound, joystick, drives and the start-up.
  TabSheet2 = Named(new QWidget(PageControl1), "TabSheet2");
  GroupBox3 = Named(new QGroupBox("Mouse", TabSheet2), "GroupBox3");
  TrackBar1 = Named(new QSlider(Qt::Horizontal, GroupBox3), "TrackBar1");
  // Five positions, 0 to 4, one per sensitivity step; Execute clamps the stored value into this
  // range.
  TrackBar1->setRange(0, MouseSteps);
  TrackBar1->setPageStep(1);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  TrackBar1->setTickInterval(1);
  COcRa = Named(new QCheckBox("Auto hide", GroupBox3), "COcRa");
  auto* mouse = new QGridLayout(GroupBox3);
  mouse->addWidget(NewLabel("Label3", "Sensitivity", TrackBar1, GroupBox3), 0, 0);
  mouse->addWidget(TrackBar1, 1, 0);
  mouse->addWidget(COcRa, 2, 0);
  GroupBox4 = Named(new QGroupBox("Sound", TabSheet2), "GroupBox4");
  ComboBox6 = NewList("ComboBox6", {"Normal", "Linear"}, GroupBox4);
  CheckBox7 = Named(new QCheckBox("Drives", GroupBox4), "CheckBox7");
  CheckBox7->setEnabled(false);  // drive sounds are kept, not made
  CheckBox1 = Named(new QCheckBox("Low-pass filter", GroupBox4), "CheckBox1");
  auto* sound = new QGridLayout(GroupBox4);
  sound->addWidget(NewLabel("Label4", "Sonabox", ComboBox6, GroupBox4), 0, 0);
  sound->addWidget(ComboBox6, 0, 1);
  sound->addWidget(CheckBox7, 1, 0, 1, 2);
  sound->addWidget(CheckBox1, 2, 0, 1, 2);
  sound->setColumnStretch(1, 1);
  GroupBox5 = Named(new QGroupBox("Joypad", TabSheet2), "GroupBox5");
  Joys = Named(new QComboBox(GroupBox5), "Joys");
  Joys->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  Joys->setMinimumContentsLength(12);
  auto* joypad = new QVBoxLayout(GroupBox5);
  joypad->addWidget(Joys);
  GroupBox6 = Named(new QGroupBox("Drive", TabSheet2), "GroupBox6");
  ComboBox8 = NewList("ComboBox8", {"Motor", "Execution"}, GroupBox6);
  CFast = Named(new QCheckBox("Fast load", GroupBox6), "CFast");
  auto* drive = new QGridLayout(GroupBox6);
  drive->addWidget(NewLabel("Label5", "LED", ComboBox8, GroupBox6), 0, 0);
  drive->addWidget(ComboBox8, 0, 1);
  drive->addWidget(CFast, 1, 0, 1, 2);
  drive->setColumnStretch(1, 1);
  CFast2 = Named(new QCheckBox("Fast boot", TabSheet2), "CFast2");
  auto* others = new QGridLayout(TabSheet2);
  others->addWidget(GroupBox3, 0, 0);
  others->addWidget(GroupBox4, 0, 1);
  others->addWidget(GroupBox5, 1, 0);
  others->addWidget(GroupBox6, 1, 1);
  others->addWidget(CFast2, 2, 0, 1, 2);
  others->setRowStretch(3, 1);
  PageControl1->addTab(TabSheet2, DataModule1().Picture(PicOptions), "Others");

  // Page "Mapping": a host folder as the machine's M: drive. Kept and
  // restored, but not offered: the machine has nothing behind it.
  TabSheet3 = Named(new QWidget(PageControl1), "TabSheet3");
  GroupBox7 = Named(new QGroupBox("External drive", TabSheet3), "GroupBox7");
  CheckBox2 = Named(new QCheckBox("Enabled", GroupBox7), "CheckBox2");
  Edit1 = new TEditRuta("Edit1", GroupBox7);
  SpeedButton1 = Named(new QToolButton(GroupBox7), "SpeedButton1");
  SpeedButton1->setText("...");
  auto* mapping = new QGridLayout(GroupBox7);
  mapping->addWidget(CheckBox2, 0, 0, 1, 3);
  mapping->addWidget(NewLabel("Label6", "Directory", Edit1, GroupBox7), 1, 0);
  mapping->addWidget(Edit1, 1, 1);
  mapping->addWidget(SpeedButton1, 1, 2);
  mapping->setColumnStretch(1, 1);
  auto* mappingPage = new QVBoxLayout(TabSheet3);
  mappingPage->addWidget(GroupBox7);
  mappingPage->addStretch();
  PageControl1->addTab(TabSheet3, DataModule1().Picture(PicOpen), "Mapping");
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheet3), false);  // not offered

  Button1 = Named(new QPushButton("Accept", this), "Button1");
  Button1->setDefault(true);
  Button2 = Named(new QPushButton("Cancel", this), "Button2");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  layout->addLayout(buttons);

  // Every control writes its field of the working copy at once.
  auto check = [this](QCheckBox* box, auto& field) {
    // The field is captured by reference to the member of Work, so the handler writes the live
    // working copy; Updating keeps Execute's own setChecked calls from writing back.
    connect(box, &QCheckBox::toggled, this, [this, &field](bool on) {
      if (!Updating) field = on;
    });
  };
  check(CheckBox4, Work.Border);
  check(CheckBox3, Work.Scans);
  check(CheckBox5, Work.Scaling);
  check(CheckBox6, Work.Aspect);
  check(CheckBox7, Work.Snd_FDs);
  check(CheckBox1, Work.Filter);
  check(COcRa, Work.Hide);
  check(CFast, Work.Fast_Floppy);
  check(CFast2, Work.Fast_Boot);
  check(CheckBox2, Work.Mount);
  auto list = [this](QComboBox* box, auto& field) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, &field](int item) {
      // The item number is converted to the field's own type, so one helper serves fields of
      // different types; item -1 from a cleared list writes nothing.
      if (!Updating && item >= 0) field = static_cast<std::remove_reference_t<decltype(field)>>(item);
    });
  };
  list(ComboBox8, Work.Indicator);
  list(ComboBox5, Work.Dark);
  list(ComboBox6, Work.AY);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int item) {
    // Item 0 is colour; any other item sets the monochrome flag.
    if (!Updating && item >= 0) Work.VMono = item != 0;
  });
  connect(TrackBar1, &QSlider::valueChanged, this, [this](int position) {
    if (!Updating) Work.Mouse = static_cast<uint32_t>(position);
  });
  connect(Joys, &QComboBox::currentIndexChanged, this, [this](int item) {
    // The item index also indexes JoyIdentifiers, which FillJoysticks fills in step with the
    // list's names; an index past its end is ignored.
    if (Updating || item < 0 || item >= static_cast<int>(JoyIdentifiers.size())) return;
    // The chosen identifier text is converted back into Work.Joy_ID.
    TextToGUID(JoyIdentifiers[item], Work.Joy_ID);
  });
  connect(SpeedButton1, &QToolButton::clicked, this, &TOpciones::ChooseMountFolder);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

bool TOpciones::Execute(TCfgEMU& record) {
  // Updating is raised before anything changes, so no signal from the setters below reaches Work.
  Updating = true;
  Work = record;
  ComboBox1->setCurrentIndex(Work.VMono ? 1 : 0);
  SelectItem(ComboBox8, Work.Indicator);
  CheckBox3->setChecked(Work.Scans);
  CheckBox4->setChecked(Work.Border);
  CheckBox5->setChecked(Work.Scaling);
  CheckBox6->setChecked(Work.Aspect);
  SelectItem(ComboBox5, Work.Dark);
  CheckBox7->setChecked(Work.Snd_FDs);
  CheckBox1->setChecked(Work.Filter);
  SelectItem(ComboBox6, Work.AY);
  // A stored sensitivity above 4 shows as 4, while Work.Mouse keeps its value until the slider is
  // moved: Mouse 9 stays 9 if the user never touches it.
  TrackBar1->setValue(static_cast<int>(std::min<uint32_t>(Work.Mouse, MouseSteps)));
  // Must run while Updating is set: clearing and refilling the list fires index changes that would
  // otherwise overwrite Work.Joy_ID.
  FillJoysticks();
  COcRa->setChecked(Work.Hide);
  CFast->setChecked(Work.Fast_Floppy);
  CFast2->setChecked(Work.Fast_Boot);
  CheckBox2->setChecked(Work.Mount);
  Edit1->SetPath(QString::fromStdString(Work.Mount_Dir));
  Updating = false;
  // A fixed dialog border, large enough for the texts of the current language.
  setFixedSize(sizeHint().expandedTo(QSize(ClientWidth, ClientHeight)));
  Button1->setFocus();
  if (exec() != QDialog::Accepted) return false;
  record = Work;
  return true;
}

void TOpciones::FillJoysticks() {
  // "None" first, then every attached controller; the one of Joy_ID is
  // selected, or none when it is not attached (the identifier is kept).
  std::vector<std::string> names;
  // Identifiers are cleared first so the lister builds names and identifiers side by side, entry i
  // of one matching entry i of the other.
  JoyIdentifiers.clear();
  ListJoysticks(names, JoyIdentifiers);
  Joys->clear();
  for (const std::string& name : names) Joys->addItem(QString::fromStdString(name));
  const std::string current = GUIDToText(Work.Joy_ID);
  int selected = -1;
  // The scan stops at the shorter of the two vectors, so differing sizes cannot index past either.
  for (std::size_t i = 0; i < JoyIdentifiers.size() && i < names.size(); i++)
    if (JoyIdentifiers[i] == current) {
      selected = static_cast<int>(i);
      break;
    }
  Joys->setCurrentIndex(selected);
}

void TOpciones::ChooseMountFolder() {
  const QString folder =
      ChooseFolder(QString::fromStdString(Mensaje(MsgMountFolder)), QString::fromStdString(Work.Mount_Dir));
  // An empty result is taken as a cancel and keeps the current folder.
  if (folder.isEmpty()) return;
  // cleanPath drops any trailing separator and the next line adds exactly one, so the stored
  // folder always ends in '/'. For example, "/data/" becomes "/data" and then "/data/", while "/"
  // stays "/".
  QString path = QDir::cleanPath(folder);
  if (!path.endsWith('/')) path += '/';
  Work.Mount_Dir = path.toStdString();
  Edit1->SetPath(path);
}

TOpciones* CreateOptionsDialog(TFondo& fondo) {
  // The main window owns the dialog; it is built once, and every use of the AOpc action reuses it
  // through the callback, which is set before the action is enabled.
  auto* dialog = new TOpciones(&fondo);
  fondo.OptionsDialog = [dialog](TCfgEMU& record) { return dialog->Execute(record); };
  fondo.AOpc->setEnabled(true);
  return dialog;
}
