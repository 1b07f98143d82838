// bench_sweep_speed: each sweep kernel's tested path beside a bare loop of the same instructions
// (BareLoops), on the same block of the kernel's own inputs, taken in turns in one run, round
// after round, the order swapped every round; beside them the kernel's whole pass (its tested
// path, its other path and the comparison, block after block), and a full round of every kernel
// through the sweep's runner on one CPU. Figures only, nothing is asserted.
//
//   bench_sweep_speed [--rounds N] [--milliseconds M] [--only name,name...]
//
// Each round draws a new block from its own seed; the tested path and the bare loop then each run
// over it as many times as fill about M milliseconds (default 5), in eight slices taken in turns,
// and the kernel's pass runs whole as many times as fill about as long. At the end the bare
// loop's results must pass the kernel's own check (a bare loop that does less is a broken
// benchmark). Costs are processor time of the process (both
// threads for the atomics), which the other programs of a shared machine stretch far less than
// the wall time; this thread is pinned to the CPU it started on, the atomics' partner to another.
// The round per CPU is wall time, as a sweep spends it (a pinned thread per pass).
//
// One JSON object per line on standard output, one per kernel:
//   {"kernel": "crc32c", "rounds": 15, "tested_ms": ..., "bare_ms": ..., "ratio": ...,
//    "ratio_low": ..., "ratio_high": ..., "pass_ms": ..., "pass_low": ..., "pass_high": ...}
// tested_ms, bare_ms: the median over the rounds of one pass's worth of blocks; ratio: the median
// of tested / bare per round (1.00 = the tested path runs at the bare loop's rate), low and high
// its range; pass_ms: the whole pass, median and range. Then one for the round:
//   {"round": "per CPU", "rounds": 15, "kernels": 20, "round_ms": ..., "round_low": ..., "round_high": ...}
// Exit status 1 when a kernel this CPU runs has no bare loop, or a bare loop or a pass computes a
// wrong result.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "BareLoops.h"
#include "core/platform/Topology.h"
#include "core/sweep/Passes.h"

namespace {

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double WallSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Processor seconds of times runs of run; the barrier keeps the compiler from merging or dropping
// repeated runs over the same block.
template <class Run>
double Timed(int times, Run&& run) {
  const double start = CpuSeconds();
  for (int i = 0; i < times; ++i) {
    run();
    asm volatile("" ::: "memory");
  }
  return CpuSeconds() - start;
}

sweep::PassContext context;  // this thread's CPU and the atomics' partner

// A kernel's work and its bare loop over the same block.
class Pairing {
 public:
  virtual ~Pairing() = default;
  virtual int BlocksPerPass() const = 0;
  virtual void Draw(std::uint64_t seed) = 0;
  // Processor seconds of times runs of the tested path, or of the bare loop, over the block.
  virtual double Tested(int times) = 0;
  virtual double Bare(int times) = 0;
  // Whether the bare loop's results over the block pass the kernel's own check.
  virtual bool BareAgrees() = 0;
};

template <class Work>
class PairingOf final : public Pairing {
 public:
  using BareLoop = void (*)(Work&);
  explicit PairingOf(BareLoop bare, sweep::StepsFunction steps = nullptr) : bare_(bare) {
    if constexpr (std::is_same_v<Work, sweep::VectorWork>) work_->steps = steps;
    if constexpr (std::is_same_v<Work, sweep::CrossCoreWork>) work_->partnerCpu = context.partnerCpu;
  }
  int BlocksPerPass() const override { return Work::Blocks; }
  void Draw(std::uint64_t seed) override {
    sweep::Seeded random(seed);
    work_->Draw(random, 0);
  }
  double Tested(int times) override { return Timed(times, [this] { work_->Tested(); }); }
  double Bare(int times) override { return Timed(times, [this] { bare_(*work_); }); }
  bool BareAgrees() override {
    bare_(*work_);
    sweep::Tally tally;
    work_->Compare(tally);
    return !tally.Result().Wrong();
  }

 private:
  BareLoop bare_;
  std::unique_ptr<Work> work_ = std::make_unique<Work>();  // some are larger than a stack should hold
};

template <class Work>
std::unique_ptr<Pairing> Pair(void (*bare)(Work&)) {
  return std::make_unique<PairingOf<Work>>(bare);
}

// The pairing of a kernel by its name; nullptr for a kernel without a bare loop.
std::unique_ptr<Pairing> PairingNamed(const std::string& kernel) {
  if (kernel == "integer") return Pair(&bare::Integer);
  if (kernel == "mul128") return Pair(&bare::WideMultiply);
  if (kernel == "bits") return Pair(&bare::BitCounts);
  if (kernel == "pdep-pext") return Pair(&bare::DepositExtract);
  if (kernel == "fma-double") return Pair(&bare::Fused<double>);
  if (kernel == "fma-float") return Pair(&bare::Fused<float>);
  if (kernel == "divide-sqrt") return Pair(&bare::DivideRoot);
  if (kernel == "x87") return Pair(&bare::Extended);
  if (kernel == "denormals") return Pair(&bare::Denormals);
  if (kernel == "conversions") return Pair(&bare::Conversions);
  if (sweep::StepsFunction steps = sweep::VectorStepsNamed(kernel))
    return std::make_unique<PairingOf<sweep::VectorWork>>(&bare::Vector, steps);
  if (kernel == "aes") return Pair(&bare::Aes);
  if (kernel == "sha256") return Pair(&bare::Sha256);
  if (kernel == "crc32c") return Pair(&bare::Crc32c);
  if (kernel == "clmul") return Pair(&bare::Carryless);
  if (kernel == "memcpy") return Pair(&bare::MemoryMoves);
  if (kernel == "zlib") return Pair(&bare::Compression);
  if (kernel == "atomics") return Pair(&bare::Atomics);
  return nullptr;
}

// How many runs fill about seconds (at least one): doubled until a tenth of it is
// filled, so that the clock's own cost does not count.
template <class Run>
int RunsFilling(double seconds, Run&& run) {
  int runs = 1;
  double spent = run(runs);
  while (spent < seconds / 10 && runs < (1 << 24)) spent = run(runs *= 2);
  return std::max(1, int(double(runs) * seconds / std::max(spent, 1e-9)));
}

// Processor seconds of times whole passes of kernel, from seed on.
double PassSeconds(const sweep::Kernel& kernel, std::uint64_t seed, int times) {
  return Timed(times, [&] {
    if (kernel.run(seed++, context).Wrong()) throw std::runtime_error("its pass computed a wrong result");
  });
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Spread {
  double median, low, high;
};
Spread SpreadOf(const std::vector<double>& values) {
  return {Median(values), *std::min_element(values.begin(), values.end()),
          *std::max_element(values.begin(), values.end())};
}

// A round's runs of the tested path and the bare loop, in slices taken in turns, so that a change
// of the machine's speed during the round falls on both.
constexpr int Slices = 8;

// Rounds of one kernel; prints its line. False when it gives no figure.
bool Measure(const sweep::Kernel& kernel, int rounds, double seconds) {
  const std::unique_ptr<Pairing> pairing = PairingNamed(kernel.name);
  if (!pairing) {
    std::fprintf(stderr, "bench_sweep_speed: %s: no bare loop\n", kernel.name);
    return false;
  }
  std::vector<double> ratios, testedMs, bareMs, passMs;
  try {
    pairing->Draw(0);
    const int perSlice = std::max(1, RunsFilling(seconds, [&](int n) { return pairing->Tested(n); }) / Slices);
    const int passes = RunsFilling(seconds, [&](int n) { return PassSeconds(kernel, 0, n); });
    const double blocks = pairing->BlocksPerPass();
    for (int round = 0; round < rounds; ++round) {
      const std::uint64_t seed = 1 + std::uint64_t(round);
      pairing->Draw(seed);
      double tested = 0, bare = 0;
      for (int slice = 0; slice < Slices; ++slice) {  // in turns, each first every other time
        if ((slice + round) % 2 == 0) tested += pairing->Tested(perSlice);
        bare += pairing->Bare(perSlice);
        if ((slice + round) % 2 == 1) tested += pairing->Tested(perSlice);
      }
      ratios.push_back(tested / bare);
      testedMs.push_back(1e3 * tested / (perSlice * Slices) * blocks);
      bareMs.push_back(1e3 * bare / (perSlice * Slices) * blocks);
      passMs.push_back(1e3 * PassSeconds(kernel, seed << 20, passes) / passes);
    }
    pairing->Draw(0);
    if (!pairing->BareAgrees()) throw std::runtime_error("its bare loop's results fail the kernel's check");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_sweep_speed: %s: %s\n", kernel.name, error.what());
    return false;
  }
  const Spread ratio = SpreadOf(ratios), pass = SpreadOf(passMs);
  std::printf(
      "{\"kernel\": \"%s\", \"rounds\": %d, \"tested_ms\": %.4f, \"bare_ms\": %.4f, \"ratio\": %.4f, "
      "\"ratio_low\": %.4f, \"ratio_high\": %.4f, \"pass_ms\": %.4f, \"pass_low\": %.4f, \"pass_high\": %.4f}\n",
      kernel.name, rounds, Median(testedMs), Median(bareMs), ratio.median, ratio.low, ratio.high, pass.median,
      pass.low, pass.high);
  std::fflush(stdout);
  return true;
}

// Every kernel this CPU runs, once each through the sweep's runner on this CPU, rounds times.
bool MeasureRound(const std::vector<const sweep::Kernel*>& kernels, int rounds) {
  const sweep::PassRunner runner = sweep::PinnedRunner();
  std::vector<double> roundMs;
  std::uint64_t seed = 1;
  for (int round = 0; round < rounds; ++round) {
    const double start = WallSeconds();
    for (const sweep::Kernel* kernel : kernels)
      if (runner(*kernel, seed++, context).Failed()) {
        std::fprintf(stderr, "bench_sweep_speed: the round: %s's pass failed\n", kernel->name);
        return false;
      }
    roundMs.push_back(1e3 * (WallSeconds() - start));
  }
  const Spread round = SpreadOf(roundMs);
  std::printf(
      "{\"round\": \"per CPU\", \"rounds\": %d, \"kernels\": %zu, \"round_ms\": %.3f, \"round_low\": %.3f, "
      "\"round_high\": %.3f}\n",
      rounds, kernels.size(), round.median, round.low, round.high);
  return true;
}

bool Chosen(const std::string& only, const std::string& name) {
  if (only.empty()) return true;
  return ("," + only + ",").find("," + name + ",") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  double milliseconds = 5;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--milliseconds") milliseconds = std::max(0.1, std::atof(argv[i + 1]));
    else if (option == "--only") only = argv[i + 1];
  }
  if (argc % 2 == 0) {
    std::fprintf(stderr, "usage: bench_sweep_speed [--rounds N] [--milliseconds M] [--only name,name...]\n");
    return 2;
  }
  const int cpu = std::max(0, platform::GetCurrentProcessorNumber());
  const int cpus = int(std::max(1u, std::thread::hardware_concurrency()));
  (void)platform::SetThreadAffinity(cpu);
  context = {cpu, cpus > 1 ? (cpu + 1) % cpus : cpu};

  const std::vector<const sweep::Kernel*> kernels = sweep::AvailableKernels();
  bool allGave = true;
  for (const sweep::Kernel* kernel : kernels)
    if (Chosen(only, kernel->name)) allGave = Measure(*kernel, rounds, milliseconds / 1e3) && allGave;
  if (only.empty()) allGave = MeasureRound(kernels, rounds) && allGave;
  return allGave ? 0 : 1;
}
