// The Emulation dialog: edits the emulator preferences (picture, window,
// mouse, sound, joystick, drive LED, fast load and fast boot) on a working
// copy of its own and hands them back only when the user accepts. The main
// window then applies them without resetting the machine.
//
// Every component carries the name of the window's definition as its
// objectName (ComboBox1, CheckBox4, CheckBox3, CheckBox6, ComboBox5,
// CheckBox5, TrackBar1, COcRa, ComboBox6, CheckBox7, CheckBox1, Joys,
// ComboBox8, CFast, CFast2, CheckBox2, Edit1, SpeedButton1, Button1, Button2),
// so that the language texts find it.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "core/U_Cfg.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;
class TEditRuta;
class TFondo;

class TOpciones : public QDialog {
  Q_OBJECT
 public:
  explicit TOpciones(QWidget* parent = nullptr);

  // Edits the record: true when the user accepted (the record then holds the
  // edited values); false leaves it untouched.
  bool Execute(TCfgEMU& record);

  // The working copy, valid from the start of Execute on.
  const TCfgEMU& Working() const { return Work; }

  // The attached game controllers: "None" with the all-zero identifier first,
  // then one name and GUID text each. By default SDL's list; tests replace it.
  std::function<void(std::vector<std::string>& names, std::vector<std::string>& identifiers)> ListJoysticks;
  // The folder browser: the chosen folder, empty when cancelled.
  std::function<QString(const QString& title, const QString& start)> ChooseFolder;

  QTabWidget* PageControl1;
  QWidget *TabSheet1, *TabSheet2, *TabSheet3;
  QGroupBox *GroupBox1, *GroupBox2, *GroupBox3, *GroupBox4, *GroupBox5, *GroupBox6, *GroupBox7;
  QComboBox *ComboBox1, *ComboBox5, *ComboBox6, *ComboBox8, *Joys;
  QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5, *CheckBox6, *CheckBox7;
  QCheckBox *COcRa, *CFast, *CFast2;
  QSlider* TrackBar1;
  TEditRuta* Edit1;
  QToolButton* SpeedButton1;
  QPushButton *Button1, *Button2;

 private:
  TCfgEMU Work;
  bool Updating = false;
  std::vector<std::string> JoyIdentifiers;  // parallel to the items of Joys

  void FillJoysticks();
  void ChooseMountFolder();
};

// Makes the Emulation dialog for the main window and connects its
// "Emulation..." command, which then is enabled.
TOpciones* CreateOptionsDialog(TFondo& fondo);
