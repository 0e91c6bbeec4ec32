// The main window as the debugger reaches it: each answer from Fondo, when
// there is one (U_Principal.h).
#include "ui/U_Principal.h"

#include "ui/F_Fondo.h"

QWidget* MainWindow() { return Fondo; }

QAction* MainDebuggerAction() { return Fondo ? Fondo->ADebug : nullptr; }

QAction* MainPlayAction() { return Fondo ? Fondo->APlay : nullptr; }

bool MainOverlayGrid() { return Fondo && Fondo->OverlayGrid; }

void SetMainOverlayGrid(bool on) {
  if (!Fondo) return;
  Fondo->OverlayGrid = on;
  Fondo->Imagen->update();
}

void RedrawMainPicture() {
  if (Fondo) Fondo->Imagen->update();
}

void MainWindowDeactivated() {
  if (Fondo) Fondo->Deactivated();
}
