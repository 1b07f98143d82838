#pragma once
// The sweep's kernels: small deterministic passes, each on one instruction class, each checked
// against an answer that other instructions compute. A pass's input comes from its seed alone,
// so the same seed on the same kernel is the same pass, on any CPU and in any run.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/sweep/Check.h"

namespace sweep {

// What a pass may need beyond its seed: the CPU it runs on and a second one for the kernel that
// works across cores (the same CPU when the run has only one).
struct PassContext {
  int cpu = 0;
  int partnerCpu = 0;
};

struct Kernel {
  const char* name;     // on the command line and in reports ("crc32c")
  bool (*available)();  // this CPU has the instructions (and this build the code)
  Check (*run)(std::uint64_t seed, const PassContext& context);
};

// The run of a kernel made of Work's blocks (BlockPass): a fresh Work on the pass's stack.
template <class Work>
Check PassOf(std::uint64_t seed, const PassContext&) {
  Work work;
  return BlockPass(seed, work);
}

// Every kernel of this build, in the order a round runs them (available or not).
std::span<const Kernel> AllKernels();
// The kernel of a name; nullptr for an unknown one.
const Kernel* KernelNamed(std::string_view name);
// The kernels this CPU runs, in round order.
std::vector<const Kernel*> AvailableKernels();

// The kernels of each file, in round order (AllKernels joins them).
std::span<const Kernel> IntegerKernels();
std::span<const Kernel> FloatKernels();
std::span<const Kernel> CryptoKernels();
std::span<const Kernel> VectorKernels();
std::span<const Kernel> MemoryKernels();

// A word in hexadecimal, all sixteen digits: "0x0000000000000400".
std::string Hex(std::uint64_t value);
// The bits set in mask, by number from 0: "10" or "0, 3, 63".
std::string BitList(std::uint64_t mask);

}  // namespace sweep
