#include "core/U_GUI.h"

#include <cstdio>

#include "core/U_Emulacion.h"
#include "machine/U_MemIO.h"

namespace {
TGUI NullGUI;
}

TGUI* GUI = &NullGUI;

void TGUI::FastModeCommand(bool on) { UserFastMode(on); }

void TGUI::StartStopCommand() {
  if (Running)
    StopEmulation();
  else
    StartEmulation();
}

void TGUI::PlaybackEnded() {
  if (std::string error = StopActions(); !error.empty()) PostError(error);
}

void TGUI::PostError(const std::string& text) { std::fprintf(stderr, "p16: %s\n", text.c_str()); }

void SetGUI(TGUI* gui) { GUI = gui ? gui : &NullGUI; }

void GUI_Rapido(bool on) {
  if (GUI->ShuttingDown()) return;
  GUI->FastModeCommand(on);
}
