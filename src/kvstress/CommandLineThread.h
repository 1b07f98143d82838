#pragma once
// The run controller's thread in kvstress: the main thread, with a plain queue of the workers'
// hand-overs that the main loop serves.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "control/Run.h"

class CommandLineThread : public RunThread {
 public:
  // Called on every ServeEvents, before the queue is served (the check for a second Ctrl-C).
  explicit CommandLineThread(std::function<void()> onServe = {});

  // From a worker: queues step and waits until the main thread has run it. On the main
  // thread: runs it at once.
  void Synchronize(const std::function<void()>& step) override;
  // Runs every queued hand-over, in order.
  void ServeEvents() override;
  // Waits until a hand-over is queued or until deadline.
  void WaitForEvents(std::chrono::steady_clock::time_point deadline);

 private:
  struct HandOver {
    const std::function<void()>* step;
    bool done = false;
  };

  std::thread::id owner_;
  std::function<void()> onServe_;
  std::mutex mutex_;
  std::condition_variable queued_, served_;
  std::deque<HandOver*> queue_;
};
