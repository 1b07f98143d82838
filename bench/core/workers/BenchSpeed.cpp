// bench_speed: each worker's timed part beside a reference kernel of exactly the same work
// (SpeedReferences), taken in turns in one run, round after round, the order swapped every
// round. Figures only, nothing is asserted.
//
//   bench_speed [--rounds N] [--only name,name...]      default 15 rounds; names as printed
//
// A worker's pass runs as the run runs it (its own thread, results checked), and only its timed
// part is measured: the pass clock, the workers' seam for tests, is set to a clock that returns
// the monotonic time as usual and notes, on the worker's own thread, the processor time and
// the wall time between its first and second reading, which are the timed part's start and end.
// The reference runs on this program's thread (the memory test's passes and copies on two threads
// each). Costs are processor time of the threads that did the work, which the other programs
// of a shared machine stretch far less than the wall time; the wall time is beside them.
//
// One JSON object per line on standard output, one per test:
//   {"test": "Fibonacci", "rounds": 15, "pass_ms": ..., "reference_ms": ..., "ratio": ...,
//    "ratio_low": ..., "ratio_high": ..., "wall_ratio": ..., "unit": "ms"}
// ratio: the median over the rounds of (pass's processor time per unit of work) / (the
// reference's), 1.00 = the pass does exactly its work; low and high: the range over the rounds.
// For the memory and vector tests the work is counted (bytes read and written, fused
// multiply-adds) and pass_ms / reference_ms are per pass. Exit status 1 when a test gives no
// figure (a pass that faults, times nothing, or a reference that computes a wrong answer).

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BareFma.h"
#include "SpeedReferences.h"
#include "core/platform/Faults.h"
#include "core/platform/Files.h"
#include "core/workers/Cache.h"
#include "core/workers/Contract.h"
#include "core/workers/Fibonacci.h"
#include "core/workers/Memory.h"
#include "core/workers/Prime.h"
#include "core/workers/QuickSort.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestState.h"
#include "core/workers/Vector.h"
#include "core/workers/Whetstone.h"

namespace {

std::int64_t Nanoseconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// What the work of one side cost in one round: processor and wall seconds summed over its
// threads, and the units of work it did.
struct Cost {
  double cpu = 0, wall = 0, work = 1;
};

// ---- the timed parts, seen through the pass clock ----------------------------------------------

std::atomic<std::int64_t> timedCpu{0}, timedWall{0};
std::atomic<int> timedParts{0};
thread_local bool partOpen = false;
thread_local std::int64_t partCpu = 0, partWall = 0;

std::int64_t NotingClock() {
  const std::int64_t wall = Nanoseconds(CLOCK_MONOTONIC);
  const std::int64_t cpu = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
  if (!partOpen) {
    partCpu = cpu, partWall = wall;
  } else {
    timedCpu.fetch_add(cpu - partCpu);
    timedWall.fetch_add(wall - partWall);
    timedParts.fetch_add(1);
  }
  partOpen = !partOpen;
  return wall;
}

// Runs threads passes at once, pass k made by start(k), and returns what their timed parts cost.
Cost Passes(int threads, const std::function<void(int)>& start) {
  timedCpu = 0, timedWall = 0, timedParts = 0;
  TestHalted.store(false);
  RunningThreads.store(threads);
  for (int k = 0; k < threads; ++k) start(k);
  if (!WaitForWorkerThreads(std::chrono::minutes(5))) throw std::runtime_error("a pass did not end");
  if (TestHalted.load()) throw std::runtime_error("a pass faulted");
  if (timedParts.load() != threads) throw std::runtime_error("a pass timed nothing");
  return {double(timedCpu.load()) / 1e9, double(timedWall.load()) / 1e9};
}

// Runs work on each of threads threads at once and returns its processor and wall time.
Cost OnThreads(int threads, const std::function<void(int)>& work) {
  std::atomic<std::int64_t> cpu{0}, wall{0};
  std::vector<std::thread> running;
  for (int k = 0; k < threads; ++k)
    running.emplace_back([&, k] {
      const std::int64_t wall0 = Nanoseconds(CLOCK_MONOTONIC), cpu0 = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
      work(k);
      cpu.fetch_add(Nanoseconds(CLOCK_THREAD_CPUTIME_ID) - cpu0);
      wall.fetch_add(Nanoseconds(CLOCK_MONOTONIC) - wall0);
    });
  for (auto& thread : running) thread.join();
  return {double(cpu.load()) / 1e9, double(wall.load()) / 1e9};
}

Cost OnThisThread(const std::function<void()>& work) {
  return OnThreads(1, [&](int) { work(); });
}

void Expect(bool right, const char* what) {
  if (!right) throw std::runtime_error(std::string("the reference computed a wrong ") + what);
}

const std::atomic<bool> neverHalted{false};

// ---- the tests -----------------------------------------------------------------------------------

struct Comparison {
  const char* name;
  std::function<Cost()> pass;
  std::function<Cost()> reference;
  const char* unit;  // of pass_ms / reference_ms
};

std::vector<Comparison> Comparisons(const std::string& scratch) {
  // The memory test: two passes at once over a working set of two blocks, against two threads
  // copying within the same blocks; work: bytes read and written.
  constexpr std::uint64_t MemoryBytes = 256ull << 20;
  auto set = std::make_shared<MemoryWorkingSet>(MemoryBytes, std::vector<int>{-1, -1}, false);
  auto pass = std::make_shared<std::uint64_t>(0);

  const vectest::Isa isa = *vectest::ResolveIsa(vectest::Isa::Auto);

  return {
      {"quick sort",
       [] { return Passes(1, [](int) { TThread::Create<TQuickSort>(); }); },
       [] {
         // Built as the pass builds it, so that the strings lie in memory as the pass's do.
         std::vector<std::string> list;
         TQuickSort::BuildList(list, neverHalted);
         const Cost cost = OnThisThread([&] { reference::QuickSort(list, 0, int(list.size()) - 1); });
         Expect(std::is_sorted(list.begin(), list.end()), "order");
         return cost;
       },
       "ms"},
      {"Whetstone",
       [] { return Passes(1, [](int) { TThread::Create<TWhetstone>(); }); },
       [] {
         double x = 0;
         const Cost cost = OnThisThread([&] {
           platform::ArmFloatingPoint();
           x = reference::Whetstone();
           platform::DisarmFloatingPoint();
         });
         Expect(x > 0.8346 && x < 0.8348, "X");
         return cost;
       },
       "ms"},
      {"Fibonacci",
       [] { return Passes(1, [](int) { TThread::Create<TFibonacci>(); }); },
       [] {
         std::int64_t chains = 0;
         const Cost cost = OnThisThread([&] { chains = reference::Fibonacci(neverHalted); });
         Expect(chains == TFibonacci::Chains, "number of chains");
         return cost;
       },
       "ms"},
      {"prime",
       [] { return Passes(1, [](int) { TThread::Create<TPrime>(); }); },
       [] {
         int primes = 0;
         const Cost cost = OnThisThread([&] { primes = reference::Prime(neverHalted); });
         Expect(primes == 550, "number of primes");
         return cost;
       },
       "ms"},
      {"cache",
       [] { return Passes(1, [](int) { TThread::Create<TCache>(); }); },
       [scratch] {
         return OnThisThread([&] { reference::Cache(scratch + "/program/", scratch + "/c/", neverHalted); });
       },
       "ms"},
      {"memory",
       [set, pass] {
         const std::uint64_t before = set->BytesMoved();
         Cost cost = Passes(2, [&](int chain) { TThread::Create<TMemory>(set, chain, ++*pass); });
         cost.work = double(set->BytesMoved() - before);
         return cost;
       },
       [set] {
         std::atomic<std::uint64_t> bytes{0};
         Cost cost = OnThreads(2, [&](int k) {
           MemoryWorkingSet::Block& block = *set->Take(std::size_t(k));
           bytes += reference::CopyHalves(reinterpret_cast<unsigned char*>(block.words),
                                          block.count * sizeof(std::uint64_t), 3);
           set->Release(block, 0, -1);  // no known content: the next pass checks nothing left over
         });
         cost.work = double(bytes.load());
         return cost;
       },
       "ms for a pass's bytes"},
      {"vector",
       [isa] {
         const std::uint64_t before = TVector::FusedMultiplyAdds();
         Cost cost = Passes(1, [isa](int) { TThread::Create<TVector>(isa, false); });
         cost.work = double(TVector::FusedMultiplyAdds() - before);
         return cost;
       },
       [isa] {
         Cost cost = OnThisThread([&] {
           volatile double sink = barefma::BareFmaLoop(isa, TVector::PassRounds);
           (void)sink;
         });
         cost.work = double(TVector::PassRounds * 2 * 12 * vectest::Lanes(isa));
         return cost;
       },
       "ms for a pass's fused multiply-adds"},
  };
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Rounds of one comparison, in turns; prints its line. False when it gives no figure.
bool Measure(const Comparison& c, int rounds) {
  std::vector<double> ratios, wallRatios, passMs, referenceMs;
  try {
    Cost pass, reference;
    double perPass = 0;  // units of work in one pass
    for (int round = 0; round < rounds; ++round) {
      if (round % 2 == 0) {
        pass = c.pass();
        reference = c.reference();
      } else {
        reference = c.reference();
        pass = c.pass();
      }
      perPass = pass.work;
      ratios.push_back((pass.cpu / pass.work) / (reference.cpu / reference.work));
      wallRatios.push_back((pass.wall / pass.work) / (reference.wall / reference.work));
      passMs.push_back(1e3 * pass.cpu);
      referenceMs.push_back(1e3 * reference.cpu * perPass / reference.work);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_speed: %s: %s\n", c.name, error.what());
    return false;
  }
  std::printf(
      "{\"test\": \"%s\", \"rounds\": %d, \"pass_ms\": %.3f, \"reference_ms\": %.3f, \"ratio\": %.4f, "
      "\"ratio_low\": %.4f, \"ratio_high\": %.4f, \"wall_ratio\": %.4f, \"unit\": \"%s\"}\n",
      c.name, rounds, Median(passMs), Median(referenceMs), Median(ratios),
      *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
      Median(wallRatios), c.unit);
  std::fflush(stdout);
  return true;
}

bool Chosen(const std::string& only, const std::string& name) {
  if (only.empty()) return true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = only.find(',', start);
    if (only.substr(start, comma - start) == name) return true;
    if (comma == std::string::npos) return false;
    start = comma + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--only") only = argv[i + 1];
  }
  if (argc % 2 == 0) {
    std::fprintf(stderr, "usage: bench_speed [--rounds N] [--only name,name...]\n");
    return 2;
  }

  namespace fs = std::filesystem;
  char pattern[] = "/tmp/kelvara-speed-XXXXXX";
  const fs::path scratch = mkdtemp(pattern);
  fs::create_directories(scratch / "c");
  fs::create_directories(scratch / "program");
  setenv("KELVARA_DRIVES", ("c=" + (scratch / "c").string() + ":fixed").c_str(), 1);
  platform::OverrideProgramFolder((scratch / "program").string());
  platform::InstallFaultHandlers();
  SetTestMode("");
  SetResultChecking(true);
  SetPassClock(&NotingClock);

  bool allGave = true;
  for (const Comparison& c : Comparisons(scratch.string()))
    if (Chosen(only, c.name)) allGave = Measure(c, rounds) && allGave;

  SetPassClock(nullptr);
  TestHalted.store(true);
  (void)WaitForWorkerThreads(std::chrono::seconds(30));
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return allGave ? 0 : 1;
}
