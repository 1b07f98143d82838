// bench_sweep: each sweep kernel's pass (both of its paths and their comparison), called in place
// beside the same pass through the sweep's runner (a thread pinned to the CPU, its recovery
// point): what the runner costs; and a full round of every kernel on one CPU, as the sweep runs
// it. Figures only, nothing is asserted.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "core/platform/Topology.h"
#include "core/sweep/Passes.h"

namespace {

sweep::PassContext ThisCpu() {
  const int cpu = std::max(0, platform::GetCurrentProcessorNumber());
  return {cpu, cpu};
}

void KernelInPlace(benchmark::State& state, const sweep::Kernel* kernel) {
  const sweep::PassContext context = ThisCpu();
  std::uint64_t seed = 1, values = 0;
  for (auto _ : state) values += kernel->run(seed++, context).compared;
  state.counters["values/s"] = benchmark::Counter(double(values), benchmark::Counter::kIsRate);
}

void KernelThroughRunner(benchmark::State& state, const sweep::Kernel* kernel) {
  const sweep::PassRunner runner = sweep::PinnedRunner();
  const sweep::PassContext context = ThisCpu();
  std::uint64_t seed = 1, values = 0;
  for (auto _ : state) values += runner(*kernel, seed++, context).check.compared;
  state.counters["values/s"] = benchmark::Counter(double(values), benchmark::Counter::kIsRate);
}

// Every kernel this CPU runs, once each through the runner on one CPU: a sweep's round per CPU.
void RoundPerCpu(benchmark::State& state) {
  const sweep::PassRunner runner = sweep::PinnedRunner();
  const sweep::PassContext context = ThisCpu();
  const std::vector<const sweep::Kernel*> kernels = sweep::AvailableKernels();
  std::uint64_t seed = 1;
  for (auto _ : state)
    for (const sweep::Kernel* kernel : kernels) benchmark::DoNotOptimize(runner(*kernel, seed++, context));
  state.counters["kernels"] = double(kernels.size());
}

const bool registered = [] {
  for (const sweep::Kernel* kernel : sweep::AvailableKernels()) {
    benchmark::RegisterBenchmark((std::string("KernelInPlace/") + kernel->name).c_str(), KernelInPlace, kernel)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("KernelThroughRunner/") + kernel->name).c_str(), KernelThroughRunner,
                                 kernel)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("RoundPerCpu", RoundPerCpu)->Unit(benchmark::kMillisecond)->UseRealTime();
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
