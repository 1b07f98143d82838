// The kernel is compiled once per instruction set by Highway's foreach_target, which includes
// this file again for each; the part after HWY_ONCE is compiled once.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/workers/Vector.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace vectest {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Independent chains: enough to keep two FMA units with a latency of four busy.
constexpr std::size_t Chains = 12;

// Start values in [1, 2): exponent of 1.0, a full random mantissa from a counter-based mix.
inline double StartValue(std::uint64_t seed, std::uint64_t lane) {
  std::uint64_t z = seed + (lane + 1) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  const std::uint64_t bits = 0x3FF0000000000000ull | (z >> 12);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint64_t Run(std::uint64_t rounds, std::uint64_t seed, std::size_t flipLane, double* expected,
                  double* found) {
  const hn::ScalableTag<double> d;
  const std::size_t lanes = hn::Lanes(d);
  HWY_ALIGN double start[Chains * (HWY_MAX_BYTES / sizeof(double))];
  for (std::size_t i = 0; i < Chains * lanes; ++i) start[i] = StartValue(seed, i);
  const auto two = hn::Set(d, 2.0), minusOne = hn::Set(d, -1.0), half = hn::Set(d, 0.5);
  auto x0 = hn::Load(d, start + 0 * lanes), x1 = hn::Load(d, start + 1 * lanes);
  auto x2 = hn::Load(d, start + 2 * lanes), x3 = hn::Load(d, start + 3 * lanes);
  auto x4 = hn::Load(d, start + 4 * lanes), x5 = hn::Load(d, start + 5 * lanes);
  auto x6 = hn::Load(d, start + 6 * lanes), x7 = hn::Load(d, start + 7 * lanes);
  auto x8 = hn::Load(d, start + 8 * lanes), x9 = hn::Load(d, start + 9 * lanes);
  auto x10 = hn::Load(d, start + 10 * lanes), x11 = hn::Load(d, start + 11 * lanes);
  for (std::uint64_t r = 0; r < rounds; ++r) {
#define KV_STEP(a, b) \
  x0 = hn::MulAdd(x0, a, b); x1 = hn::MulAdd(x1, a, b); x2 = hn::MulAdd(x2, a, b);   \
  x3 = hn::MulAdd(x3, a, b); x4 = hn::MulAdd(x4, a, b); x5 = hn::MulAdd(x5, a, b);   \
  x6 = hn::MulAdd(x6, a, b); x7 = hn::MulAdd(x7, a, b); x8 = hn::MulAdd(x8, a, b);   \
  x9 = hn::MulAdd(x9, a, b); x10 = hn::MulAdd(x10, a, b); x11 = hn::MulAdd(x11, a, b);
    KV_STEP(two, minusOne)  // y = 2x - 1, exact for x in [1, 2)
    KV_STEP(half, half)     // x = y/2 + 1/2, exact: back to x
#undef KV_STEP
  }
  HWY_ALIGN double end[Chains * (HWY_MAX_BYTES / sizeof(double))];
  const decltype(x0) all[Chains] = {x0, x1, x2, x3, x4, x5, x6, x7, x8, x9, x10, x11};
  for (std::size_t c = 0; c < Chains; ++c) hn::Store(all[c], d, end + c * lanes);
  if (flipLane < Chains * lanes) end[flipLane] = -end[flipLane];
  std::uint64_t wrong = 0;
  for (std::size_t i = 0; i < Chains * lanes; ++i) {
    if (std::memcmp(&start[i], &end[i], sizeof(double)) == 0) continue;
    if (wrong++ == 0) *expected = start[i], *found = end[i];
  }
  return wrong;
}

std::size_t LaneCount() { return hn::Lanes(hn::ScalableTag<double>()); }

}  // namespace HWY_NAMESPACE
}  // namespace vectest
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/platform/Threads.h"

#include "core/workers/HighwayFallback.h"
#include "core/workers/Protected.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestState.h"
#include "core/workers/TestTable.h"
#include "core/workers/Vector.h"

namespace vectest {

namespace {

using Kernel = std::uint64_t (*)(std::uint64_t, std::uint64_t, std::size_t, double*, double*);

struct Entry {
  Isa isa;
  const char* name;
  std::int64_t target;  // Highway's target bit; 0: not built
  Kernel kernel;
  std::size_t (*lanes)();
};

// Widest first. A target this build of Highway does not compile has no kernel.
const Entry table[] = {
#if HWY_TARGETS & HWY_AVX3
    {Isa::Avx512, "avx512", HWY_AVX3, &N_AVX3::Run, &N_AVX3::LaneCount},
#else
    {Isa::Avx512, "avx512", 0, nullptr, nullptr},
#endif
#if HWY_TARGETS & HWY_AVX2
    {Isa::Avx2, "avx2", HWY_AVX2, &N_AVX2::Run, &N_AVX2::LaneCount},
#else
    {Isa::Avx2, "avx2", 0, nullptr, nullptr},
#endif
#if HWY_TARGETS & HWY_SSE4
    {Isa::Sse4, "sse4", HWY_SSE4, &N_SSE4::Run, &N_SSE4::LaneCount},
#else
    {Isa::Sse4, "sse4", 0, nullptr, nullptr},
#endif
#if HWY_TARGETS & HWY_SSSE3
    {Isa::Ssse3, "ssse3", HWY_SSSE3, &N_SSSE3::Run, &N_SSSE3::LaneCount},
#else
    {Isa::Ssse3, "ssse3", 0, nullptr, nullptr},
#endif
    {Isa::Scalar, "scalar", HWY_BASELINE_SCALAR, &KELVARA_FALLBACK_TARGET::Run, &KELVARA_FALLBACK_TARGET::LaneCount},
};

const Entry& EntryOf(Isa isa) {
  for (const Entry& entry : table)
    if (entry.isa == isa) return entry;
  return table[std::size(table) - 1];
}

bool Runs(const Entry& entry) {
  return entry.kernel && (hwy::SupportedTargets() & entry.target) != 0;
}

}  // namespace

std::optional<Isa> ParseIsa(const std::string& name) {
  if (name == "auto") return Isa::Auto;
  for (const Entry& entry : table)
    if (name == entry.name) return entry.isa;
  return std::nullopt;
}

const char* IsaName(Isa isa) { return isa == Isa::Auto ? "auto" : EntryOf(isa).name; }

std::vector<Isa> AvailableIsas() {
  std::vector<Isa> isas;
  for (const Entry& entry : table)
    if (Runs(entry)) isas.push_back(entry.isa);
  return isas;
}

std::optional<Isa> ResolveIsa(Isa asked) {
  const std::vector<Isa> isas = AvailableIsas();
  if (asked == Isa::Auto) return isas.front();  // scalar always runs
  for (Isa isa : isas)
    if (isa == asked) return isa;
  return std::nullopt;
}

std::size_t Lanes(Isa isa) { return EntryOf(isa).lanes(); }

std::size_t ChainLanes(Isa isa) { return HWY_NAMESPACE::Chains * Lanes(isa); }

ChainResult RunChains(Isa isa, std::uint64_t rounds, std::uint64_t seed, std::size_t flipLane) {
  const Entry& entry = EntryOf(isa);
  ChainResult result;
  result.wrongLanes = entry.kernel(rounds, seed, flipLane, &result.expected, &result.found);
  result.fusedMultiplyAdds = rounds * 2 * HWY_NAMESPACE::Chains * entry.lanes();
  return result;
}

std::string Describe(const ChainResult& result) {
  std::uint64_t expectedBits, foundBits;
  std::memcpy(&expectedBits, &result.expected, sizeof expectedBits);
  std::memcpy(&foundBits, &result.found, sizeof foundBits);
  char text[200];
  std::snprintf(text, sizeof text, "expected %.17g (0x%016llx), found %.17g (0x%016llx), %llu lanes wrong",
                result.expected, static_cast<unsigned long long>(expectedBits), result.found,
                static_cast<unsigned long long>(foundBits), static_cast<unsigned long long>(result.wrongLanes));
  return text;
}

}  // namespace vectest

// ---- the worker -----------------------------------------------------------------------------

namespace {

std::atomic<bool> wrongLaneArmed{false};
std::atomic<std::uint64_t> fusedMultiplyAdds{0};

// Rounds per check of the heat load: about 25 ms, so Stop is seen quickly.
constexpr std::uint64_t HeatSliceRounds = 1u << 20;

}  // namespace

void TVector::InjectWrongLane() { wrongLaneArmed.store(true); }

std::uint64_t TVector::FusedMultiplyAdds() { return fusedMultiplyAdds.load(std::memory_order_relaxed); }

bool TVector::ReplayPass(vectest::Isa isa, std::uint64_t seed) {
  const auto resolved = vectest::ResolveIsa(isa);
  if (!resolved) return false;  // never: the pass that failed ran on it
  const bool flip = workers::TakeInjectedFlip() != 0;
  return vectest::RunChains(*resolved, PassRounds, seed, flip ? 0 : vectest::NoLane).wrongLanes != 0;
}

void TVector::Execute() {
  workers::RunGuarded(*this, [this] { Run(); }, [this] {
    if (!heat_) return ReportScore(VectorStep);
    workers::MarkRunFinished();
    RunningThreads.fetch_sub(1);
  });
}

void TVector::Run() {
  if (!heat_) RequestRandomPriority();
  const auto isa = vectest::ResolveIsa(isa_);
  if (!isa)
    throw EnvironmentError(ENOTSUP, std::string("vector test: this CPU has no ") + vectest::IsaName(isa_));
  std::uint64_t seed = std::uint64_t(platform::GetCurrentThread());
  const std::int64_t start = PassNanoseconds();
  std::uint64_t done = 0;
  do {
    const bool flip = (wrongLaneArmed.load(std::memory_order_relaxed) && wrongLaneArmed.exchange(false)) ||
                      workers::TakeInjectedFlip() != 0;
    const auto result =
        vectest::RunChains(*isa, heat_ ? HeatSliceRounds : PassRounds, ++seed, flip ? 0 : vectest::NoLane);
    fusedMultiplyAdds.fetch_add(result.fusedMultiplyAdds, std::memory_order_relaxed);
    done += result.fusedMultiplyAdds;
    if (result.wrongLanes) {
      workers::SetReplaySeed(seed);
      ReportFault(ClassName(), vectest::Describe(result) + " (" + vectest::IsaName(*isa) + ")", FaultKind::WrongResult);
      break;
    }
    if (heat_) workers::MarkProgress();
  } while (heat_ && !TestHalted.load(std::memory_order_relaxed));
  if (heat_) {
    workers::MarkRunFinished();
    RunningThreads.fetch_sub(1);
    return;
  }
  // The score: GFLOP/s, an FMA being two floating-point operations.
  const double seconds = double(PassNanoseconds() - start) / 1e9;
  ResultCell(VectorStep).store(2.0 * double(done) / 1e9 / std::max(seconds, 1e-9));
  ReportScore(VectorStep);
}

#endif  // HWY_ONCE
