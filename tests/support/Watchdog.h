// A failure guard for tests of code that would hang on a fault: when the
// guarded part has not ended after a generous time, the watchdog reports a
// failure and runs an action that unblocks the test (or ends the program
// when nothing can). It never synchronises anything: a sound run ends long
// before it fires.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

class TWatchdog {
 public:
  // Without an action the program ends with a failure status.
  explicit TWatchdog(std::function<void()> onExpiry = nullptr, std::chrono::seconds limit = std::chrono::seconds(60))
      : Thread([this, onExpiry = std::move(onExpiry), limit] {
          std::unique_lock<std::mutex> lock(Lock);
          if (Wake.wait_for(lock, limit, [this] { return Done; })) return;
          if (!onExpiry) {
            std::fprintf(stderr, "watchdog: the test hangs\n");
            std::_Exit(1);
          }
          Fired = true;
          lock.unlock();
          onExpiry();
        }) {}
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> lock(Lock);
      Done = true;
    }
    Wake.notify_all();
    Thread.join();
    EXPECT_FALSE(Fired) << "the guarded part hung and was cut short";
  }
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

 private:
  std::mutex Lock;
  std::condition_variable Wake;
  bool Done = false;
  bool Fired = false;
  std::thread Thread;  // last: it starts once the rest is ready
};
