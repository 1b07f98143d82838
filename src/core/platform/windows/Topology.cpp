#include "core/platform/Topology.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <stdexcept>
#include <vector>

// A logical CPU's number is its place over the processor groups: the processors of the groups
// before its own (each group counted at its largest size, so that a number stays the same when a
// processor is added), then its number within its group. Machines with more than 64 CPUs have
// several groups.

namespace platform {
namespace {

int GroupOffset(WORD group) {
  int offset = 0;
  for (WORD g = 0; g < group; ++g) offset += int(::GetMaximumProcessorCount(g));
  return offset;
}

// The records of one relation, as the system lists them.
std::vector<char> ProcessorRecords(LOGICAL_PROCESSOR_RELATIONSHIP relation) {
  DWORD size = 0;
  (void)::GetLogicalProcessorInformationEx(relation, nullptr, &size);
  std::vector<char> buffer(size);
  if (size == 0 || !::GetLogicalProcessorInformationEx(
                       relation, reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data()), &size))
    throw std::runtime_error("CPU topology: cannot be read (error " + std::to_string(::GetLastError()) + ")");
  buffer.resize(size);
  return buffer;
}

template <class Visit>
void ForEachRecord(const std::vector<char>& records, Visit visit) {
  for (std::size_t at = 0; at < records.size();) {
    const auto* record = reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(records.data() + at);
    visit(*record);
    at += record->Size;
  }
}

// The CPU numbers of a processor's group masks.
std::vector<int> CpusOf(const PROCESSOR_RELATIONSHIP& processor) {
  std::vector<int> cpus;
  for (WORD i = 0; i < processor.GroupCount; ++i) {
    const GROUP_AFFINITY& mask = processor.GroupMask[i];
    const int offset = GroupOffset(mask.Group);
    for (int bit = 0; bit < 64; ++bit)
      if (mask.Mask & (KAFFINITY(1) << bit)) cpus.push_back(offset + bit);
  }
  return cpus;
}

// The core's efficiency class (Windows 10 and later), the byte after the flags, which the
// compiler's headers still call reserved.
BYTE EfficiencyClass(const PROCESSOR_RELATIONSHIP& core) { return core.Reserved[0]; }

}  // namespace

Topology ReadTopology() {
  std::map<int, LogicalCpu> cpus;  // by number

  // Cores in the order of their first CPU are numbered from 0.
  std::vector<std::pair<std::vector<int>, BYTE>> cores;  // CPUs, efficiency class
  ForEachRecord(ProcessorRecords(RelationProcessorCore), [&](const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX& r) {
    if (std::vector<int> c = CpusOf(r.Processor); !c.empty()) cores.emplace_back(std::move(c), EfficiencyClass(r.Processor));
  });
  if (cores.empty()) throw std::runtime_error("CPU topology: the system lists no processor core");
  std::sort(cores.begin(), cores.end());
  // On a hybrid processor the least efficiency class is the efficiency cores, any other a kind of
  // performance core; one class throughout is a uniform processor.
  const auto [least, most] = std::minmax_element(cores.begin(), cores.end(),
                                                 [](const auto& a, const auto& b) { return a.second < b.second; });
  const bool hybrid = least->second != most->second;
  for (std::size_t core = 0; core < cores.size(); ++core)
    for (int number : cores[core].first) {
      LogicalCpu& cpu = cpus[number];
      cpu.cpu = number;
      cpu.core = int(core);
      cpu.kind = !hybrid ? CoreKind::Uniform
                         : cores[core].second == least->second ? CoreKind::Efficiency : CoreKind::Performance;
    }

  std::vector<std::vector<int>> packages;
  ForEachRecord(ProcessorRecords(RelationProcessorPackage), [&](const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX& r) {
    if (std::vector<int> c = CpusOf(r.Processor); !c.empty()) packages.push_back(std::move(c));
  });
  std::sort(packages.begin(), packages.end());
  for (std::size_t package = 0; package < packages.size(); ++package)
    for (int number : packages[package])
      if (auto found = cpus.find(number); found != cpus.end()) found->second.package = int(package);

  Topology result;
  for (const auto& [number, cpu] : cpus) result.cpus.push_back(cpu);
  return result;
}

bool SetThreadAffinity(int cpu) {
  const WORD groups = ::GetActiveProcessorGroupCount();
  int offset = 0;
  for (WORD group = 0; group < groups; ++group) {
    const int size = int(::GetMaximumProcessorCount(group));
    if (cpu >= offset && cpu < offset + size && cpu - offset < 64) {
      GROUP_AFFINITY affinity{};
      affinity.Group = group;
      affinity.Mask = KAFFINITY(1) << (cpu - offset);
      if (::SetThreadGroupAffinity(::GetCurrentThread(), &affinity, nullptr)) return true;
      errno = ::GetLastError() == ERROR_ACCESS_DENIED ? EPERM : EINVAL;
      return false;
    }
    offset += size;
  }
  errno = EINVAL;
  return false;
}

int GetCurrentProcessorNumber() {
  PROCESSOR_NUMBER number{};
  ::GetCurrentProcessorNumberEx(&number);
  return GroupOffset(number.Group) + number.Number;
}

}  // namespace platform
