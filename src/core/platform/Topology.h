#pragma once
// The processor topology and thread pinning: which logical CPUs exist, which physical core each
// belongs to, the kind of that core on hybrid processors, and which CPUs are online; pinning the
// calling thread to one CPU and asking where it runs.
//
// On Windows the topology comes from GetLogicalProcessorInformationEx (cores with their efficiency
// class, packages), and a CPU's number counts over the processor groups: the processors of the
// groups before its own, each group at its largest size, then its number in the group. Pinning is
// SetThreadGroupAffinity and the current CPU GetCurrentProcessorNumberEx, so machines with more
// than 64 CPUs work. Only the active processors are listed (online).

#include <string>
#include <vector>

namespace platform {

// The kind of a core on a hybrid processor; Uniform where the processor has one kind only.
enum class CoreKind { Uniform, Performance, Efficiency };

struct LogicalCpu {
  int cpu = 0;       // the operating system's number of the logical CPU
  int package = 0;   // physical package (socket)
  int core = -1;     // physical core, numbered from 0 over the machine; -1 when offline
  CoreKind kind = CoreKind::Uniform;
  bool online = true;
};

// Every logical CPU the machine has, ordered by CPU number, offline ones included. Plain data so
// that tests can describe any machine.
struct Topology {
  std::vector<LogicalCpu> cpus;
};

// Reads the machine's topology. Throws std::runtime_error with the reason when it cannot be read.
Topology ReadTopology();

// Pins the calling thread to one logical CPU; false (with errno set) when the kernel refuses,
// for example for an offline CPU or one outside the process's allowed set.
bool SetThreadAffinity(int cpu);
// The logical CPU the calling thread runs on at this moment; -1 when unknown.
int GetCurrentProcessorNumber();

}  // namespace platform
