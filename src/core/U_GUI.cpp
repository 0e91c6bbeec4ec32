#include "core/U_GUI.h"

#include "core/U_Emulacion.h"

namespace {
TGUI NullGUI;
}

TGUI* GUI = &NullGUI;

void TGUI::FastModeCommand(bool on) { FastMode = on; }

void SetGUI(TGUI* gui) { GUI = gui ? gui : &NullGUI; }

void GUI_Rapido(bool on) {
  if (GUI->ShuttingDown()) return;
  GUI->FastModeCommand(on);
}
