// bench_memory_vector: the memory test's write+verify bandwidth beside memset and memcpy over
// the same working set, measured in one run; the vector kernel's fused multiply-adds per second
// beside a bare loop of the same width, and what its start values and check cost per pass.
// Figures only, nothing is asserted.

#include <benchmark/benchmark.h>

#include <cstring>

#include "BareFma.h"
#include "workers/Memory.h"
#include "workers/TestState.h"
#include "workers/Vector.h"

namespace {

constexpr std::uint64_t WorkingSetBytes = 256ull << 20;  // far beyond any cache

MemoryWorkingSet& SharedSet() {
  static MemoryWorkingSet set(WorkingSetBytes, {-1}, false);  // one block, no pinning
  return set;
}

// One pass of the test: every pattern written and verified (bytes: what it wrote and read).
void BM_MemoryPass(benchmark::State& state) {
  MemoryWorkingSet& set = SharedSet();
  std::uint64_t pass = 0;
  for (auto _ : state) {
    const std::uint64_t before = set.BytesMoved();
    benchmark::DoNotOptimize(TMemory::RunPass(set, 0, pass++));
    state.SetBytesProcessed(state.bytes_processed() + std::int64_t(set.BytesMoved() - before));
  }
}
BENCHMARK(BM_MemoryPass)->Unit(benchmark::kMillisecond)->MinTime(3.0);

template <class Body>
void OverTheSet(benchmark::State& state, Body&& body) {
  MemoryWorkingSet& set = SharedSet();
  MemoryWorkingSet::Block* block = set.Take(0);
  for (auto _ : state) {
    body(reinterpret_cast<unsigned char*>(block->words), block->count * 8);
    benchmark::ClobberMemory();
  }
  set.Release(*block, 0, -1);
}

void BM_Memset(benchmark::State& state) {
  int value = 0;
  OverTheSet(state, [&](unsigned char* bytes, std::size_t n) {
    std::memset(bytes, ++value, n);
    state.SetBytesProcessed(state.bytes_processed() + std::int64_t(n));
  });
}
BENCHMARK(BM_Memset)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// One half copied onto the other and back: the whole set read once and written once.
void BM_Memcpy(benchmark::State& state) {
  OverTheSet(state, [&](unsigned char* bytes, std::size_t n) {
    std::memcpy(bytes + n / 2, bytes, n / 2);
    std::memcpy(bytes, bytes + n / 2, n / 2);
    state.SetBytesProcessed(state.bytes_processed() + std::int64_t(2 * n));
  });
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->MinTime(3.0);

vectest::Isa IsaOf(const benchmark::State& state) { return vectest::AvailableIsas()[std::size_t(state.range(0))]; }

void VectorArgs(benchmark::internal::Benchmark* b) {
  for (std::size_t i = 0; i < vectest::AvailableIsas().size(); ++i) b->Arg(std::int64_t(i));
}

// Fused multiply-adds per second ("items"), one pass of the test's length each.
void BM_VectorKernel(benchmark::State& state) {
  const vectest::Isa isa = IsaOf(state);
  state.SetLabel(vectest::IsaName(isa));
  std::uint64_t seed = 1;
  for (auto _ : state) {
    const auto result = vectest::RunChains(isa, TVector::PassRounds, ++seed);
    benchmark::DoNotOptimize(result.wrongLanes);
    state.SetItemsProcessed(state.items_processed() + std::int64_t(result.fusedMultiplyAdds));
  }
}
BENCHMARK(BM_VectorKernel)->Apply(VectorArgs)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BareFma(benchmark::State& state) {
  const vectest::Isa isa = IsaOf(state);
  state.SetLabel(vectest::IsaName(isa));
  for (auto _ : state) {
    benchmark::DoNotOptimize(barefma::BareFmaLoop(isa, TVector::PassRounds));
    state.SetItemsProcessed(state.items_processed() +
                            std::int64_t(TVector::PassRounds * 2 * 12 * vectest::Lanes(isa)));
  }
}
BENCHMARK(BM_BareFma)->Apply(VectorArgs)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A pass without rounds: the start values and the check alone, the cost the check adds to a pass.
void BM_VectorCheckOnly(benchmark::State& state) {
  const vectest::Isa isa = IsaOf(state);
  state.SetLabel(vectest::IsaName(isa));
  for (auto _ : state) benchmark::DoNotOptimize(vectest::RunChains(isa, 0, 7).wrongLanes);
}
BENCHMARK(BM_VectorCheckOnly)->Apply(VectorArgs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
