/*
 * Gathers the CPU description, memory size, online processor count, OS name and host name into one
 * JSON object.
 */
#include "sysinfo/MachineFacts.h"

#include "platform/SystemFacts.h"
#include "sysinfo/CpuTable.h"

nlohmann::json MachineFacts() {
  // A function-local static, so the CPU is described once; the other facts are read anew on every
  // call.
  static const TCpuDescription cpu = DescribeThisCpu();
  return {{"cpu", {{"vendor", cpu.Vendor}, {"family", cpu.Family}, {"model", cpu.Model}, {"name", cpu.Name}}},
          {"clock_mhz", cpu.Speed},
          {"memory_bytes", platform::GlobalMemoryStatus().totalPhys},
          {"online_cpus", platform::GetSystemInfo().numberOfProcessors},
          {"os", platform::OperatingSystemName()},
          {"host", platform::GetComputerNameA()}};
}
