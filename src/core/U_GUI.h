// The bridge: the one interface through which the machine reaches the window.
//
// The machine never includes a window header. The main window implements
// TGUI with queued invocations onto its own thread; the headless runner and
// the tests use plain calls. GUI is never null: without a window it points to
// a bridge that does nothing (and switches fast mode directly).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The activity indicators of the main window.
enum class TLed : uint8_t { Drive, Flash, Mouse, Printer, HardDisc };

// The main window's file dialogs whose starting folder commands set.
enum class TDialogFolder : uint8_t { Disc, SnapshotOpen, SnapshotSave };

// Message numbers of the window messages the machine posts.
constexpr unsigned WM_NEWFRAME = 0x400;
constexpr unsigned WM_RESETMACHINE = 0x401;
constexpr unsigned WM_POWERSTATE = 0x402;

// The reset and power-on requests of WM_RESETMACHINE waiting for the main
// thread. Requests made before the main thread answers the first one make one
// (a power-on outranks a reset), so a program that resets the machine in a
// loop cannot flood the main thread's queue. Safe from any thread.
class TResetRequests {
 public:
  // Adds a request (wParam 0 a reset, else a power-on); true when none was
  // waiting, so the caller must post the call that answers it.
  bool Request(int wParam);
  // Takes the waiting request: true for a power-on, false for a reset.
  bool Take();

 private:
  std::atomic<int> Pending{-1};  // -1 none, 0 a reset, 1 a power-on
};

class TGUI {
 public:
  virtual ~TGUI() = default;

  // Posted messages: the caller never waits for them.
  virtual void PostNewFrame() {}                 // WM_NEWFRAME: a picture is ready
  virtual void PostResetMachine(int /*wParam*/) {}  // WM_RESETMACHINE: 0 reset, 1 power-on
  virtual void PostPowerState() {}               // WM_POWERSTATE
  virtual void PostClose() {}                    // close the program
  virtual void PostDebuggerTrap(int /*wasRunning*/) {}  // 0x400 to the debugger window
  // An error found where no command waits for it (writing an action file at
  // a reset): the window shows it, without a window it goes to stderr.
  virtual void PostError(const std::string& text);
  // Something the user should know that stops nothing (a flash file that
  // holds no firmware): the window shows it, without a window it goes to
  // stderr.
  virtual void PostWarning(const std::string& text);

  // Synchronous calls: run on the main thread while the caller waits.
  // Each is skipped once the application is shutting down.
  virtual void StartIndication() {}
  virtual void StopIndication() {}
  virtual void DebuggerUpdate() {}
  virtual void FastModeCommand(bool on);         // GUI_Rapido: the "Fast mode" command
  virtual void FastModeChanged() {}              // the drive switched fast mode: the check mark follows (any thread)
  virtual void PlaybackEnded() {}                // recorded input ran out: the window closes the
                                                 // playback (StopActions); if nobody did, the machine does
  virtual bool ShuttingDown() { return false; }
  // A snapshot names a hard-disc image other than the configured one (empty
  // when none is): true attaches it. The window asks the user; without a
  // window the answer is no and a warning says that the configured image is
  // kept.
  virtual bool AttachHardDisc(const std::string& image, const std::string& configured);
  // A snapshot's flash differs from the machine's: loading it replaces the
  // flash, and the flash file (flashFile) then holds the snapshot's flash.
  // True loads it. The window asks (Load anyway / Cancel); without a window
  // the snapshot loads and a warning says what the flash file will hold.
  virtual bool ReplaceFlash(const std::string& snapshot, const std::string& flashFile);

  // Indicator invalidation, safe from the emulation thread.
  virtual void InvalidateLed(TLed /*led*/) {}

  // Main-window updates made by machine code that runs on the main thread.
  virtual void DisableButton() {}                // power-on disables "Button"
  virtual void DriveChanged(int /*drive*/) {}    // a disc went in or out
  virtual void RecordingStateChanged() {}        // input recording started or stopped
  virtual void VideoStateChanged() {}            // video recording started or stopped (any thread)

  // Window commands the command language uses (from its worker thread).
  virtual void StartStopCommand();               // the "Start/Stop" action; without a window the
                                                 // machine is started or stopped (SetPlainStartStop)
  virtual void SetFullScreen(int /*onOff*/) {}   // 1 full screen, 0 normal, -1 toggle
  virtual void DebuggerCommand() {}              // the "Debugger..." action, waited for
  virtual void SetDialogFolder(TDialogFolder /*dialog*/, const std::string& /*folder*/) {}
};

extern TGUI* GUI;

// Installs a bridge; nullptr restores the do-nothing bridge.
void SetGUI(TGUI* gui);

// How the "Start/Stop" action starts or stops the machine without a window:
// the emulation thread installs it (core/U_Emulacion); until then the
// action does nothing.
void SetPlainStartStop(void (*startStop)());

// Switches fast mode through the main window's command so that its checked
// state follows (or directly, without a window).
void GUI_Rapido(bool on);

// The texts of the hard-disc question and of the warning given in its place.
std::string AttachHardDiscQuestion(const std::string& image, const std::string& configured);
std::string HardDiscKeptWarning(const std::string& image, const std::string& configured);
// The texts of the flash question and of the warning given in its place.
std::string ReplaceFlashQuestion(const std::string& snapshot, const std::string& flashFile);
std::string FlashReplacedWarning(const std::string& snapshot, const std::string& flashFile);
