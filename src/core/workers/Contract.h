#pragma once
// The worker contract: what every worker may ask of the run controller, and the thread base class.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "core/workers/TestTable.h"
#include "core/workers/WorkerPosts.h"

// What a fault report blames. Unstable: the machine itself (a hardware fault or an exception of
// the work), "Testing Stopped, your system is unstable."; Environment: what the machine was
// given (a file that cannot be created on a full, read-only or forbidden disk, a thread that
// cannot be started), "Testing Stopped."; WrongResult: a pass computed an answer other than
// the known one (checked results), "Testing Stopped, your system is unstable." with a line of
// what was expected and what came; Hung: a worker made no progress for the hang time (the
// host's watchdog), "Testing Stopped, your system is unstable.". Each halts testing and allows
// no certificate.
enum class FaultKind { Unstable, Environment, WrongResult, Hung };

// An error of the environment that a worker raises (the run's guard reports it as
// FaultKind::Environment): what() is the system's error text and what it concerns, for example
// "No space left on device: /srv/KVT6_Temp_42.tmp".
class EnvironmentError : public std::runtime_error {
 public:
  // module: the worker class the error concerns, when it is not the one that reports it (a
  // worker whose thread cannot be started).
  EnvironmentError(int error, const std::string& subject, std::string module = {});
  int error() const { return error_; }  // errno value
  const std::string& module() const { return module_; }

 private:
  int error_;
  std::string module_;
};

// Where a fault came from, as its thread knew it: what a hardware fault did and where (cause:
// "Access violation at address ... in TPrime::Run()", empty when unknown), the CPU the thread
// ran on (-1: unknown), and the seed of its pass: what a replay of a checked pass needs to
// compute the same pass (0 for a test whose pass is the same every time).
struct FaultOrigin {
  std::string cause;
  int cpu = -1;
  std::uint64_t seed = 0;
};

// What the run controller offers the workers. Workers never wait for it: they post their reports
// to their own slots of the board (WorkerPosts.h) and tell the host, which takes them on its own
// thread (TakePosts). Hosts without a thread of their own (tests, the built-in host) take them at
// once on the posting thread, one at a time through Synchronize. Every member but Synchronize and
// WorkerPosted runs on the host's thread only, that is inside TakePosts or a step given to
// Synchronize.
class TestHost {
 public:
  virtual ~TestHost() = default;
  // Runs step as the host's thread would, one at a time, and returns once it has run.
  virtual void Synchronize(const std::function<void()>& step) = 0;
  // A worker posted a report; from any thread, without waiting for the host. This default takes
  // the posts at once through Synchronize; a host with a thread of its own wakes it instead.
  virtual void WorkerPosted() {
    Synchronize([this] { workers::TakePosts(*this); });
  }
  // The score text of a test; step is the troubleshooting step of the test (1..10).
  virtual std::string ScoreText(int step) const = 0;
  // Sets the score of a test: its text as shown and its value, the number the text shows (no
  // one reads a number back from a text). The controller takes the report at once (it shows the
  // score and starts the chain's next pass).
  virtual void SetScoreText(int step, const std::string& text, double value) = 0;
  // The controller's fault report (first fault of a run only).
  virtual void ReportFault(const std::string& moduleName, const std::string& errorText,
                           FaultKind kind = FaultKind::Unstable) = 0;
  // The fault report with where it came from (FaultOrigin). Hosts that use none of it leave it
  // to ReportFault.
  virtual void ReportFaultWithCause(const std::string& moduleName, const std::string& errorText, FaultKind kind,
                                    const FaultOrigin& origin) {
    (void)origin;
    ReportFault(moduleName, errorText, kind);
  }
};

// A host without a controller's thread: every step runs at once on the calling thread, one at
// a time under the host's lock, and the score texts are kept in memory. What a fault report
// does is left to the host built on it.
class InMemoryHost : public TestHost {
 public:
  void Synchronize(const std::function<void()>& step) override {
    std::lock_guard lock(mutex_);
    step();
  }
  std::string ScoreText(int step) const override { return scores_.at(std::size_t(step)); }
  void SetScoreText(int step, const std::string& text, double) override { scores_.at(std::size_t(step)) = text; }

 protected:
  // The lock of the steps, for what a host reads of its own state from other threads.
  std::recursive_mutex& StepLock() { return mutex_; }

 private:
  std::recursive_mutex mutex_;
  std::array<std::string, LastStep + 1> scores_ = [] {
    std::array<std::string, LastStep + 1> zeros;
    zeros.fill("0");
    return zeros;
  }();
};

// The host the workers report to; set by the run controller (or a test) before any worker runs.
// Without one, a built-in host runs every step at once on the calling thread, keeps the
// score texts in memory and halts testing on a fault report. SetTestHost(nullptr) goes back to it.
// Returns the host set before (nullptr for the built-in one), so that a host that comes and
// goes can give the previous one back.
TestHost* SetTestHost(TestHost* host);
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
  // How the host sees that the worker is not stuck: a test worker's one pass ends with its score.
  virtual workers::Progress Watched() const { return workers::Progress::Pass; }

  // The library's terminate request: sets a flag that the workers are free to ignore.
  void Terminate() { terminated_.store(true, std::memory_order_relaxed); }
  bool Terminated() const { return terminated_.load(std::memory_order_relaxed); }

  // Creates a worker of class W and starts its thread at once. The thread holds a reference
  // until Execute returns; it starts at normal priority, with a 64 KiB alternate signal stack
  // and the workers' floating-point environment (x87 control word 0x1332, traps for invalid
  // operation, division by zero and overflow). Throws EnvironmentError when no thread can be made.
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
  // The body of the worker's thread; reference is the thread's own shared_ptr, which it deletes.
  static void RunThread(void* reference);
  std::atomic<bool> terminated_{false};
  int slot_ = -1;  // the worker's slot of the board
};

// ---- What every worker uses -----------------------------------------------------------------

// ComputeScore: -1.0 while TestHalted is true; otherwise, in extended precision,
// 1000 * work / elapsed with elapsed in ten-thousandths of a millisecond. An elapsed time of 0
// counts as one tick (10 000).
double ComputeScore(std::int32_t work, std::int64_t elapsed);

// The score text of a value: pattern "0.00" (two decimals rounded half away from zero, no
// grouping, the user's decimal separator).
std::string FormatScore(double value);

// The clock that times a pass, in nanoseconds of the monotonic clock. Tests put a fake one in
// (nullptr restores the real one) to give a pass a known length and check its score.
using PassClock = std::int64_t (*)();
void SetPassClock(PassClock clock);
std::int64_t PassNanoseconds();
// The pass clock in milliseconds, truncated to 32 bits as platform::GetTickCount is.
std::uint32_t PassTick();

// The timing of a pass's work on the pass tick: started where the timed work begins, read where
// it ends. Reading it is outside the work's loops: a tick read and a subtraction.
class PassTimer {
 public:
  PassTimer() : start_(PassTick()) {}
  // The milliseconds since the start (the tick's difference, correct across its wrap).
  std::uint32_t Milliseconds() const { return PassTick() - start_; }
  // Ends the timed work: stores in the pass's result cell of step the score of work done since
  // the start (ComputeScore of the elapsed ticks in ten-thousandths of a millisecond).
  void StoreScore(int step, std::int32_t work) const;

 private:
  std::uint32_t start_;
};

// The result cell of the test of a troubleshooting step (1..10) of the calling thread's pass: one
// result per pass, so that a report of one chain never reads what another chain's pass stored.
std::atomic<double>& ResultCell(int step);

// The result of the last report of the test of a step (1..10) that a host took, halted passes
// -1 included: what a test or a benchmark sees of a pass that ran on a worker's thread.
double LastReportedResult(int step);

// ReportScore of the test of a step: posts the pass's result cell to the host, which, unless
// TestHalted, sets it formatted "0.00" as the test's score text (the result + 1.0 when the text
// equals the current score text), and in every case then subtracts 1 from RunningThreads.
void ReportScore(int step);

// ReportFault: posts the fault to the host, which reports it on its thread.
void ReportFault(const std::string& moduleName, const std::string& errorText,
                 FaultKind kind = FaultKind::Unstable);

// RequestRandomPriority: only in mode "Test": Reseed; p := RandomBelow(200) mod 14 + 6;
// SetThreadPriority(current thread, p), result ignored.
void RequestRandomPriority();

// Worker threads whose thread function has not yet returned (for tests and clean shut-downs;
// RunningThreads is the believed count, this one is the threads').
int LiveWorkerThreads();
// Waits until LiveWorkerThreads() is 0; false on time-out.
bool WaitForWorkerThreads(std::chrono::milliseconds timeout);
