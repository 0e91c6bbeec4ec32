// The main window's drives and discs: the Drive A and Drive B menus' commands
// and items, the caption naming the disc in drive A, and files dropped on the
// window (a disc, a snapshot, an action file).
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <exception>

#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_Utilidades.h"
#include "devices/U_Unidad.h"
#include "machine/U_MemIO.h"
#include "persist/U_Actions.h"
#include "core/U_Cfg.h"
#include "persist/U_Snap.h"
#include "ui/F_Fondo.h"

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

void TFondo::UpdateCaption() { setWindowTitle(MainCaption()); }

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
