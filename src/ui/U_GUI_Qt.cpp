/*
 * Carries the emulator's user-interface requests, which come from the emulation thread, to the
 * main window's thread. Fire-and-forget requests are queued with invokeMethod. OnMainThread runs
 * at once when the caller is already on the window's thread. Synchronous goes through
 * RunOnMainThread and is skipped once the window is closing. PostOnce merges repeated posts, so
 * only one is queued at a time. The constructor installs the waker that has queued main-thread
 * calls served from the event loop, and the destructor removes it.
 */
#include "ui/U_GUI_Qt.h"

#include <QAction>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>
#include <QWidget>

#include "core/U_Emulacion.h"
#include "machine/U_MemIO.h"
#include "debugger/F_Debug.h"
#include "ui/F_Fondo.h"

namespace {
// The emulation thread queued a main-thread call: serve it from the event loop.
void WakeEventLoop() {
  // Without an application object nothing is posted.
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [] { ServeMainThreadCalls(); }, Qt::QueuedConnection);
}
}  // namespace

void PostOnce(std::atomic<bool>& pending, QObject* context, std::function<void()> fn) {
  // exchange returns the previous flag, so while a call is still queued new posts are dropped:
  // three PostNewFrame calls before the loop runs give one NewFrameMessage.
  if (pending.exchange(true)) return;
  QMetaObject::invokeMethod(
      context,
      [&pending, fn = std::move(fn)] {
        // The flag is cleared before fn runs, so a post made during fn queues a new call; pending
        // is held by reference and must outlive the queued call.
        pending = false;
        fn();
      },
      Qt::QueuedConnection);
}

TGUIQt::TGUIQt(TFondo* fondo) : Fondo(fondo) {
  WarningBox = [this](const QString& text) { QMessageBox::warning(Fondo, QObject::tr("Warning"), text); };
  QuestionBox = [this](const QString& text) {
    // No is the default, so pressing Enter declines.
    return QMessageBox::question(Fondo, QObject::tr("Hard disc"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  FlashQuestionBox = [this](const QString& text) {
    QMessageBox box(QMessageBox::Question, QObject::tr("Flash memory"), text, QMessageBox::NoButton, Fondo);
    QPushButton* load = box.addButton(QObject::tr("Load anyway"), QMessageBox::AcceptRole);
    // Only a click on "Load anyway" returns true; Cancel and closing the box return false.
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    return box.clickedButton() == load;
  };
  SetMainThreadWaker(WakeEventLoop);
  // Serves any calls that were queued before the waker was installed.
  ServeMainThreadCalls();
}

TGUIQt::~TGUIQt() { SetMainThreadWaker(nullptr); }

void TGUIQt::OnMainThread(std::function<void()> fn) {
  // From another thread the call is queued and returns before fn runs, so fn must not capture the
  // caller's locals by reference.
  if (QThread::currentThread() == Fondo->thread())
    fn();
  else
    QMetaObject::invokeMethod(Fondo, std::move(fn), Qt::QueuedConnection);
}

void TGUIQt::Synchronous(const std::function<void()>& fn) {
  // When closing, fn is not run, so callers' results keep their defaults, for example false for
  // AttachHardDisc.
  if (ShuttingDown()) return;
  RunOnMainThread([&fn, this] {
    // Checked again, because closing may begin between queueing the call and running it.
    if (!ShuttingDown()) fn();
  });
}

void TGUIQt::PostNewFrame() {
  PostOnce(FramePending, Fondo, [this] { Fondo->NewFrameMessage(); });
}

void TGUIQt::PostResetMachine(int wParam) {
  if (!ResetPending.Request(wParam)) return;
  // The reset argument comes from ResetPending.Take when the call runs, mapped to 1 or 0.
  QMetaObject::invokeMethod(
      Fondo, [this] { Fondo->ResetMachineMessage(ResetPending.Take() ? 1 : 0); }, Qt::QueuedConnection);
}

void TGUIQt::PostPowerState() {
  QMetaObject::invokeMethod(
      Fondo, [this] { Fondo->PowerStateMessage(); }, Qt::QueuedConnection);
}

void TGUIQt::PostClose() {
  QMetaObject::invokeMethod(
      Fondo, [this] { Fondo->close(); }, Qt::QueuedConnection);
}

void TGUIQt::PostError(const std::string& text) {
  QString message = QString::fromStdString(text);
  // The text is copied into the lambda, because the caller's string may be gone by the time it
  // runs.
  QMetaObject::invokeMethod(
      Fondo, [this, message] { Fondo->ShowError(message); }, Qt::QueuedConnection);
}

void TGUIQt::PostWarning(const std::string& text) {
  QString message = QString::fromStdString(text);
  QMetaObject::invokeMethod(
      Fondo, [this, message] { WarningBox(message); }, Qt::QueuedConnection);
}

bool TGUIQt::AttachHardDisc(const std::string& image, const std::string& configured) {
  // the machine waits for the answer; a closing window answers no
  bool attach = false;
  QString text = QString::fromStdString(AttachHardDiscQuestion(image, configured));
  // The lambda writes to locals by reference, which relies on Synchronous having run it, or
  // skipped it, before returning.
  Synchronous([this, &attach, &text] { attach = QuestionBox(text); });
  return attach;
}

bool TGUIQt::ReplaceFlash(const std::string& snapshot, const std::string& flashFile) {
  // the user's flash file would hold the snapshot's flash: asked first; a
  // closing window answers no
  bool load = false;
  QString text = QString::fromStdString(ReplaceFlashQuestion(snapshot, flashFile));
  Synchronous([this, &load, &text] { load = FlashQuestionBox(text); });
  return load;
}

void TGUIQt::PostDebuggerTrap(int wasRunning) {
  QMetaObject::invokeMethod(
      Fondo,
      [wasRunning] {
        // Debug is checked when the call runs, since the debugger may not exist by then.
        if (Debug) Debug->TrapMessage(wasRunning);
      },
      Qt::QueuedConnection);
}

void TGUIQt::StartIndication() {
  Synchronous([this] { Fondo->StartIndication(); });
}

void TGUIQt::StopIndication() {
  Synchronous([this] { Fondo->StopIndication(); });
}

void TGUIQt::DebuggerUpdate() {
  Synchronous([] {
    if (Debug && Debug->isVisible()) Debug->RefreshAfterStop();
  });
}

void TGUIQt::FastModeCommand(bool on) {
  Synchronous([this, on] { Fondo->FastModeWanted(on); });
}

void TGUIQt::FastModeChanged() {
  // FastMode is read on the main thread when the lambda runs, not when it was requested.
  OnMainThread([this] { Fondo->AFast->setChecked(FastMode); });
}

void TGUIQt::PlaybackEnded() {
  Synchronous([this] {
    // The error is shown through a queued PostError, after this synchronous call has finished.
    if (std::string error = StopActions(); !error.empty()) PostError(error);
  });
}

bool TGUIQt::ShuttingDown() { return Fondo->Closing.load(); }

// Runs on the caller's thread, with nothing posted.
void TGUIQt::InvalidateLed(TLed led) { Fondo->Led(led)->Invalidate(); }

void TGUIQt::DisableButton() {
  OnMainThread([this] { Fondo->ANMI->setEnabled(false); });
  // A power-on may change the fitted drives: their menus follow once it is over.
  QMetaObject::invokeMethod(
      Fondo, [this] { Fondo->UpdateDriveActions(); }, Qt::QueuedConnection);
}

void TGUIQt::DriveChanged(int drive) {
  OnMainThread([this, drive] { Fondo->DriveChanged(drive); });
}

void TGUIQt::RecordingStateChanged() {
  OnMainThread([this] { Fondo->RecordingStateChanged(); });
}

void TGUIQt::VideoStateChanged() {
  OnMainThread([this] { Fondo->VideoStateChanged(); });
}

void TGUIQt::SetFullScreen(int onOff) {
  OnMainThread([this, onOff] { Fondo->SetFullScreen(onOff); });
}

void TGUIQt::DebuggerCommand() {
  Synchronous([this] { Fondo->ADebug->trigger(); });
}

void TGUIQt::SetDialogFolder(TDialogFolder dialog, const std::string& folder) {
  OnMainThread([this, dialog, folder] {
    // Any value other than Disc or SnapshotOpen selects the snapshot save dialog.
    TDialogoFichero* d = dialog == TDialogFolder::Disc           ? Fondo->AbreDisco
                         : dialog == TDialogFolder::SnapshotOpen ? Fondo->CargaSnap
                                                                 : Fondo->GrabaSnap;
    d->setDirectory(QString::fromStdString(folder));
  });
}
