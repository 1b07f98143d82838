// Highway's choice of instruction set at run time, for the Windows build: Debian ships Highway's
// kernels as headers, which build for Windows, but its small run-time library only for Linux.
// This file gives the same answers from the compiler's own CPU checks (__builtin_cpu_supports,
// which also asks whether the operating system keeps the wider registers), so that the vector
// and memory tests take the same kernels as on Linux.
#include <hwy/targets.h>

#include <atomic>

namespace hwy {

namespace {

std::atomic<std::int64_t> targetsForTest{0};

// The features each of Highway's x86 targets needs, as Highway's own check asks for them.
std::int64_t TargetsOfThisCpu() {
  __builtin_cpu_init();
  std::int64_t targets = HWY_SCALAR | HWY_EMU128;
  const bool ssse3 = __builtin_cpu_supports("ssse3");
  const bool sse4 = ssse3 && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2") &&
                    __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes");
  const bool avx2 = sse4 && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                    __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                    __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c") &&
                    __builtin_cpu_supports("lzcnt");
  const bool avx3 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                    __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
  if (ssse3) targets |= HWY_SSSE3;
  if (sse4) targets |= HWY_SSE4;
  if (avx2) targets |= HWY_AVX2;
  if (avx3) targets |= HWY_AVX3;
  // The newer AVX-512 target is never claimed: its kernels are the same tests' (AVX3 runs them).
  return targets;
}

}  // namespace

std::int64_t SupportedTargets() {
  static const std::int64_t ofThisCpu = TargetsOfThisCpu();
  const std::int64_t forTest = targetsForTest.load();
  const std::int64_t targets = (forTest != 0 ? forTest : ofThisCpu) & HWY_TARGETS;
  GetChosenTarget().Update(targets);
  return targets;
}

void SetSupportedTargetsForTest(std::int64_t targets) {
  targetsForTest.store(targets);
  GetChosenTarget().DeInit();
}

ChosenTarget& GetChosenTarget() {
  static ChosenTarget chosen;
  return chosen;
}

}  // namespace hwy
