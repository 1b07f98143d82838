// bench_prime: where the prime test's pass spends its time beyond its work. In turns, in one
// run, round after round:
//   plain loop  the remainders alone: plain flags, no poll of the halt flag;
//   kernel      an independent kernel of the pass's work: 3999 byte flags on the stack, a
//               hardware division for every pair 2 <= i < j <= 4000 and a poll of the halt flag
//               after every remainder; also with its inner counter kept in memory;
//   + protected the kernel inside a protected part (the recovery point a pass enters);
//   + check     the kernel followed by the result check of the flags;
//   pass        the worker's whole pass on a thread of its own, from its creation to its report.
// The figures are the process's processor time (which the other programs of a busy machine
// stretch far less than the wall time), each row's ratio to the kernel and to the plain loop of
// the same round, and beside them the wall time and its ratio to the kernel's, all as medians
// over the rounds.
//
//   bench_prime [rounds]          default 40 rounds

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/platform/Faults.h"
#include "core/workers/Contract.h"
#include "core/workers/Prime.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestState.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Top = TPrime::Top;

struct Cost {
  double cpu = 0;   // seconds of processor time of the process
  double wall = 0;  // seconds
};

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

template <class Work>
Cost Measure(Work&& work) {
  const double cpu0 = ProcessCpuSeconds();
  const auto wall0 = Clock::now();
  work();
  return {ProcessCpuSeconds() - cpu0, std::chrono::duration<double>(Clock::now() - wall0).count()};
}

// ---- the loops -------------------------------------------------------------------------------

std::atomic<bool> halted{false};

// noinline with a run-time top: the compiler sees neither the divisors nor the bounds.
__attribute__((noinline)) void PlainLoop(bool* flags, int top) {
  for (int i = 2; i <= top; ++i)
    for (int j = i + 1; j <= top; ++j)
      if (j % i == 0) flags[j] = false;
}

// The same, with the inner loop's counter kept in memory rather than in a register: a
// reference that an older compiler would have produced.
__attribute__((noinline)) void KernelCounterInMemory(volatile std::uint8_t* flags, int top) {
  for (std::int32_t i = 2; i <= top; ++i)
    for (volatile std::int32_t j = i + 1; j <= top;) {
      if (j % i == 0) flags[j] = 0;
      if (halted.load(std::memory_order_relaxed)) break;
      const std::int32_t next = j + 1;
      j = next;
    }
}

__attribute__((noinline)) void Kernel(volatile std::uint8_t* flags, int top) {
  for (std::int32_t i = 2; i <= top; ++i)
    for (std::int32_t j = i + 1; j <= top; ++j) {
      if (j % i == 0) flags[j] = 0;
      if (halted.load(std::memory_order_relaxed)) break;
    }
}

volatile int top = Top;  // read at run time

void RunPlain() {
  bool flags[Top + 1];
  for (int k = 2; k <= Top; ++k) flags[k] = true;
  PlainLoop(flags, top);
  asm volatile("" : : "r"(flags) : "memory");  // the flags are used
}

void RunKernel() {
  volatile std::uint8_t flags[Top + 1];
  for (int k = 2; k <= Top; ++k) flags[k] = 1;
  Kernel(flags, top);
}

void RunKernelCounterInMemory() {
  volatile std::uint8_t flags[Top + 1];
  for (int k = 2; k <= Top; ++k) flags[k] = 1;
  KernelCounterInMemory(flags, top);
}

void RunKernelProtected() {
  volatile std::uint8_t flags[Top + 1];
  for (int k = 2; k <= Top; ++k) flags[k] = 1;
  platform::Protect([&] { Kernel(flags, top); });
}

void RunKernelChecked() {
  volatile std::uint8_t flags[Top + 1];
  for (int k = 2; k <= Top; ++k) flags[k] = 1;
  Kernel(flags, top);
  TPrime::CheckFlags(flags);
}

// ---- the worker's pass -----------------------------------------------------------------------

// A host without a controller's thread that notes when the report comes; the bench's thread
// sleeps meanwhile, so the process's processor time is the pass's.
class ReportClock final : public InMemoryHost {
 public:
  void SetScoreText(int step, const std::string& text, double value) override {
    InMemoryHost::SetScoreText(step, text, value);
    const std::lock_guard lock(mutex_);
    reported_ = true;
    came_.notify_all();
  }
  void ReportFault(const std::string& moduleName, const std::string& errorText, FaultKind) override {
    std::fprintf(stderr, "fault: %s %s\n", moduleName.c_str(), errorText.c_str());
    std::exit(1);
  }
  void WaitForReport() {
    std::unique_lock lock(mutex_);
    came_.wait(lock, [this] { return reported_; });
    reported_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable came_;
  bool reported_ = false;
};

ReportClock* reports = nullptr;

void RunPass() {
  TestHalted.store(false);
  RunningThreads.store(1);
  TThread::Create<TPrime>();
  reports->WaitForReport();
}

// ---- rounds ------------------------------------------------------------------------------------

struct Row {
  const char* name;
  std::function<void()> run;
  std::vector<double> cpu, wall, toKernel, toPlain, wallToKernel;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  platform::InstallFaultHandlers();
  SetTestMode("");
  SetResultChecking(true);
  ReportClock host;
  reports = &host;
  (void)SetTestHost(&host);

  std::vector<Row> rows;
  rows.push_back({"plain loop", RunPlain, {}, {}, {}, {}, {}});
  rows.push_back({"kernel", RunKernel, {}, {}, {}, {}, {}});
  rows.push_back({"kernel, loop counter in memory", RunKernelCounterInMemory, {}, {}, {}, {}, {}});
  rows.push_back({"kernel + protected part", RunKernelProtected, {}, {}, {}, {}, {}});
  rows.push_back({"kernel + result check", RunKernelChecked, {}, {}, {}, {}, {}});
  rows.push_back({"pass (own thread, to its report)", RunPass, {}, {}, {}, {}, {}});
  constexpr std::size_t PlainRow = 0, KernelRow = 1;

  for (Row& row : rows) row.run();  // warm-up: code, stacks, the thread cache
  (void)WaitForWorkerThreads(std::chrono::seconds(30));
  for (int round = 0; round < rounds; ++round) {
    // Each round in another order, so that no row always follows the same one.
    std::vector<std::size_t> order(rows.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = (k + std::size_t(round)) % rows.size();
    std::vector<Cost> costs(rows.size());
    for (const std::size_t k : order) {
      costs[k] = Measure(rows[k].run);
      (void)WaitForWorkerThreads(std::chrono::seconds(30));  // outside the measurement
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
      rows[k].cpu.push_back(costs[k].cpu);
      rows[k].wall.push_back(costs[k].wall);
      rows[k].toKernel.push_back(costs[k].cpu / costs[KernelRow].cpu);
      rows[k].toPlain.push_back(costs[k].cpu / costs[PlainRow].cpu);
      rows[k].wallToKernel.push_back(costs[k].wall / costs[KernelRow].wall);
    }
  }

  std::printf("prime pass and its kernel, %d rounds in turns (medians; ratios within a round,\n"
              "of processor time)\n\n", rounds);
  std::printf("%-34s %9s %9s %10s %10s %12s\n", "", "cpu ms", "wall ms", "/ kernel", "/ plain",
              "wall/kernel");
  for (const Row& row : rows)
    std::printf("%-34s %9.2f %9.2f %10.3f %10.3f %12.3f\n", row.name, 1e3 * Median(row.cpu),
                1e3 * Median(row.wall), Median(row.toKernel), Median(row.toPlain), Median(row.wallToKernel));
  (void)SetTestHost(nullptr);
  return 0;
}
