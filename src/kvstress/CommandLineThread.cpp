#include "kvstress/CommandLineThread.h"

CommandLineThread::CommandLineThread(std::function<void()> onServe)
    : owner_(std::this_thread::get_id()), onServe_(std::move(onServe)) {}

void CommandLineThread::Synchronize(const std::function<void()>& step) {
  if (std::this_thread::get_id() == owner_) return step();
  HandOver handOver{&step};
  std::unique_lock lock(mutex_);
  queue_.push_back(&handOver);
  queued_.notify_one();
  served_.wait(lock, [&handOver] { return handOver.done; });
}

void CommandLineThread::ServeEvents() {
  if (onServe_) onServe_();
  for (;;) {
    HandOver* next = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      next = queue_.front();
      queue_.pop_front();
    }
    // The worker goes on even when its step throws (no thread left for a successor).
    struct Release {
      CommandLineThread& thread;
      HandOver& handOver;
      ~Release() {
        {
          std::lock_guard lock(thread.mutex_);
          handOver.done = true;
        }
        thread.served_.notify_all();
      }
    } release{*this, *next};
    // The step runs without the lock: it may serve events itself, and workers queue meanwhile.
    (*next->step)();
  }
}

void CommandLineThread::WaitForEvents(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  queued_.wait_until(lock, deadline, [this] { return !queue_.empty(); });
}
