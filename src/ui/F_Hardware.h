// The Hardware dialog: edits a machine configuration (RAM and flash sizes,
// the two floppy drives, the IDE hard-disc image and the expansions) on a
// working copy of its own and hands it back only when the user accepts. The
// main window then rebuilds the machine from it.
//
// Every component carries the name of the window's definition as its
// objectName (CMem, CFla, C_A, C_B, Edit1, _SpeedButton1, C_DK, C_LL, B_Ac,
// B_Ca, AbreImg), so that the language texts find it.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <functional>

#include "core/U_Cfg.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QTabWidget;
class QToolButton;
class TDialogoFichero;
class TFondo;

// A read-only edit that shows a path shortened in the middle to its width
// (the whole path is its tool tip) and shortens it again when resized.
class TEditRuta : public QLineEdit {
  Q_OBJECT
 public:
  explicit TEditRuta(const QString& name, QWidget* parent = nullptr);
  void SetPath(const QString& path);
  QString Path() const { return FullPath; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString FullPath;
  void Shorten();
};

class THardware : public QDialog {
  Q_OBJECT
 public:
  explicit THardware(QWidget* parent = nullptr);

  // Edits the record: true when the user accepted (the record then holds the
  // edited values, also when nothing was changed); false leaves it untouched.
  bool Execute(TCfgPCW& record);

  // The working copy, valid from the start of Execute on.
  const TCfgPCW& Working() const { return Work; }

  // Shows the hard-disc image chooser and returns the chosen file (empty
  // when cancelled). Tests replace it.
  std::function<QString(TDialogoFichero& dialog)> ChooseFile;

  QTabWidget* PageControl1;
  QWidget *TabSheet1, *TabSheet2;
  QComboBox *CMem, *CFla, *C_A, *C_B;
  TEditRuta* Edit1;
  QToolButton* _SpeedButton1;
  QCheckBox *C_DK, *C_LL;
  QPushButton *B_Ac, *B_Ca;
  TDialogoFichero* AbreImg;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TCfgPCW Work;
  bool Updating = false;

  void ApplyExclusion();
  void ChooseImage();
};

// Makes the Hardware dialog for the main window and connects its "Hardware..."
// command, which then is enabled.
THardware* CreateHardwareDialog(TFondo& fondo);
