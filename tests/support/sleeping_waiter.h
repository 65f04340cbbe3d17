// The game's thread as the real platform runs it, without a terminal: asleep
// until the tone player wakes it. For tests and benchmarks of the sound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "console/host.h"

namespace fakes {

class SleepingWaiter : public console::Waiter {
 public:
  void waitForEvent() override {
    std::unique_lock lock(mutex_);
    woken_.wait(lock, [this] { return wake_; });
    wake_ = false;
  }
  void pause(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
  void wake() override {
    {
      std::lock_guard lock(mutex_);
      wake_ = true;
    }
    woken_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool wake_ = false;
};

}  // namespace fakes
