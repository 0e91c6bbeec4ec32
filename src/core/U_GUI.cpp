/*
 * Supplies the bridge used when no window is installed: GUI points at a do-nothing TGUI until
 * SetGUI replaces it, and its defaults print to stderr, refuse the hard-disc image, accept the
 * flash and hand Start/Stop to a function installed later. TResetRequests folds reset and power-on
 * requests into one atomic value. The remaining functions build the question and warning texts.
 */
#include "core/U_GUI.h"

#include <cstdio>

#include "core/U_RunState.h"

namespace {
TGUI NullGUI;
void (*PlainStartStop)() = nullptr;
}

TGUI* GUI = &NullGUI;

void TGUI::FastModeCommand(bool on) { UserFastMode(on); }

void TGUI::StartStopCommand() {
  // Until SetPlainStartStop has installed a function, the action does nothing.
  if (PlainStartStop) PlainStartStop();
}

void SetPlainStartStop(void (*startStop)()) { PlainStartStop = startStop; }

void TGUI::PostError(const std::string& text) { std::fprintf(stderr, "p16: %s\n", text.c_str()); }

void TGUI::PostWarning(const std::string& text) { std::fprintf(stderr, "p16: %s\n", text.c_str()); }

bool TGUI::AttachHardDisc(const std::string& image, const std::string& configured) {
  // Without a window the answer is always no, so the configured image stays attached.
  PostWarning(HardDiscKeptWarning(image, configured));
  return false;
}

std::string AttachHardDiscQuestion(const std::string& image, const std::string& configured) {
  return "The snapshot was taken with the hard-disc image \"" + image + "\", which is not the configured " +
         (configured.empty() ? std::string("one (there is none).") : "one (\"" + configured + "\").") +
         "\nAttach it? The machine may write to it.";
}

std::string HardDiscKeptWarning(const std::string& image, const std::string& configured) {
  return "The snapshot was taken with the hard-disc image \"" + image + "\"; " +
         (configured.empty() ? std::string("the machine stays without a hard disc")
                             : "the configured image \"" + configured + "\" stays attached") +
         ".";
}

bool TGUI::ReplaceFlash(const std::string& snapshot, const std::string& flashFile) {
  PostWarning(FlashReplacedWarning(snapshot, flashFile));
  // Without a window the snapshot always loads.
  return true;
}

std::string ReplaceFlashQuestion(const std::string& snapshot, const std::string& flashFile) {
  return "The snapshot \"" + snapshot + "\" holds a flash memory other than this machine's. Loading it replaces " +
         "the machine's flash, and the flash file \"" + flashFile +
         "\" will hold the snapshot's flash from then on (it is written at the next power-on and when p16 ends)." +
         "\nLoad it anyway?";
}

std::string FlashReplacedWarning(const std::string& snapshot, const std::string& flashFile) {
  return "The snapshot \"" + snapshot + "\" brings a flash memory other than the machine's: the flash file \"" +
         flashFile + "\" holds the snapshot's flash from now on.";
}

bool TResetRequests::Request(int wParam) {
  // Example: a reset is waiting (Pending 0) and a power-on arrives (want 1). The exchange raises
  // Pending to 1 but returns false, because the request already posted will also answer this one.
  const int want = wParam != 0 ? 1 : 0;
  int pending = Pending.load();
  do {
    // A request of equal or higher rank is already waiting, so this one adds nothing.
    if (pending >= want) return false;
  } while (!Pending.compare_exchange_weak(pending, want));
  return pending < 0;
}

// Restoring -1 makes the next Request return true, so its caller posts a new call.
bool TResetRequests::Take() { return Pending.exchange(-1) == 1; }

void SetGUI(TGUI* gui) { GUI = gui ? gui : &NullGUI; }

void GUI_Rapido(bool on) {
  if (GUI->ShuttingDown()) return;
  GUI->FastModeCommand(on);
}
