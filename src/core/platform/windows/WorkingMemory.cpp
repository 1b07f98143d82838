#include "core/platform/WorkingMemory.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cerrno>

#include "core/platform/windows/WideText.h"

namespace platform {

namespace {

// The room a job object's limits leave this process, when it runs in one with a limit. The
// job's own use is read at its peak: the room is never overstated.
std::optional<std::uint64_t> JobRoom() {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (!::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits, nullptr))
    return std::nullopt;
  std::optional<std::uint64_t> room;
  const auto cap = [&](std::uint64_t limit, std::uint64_t used) {
    const std::uint64_t left = limit > used ? limit - used : 0;
    room = std::min(room.value_or(left), left);
  };
  const DWORD flags = limits.BasicLimitInformation.LimitFlags;
  if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY) cap(limits.JobMemoryLimit, limits.PeakJobMemoryUsed);
  PROCESS_MEMORY_COUNTERS counters{};
  if ((flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) &&
      ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters))
    cap(limits.ProcessMemoryLimit, counters.PagefileUsage);
  return room;
}

}  // namespace

std::optional<std::uint64_t> AvailableMemoryBytes() {
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  const auto available = ::GlobalMemoryStatusEx(&memory) ? std::optional<std::uint64_t>(memory.ullAvailPhys)
                                                         : std::nullopt;
  const auto room = JobRoom();
  if (available && room) return std::min(*available, *room);
  return available ? available : room;
}

void* AllocatePages(std::size_t bytes) {
  void* pages = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!pages) errno = windows::LastErrno();
  return pages;
}

void FreePages(void* pages, std::size_t /*bytes*/) {
  if (pages) (void)::VirtualFree(pages, 0, MEM_RELEASE);
}

// VirtualLock keeps pages in the working set, which must first be made large enough to hold
// them beside what the process already uses.
int LockPages(void* pages, std::size_t bytes) {
  SIZE_T minimum = 0, maximum = 0;
  if (!::GetProcessWorkingSetSize(::GetCurrentProcess(), &minimum, &maximum)) return windows::LastErrno();
  if (!::SetProcessWorkingSetSize(::GetCurrentProcess(), minimum + bytes, std::max<SIZE_T>(maximum, minimum + bytes)))
    return windows::LastErrno();
  return ::VirtualLock(pages, bytes) ? 0 : windows::LastErrno();
}

// Numbered as ReadTopology numbers them: the CPUs of the groups before a CPU's own (as many as
// each group may hold) and then its number in its group. The process may run in every group it
// has threads in; in its first group, as its affinity mask says.
std::vector<int> AllowedCpus() {
  std::vector<int> cpus;
  USHORT groups[64] = {0};
  USHORT count = 64;
  DWORD_PTR processMask = 0, systemMask = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &processMask, &systemMask)) return cpus;
  // Where the groups cannot be asked (wine has no GetProcessGroupAffinity), the process runs
  // in the first group alone.
  if (!::GetProcessGroupAffinity(::GetCurrentProcess(), &count, groups)) count = 1;
  std::sort(groups, groups + count);
  for (USHORT i = 0; i < count; ++i) {
    int offset = 0;
    for (WORD before = 0; before < groups[i]; ++before) offset += int(::GetMaximumProcessorCount(before));
    const DWORD inGroup = ::GetActiveProcessorCount(groups[i]);
    const DWORD_PTR all = inGroup >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << inGroup) - 1;
    const DWORD_PTR mask = i == 0 ? processMask : all;
    for (int bit = 0; bit < 64; ++bit)
      if (mask & (DWORD_PTR{1} << bit)) cpus.push_back(offset + bit);
  }
  return cpus;
}

}  // namespace platform
