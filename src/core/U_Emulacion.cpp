#include "core/U_Emulacion.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/U_Cfg.h"
#include "core/U_GUI.h"
#include "core/U_Host.h"
#include "core/U_PCW.h"
#include "machine/U_Sound.h"
#include "machine/U_Video.h"

std::atomic<uint64_t> EmulatedFrames{0};
TKeepAwake KeepAwake;

const TSpeed SpeedTable[SpeedCount] = {
    {"10%", 1, 10}, {"25%", 1, 4},  {"33%", 1, 3},  {"50%", 1, 2},  {"66%", 2, 3},    {"100%", 1, 1},
    {"150%", 3, 2}, {"200%", 2, 1}, {"300%", 3, 1}, {"400%", 4, 1}, {"1000%", 10, 1},
};

namespace {

uint32_t NextPictureTick = 0;

// ------------------------------------------------------------ shared state
//
// One lock guards the call queues, the thread object and its progress flags,
// and the start/stop in progress; one condition variable announces every
// change of them.
std::mutex M;
std::condition_variable CV;
std::atomic<void (*)()> Waker{nullptr};
std::thread::id MainThreadId = std::this_thread::get_id();
thread_local bool OnEmulationThread = false;

struct TSyncCall {
  const std::function<void()>* Fn;
  bool Done = false;
  std::exception_ptr Error;
};
std::deque<TSyncCall*> SyncCalls;
std::deque<std::function<void()>> PostedCalls;

// A start or stop in progress, and the thread that runs it.
bool ControlBusy = false;
std::thread::id ControlOwner;

std::atomic<bool> ThreadActive{false};
std::atomic<uint64_t> FrameLimit{0};  // absolute EmulatedFrames value; 0 none
std::atomic<bool> LimitReached{false};
std::string LastError;  // guarded by M
bool (*PausePoint)() = nullptr;  // set only while the emulation is stopped
std::atomic<bool> ResetAsked{false};

// Called without the lock held.
void Notify() {
  CV.notify_all();
  if (auto w = Waker.load()) w();
}

// Runs the first queued call with the lock released. Sync calls only when
// postedToo is false.
bool ServeOne(std::unique_lock<std::mutex>& lk, bool postedToo) {
  if (!SyncCalls.empty()) {
    TSyncCall* c = SyncCalls.front();
    SyncCalls.pop_front();
    lk.unlock();
    try {
      (*c->Fn)();
    } catch (...) {
      c->Error = std::current_exception();
    }
    lk.lock();
    c->Done = true;
    CV.notify_all();
    return true;
  }
  if (postedToo && !PostedCalls.empty()) {
    std::function<void()> fn = std::move(PostedCalls.front());
    PostedCalls.pop_front();
    lk.unlock();
    try {
      fn();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "p16: %s\n", e.what());
    }
    lk.lock();
    return true;
  }
  return false;
}

// Waits with the lock held until ready() holds. The main thread serves calls
// meanwhile (synchronous ones always, posted ones when postedToo).
//
// Synchronous calls come first: their callers are waiting. The condition is
// tested before every posted call, so that a machine that posts without end
// (a program resetting itself in a loop) cannot keep the waiter from seeing
// what it waits for.
template <typename F>
void WaitLocked(std::unique_lock<std::mutex>& lk, F ready, bool postedToo) {
  const bool main = IsMainThread();
  for (;;) {
    if (main && ServeOne(lk, false)) continue;
    if (ready()) return;
    if (main && postedToo && ServeOne(lk, true)) continue;
    CV.wait(lk);
  }
}

// ------------------------------------------------------------ the thread

// The emulation thread; a new one for every start.
class TTareaEmu {
 public:
  bool Started = false;   // Running has been set (guarded by M)
  bool Finished = false;  // the body has ended (guarded by M)

  void Start() {
    Thread = std::thread([this] { Execute(); });
    pthread_setname_np(Thread.native_handle(), "p16-emulation");
  }
  void Join() {
    if (Thread.joinable()) Thread.join();
  }

 private:
  std::thread Thread;

  void Mark(bool TTareaEmu::*flag) {
    {
      std::lock_guard<std::mutex> g(M);
      this->*flag = true;
      if (flag == &TTareaEmu::Finished) ThreadActive = false;
    }
    Notify();
  }

  // A notification to the window; it may not end the thread.
  static void Indicate(void (TGUI::*call)()) {
    if (GUI->ShuttingDown()) return;
    try {
      (GUI->*call)();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "p16: %s\n", e.what());
    }
  }

  // The frame limit is tested at the start too: a machine started again once
  // the limit is reached (a command resuming it) runs no further frame.
  static bool AtLimit(uint64_t limit, uint64_t frames) {
    if (limit == 0 || frames < limit) return false;
    LimitReached = true;
    Running = false;
    return true;
  }

  // The runner's pause point, asked at the same places as the limit.
  static bool AtPausePoint() {
    if (!PausePoint || !PausePoint()) return false;
    Running = false;
    return true;
  }

  static void Loop() {
    const uint64_t limit = FrameLimit.load();
    if (AtLimit(limit, EmulatedFrames.load()) || AtPausePoint()) return;
    try {
      uint32_t frame = FrameCount;  // changes only inside MachineStep while the thread runs
      // the last frame's picture stays whole in the frame buffer
      if (limit == EmulatedFrames.load() + 1) VideoWantPicture();
      while (Running.load(std::memory_order_relaxed)) {
        MachineRun();  // MachineStep after MachineStep, up to the step after a frame end
        if (FrameCount != frame) {
          const uint64_t n = EmulatedFrames.load(std::memory_order_relaxed) + 1;
          EmulatedFrames.store(n, std::memory_order_relaxed);
          if (ResetAsked.exchange(false)) MachineReset();
          frame = FrameCount;
          if (!AtLimit(limit, n) && n + 1 == limit) VideoWantPicture();
          if (Running.load(std::memory_order_relaxed)) AtPausePoint();
        }
      }
    } catch (const std::exception& e) {
      Failed(e.what());
    } catch (...) {
      Failed("unknown error");
    }
  }

  // An error inside the machine: stop, and have the window power it on afresh.
  static void Failed(const char* what) {
    Running = false;
    {
      std::lock_guard<std::mutex> g(M);
      LastError = what;
    }
    GUI->PostResetMachine(1);
  }

  void Execute() {
    OnEmulationThread = true;
    Running = true;
    Mark(&TTareaEmu::Started);
    if (KeepAwake.Begin) KeepAwake.Begin();
    Indicate(&TGUI::StartIndication);
    Loop();
    Indicate(&TGUI::StopIndication);
    Indicate(&TGUI::DebuggerUpdate);
    if (KeepAwake.End) KeepAwake.End();
    Mark(&TTareaEmu::Finished);
  }
};

std::unique_ptr<TTareaEmu> Thread;  // guarded by M

// Takes the start/stop in progress for this thread; false when this thread
// already holds it (a call nested inside a served call).
bool TakeControl(std::unique_lock<std::mutex>& lk) {
  if (ControlBusy && ControlOwner == std::this_thread::get_id()) return false;
  WaitLocked(
      lk, [] { return !ControlBusy; }, false);
  ControlBusy = true;
  ControlOwner = std::this_thread::get_id();
  return true;
}

void ReleaseControl() {
  ControlBusy = false;
  ControlOwner = {};
  CV.notify_all();
}

// Waits (serving synchronous calls) for the thread object to end, then
// joins and frees it. Called with control taken.
void EndThread(std::unique_lock<std::mutex>& lk) {
  if (!Thread) return;
  TTareaEmu* t = Thread.get();
  WaitLocked(
      lk, [t] { return t->Finished; }, false);
  lk.unlock();
  t->Join();
  lk.lock();
  Thread.reset();
}

}  // namespace

// ------------------------------------------------------------ flags and speed

uint32_t HostTickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool PictureDue() {
  if (!FastMode.load(std::memory_order_relaxed)) return true;
  uint32_t t = HostTickCount();
  if (t > NextPictureTick) {
    NextPictureTick = t + 64;
    return true;
  }
  return false;
}

bool PictureDueSoon() {
  return !FastMode.load(std::memory_order_relaxed) || HostTickCount() > NextPictureTick;
}

void SetSpeed(int tag) {
  if (tag < 0 || tag >= SpeedCount)
    throw std::runtime_error("Speed " + std::to_string(tag) + " is not one of the speeds 0 to 10");
  bool was = PauseEmulation();
  SpeedNumerator = SpeedTable[tag].Numerator;
  SpeedDenominator = SpeedTable[tag].Denominator;
  SoundPrepare();
  Host->SpeedChanged();
  ResumeEmulation(was, true);
}

namespace {
// The change under the pause protocol; a failed one resumes the machine as it
// ran and raises its error.
void Paused(const std::function<void()>& change) {
  bool was = PauseEmulation();
  try {
    change();
  } catch (...) {
    ResumeEmulation(was, true);
    throw;
  }
  ResumeEmulation(was, true);
}
}  // namespace

void ResetMachineMessage(bool powerOn) {
  Paused([powerOn] {
    if (powerOn)
      PowerOn();
    else
      MachineReset();
  });
}

void PowerOnWithHardware(const TCfgPCW& config) {
  Paused([&config] { PowerOn(config); });
}

void SetFrameLimit(uint64_t frames) {
  LimitReached = false;
  FrameLimit = frames ? EmulatedFrames.load() + frames : 0;
}

bool FrameLimitReached() { return LimitReached.load(); }

void SetPausePoint(bool (*reached)()) { PausePoint = reached; }

void ResetAtFrameEnd() { ResetAsked = true; }

std::string LastEmulationError() {
  std::lock_guard<std::mutex> g(M);
  return LastError;
}

// ------------------------------------------------------------ thread control

void StartEmulation() {
  // A machine whose power-on never succeeded (a flash file refused at
  // start-up) has no memory and no frame end to run towards.
  if (EventQueue.Count == 0) return;
  std::unique_lock<std::mutex> lk(M);
  if (OnEmulationThread || !TakeControl(lk)) return;
  if (!Running) {
    EndThread(lk);  // the previous thread, which may still be ending
    Thread = std::make_unique<TTareaEmu>();
    TTareaEmu* t = Thread.get();
    ThreadActive = true;
    t->Start();
    WaitLocked(
        lk, [t] { return t->Started || t->Finished; }, false);
  }
  ReleaseControl();
}

void StopEmulation() {
  if (OnEmulationThread) {
    Running = false;
    return;
  }
  std::unique_lock<std::mutex> lk(M);
  // Running is cleared only once a start in progress elsewhere has finished,
  // or that start would set it again behind this stop.
  const bool control = TakeControl(lk);
  Running = false;
  if (!control) return;
  EndThread(lk);
  ReleaseControl();
}

bool PauseEmulation() {
  bool was = Running.load();
  StopEmulation();
  return was;
}

void ResumeEmulation(bool wasRunning, bool refresh) {
  if (wasRunning) {
    StartEmulation();
  } else if (refresh) {
    RedrawFrame();
    if (DebuggerVisible.load()) GUI->DebuggerUpdate();
  }
}

bool EmulationActive() { return ThreadActive.load(); }

namespace {
// The "Start/Stop" action of a program without a window.
void StartOrStop() {
  if (Running)
    StopEmulation();
  else
    StartEmulation();
}
[[maybe_unused]] const bool StartStopInstalled = (SetPlainStartStop(StartOrStop), true);
}  // namespace

// ------------------------------------------------------------ main-thread calls

void SetMainThread() {
  std::lock_guard<std::mutex> g(M);
  MainThreadId = std::this_thread::get_id();
}

bool IsMainThread() { return std::this_thread::get_id() == MainThreadId; }

void RunOnMainThread(const std::function<void()>& fn) {
  if (IsMainThread()) {
    fn();
    return;
  }
  TSyncCall call{&fn, false, nullptr};
  std::unique_lock<std::mutex> lk(M);
  SyncCalls.push_back(&call);
  lk.unlock();
  Notify();
  lk.lock();
  CV.wait(lk, [&call] { return call.Done; });
  lk.unlock();
  if (call.Error) std::rethrow_exception(call.Error);
}

void PostToMainThread(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> g(M);
    PostedCalls.push_back(std::move(fn));
  }
  Notify();
}

void ServeMainThreadCalls() {
  if (!IsMainThread()) return;
  std::unique_lock<std::mutex> lk(M);
  while (ServeOne(lk, true)) {
  }
}

void WaitServing(const std::function<bool()>& ready) {
  std::unique_lock<std::mutex> lk(M);
  WaitLocked(lk, ready, true);
}

void WakeMainThread() {
  { std::lock_guard<std::mutex> g(M); }
  Notify();
}

void SetMainThreadWaker(void (*waker)()) { Waker = waker; }
