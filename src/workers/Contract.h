#pragma once
// The worker contract: what every worker may ask of the main window, and the thread base class.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// What the main window offers the workers. The window implements it with a blocking queued call;
// tests implement it without a window. Every member but Synchronize runs on the
// user-interface thread only, that is inside a step given to Synchronize.
class TestHost {
 public:
  virtual ~TestHost() = default;
  // Runs step on the user-interface thread and returns once it has run there.
  virtual void Synchronize(const std::function<void()>& step) = 0;
  // The text of a test's score field; step is the troubleshooting step of the test (1..6).
  virtual std::string ScoreFieldText(int step) const = 0;
  // Sets the text of a test's score field; this runs the field's change handler at once.
  virtual void SetScoreFieldText(int step, const std::string& text) = 0;
  // The fault report of the main window (first fault of a run only).
  virtual void ReportFault(const std::string& moduleName, const std::string& errorText) = 0;
};

// The host the workers report to; set once by the main window (or a test) before any worker runs.
void SetTestHost(TestHost* host);
TestHost& CurrentTestHost();

// Base of every worker: created running, owns itself while its thread runs, and is released
// when the last reference (the thread's own, or a worker slot's) goes.
class TThread : public std::enable_shared_from_this<TThread> {
 public:
  virtual ~TThread() = default;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // The class name, used as the module name of a fault report ("TQuickSort").
  virtual const char* ClassName() const = 0;

  // The library's terminate request: sets a flag that the workers are free to ignore.
  void Terminate() { terminated_.store(true, std::memory_order_relaxed); }
  bool Terminated() const { return terminated_.load(std::memory_order_relaxed); }

  // Creates a worker of class W and starts its thread at once.
  template <class W, class... Args>
  static std::shared_ptr<W> Create(Args&&... args) {
    auto worker = std::shared_ptr<W>(new W(std::forward<Args>(args)...));
    worker->Start();
    return worker;
  }

 protected:
  TThread() = default;
  // The whole life of the worker; runs on its own thread.
  virtual void Execute() = 0;

 private:
  void Start();
  std::atomic<bool> terminated_{false};
};
