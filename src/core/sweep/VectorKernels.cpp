// Vector kernels: 32-bit multiply-add, lane reversal, byte table lookups, blends and compress,
// at each width the CPU has (SSE4, AVX2, AVX-512), against the same steps in plain scalar code.
// Every step works within 128-bit blocks or lane by lane, and compress writes its lanes in
// order, so the output is the same at every width: one known answer for all of them.
//
// Highway's foreach_target includes this file once per instruction set; the kernel exists for
// the three widths only (the other targets compile nothing), and the part after HWY_ONCE once.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/sweep/VectorKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstdint>
#include <cstring>

#include "core/sweep/VectorSteps.h"

HWY_BEFORE_NAMESPACE();
namespace sweep {
namespace HWY_NAMESPACE {
#if HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3
namespace hn = hwy::HWY_NAMESPACE;

std::size_t Steps(const VectorInput& in, std::uint32_t* out, std::uint32_t* compressed) {
  const hn::ScalableTag<std::uint32_t> d;
  const hn::Repartition<std::uint8_t, decltype(d)> bytes;
  const std::size_t lanes = hn::Lanes(d);
  HWY_ALIGN std::uint8_t pattern[HWY_MAX_BYTES];
  for (std::size_t i = 0; i < lanes * 4; ++i) pattern[i] = in.lookup[i % 16];
  const auto lookup = hn::Load(bytes, pattern);
  const auto addend = hn::Set(d, in.addend), one = hn::Set(d, 1u);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < VectorWords; i += lanes) {
    const auto a = hn::LoadU(d, in.a + i), b = hn::LoadU(d, in.b + i);
    const auto reversed = hn::Reverse4(d, hn::Add(hn::Mul(a, b), addend));
    const auto looked = hn::BitCast(d, hn::TableLookupBytes(hn::BitCast(bytes, reversed), lookup));
    const auto blended = hn::IfThenElse(hn::Lt(a, b), looked, hn::Xor(a, b));
    hn::StoreU(blended, d, out + i);
    kept += hn::CompressStore(blended, hn::Eq(hn::And(a, one), one), d, compressed + kept);
  }
  return kept;
}
#endif
}  // namespace HWY_NAMESPACE
}  // namespace sweep
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include "core/sweep/Kernels.h"

namespace sweep {

namespace {

struct Width {
  const char* name;     // its kernel's
  std::int64_t target;  // Highway's target bit; 0 where this build of Highway lacks it
  StepsFunction steps;
};

#if HWY_TARGETS & HWY_AVX3
constexpr Width Avx512{"vector-avx512", HWY_AVX3, &N_AVX3::Steps};
#else
constexpr Width Avx512{"vector-avx512", 0, nullptr};
#endif
#if HWY_TARGETS & HWY_AVX2
constexpr Width Avx2{"vector-avx2", HWY_AVX2, &N_AVX2::Steps};
#else
constexpr Width Avx2{"vector-avx2", 0, nullptr};
#endif
#if HWY_TARGETS & HWY_SSE4
constexpr Width Sse4{"vector-sse4", HWY_SSE4, &N_SSE4::Steps};
#else
constexpr Width Sse4{"vector-sse4", 0, nullptr};
#endif

template <const Width& width>
bool Runs() {
  return width.steps && (hwy::SupportedTargets() & width.target) != 0;
}

template <const Width& width>
Check Run(std::uint64_t seed, const PassContext&) {
  VectorWork work;
  work.steps = width.steps;
  return BlockPass(seed, work);
}

// Each width's multiply-add, shuffles, table lookups, blends and compress against scalar code.
const Kernel kernels[] = {
    {Avx512.name, &Runs<Avx512>, &Run<Avx512>},
    {Avx2.name, &Runs<Avx2>, &Run<Avx2>},
    {Sse4.name, &Runs<Sse4>, &Run<Sse4>},
};

}  // namespace

std::span<const Kernel> VectorKernels() { return kernels; }

StepsFunction VectorStepsNamed(std::string_view kernel) {
  for (const Width* width : {&Avx512, &Avx2, &Sse4})
    if (kernel == width->name) return width->steps;
  return nullptr;
}

}  // namespace sweep

#endif  // HWY_ONCE
