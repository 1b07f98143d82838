// bench_workers: one pass of each of the six test workers in-process, beside plain reference
// loops for the prime and Fibonacci kernels; the heat load's processor use; and the time from a
// worker's report to its successor's first instruction. Figures only, nothing is asserted.
//
// The workers report to a host that runs the synchronised steps on a thread of its own, as the
// run controller's hand-over to its thread does. Drives and the program folder point into a
// temporary folder that is removed at the end.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "core/platform/Drives.h"
#include "core/platform/Faults.h"
#include "core/platform/Files.h"
#include "core/platform/Time.h"
#include "core/workers/CPUWarmer.h"
#include "core/workers/Cache.h"
#include "core/workers/Contract.h"
#include "core/workers/Fibonacci.h"
#include "core/workers/Peripherals.h"
#include "core/workers/Prime.h"
#include "core/workers/QuickSort.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestState.h"
#include "core/workers/Whetstone.h"
#include "SpeedReferences.h"

namespace {

using Clock = std::chrono::steady_clock;

// ---- a host with a user-interface thread ------------------------------------------------------

class QueueHost final : public TestHost {
 public:
  QueueHost() : ui_([this] { Loop(); }) {}
  ~QueueHost() override {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    ui_.join();
  }

  void Synchronize(const std::function<void()>& step) override {
    bool done = false;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({&step, &done});
    }
    wake_.notify_all();
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return done; });
  }
  std::string ScoreText(int step) const override { return fields_[std::size_t(step)]; }
  void SetScoreText(int step, const std::string& text, double) override {
    fields_[std::size_t(step)] = text;
    if (onChange) onChange(step);
  }
  void ReportFault(const std::string& module, const std::string& text,
                   FaultKind = FaultKind::Unstable) override {
    if (TestHalted.exchange(true)) return;
    std::fprintf(stderr, "fault: %s %s\n", module.c_str(), text.c_str());
  }

  std::function<void(int)> onChange;

 private:
  struct Item {
    const std::function<void()>* step;
    bool* done;
  };
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return quit_ || !queue_.empty(); });
      if (queue_.empty() && quit_) return;
      Item item = queue_.front();
      queue_.pop_front();
      lock.unlock();
      (*item.step)();
      lock.lock();
      *item.done = true;
      finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<Item> queue_;
  bool quit_ = false;
  std::array<std::string, 7> fields_{"0", "0", "0", "0", "0", "0", "0"};
  std::thread ui_;
};

QueueHost* host = nullptr;
std::map<std::string, double> seconds;  // mean time per iteration of each benchmark

void Record(const benchmark::State& state, const std::string& name, double total) {
  if (state.iterations() > 0) seconds[name] = total / double(state.iterations());
}

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// ---- one pass of each worker --------------------------------------------------------------------

// Argument 0: checked results off, 1: on. cpu_ms: the processor time of the process per pass
// (the pass's thread and the host's), which other programs on the machine do not stretch.
template <class W>
void BM_Pass(benchmark::State& state) {
  SetResultChecking(state.range(0) != 0);
  double total = 0, timed = 0, cpu = 0;
  for (auto _ : state) {
    TestHalted.store(false);
    RunningThreads.store(1);
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    TThread::Create<W>();
    WaitForWorkerThreads(std::chrono::minutes(5));
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    cpu += CpuSeconds() - cpu0;
    state.SetIterationTime(s);
    total += s;
    const double score = LastReportedResult(W::Step);
    if constexpr (std::is_same_v<W, TWhetstone>)
      timed += 200000.0 / score;  // MWIPS = 200000 / ms
    else
      timed += double(W::NominalCount) / (10.0 * score);  // score = N / (10 ms)
  }
  state.counters["timed_ms"] = benchmark::Counter(timed / double(state.iterations()));
  state.counters["cpu_ms"] = benchmark::Counter(1e3 * cpu / double(state.iterations()));
  SetResultChecking(false);
  if (state.range(0) == 0) {
    Record(state, W().ClassName(), total);
    Record(state, std::string(W().ClassName()) + " cpu", cpu);
  }
}

BENCHMARK(BM_Pass<TPeripherals>)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Pass<TCache>)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Pass<TQuickSort>)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Pass<TWhetstone>)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Pass<TFibonacci>)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Pass<TPrime>)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- the checks alone, where they can be timed apart from their pass ---------------------------
// Processor time of the check as a pass makes it, set against the pass's processor time in the
// summary. Not apart: the Fibonacci chains' comparison (one per chain, between chains; see the
// pass with checking on and off) and the heat load's counter (it has no pass and no score).

template <class Check>
void TimeCheck(benchmark::State& state, const char* name, Check&& check) {
  const double cpu0 = CpuSeconds();
  for (auto _ : state) check();
  Record(state, std::string("check ") + name, CpuSeconds() - cpu0);
}

// The peripherals check is part of the file's write: the write with it against the write without.
void BM_CheckPeripheralsFile(benchmark::State& state) {
  std::atomic<bool> running{false};
  std::vector<std::string> lines;
  TPeripherals::BuildWorkLines(lines, 1234, running);
  const std::string text = TPeripherals::ListText(lines);
  const std::string file = platform::DriveRoot('c') + "check-read-back.tmp";
  double plain = 0, comparing = 0;
  for (auto _ : state) {
    const double cpu0 = CpuSeconds();
    platform::ReplaceFileExclusive(file, text);
    const double cpu1 = CpuSeconds();
    benchmark::DoNotOptimize(platform::ReplaceFileExclusiveComparing(file, text));
    comparing += CpuSeconds() - cpu1;
    plain += cpu1 - cpu0;
  }
  Record(state, "check TPeripherals", comparing - plain);
  state.counters["plain_write_us"] = 1e6 * plain / double(state.iterations());
  state.counters["comparing_write_us"] = 1e6 * comparing / double(state.iterations());
  state.counters["file_MiB"] = double(text.size()) / (1024.0 * 1024.0);
  platform::DeleteFileA(file);
}
BENCHMARK(BM_CheckPeripheralsFile)->Unit(benchmark::kMicrosecond);

// The numbers of one MixStep against their known checksum, 200 times: one cache pass's worth.
void BM_CheckCacheMixes(benchmark::State& state) {
  std::atomic<bool> running{false};
  const TCache::MixState mix = TCache::Mix(617, running);
  TimeCheck(state, "TCache", [&] {
    for (int step = 0; step < 200; ++step) {
      std::uint64_t checksum = TCache::MixChecksum(mix);
      benchmark::DoNotOptimize(workers::Matches(TCache::KnownMixChecksum(617), checksum));
    }
    (void)TCache::GrowthSizes(617);  // and twice the growth's sizes
    (void)TCache::GrowthSizes(618);
  });
}
BENCHMARK(BM_CheckCacheMixes)->Unit(benchmark::kMicrosecond);

void BM_CheckSortedList(benchmark::State& state) {
  std::atomic<bool> running{false};
  std::vector<std::string> list;
  TQuickSort::BuildList(list, running);
  TQuickSort sorter;
  sorter.QuickSortRange(list, 0, int(list.size()) - 1);
  TimeCheck(state, "TQuickSort", [&] { TQuickSort::CheckSorted(list); });
}
BENCHMARK(BM_CheckSortedList)->Unit(benchmark::kMicrosecond);

// The end state is that of the workers' floating-point environment, which this thread takes on.
void BM_CheckWhetstoneEndState(benchmark::State& state) {
  platform::ArmFloatingPoint();
  (void)whetstone::Benchmark();
  TimeCheck(state, "TWhetstone", [] { whetstone::CheckEndState(); });
  platform::DisarmFloatingPoint();
}
BENCHMARK(BM_CheckWhetstoneEndState)->Unit(benchmark::kMicrosecond);

void BM_CheckPrimeFlags(benchmark::State& state) {
  volatile std::uint8_t flags[TPrime::Top + 1];
  std::atomic<bool> running{false};
  (void)TPrime::Sieve(flags, running);
  TimeCheck(state, "TPrime", [&] { TPrime::CheckFlags(flags); });
}
BENCHMARK(BM_CheckPrimeFlags)->Unit(benchmark::kMicrosecond);

// ---- plain reference loops -------------------------------------------------------------------

// The reference kernels of bench_speed: the prime and Fibonacci work written plainly.
const std::atomic<bool> neverHalted{false};

void BM_PrimeReference(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(reference::Prime(neverHalted));
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  Record(state, "PrimeReference", total);
}
BENCHMARK(BM_PrimeReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FibonacciReference(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(reference::Fibonacci(neverHalted));
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  Record(state, "FibonacciReference", total);
}
BENCHMARK(BM_FibonacciReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- cost of one protected part (sigsetjmp with the signal mask, and the fwait) ----------------

void BM_ProtectedPart(benchmark::State& state) {
  platform::InstallFaultHandlers();
  int x = 0;
  for (auto _ : state) {
    platform::Protect([&] { benchmark::DoNotOptimize(++x); });
  }
}
BENCHMARK(BM_ProtectedPart);

// ---- heat load ------------------------------------------------------------------------------

void BM_HeatLoad(benchmark::State& state) {
  for (auto _ : state) {
    SetTestMode("Warming");
    TestHalted.store(false);
    RunningThreads.store(2);
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    TThread::Create<TCPUWarmer>();
    TThread::Create<TCPUWarmer>();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    TestHalted.store(true);
    WaitForWorkerThreads(std::chrono::seconds(10));
    SetTestMode("");
    state.SetIterationTime(wall);
    state.counters["cpu_over_2wall"] = cpu / (2.0 * wall);
    state.counters["threads_left"] = RunningThreads.load();
  }
}
BENCHMARK(BM_HeatLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// ---- report to successor -----------------------------------------------------------------------

std::atomic<std::int64_t> reportedAt{0};
std::atomic<std::int64_t> latencyTotal{0};
std::atomic<int> linksLeft{0};

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A worker whose pass is empty: its first instruction, then its report.
class TChainProbe : public TThread {
 public:
  static constexpr int Step = 1;
  const char* ClassName() const override { return "TChainProbe"; }

 protected:
  void Execute() override {
    const std::int64_t first = Now();
    const std::int64_t at = reportedAt.load();
    if (at != 0) latencyTotal.fetch_add(first - at);
    ResultCell(Step).store(double(linksLeft.load()));
    if (linksLeft.fetch_sub(1) <= 1) TestHalted.store(true);  // the last link starts no successor
    reportedAt.store(Now());
    ReportScore(Step);
  }
};

void BM_ReportToSuccessor(benchmark::State& state) {
  const int links = 2000;
  // The successor start of the window's change handler.
  host->onChange = [](int) {
    if (!TestHalted.load()) {
      TThread::Create<TChainProbe>();
      RunningThreads.fetch_add(1);
    }
  };
  double sum = 0;
  for (auto _ : state) {
    TestHalted.store(false);
    reportedAt.store(0);
    latencyTotal.store(0);
    linksLeft.store(links);
    RunningThreads.store(1);
    TThread::Create<TChainProbe>();
    while (RunningThreads.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    WaitForWorkerThreads(std::chrono::seconds(10));
    const double mean = double(latencyTotal.load()) / double(links - 1) / 1e9;
    state.SetIterationTime(mean);
    sum += mean;
  }
  seconds["ReportToSuccessor"] = sum / double(state.iterations());
  host->onChange = nullptr;
}
BENCHMARK(BM_ReportToSuccessor)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

void Summary() {
  auto get = [](const std::string& name) {
    const auto it = seconds.find(name);
    return it == seconds.end() ? 0.0 : it->second;
  };
  const double unit = get("PrimeReference");
  std::printf("\nSummary (mean per pass, in-process; ratio = pass / plain prime loop of this run)\n");
  for (const char* name : {"TPeripherals", "TCache", "TQuickSort", "TWhetstone", "TFibonacci", "TPrime"})
    std::printf("  %-14s %9.2f ms   ratio %.2f\n", name, get(name) * 1e3, unit > 0 ? get(name) / unit : 0.0);
  std::printf("  plain prime loop %7.2f ms, plain Fibonacci loop %.2f ms\n", unit * 1e3,
              get("FibonacciReference") * 1e3);
  if (get("PrimeReference") > 0)
    std::printf("  TPrime pass / plain prime loop:         %.2f\n", get("TPrime") / get("PrimeReference"));
  if (get("FibonacciReference") > 0)
    std::printf("  TFibonacci pass / plain Fibonacci loop: %.2f\n", get("TFibonacci") / get("FibonacciReference"));
  std::printf("\nChecked results: processor time of the check / processor time of the pass (checking off)\n");
  for (const char* name : {"TPeripherals", "TCache", "TQuickSort", "TWhetstone", "TPrime"}) {
    const double check = get(std::string("check ") + name), pass = get(std::string(name) + " cpu");
    if (check > 0 && pass > 0)
      std::printf("  %-14s %9.1f us of %8.2f ms   %5.2f %%\n", name, check * 1e6, pass * 1e3, 100 * check / pass);
  }
  if (get("ReportToSuccessor") > 0 && get("TQuickSort") > 0)
    std::printf("  report -> successor's first instruction: %.1f us (%.4f of a quick-sort pass)\n",
                get("ReportToSuccessor") * 1e6, get("ReportToSuccessor") / get("TQuickSort"));
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/kelvara-bench-XXXXXX";
  const fs::path tmp = mkdtemp(pattern);
  fs::create_directories(tmp / "c");
  fs::create_directories(tmp / "program");
  setenv("KELVARA_DRIVES", ("c=" + (tmp / "c").string() + ":fixed").c_str(), 1);
  platform::OverrideProgramFolder((tmp / "program").string());
  SetTestMode("");
  QueueHost queueHost;
  host = &queueHost;
  SetTestHost(&queueHost);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Summary();

  TestHalted.store(true);
  WaitForWorkerThreads(std::chrono::seconds(30));
  SetTestHost(nullptr);
  std::error_code ignored;
  fs::remove_all(tmp, ignored);
  return 0;
}
