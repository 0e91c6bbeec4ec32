// The command language: the command line and macro files drive the emulator.
//
// A text is read word by word and its commands run one after another on a
// worker thread of their own (at most one text at a time). The same
// interpreter checks a text without running it, to enable a macro's button.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class TMacros {
 public:
  TMacros();
  ~TMacros();  // stops the worker thread
  TMacros(const TMacros&) = delete;
  TMacros& operator=(const TMacros&) = delete;

  // Runs a text in the background: stops a text still running (see Stop),
  // then starts a worker for the new one. Returns once the new one runs.
  void Ejecuta(const std::string& text);
  // Runs (execute) or checks a text on the calling thread; false at the first
  // error, whose message LastError gives. The first word is skipped unread.
  bool EjecutaInt(const std::string& text, bool execute);
  bool Check(const std::string& text) { return EjecutaInt(text, false); }

  // Ends a text still running and waits for its worker: a WAIT in progress
  // is cut short, the command in progress finishes and nothing after it
  // runs. On the main thread the main-thread calls are served meanwhile,
  // since the worker may be waiting for one (SPEED, SYNC, a stop).
  void Stop();
  // Asks the worker to end as Stop does, without waiting for it.
  void Cancel();
  // True while a worker runs a text.
  bool Busy() const { return WorkerBusy; }
  // Blocks until the worker has ended.
  void Wait();

  std::string LastError() const;
  // The first command a cancelled text left undone (the one it had not
  // reached, or a WAITK it cut short); empty when the text ran to its end,
  // to EXIT or to an error. A WAIT counts as done: its time is cut short.
  std::string Unreached() const;

  // The headless runner's time (design decision 16): the machine runs only
  // while the text waits, so every command takes effect at a frame start that
  // the text alone decides. WAIT n runs the machine until the first frame
  // start at least n ms of emulated time (n x 16,000 T-states) after the frame
  // start where the WAIT began; WAITK runs it frame by frame until the
  // keyboard has taken every key typed; TURN only says whether the machine is
  // to run, and a machine the text leaves running starts when the text has
  // ended. running: the machine is to run from the start (--start). Set
  // before Ejecuta. Without it (the window) WAIT counts real milliseconds
  // while the machine runs beside the text.
  void SetEmulatedTime(bool running);

  // Called on the worker thread when a text run by Ejecuta has ended: true
  // when the whole text ran (or was stopped), false at an error (its message
  // as argument, for the caller to report). Busy becomes false after it.
  std::function<void(bool ok, const std::string& error)> OnFinished;

 private:
  friend struct TParser;
  std::map<std::string, char> Keywords;
  std::thread Worker;
  std::atomic<bool> Terminate{false};
  std::atomic<bool> WorkerBusy{false};
  mutable std::mutex ErrorLock;  // Error and Left
  std::string Error;
  std::string Left;
  // WAIT and WAITK sleep here; Cancel wakes them.
  std::mutex SleepLock;
  std::condition_variable SleepWake;
  // Emulated time: whether it is used, and whether the machine is to run.
  bool Emulated = false;
  bool MachineWanted = false;
  bool Exited = false;  // the text ended at EXIT

  void Sleep(int ms);
  // Emulated time: runs the machine until reached() holds at a frame start
  // (asked on the emulation thread). False when the time ran out first (the
  // frame limit, a failed machine) or the text was cancelled: the text then
  // ends at its next command.
  bool RunUntil(bool (*reached)());
  bool WaitFrames(uint64_t frames);  // WAIT: that many frames from now
  bool WaitKeys();                   // WAITK
  void StartFreely();                // the machine runs on after the text
};

// Decodes the text of TYPE: every "##" stands for the placeholder 0xFFFF,
// then each "#" with up to two hexadecimal digits after it is the character
// of that code. Raises an error for a "#" without a valid number.
std::u16string DecodeTypeText(const std::string& text);

// ---------------------------------------------------------------- typing

// Queues text to be typed on the machine's keyboard (US layout: Shift for
// capitals and symbols, 0x0D Enter, 0x08 Backspace, 0x09 Tab, 0x1B Esc);
// characters without a key are skipped.
void TypeText(const std::u16string& text);
// At every frame start, after the host's keys have been read: presses and
// releases the keys of the queued text, one change per frame start.
void TypeFeederFrame(uint8_t* keyState);
// Nothing left to type.
bool TypeFeederIdle();
void TypeFeederClear();
// The key code and Shift of a character on a US keyboard; false when no key types it.
bool KeyForChar(char16_t c, uint8_t& code, bool& shift);
