// The command language: the command line and macro files drive the emulator.
//
// A text is read word by word and its commands run one after another on a
// worker thread of their own (at most one text at a time). The same
// interpreter checks a text without running it, to enable a macro's button.
#pragma once

#include <atomic>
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

  // Runs a text in the background: stops a text still running (at its next
  // command boundary), then starts a worker for the new one. Returns at once.
  void Ejecuta(const std::string& text);
  // Runs (execute) or checks a text on the calling thread; false at the first
  // error, whose message LastError gives. The first word is skipped unread.
  bool EjecutaInt(const std::string& text, bool execute);
  bool Check(const std::string& text) { return EjecutaInt(text, false); }

  // Asks the worker to end at its next command boundary and waits for it.
  void Stop();
  // Asks the worker to end at once (a WAIT is cut short) without waiting;
  // the program's end uses it before Stop.
  void Cancel();
  // True while a worker runs a text.
  bool Busy() const { return WorkerBusy; }
  // Blocks until the worker has ended.
  void Wait();

  std::string LastError() const;

  // Called on the worker thread when a text run by Ejecuta has ended: true
  // when the whole text ran, false at an error (its message as argument,
  // for the caller to report). Busy is already false.
  std::function<void(bool ok, const std::string& error)> OnFinished;

 private:
  friend struct TParser;
  std::map<std::string, char> Keywords;
  std::thread Worker;
  std::atomic<bool> Terminate{false};
  std::atomic<bool> WorkerBusy{false};
  mutable std::mutex ErrorLock;
  std::string Error;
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
