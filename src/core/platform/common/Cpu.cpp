#include "core/platform/Cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define KELVARA_X86 1
#endif

namespace platform {

bool CpuIdAvailable() {
#if defined(__x86_64__)
  return true;
#elif defined(__i386__)
  // __get_cpuid_max performs the flags-register test on 32-bit processors and returns 0
  // when bit 21 cannot be flipped.
  return __get_cpuid_max(0, nullptr) != 0;
#else
  return false;
#endif
}

CpuIdRegisters CpuId(std::uint32_t leaf) {
  CpuIdRegisters r;
#ifdef KELVARA_X86
  if (CpuIdAvailable()) __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
#else
  (void)leaf;
#endif
  return r;
}

std::uint64_t ReadTimeStampCounter() {
#ifdef KELVARA_X86
  return __rdtsc();
#else
  return 0;
#endif
}

}  // namespace platform
