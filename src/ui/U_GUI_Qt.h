// The bridge as the main window implements it.
//
// Posted messages become queued invocations on the main thread (a burst of
// new-frame messages before the window repaints makes one repaint);
// synchronous calls run on the main thread while the caller waits (the
// emulation thread's queue of main-thread calls, which the main thread also
// serves while it waits for that thread to stop); LED invalidations only mark
// the LED for repainting. Window updates asked for from another thread are
// queued to the main thread.
#pragma once

#include <atomic>
#include <functional>

#include <QString>

#include "core/U_GUI.h"

class QObject;
class TFondo;

// Queues fn to run on the thread of context, unless a call queued this way
// with the same flag has not run yet: a burst of requests makes one call.
// Safe from any thread.
void PostOnce(std::atomic<bool>& pending, QObject* context, std::function<void()> fn);

class TGUIQt : public TGUI {
 public:
  // Installs the waker that lets the event loop serve the main-thread calls.
  explicit TGUIQt(TFondo* fondo);
  ~TGUIQt() override;

  void PostNewFrame() override;
  void PostResetMachine(int wParam) override;
  void PostPowerState() override;
  void PostClose() override;
  void PostError(const std::string& text) override;
  void PostWarning(const std::string& text) override;
  void PostDebuggerTrap(int wasRunning) override;

  void StartIndication() override;
  void StopIndication() override;
  void DebuggerUpdate() override;
  void FastModeCommand(bool on) override;
  void FastModeChanged() override;
  void PlaybackEnded() override;
  bool ShuttingDown() override;
  bool AttachHardDisc(const std::string& image, const std::string& configured) override;
  bool ReplaceFlash(const std::string& snapshot, const std::string& flashFile) override;

  // The message boxes of warnings, of the hard-disc question and of the
  // flash question (Load anyway / Cancel); tests put their own in place.
  std::function<void(const QString& text)> WarningBox;
  std::function<bool(const QString& text)> QuestionBox;
  std::function<bool(const QString& text)> FlashQuestionBox;

  void InvalidateLed(TLed led) override;

  void DisableButton() override;
  void DriveChanged(int drive) override;
  void RecordingStateChanged() override;
  void VideoStateChanged() override;

  void SetFullScreen(int onOff) override;
  void DebuggerCommand() override;
  void SetDialogFolder(TDialogFolder dialog, const std::string& folder) override;

 private:
  TFondo* Fondo;
  std::atomic<bool> FramePending{false};
  TResetRequests ResetPending;  // a burst of reset requests makes one call

  // Runs fn on the main thread: at once there, queued from elsewhere.
  void OnMainThread(std::function<void()> fn);
  // Runs fn on the main thread and waits for it (skipped while closing).
  void Synchronous(const std::function<void()>& fn);
};
