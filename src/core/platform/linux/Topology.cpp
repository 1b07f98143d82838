/*
 * Reads the processor layout through hwloc: every processing unit in the loaded topology becomes a
 * LogicalCpu with its OS number, core, package and core kind, and CPUs the machine has but the
 * topology lacks are added as offline. The topology handle is destroyed when ReadTopology returns
 * or throws. Thread pinning and the current CPU number go straight through sched calls.
 */
#include "core/platform/Topology.h"

#include <hwloc.h>
#include <sched.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace platform {
namespace {

struct TopologyDeleter {
  void operator()(hwloc_topology* topology) const { hwloc_topology_destroy(topology); }
};
using TopologyHandle = std::unique_ptr<hwloc_topology, TopologyDeleter>;

TopologyHandle LoadTopology() {
  hwloc_topology_t raw = nullptr;
  if (hwloc_topology_init(&raw) != 0) throw std::runtime_error("CPU topology: cannot initialise hwloc");
  // The handle takes ownership before loading, so a failed load still destroys the topology.
  TopologyHandle topology(raw);
  if (hwloc_topology_load(raw) != 0) throw std::runtime_error("CPU topology: cannot be read");
  return topology;
}

// hwloc ranks the kinds by efficiency from 0 (the most power-efficient) upwards: on a hybrid
// processor the lowest rank is the efficiency cores and every other rank a performance kind.
CoreKind KindOf(hwloc_topology_t topology, hwloc_const_cpuset_t puSet) {
  // With fewer than two kinds the processor is not hybrid; a cpuset that matches no single kind,
  // or an unknown efficiency of -1, also reads as Uniform.
  if (hwloc_cpukinds_get_nr(topology, 0) < 2) return CoreKind::Uniform;
  int kind = hwloc_cpukinds_get_by_cpuset(topology, puSet, 0);
  if (kind < 0) return CoreKind::Uniform;
  int efficiency = -1;
  if (hwloc_cpukinds_get_info(topology, static_cast<unsigned>(kind), nullptr, &efficiency,
                              nullptr, nullptr, 0) != 0 ||
      efficiency < 0)
    return CoreKind::Uniform;
  return efficiency == 0 ? CoreKind::Efficiency : CoreKind::Performance;
}

LogicalCpu OnlineCpu(hwloc_topology_t topology, hwloc_obj_t pu) {
  LogicalCpu cpu;
  // cpu is the OS's number, the one affinity calls take; core and package are hwloc's logical
  // indices.
  cpu.cpu = static_cast<int>(pu->os_index);
  if (hwloc_obj_t core = hwloc_get_ancestor_obj_by_type(topology, HWLOC_OBJ_CORE, pu))
    cpu.core = static_cast<int>(core->logical_index);
  else
    cpu.core = static_cast<int>(pu->logical_index);  // no core level: each CPU is its own core
  if (hwloc_obj_t package = hwloc_get_ancestor_obj_by_type(topology, HWLOC_OBJ_PACKAGE, pu))
    cpu.package = static_cast<int>(package->logical_index);
  cpu.kind = KindOf(topology, pu->cpuset);
  return cpu;
}

}  // namespace

Topology ReadTopology() {
  TopologyHandle handle = LoadTopology();
  hwloc_topology_t topology = handle.get();
  Topology result;
  for (hwloc_obj_t pu = hwloc_get_next_obj_by_type(topology, HWLOC_OBJ_PU, nullptr); pu;
       pu = hwloc_get_next_obj_by_type(topology, HWLOC_OBJ_PU, pu))
    result.cpus.push_back(OnlineCpu(topology, pu));
  // CPUs the machine has but that are not in the loaded topology are offline.
  hwloc_const_cpuset_t complete = hwloc_topology_get_complete_cpuset(topology);
  hwloc_const_cpuset_t online = hwloc_topology_get_topology_cpuset(topology);
  int index = -1;
  while ((index = hwloc_bitmap_next(complete, index)) != -1) {
    if (hwloc_bitmap_isset(online, static_cast<unsigned>(index))) continue;
    result.cpus.push_back(LogicalCpu{index, 0, -1, CoreKind::Uniform, false});
  }
  // Sorting by OS number interleaves the offline entries with the online ones.
  std::sort(result.cpus.begin(), result.cpus.end(),
            [](const LogicalCpu& a, const LogicalCpu& b) { return a.cpu < b.cpu; });
  return result;
}

bool SetThreadAffinity(int cpu) {
  // CPU_SET beyond CPU_SETSIZE is undefined, so such numbers are refused; pid 0 pins only the
  // calling thread.
  if (cpu < 0 || cpu >= CPU_SETSIZE) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

// sched_getcpu gives -1 on failure.
int GetCurrentProcessorNumber() { return sched_getcpu(); }

}  // namespace platform
